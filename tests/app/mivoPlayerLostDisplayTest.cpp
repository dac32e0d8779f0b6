// The X server the player plays on ends while the player waits on it, in the
// configuration dialog or under its window's loop: the lost display is named
// once where the player was started from (whether the log's console echoes
// its lines there or not) and in the log, and the player ends with status 1.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"

#include <string>
#include <unistd.h>

namespace
{
using PlayerLostDisplay = mivoPlayerRunFixture;

TEST_F(PlayerLostDisplay, IsNamedOnceWhereverThePlayerWaitsOnIt)
{
    struct Case
    {
        std::string folder;
        std::string settings;
        // The window shown when the screen is stopped.
        std::string window;
    };
    const Case cases[] = {
        {"dialog", "displayPanel 1 windowed 1 width 160 height 120 noMusic 1", "Glass Harbour"},
        {"quiet", "displayPanel 0 windowed 1 width 160 height 120 noMusic 1 debugConsole 0",
         "mivoEnginePreviewPipeline"},
        {"console", "displayPanel 0 windowed 1 width 160 height 120 noMusic 1 debugConsole 1",
         "mivoEnginePreviewPipeline"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        mivoPrivateScreen screen;
        ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
        writeEmptyProduction(c.folder, c.settings, 120000);
        const pid_t player = mivoStartProgram(
            {guarded({MIVO_PLAYER_PATH}), {"DISPLAY=" + screen.display(), "ALSOFT_DRIVERS=null"}, c.folder});
        ASSERT_GT(player, 0);
        bool shown = false;
        for (int tries = 0; tries < 600 && !(shown = screen.shows(c.window)); ++tries)
            usleep(50000);
        screen.stop();
        const int status = mivoWaitForProgram(player);
        const std::string errors = readFile(c.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(c.folder + "/mivoLog.html");
        const std::string line =
            "the X display " + screen.display() + " is lost: its X server has ended or closed the connection";

        EXPECT_TRUE(shown);
        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "ERROR: "), 1u) << errors;
        EXPECT_EQ(occurrences(log, "ERROR: " + line + "<br>"), 1u) << log;
    }
}
} // namespace
