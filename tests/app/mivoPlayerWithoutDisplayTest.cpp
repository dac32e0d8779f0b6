// The player started where there is no screen to play on, as a new user over
// ssh starts it: it ends at once with status 1 and says why on standard
// error, naming the display, where it was started from.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoPrivateScreen.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using PlayerWithoutDisplay = mivoPlayerRunFixture;

TEST_F(PlayerWithoutDisplay, SaysOnStandardErrorWhichDisplayItCouldNotUse)
{
    const mivoPrivateScreen noGlx({"-extension", "GLX"});
    ASSERT_TRUE(noGlx.answers()) << readFile("xvfb/stderr.txt");
    const std::string unserved = mivoUnservedDisplay();
    struct Case
    {
        std::string folder;
        std::vector<std::string> variables;
        // The line after "ERROR: ".
        std::string cause;
        // Started from a folder without the production, as from the wrong one.
        bool production;
        // The player started through a shell that sets this limit first.
        std::string limit;
        // What the failed start's message box said, on standard error; empty
        // for a start that showed none.
        std::string box;
    };
    const std::string noStart = "cannot start the video system: ";
    const std::string failedLoad = "Error: Initialization failed!\n Check mivoLog.html for details.\n";
    const Case cases[] = {
        {"unset",
         {"DISPLAY"},
         noStart + "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
                   "private screen of its own)",
         true,
         "",
         ""},
        {"empty",
         {"DISPLAY="},
         noStart + "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
                   "private screen of its own)",
         true,
         "",
         ""},
        {"unserved", {"DISPLAY=" + unserved}, noStart + "the X display " + unserved + " does not answer", true, "", ""},
        {"no-glx",
         {"DISPLAY=" + noGlx.display()},
         "cannot create the window: GLX is not supported on the X display " + noGlx.display(),
         true,
         "",
         ""},
        // The pack would have held the production's files: its absence is
        // the cause, not the first file that is then missed.
        {"wrong-folder", {}, "file not found: ./demo.pack", false, "", failedLoad},
        // Stacks of 64 KiB, threads' too: no large buffer lives on one.
        {"small-stack", {}, "file not found: ./demo.pack", false, "ulimit -s 64", failedLoad},
    };
    // Each player runs as ./play runs it: the message box of a failed load
    // is answered on the test's screen.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const std::string settings = "displayPanel 0 windowed 1 width 160 height 120 noMusic 1";
        if (c.production)
            writeEmptyProduction(c.folder, settings, 300);
        else
            writeFile(c.folder + "/mivo.ini", settings);
        const std::vector<std::string> player =
            c.limit.empty() ? std::vector<std::string>{MIVO_PLAYER_PATH}
                            : std::vector<std::string>{"sh", "-c", c.limit + " && exec \"$0\"", MIVO_PLAYER_PATH};
        const int status = mivoRunProgram({answered(player), c.variables, c.folder});
        const std::string errors = readFile(c.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(c.folder + "/mivoLog.html");
        const std::string line = "ERROR: " + c.cause;

        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "ERROR: "), 1u) << errors;
        EXPECT_EQ(occurrences(errors, c.box.empty() ? "Initialization failed!" : c.box), c.box.empty() ? 0u : 1u)
            << errors;
        EXPECT_EQ(occurrences(log, line + "<br>"), 1u) << log;
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    }
}
} // namespace
