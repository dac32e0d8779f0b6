// The display wrapper (tools/with-display.sh) starts its command only on a
// private screen that answers. An X server that writes its display number
// may still serve nothing there; the command is then never started, the
// wrapper says so on standard error and ends with a failure, and the servers
// it started are stopped. The screen it starts does not reset when its last
// client leaves, so a client coming just then never meets a server in the
// middle of its reset. The screen ends with its wrapper, however the
// wrapper ends. Asked to, it starts a private screen even where DISPLAY
// answers, as ./test has it do. A signal while the screen starts ends the
// wrapper at once.

#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoSignalledJob.h"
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
class DisplayWrapperScreen : public mivoTestFixture
{
protected:
    // The servers whose process ids a stand-in Xvfb noted in `file`, each
    // expected to have ended: how many there were.
    static int serversStopped(const std::string& file)
    {
        std::istringstream servers(readFile(file));
        int started = 0;
        for (pid_t server = 0; servers >> server; ++started)
            EXPECT_NE(kill(server, 0), 0) << "server " << server << " was left running";
        return started;
    }
};

TEST_F(DisplayWrapperScreen, AScreenThatDoesNotAnswerGetsNoCommand)
{
    const std::string unserved = mivoUnservedDisplay();
    // In place of Xvfb: writes a number no server answers and serves nothing.
    writeProgram("fake/Xvfb", "#!/bin/sh\necho $$ >> \"" + std::filesystem::current_path().string() +
                                  "/servers.txt\"\necho " + unserved.substr(1) + " >&3\nexec 3>&-\nexec sleep 600\n");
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
    EXPECT_GE(serversStopped("servers.txt"), 1);
}

// SIGTERM, SIGINT or SIGHUP while the screen starts, before the server has
// written its number or while its screen does not answer yet, ends the
// wrapper at once with the signal's status: the server is stopped, the
// command never started, and no attempt is said to have failed. The wrapper
// once went on through all three starts, half a minute with a server that
// never answers, and ended with 1.
TEST_F(DisplayWrapperScreen, ASignalWhileTheScreenStartsEndsTheWrapperAtOnce)
{
    struct Case
    {
        std::string folder;
        // Whether the stand-in server writes a number (that no server
        // answers); else it writes none.
        bool numbered;
        int signal;
        mivoSignalSent sent;
    };
    const std::string unserved = mivoUnservedDisplay();
    for (const Case& test : {Case{"unnumbered-term", false, SIGTERM, mivoSignalSent::toLeader},
                             Case{"unnumbered-int-group", false, SIGINT, mivoSignalSent::toGroup},
                             Case{"unanswered-term", true, SIGTERM, mivoSignalSent::toLeader},
                             Case{"unanswered-hup-group", true, SIGHUP, mivoSignalSent::toGroup}})
    {
        SCOPED_TRACE(test.folder);
        const std::string here = std::filesystem::current_path().string() + "/" + test.folder;
        // In place of Xvfb and xdpyinfo: a server that notes its process id
        // and serves nothing; a probe that notes it was run and never gets
        // an answer, as from a server that takes its connection and hangs.
        // Without a number, the wrapper's steps between two looks for it are
        // endless once the server has started. The signal comes in the probe
        // or in such a step, and is taken there, not after it.
        writeProgram(test.folder + "/fake/Xvfb",
                     "#!/bin/sh\necho $$ >>\"" + here + "/servers.txt\"\n" +
                         (test.numbered ? "echo " + unserved.substr(1) + " >&3\nexec 3>&-\n" : "") +
                         "PATH=${PATH#*:} exec sleep 600\n");
        writeProgram(test.folder + "/fake/xdpyinfo",
                     "#!/bin/sh\necho asked >>\"" + here + "/asked.txt\"\nPATH=${PATH#*:} exec sleep 600\n");
        if (!test.numbered)
        {
            const std::string endless = "if [ -e \"" + here +
                                        "/servers.txt\" ]; then\n  set -- 600\n"
                                        "  echo endless >>\"" +
                                        here + "/steps.txt\"\nfi\n";
            writeProgram(test.folder + "/fake/sleep", "#!/bin/sh\n" + endless + "PATH=${PATH#*:} exec sleep \"$@\"\n");
        }
        const std::string waitedFor = test.numbered ? "/asked.txt" : "/steps.txt";
        mivoSignalledJob job({{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c", "touch started"},
                              {"DISPLAY", "PATH=" + here + "/fake:" + std::getenv("PATH")},
                              test.folder},
                             test.sent);
        ASSERT_GT(job.run().pid(), 0);
        for (int waited = 0; waited < 3000 && !std::filesystem::exists(test.folder + waitedFor) && !job.run().ended();
             ++waited)
            usleep(20000);
        ASSERT_TRUE(std::filesystem::exists(test.folder + waitedFor)) << readFile(test.folder + "/stderr.txt");

        const auto [status, left] = job.signalAndWait(test.signal);
        EXPECT_EQ(status, 128 + test.signal) << readFile(test.folder + "/stderr.txt");
        EXPECT_EQ(readFile(test.folder + "/stderr.txt"), "");
        EXPECT_FALSE(std::filesystem::exists(test.folder + "/started"));
        EXPECT_EQ(left, std::vector<std::string>()) << "left running after the wrapper's end";
        EXPECT_EQ(serversStopped(test.folder + "/servers.txt"), 1);
    }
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
