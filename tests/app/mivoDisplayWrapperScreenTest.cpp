// The display wrapper (tools/with-display.sh) starts its command only on a
// private screen that answers. An X server that writes its display number
// may still serve nothing there; the command is then never started, the
// wrapper says so on standard error and ends with a failure, and the servers
// it started are stopped. The screen it starts does not reset when its last
// client leaves, so a client coming just then never meets a server in the
// middle of its reset. The screen ends with its wrapper, however the
// wrapper ends. Asked to, it starts a private screen even where DISPLAY
// answers, as ./test has it do.

#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using DisplayWrapperScreen = mivoTestFixture;

TEST_F(DisplayWrapperScreen, AScreenThatDoesNotAnswerGetsNoCommand)
{
    const std::string unserved = mivoUnservedDisplay();
    // In place of Xvfb: writes a number no server answers and serves nothing.
    writeFile("fake/Xvfb", "#!/bin/sh\necho $$ >> \"" + std::filesystem::current_path().string() +
                               "/servers.txt\"\necho " + unserved.substr(1) + " >&3\nexec 3>&-\nexec sleep 600\n");
    std::filesystem::permissions("fake/Xvfb", std::filesystem::perms::owner_all);
    const std::string path = std::filesystem::current_path().string() + "/fake:" + std::getenv("PATH");

    const int status =
        mivoRunProgram({{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c", "touch started"}, {"DISPLAY", "PATH=" + path}, ""});
    const std::string errors = readFile("stderr.txt");

    EXPECT_EQ(status, 1) << errors;
    EXPECT_FALSE(std::filesystem::exists("started"));
    EXPECT_NE(errors.find("with-display.sh: the private X display " + unserved + " does not answer"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("with-display.sh: no private X screen answered; the command is not started\n"),
              std::string::npos)
        << errors;
    std::istringstream servers(readFile("servers.txt"));
    int started = 0;
    for (pid_t server = 0; servers >> server; ++started)
        EXPECT_NE(kill(server, 0), 0) << "server " << server << " was left running";
    EXPECT_GE(started, 1);
}

// A server that resets when its last client leaves drops what the clients
// left on it, the root window's properties among them: a mark set by one
// client is still there for the next only on a screen that does not reset.
TEST_F(DisplayWrapperScreen, ThePrivateScreenKeepsWhatAClientLeftOnItForTheNext)
{
    // The pause lets a server that resets do so before the next client comes.
    const int status = mivoRunProgram({{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c",
                                        "xprop -root -f MIVO_MARK 8s -set MIVO_MARK kept && sleep 0.2 && "
                                        "xprop -root MIVO_MARK"},
                                       {"DISPLAY"},
                                       ""});
    EXPECT_EQ(status, 0) << readFile("stderr.txt");
    EXPECT_EQ(readFile("stdout.txt"), "MIVO_MARK(STRING) = \"kept\"\n") << readFile("stderr.txt");
}

// With --private the command runs on a screen of its own even where DISPLAY
// answers, so that nothing of it appears on the user's desktop, and a
// desktop's Wayland display, which GTK would open in preference, is named no
// more. Without it, the display DISPLAY names.
TEST_F(DisplayWrapperScreen, APrivateScreenWhateverDisplaySaysWhenAskedFor)
{
    const char* own = std::getenv("DISPLAY");
    ASSERT_NE(own, nullptr) << "the test needs a display";
    for (const bool privateScreen : {false, true})
    {
        SCOPED_TRACE(privateScreen ? "--private" : "no option");
        std::vector<std::string> command = {"bash", MIVO_DISPLAY_WRAPPER};
        if (privateScreen)
            command.push_back("--private");
        command.insert(command.end(), {"sh", "-c", "echo \"$DISPLAY ${WAYLAND_DISPLAY:-none}\""});
        const int status = mivoRunProgram({command, {"WAYLAND_DISPLAY=wayland-0"}, ""});
        const std::string printed = readFile("stdout.txt");
        const std::string display = printed.substr(0, printed.find(' '));

        EXPECT_EQ(status, 0) << readFile("stderr.txt");
        if (privateScreen)
        {
            EXPECT_NE(display, own) << printed;
            EXPECT_EQ(printed.substr(printed.find(' ')), " none\n");
        }
        else
        {
            EXPECT_EQ(printed, std::string(own) + " wayland-0\n");
        }
    }
}

// A guard that ends a hanging case kills the wrapper and what it runs with
// SIGKILL at last (`timeout -k`), which runs no trap of the wrapper's: its
// screen, in a session of its own, ends all the same.
TEST_F(DisplayWrapperScreen, AWrapperKilledOutrightLeavesNoScreen)
{
    mivoProgramGroup wrapper(
        {{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c", "touch started; exec sleep 600"}, {"DISPLAY"}, ""});
    ASSERT_GT(wrapper.pid(), 0);
    for (int waited = 0; waited < 3000 && !std::filesystem::exists("started") && !wrapper.ended(); ++waited)
        usleep(20000);
    ASSERT_TRUE(std::filesystem::exists("started")) << readFile("stderr.txt");

    wrapper.signalGroup(SIGKILL);
    EXPECT_EQ(wrapper.waitForEnd(60), 128 + SIGKILL);
    // The screen takes its end from the kernel as its wrapper goes, and
    // needs a moment to close.
    std::vector<std::string> left = wrapper.processesLeft();
    for (int waited = 0; waited < 500 && !left.empty(); ++waited)
    {
        usleep(20000);
        left = wrapper.processesLeft();
    }
    EXPECT_EQ(left, std::vector<std::string>());
}
} // namespace
