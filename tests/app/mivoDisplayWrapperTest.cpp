// The display wrapper (tools/with-display.sh) running the player: SIGTERM
// sent to the wrapper, as a supervisor or `timeout` sends it, reaches the
// player, which ends in order on its display; the wrapper then ends with the
// player's status.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class DisplayWrapper : public mivoPlayerRunFixture
{
protected:
    // Waits until the file holds the text, or the process has ended, or a
    // minute has passed: whether the text came.
    static bool waitForText(const std::string& path, const std::string& text, pid_t pid)
    {
        for (int waited = 0; waited < 3000; ++waited)
        {
            if (readFile(path).find(text) != std::string::npos)
                return true;
            siginfo_t ended = {};
            if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0)
                return false;
            usleep(20000);
        }
        return false;
    }
};

TEST_F(DisplayWrapper, SigtermToTheWrapperEndsThePlayerInOrderWithItsStatus)
{
    struct Case
    {
        std::string folder;
        // The variables that pick the wrapper's branch: without a display it
        // starts a private X server of its own.
        std::vector<std::string> variables;
    };
    const Case cases[] = {
        {"private", {"DISPLAY"}},
        {"given", {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.folder);
        // Played for ten minutes: the signal comes long before its end.
        writeEmptyProduction(test.folder, "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1", 600000);
        const pid_t wrapper =
            mivoStartProgram({{"bash", MIVO_DISPLAY_WRAPPER, MIVO_PLAYER_PATH}, test.variables, test.folder});
        ASSERT_GT(wrapper, 0);
        const bool playing = waitForText(test.folder + "/mivoLog.html", "Total loading time: ", wrapper);
        kill(wrapper, SIGTERM);
        const int status = mivoWaitForProgram(wrapper);
        ASSERT_TRUE(playing) << readFile(test.folder + "/stderr.txt");

        EXPECT_EQ(status, 128 + SIGTERM) << readFile(test.folder + "/stderr.txt");
        const std::string log = readFile(test.folder + "/mivoLog.html");
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
        EXPECT_EQ(log.find("asked for has not come"), std::string::npos) << log;
        EXPECT_EQ(readFile(test.folder + "/stderr.txt"), "");
    }
}
} // namespace
