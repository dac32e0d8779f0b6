// The player started where there is no screen to play on, as a new user over
// ssh starts it: it ends at once with status 1 and says why on standard
// error, naming the display, where it was started from.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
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

// An X server of the test's own, on a display no other serves, whose screen
// has no GLX; stopped with the object.
class ScreenWithoutGlx
{
public:
    ScreenWithoutGlx() : m_display(mivoUnservedDisplay())
    {
        std::filesystem::create_directories("xvfb");
        m_server =
            mivoStartProgram({{"Xvfb", m_display, "-extension", "GLX", "-nolisten", "tcp", "-noreset"}, {}, "xvfb"});
        for (int tries = 0; m_server > 0 && tries < 600 && !answers(); ++tries)
            usleep(50000);
    }
    ~ScreenWithoutGlx()
    {
        if (m_server <= 0)
            return;
        kill(m_server, SIGTERM);
        mivoWaitForProgram(m_server);
    }
    const std::string& display() const { return m_display; }
    bool answers() const { return mivoRunProgram({{"xdpyinfo"}, {"DISPLAY=" + m_display}, "xvfb"}) == 0; }

private:
    std::string m_display;
    pid_t m_server = -1;
};

TEST_F(PlayerWithoutDisplay, SaysOnStandardErrorWhichDisplayItCouldNotUse)
{
    const ScreenWithoutGlx noGlx;
    ASSERT_TRUE(noGlx.answers()) << readFile("xvfb/stderr.txt");
    const std::string unserved = mivoUnservedDisplay();
    struct Case
    {
        std::string folder;
        std::vector<std::string> variables;
        // The line after "ERROR: ".
        std::string cause;
    };
    const std::string noStart = "cannot start the video system: ";
    const Case cases[] = {
        {"unset",
         {"DISPLAY"},
         noStart + "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
                   "private screen of its own)"},
        {"empty",
         {"DISPLAY="},
         noStart + "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
                   "private screen of its own)"},
        {"unserved", {"DISPLAY=" + unserved}, noStart + "the X display " + unserved + " does not answer"},
        {"no-glx",
         {"DISPLAY=" + noGlx.display()},
         "cannot create the window: GLX is not supported on the X display " + noGlx.display()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        writeEmptyProduction(c.folder, "displayPanel 0 windowed 1 width 160 height 120 noMusic 1", 300);
        const int status = mivoRunProgram({guarded({MIVO_PLAYER_PATH}), c.variables, c.folder});
        const std::string errors = readFile(c.folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(c.folder + "/mivoLog.html");
        const std::string line = "ERROR: " + c.cause;

        EXPECT_EQ(status, 1) << errors;
        EXPECT_EQ(occurrences(errors, line + "\n"), 1u) << errors;
        EXPECT_EQ(occurrences(errors, "ERROR: "), 1u) << errors;
        EXPECT_EQ(occurrences(log, line + "<br>"), 1u) << log;
        EXPECT_NE(log.find("closing filesystem!"), std::string::npos) << log;
    }
}
} // namespace
