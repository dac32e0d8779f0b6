// A private screen made in a folder an earlier one used: the display it
// names is its own server's, never the number the earlier one left written.

#include "tests/support/mivoPrivateScreen.h"

#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <filesystem>

namespace
{
using PrivateScreenTest = mivoTestFixture;

TEST_F(PrivateScreenTest, ANumberAnEarlierScreenLeftInItsFolderIsNotTaken)
{
    // The number an earlier server of the folder wrote, which no server
    // answers on any more (or, on a busy machine, another test's does).
    const std::string earlier = mivoUnservedDisplay();
    std::filesystem::create_directories("xvfb");
    writeFile("xvfb/display.txt", earlier.substr(1) + "\n");
    const mivoPrivateScreen screen;
    EXPECT_NE(screen.display(), earlier);
    EXPECT_TRUE(screen.answers()) << readFile("xvfb/stderr.txt");
}
} // namespace
