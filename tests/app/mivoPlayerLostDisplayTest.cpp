// The X server the player plays on ends under its window's loop: the lost
// display is named where the player was started from and in the log, and the
// player ends with status 1.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"

#include <string>
#include <unistd.h>

namespace
{
using PlayerLostDisplay = mivoPlayerRunFixture;

// How many times the part is in the text.
size_t timesIn(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Once on standard error, whether the log's console echoes its lines there
// (the debug console) or not.
TEST_F(PlayerLostDisplay, UnderTheWindowsLoopItIsNamedOnce)
{
    for (const bool console : {false, true})
    {
        SCOPED_TRACE(console ? "console" : "no console");
        mivoPrivateScreen screen;
        ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
        const std::string folder = console ? "console" : "quiet";
        writeEmptyProduction(folder,
                             "displayPanel 0 windowed 1 width 160 height 120 noMusic 1 debugConsole " +
                                 std::to_string(console ? 1 : 0),
                             120000);
        const pid_t player = mivoStartProgram(
            {guarded({MIVO_PLAYER_PATH}), {"DISPLAY=" + screen.display(), "ALSOFT_DRIVERS=null"}, folder});
        ASSERT_GT(player, 0);
        bool shown = false;
        for (int tries = 0; tries < 600 && !(shown = screen.shows("mivoEnginePreviewPipeline")); ++tries)
            usleep(50000);
        screen.stop();
        const int status = mivoWaitForProgram(player);
        const std::string errors = readFile(folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
        const std::string line =
            "the X display " + screen.display() + " is lost: its X server has ended or closed the connection";

        EXPECT_TRUE(shown);
        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(timesIn(errors, line + "\n"), 1u) << errors;
        EXPECT_EQ(timesIn(errors, "ERROR: "), 1u) << errors;
        EXPECT_EQ(timesIn(log, "ERROR: " + line + "<br>"), 1u) << log;
    }
}
} // namespace
