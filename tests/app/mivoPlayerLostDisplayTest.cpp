// The X server the player plays on ends while the player waits on it, in the
// configuration dialog or under its window's loop: the lost display is named
// once where the player was started from (whether the log's console echoes
// its lines there or not) and in the log, and the player ends with status 1.
// Another program destroys the window the player waits on instead, as a
// desktop's tools close windows: the lost window is named once, as a warning,
// and the player ends in order as for a close (the dialog's Cancel), its log
// closed, with status 0.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"

#include <string>
#include <unistd.h>

namespace
{
using PlayerLostDisplay = mivoPlayerRunFixture;

TEST_F(PlayerLostDisplay, AScreenOrAWindowTakenAwayIsNamedOnceWhereverThePlayerWaitsOnIt)
{
    struct Case
    {
        std::string folder;
        std::string settings;
        // The window shown when the screen or the window is taken away.
        std::string window;
        // Whether the screen's server ends; else a second client destroys
        // the window.
        bool screenEnds;
    };
    const std::string dialog = "displayPanel 1 windowed 1 width 160 height 120 noMusic 1";
    const std::string quiet = "displayPanel 0 windowed 1 width 160 height 120 noMusic 1 debugConsole 0";
    const std::string console = "displayPanel 0 windowed 1 width 160 height 120 noMusic 1 debugConsole 1";
    const Case cases[] = {
        {"dialog", dialog, "Glass Harbour", true},
        {"quiet", quiet, "mivoEnginePreviewPipeline", true},
        {"console", console, "mivoEnginePreviewPipeline", true},
        {"dialog-destroyed", dialog, "Glass Harbour", false},
        {"quiet-destroyed", quiet, "mivoEnginePreviewPipeline", false},
        {"console-destroyed", console, "mivoEnginePreviewPipeline", false},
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
        // Under the window's loop once the production has loaded: the
        // console, when asked for, is open by then.
        const bool dialogShown = c.window == "Glass Harbour";
        for (int tries = 0; tries < 600 && !shown; ++tries)
        {
            shown = dialogShown
                        ? screen.shows(c.window)
                        : mivoLogTextOf(c.folder + "/mivoLog.html").find("Total loading time") != std::string::npos;
            if (!shown)
                usleep(50000);
        }
        if (c.screenEnds)
        {
            screen.stop();
        }
        else
        {
            // Waits until the window is mapped, then destroys it.
            shown = shown && mivoRunProgram({mivoGuarded({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                                          "^" + c.window + "$", "windowclose"},
                                                         60),
                                             {"DISPLAY=" + screen.display()},
                                             "xvfb/asked"}) == 0;
        }
        const int status = mivoWaitForProgram(player);
        const std::string errors = readFile(c.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(c.folder + "/mivoLog.html");
        const std::string line = c.screenEnds ? "ERROR: the X display " + screen.display() +
                                                    " is lost: its X server has ended or closed the connection"
                                              : "WARNING: the window \"" + c.window + "\" on the X display " +
                                                    screen.display() + " is lost: another program has destroyed it";

        EXPECT_TRUE(shown) << readFile("xvfb/asked/stderr.txt") << readFile("xvfb/stderr.txt");
        EXPECT_EQ(status, c.screenEnds ? 1 : 0) << errors;
        EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
        // Standard error holds no error of its own: with the console, the
        // log's errors echoed there (the start's, then the lost display);
        // without, only the lost display.
        const bool echoed = c.settings.find("debugConsole 1") != std::string::npos;
        EXPECT_EQ(occurrences(errors, "ERROR: "), echoed ? occurrences(log, "ERROR: ") : (c.screenEnds ? 1u : 0u))
            << errors;
        // Neither Xlib's nor GTK's words: "X Error of failed request",
        // "(glass-harbour:1234): Gdk-WARNING **".
        EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("(glass-harbour:"), std::string::npos) << errors;
        EXPECT_EQ(occurrences(log, line + "<br>"), 1u) << log;
        if (!c.screenEnds)
        {
            EXPECT_EQ(occurrences(log, ": closing filesystem!<br>"), 1u) << log;
        }
    }
}
} // namespace
