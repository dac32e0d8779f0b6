// The display wrapper (tools/with-display.sh) running the player: SIGTERM
// (from a supervisor or `timeout`) or SIGINT (Ctrl-C) sent to the wrapper
// reaches the player, which ends in order on its display; the wrapper then
// ends with the player's status.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class DisplayWrapper : public mivoPlayerRunFixture
{
protected:
    // Whether the process has ended (it is not reaped).
    static bool ended(pid_t pid)
    {
        siginfo_t end = {};
        return waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) != 0 || end.si_pid != 0;
    }

    // Waits until the log in the folder holds the text, or the process has
    // ended, or a minute has passed: whether the text came.
    static bool waitForLogText(const std::string& folder, const std::string& text, pid_t pid)
    {
        for (int waited = 0; waited < 3000; ++waited)
        {
            if (mivoLogTextOf(folder + "/mivoLog.html").find(text) != std::string::npos)
                return true;
            if (ended(pid))
                return false;
            usleep(20000);
        }
        return false;
    }

    // Waits for the process to end, a minute at most (the player ends within
    // seconds of a signal it takes): its status, or -1 when it did not end.
    // One left running is ended by SIGTERM and then SIGKILL.
    static int waitForEnd(pid_t pid)
    {
        for (int signal : {0, SIGTERM, SIGKILL})
        {
            if (signal != 0)
                kill(pid, signal);
            for (int waited = 0; waited < 3000 && !ended(pid); ++waited)
                usleep(20000);
            if (ended(pid))
            {
                const int status = mivoWaitForProgram(pid);
                return signal == 0 ? status : -1;
            }
        }
        return -1;
    }
};

TEST_F(DisplayWrapper, ASignalToTheWrapperEndsThePlayerInOrderWithItsStatus)
{
    struct Case
    {
        std::string folder;
        int signal;
        // The variables that pick the wrapper's branch: without a display it
        // starts a private X server of its own.
        std::vector<std::string> variables;
    };
    const Case cases[] = {
        {"private-term", SIGTERM, {"DISPLAY"}},
        {"private-int", SIGINT, {"DISPLAY"}},
        {"given-term", SIGTERM, {}},
        {"given-int", SIGINT, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.folder);
        // Played for ten minutes: the signal comes long before its end.
        writeEmptyProduction(test.folder, "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1", 600000);
        const pid_t wrapper =
            mivoStartProgram({{"bash", MIVO_DISPLAY_WRAPPER, MIVO_PLAYER_PATH}, test.variables, test.folder});
        ASSERT_GT(wrapper, 0);
        const bool playing = waitForLogText(test.folder, "Total loading time: ", wrapper);
        kill(wrapper, test.signal);
        const int status = waitForEnd(wrapper);
        ASSERT_TRUE(playing) << readFile(test.folder + "/stderr.txt");

        EXPECT_EQ(status, 128 + test.signal) << strsignal(test.signal) << " did not end the player\n"
                                             << readFile(test.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(test.folder + "/mivoLog.html");
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
        EXPECT_EQ(log.find("asked for has not come"), std::string::npos) << log;
        EXPECT_EQ(readFile(test.folder + "/stderr.txt"), "");
    }
}

// A command with no handlers of its own takes the signal as it would in the
// foreground: the shell would start it in the background with SIGINT ignored.
TEST_F(DisplayWrapper, ACommandKeepingTheDefaultsIsEndedByEitherSignal)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        const std::string folder = "plain-" + std::to_string(signal);
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        const pid_t wrapper = mivoStartProgram(
            {{"bash", MIVO_DISPLAY_WRAPPER, "sh", "-c", "touch started; exec sleep 600"}, {"DISPLAY"}, folder});
        ASSERT_GT(wrapper, 0);
        for (int waited = 0; waited < 3000 && !std::filesystem::exists(folder + "/started") && !ended(wrapper);
             ++waited)
            usleep(20000);
        ASSERT_TRUE(std::filesystem::exists(folder + "/started")) << readFile(folder + "/stderr.txt");
        kill(wrapper, signal);
        EXPECT_EQ(waitForEnd(wrapper), 128 + signal) << strsignal(signal) << " did not end the command";
    }
}
} // namespace
