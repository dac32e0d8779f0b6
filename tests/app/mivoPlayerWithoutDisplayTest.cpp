// The player started where there is no screen to play on, as a new user over
// ssh starts it: it ends at once with status 1 and says why on standard
// error, naming the display, where it was started from.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <string>
#include <vector>

namespace
{
using PlayerWithoutDisplay = mivoPlayerRunFixture;

// How many times the text occurs.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(PlayerWithoutDisplay, SaysOnStandardErrorWhichDisplayItCouldNotUse)
{
    const std::string unserved = mivoUnservedDisplay();
    struct Case
    {
        std::string folder;
        std::vector<std::string> variables;
        // What follows "cannot start the video system: ".
        std::string cause;
    };
    const Case cases[] = {
        {"unset",
         {"DISPLAY"},
         "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
         "private screen of its own)"},
        {"empty",
         {"DISPLAY="},
         "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
         "private screen of its own)"},
        {"unserved", {"DISPLAY=" + unserved}, "the X display " + unserved + " does not answer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        writeEmptyProduction(c.folder, "displayPanel 0 windowed 1 width 160 height 120 noMusic 1", 300);
        const int status = mivoRunProgram({guarded({MIVO_PLAYER_PATH}), c.variables, c.folder});
        const std::string errors = readFile(c.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(c.folder + "/mivoLog.html");
        const std::string line = "ERROR: cannot start the video system: " + c.cause;

        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "ERROR: "), 1u) << errors;
        EXPECT_EQ(occurrences(log, line + "<br>"), 1u) << log;
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    }
}
} // namespace
