// The player's own message boxes, drawn by SDL on a real screen: the box of a
// failed start (started from a folder without the production) is answered by
// tools/run-unattended.sh, closed by a quit signal, and named in the log when
// it cannot be drawn. SDL draws its box with X core fonts (Debian's
// xfonts-base, which tools/install-deps.sh installs): where they are missing,
// a test that needs the box drawn fails under ./test and is skipped by hand.

#include "tests/support/mivoInstalled.h"
#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
class PlayerMessageBox : public mivoPlayerRunFixture
{
protected:
    static constexpr const char* kFonts = "the X core fonts SDL's message box draws with (xfonts-base)";
    static constexpr const char* kFailedStart = "Error: Initialization failed!\n Check mivoLog.html for details.\n";

    // A folder with the settings and no production: the player's start fails
    // at once and shows its box.
    static void writeSettingsAlone(const std::string& folder, const std::string& more = "")
    {
        writeFile(folder + "/mivo.ini", "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1" + more);
    }

    // Waits until the screen shows the failed start's box, or the player has
    // ended: whether the box came.
    static bool boxCame(const mivoPrivateScreen& screen, pid_t player)
    {
        for (int tries = 0; tries < 1200; ++tries)
        {
            if (screen.shows("Error"))
                return true;
            if (ended(player))
                return false;
            usleep(50000);
        }
        return false;
    }
};

// As ./play runs it with no display: on the display wrapper's private screen,
// under tools/run-unattended.sh. The box is drawn (the log names no failure to
// show it), answered, and the player ends with status 1, its cause named once:
// by the console's echo of the log when there is one (the cause was logged
// before the settings that open it were read), else on its own.
TEST_F(PlayerMessageBox, TheFailedStartsBoxIsAnsweredOnAPrivateScreen)
{
    {
        const mivoPrivateScreen screen;
        ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
        MIVO_NEEDS_INSTALLED(screen.hasMessageBoxFonts(), kFonts);
    }
    for (const int console : {0, 1})
    {
        const std::string folder = "unattended" + std::to_string(console);
        SCOPED_TRACE(folder);
        writeSettingsAlone(folder, " debugConsole " + std::to_string(console));
        const int status = mivoRunProgram({guarded({"bash", MIVO_DISPLAY_WRAPPER, "bash",
                                                    MIVO_SCRIPTS_DIR "/tools/run-unattended.sh", MIVO_PLAYER_PATH}),
                                           {"DISPLAY"},
                                           folder});
        const std::string errors = readFile(folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(folder + "/mivoLog.html");

        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(occurrences(errors, kFailedStart), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "ERROR: file not found: ./demo.pack\n"), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "mivoEngine v2.8 ERROR: file not found: ./demo.pack\n"), size_t(console))
            << errors;
        EXPECT_EQ(occurrences(log, "could not be shown"), 0u) << log;
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    }
}

// SIGINT (Ctrl-C), SIGTERM (a supervisor) or SIGHUP (a closed terminal) while
// the box waits for an answer nobody gives: the box closes and the player
// ends in order, with that signal's status.
TEST_F(PlayerMessageBox, AQuitSignalClosesTheBoxAndEndsThePlayer)
{
    const mivoPrivateScreen screen;
    ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
    MIVO_NEEDS_INSTALLED(screen.hasMessageBoxFonts(), kFonts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        const std::string folder = "quit-" + std::to_string(signal);
        SCOPED_TRACE(strsignal(signal));
        writeSettingsAlone(folder);
        const pid_t player = mivoStartProgram({{MIVO_PLAYER_PATH}, {"DISPLAY=" + screen.display()}, folder});
        ASSERT_GT(player, 0);
        const bool shown = boxCame(screen, player);
        kill(player, signal);
        const int status = endOf(player);
        const std::string errors = readFile(folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
        ASSERT_TRUE(shown) << errors;

        EXPECT_EQ(status, 128 + signal) << errors;
        EXPECT_FALSE(screen.shows("Error")) << "the box is still on the screen";
        EXPECT_EQ(occurrences(errors, kFailedStart), 1u) << errors;
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
        EXPECT_EQ(log.find("asked for has not come"), std::string::npos) << log;
        EXPECT_EQ(occurrences(log, "could not be shown"), 0u) << log;
    }
}

// The screen's server ends while the box waits: the lost display is named
// once, on standard error and in the log, and the player ends with status 1.
TEST_F(PlayerMessageBox, AScreenLostUnderTheBoxIsNamedOnce)
{
    mivoPrivateScreen screen;
    ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
    MIVO_NEEDS_INSTALLED(screen.hasMessageBoxFonts(), kFonts);
    writeSettingsAlone("lost");
    const pid_t player = mivoStartProgram({{MIVO_PLAYER_PATH}, {"DISPLAY=" + screen.display()}, "lost"});
    ASSERT_GT(player, 0);
    const bool shown = boxCame(screen, player);
    screen.stop();
    const int status = endOf(player);
    const std::string errors = readFile("lost/stderr.txt");
    const std::string log = mivoLogTextOf("lost/mivoLog.html");
    const std::string line =
        "ERROR: the X display " + screen.display() + " is lost: its X server has ended or closed the connection";
    ASSERT_TRUE(shown) << errors;

    EXPECT_EQ(status, 1) << errors;
    EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
    EXPECT_EQ(occurrences(log, line + "<br>"), 1u) << log;
}

// A screen without the X core fonts the box needs (only the server's own):
// the box cannot be drawn, which the log names once with SDL's cause, and the
// player ends at once with status 1, the box's text on standard error.
TEST_F(PlayerMessageBox, ABoxThatCannotBeDrawnIsNamedInTheLog)
{
    const mivoPrivateScreen screen({"-fp", "built-ins"});
    ASSERT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
    ASSERT_FALSE(screen.hasMessageBoxFonts());
    writeSettingsAlone("no-fonts");
    const int status = mivoRunProgram({guarded({MIVO_PLAYER_PATH}), {"DISPLAY=" + screen.display()}, "no-fonts"});
    const std::string errors = readFile("no-fonts/stderr.txt");
    const std::string log = mivoLogTextOf("no-fonts/mivoLog.html");
    const std::string line = "WARNING: the message box \"Error\" could not be shown: ";

    EXPECT_EQ(status, 1) << errors;
    EXPECT_EQ(occurrences(errors, kFailedStart), 1u) << errors;
    EXPECT_EQ(occurrences(log, "could not be shown"), 1u) << log;
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // SDL's cause follows.
    EXPECT_NE(log.substr(at + line.size(), 1), "<") << log;
}
} // namespace
