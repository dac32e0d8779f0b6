// ./test at a desktop, DISPLAY naming the user's screen: its tests run on a
// private screen of its own, so that nothing appears on the desktop, and
// they are told that its installation has run (tests/support/mivoInstalled.h).
// ./test runs in a copy of the tree whose installation and ThreadSanitizer
// steps do nothing, CMake makes a project whose one test notes what it was
// given, and Ninja builds nothing.

#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using TestCommandScreen = mivoTestFixture;

TEST_F(TestCommandScreen, TheTestsRunOnAPrivateScreenAfterTheInstallation)
{
    const char* desktop = std::getenv("DISPLAY");
    ASSERT_NE(desktop, nullptr) << "the test needs a display";
    const std::string source = MIVO_SCRIPTS_DIR;
    std::filesystem::create_directories("tree/tools");
    std::filesystem::copy_file(source + "/test", "tree/test");
    for (const char* tool : {"with-display.sh", "lib"})
        std::filesystem::create_symlink(source + "/tools/" + tool, std::string("tree/tools/") + tool);
    writeFile("tree/tools/install-deps.sh", "exit 0\n");
    writeFile("tree/tools/sanitize-threads.sh", "exit 0\n");
    writeFile("tree/given.sh", "echo \"$DISPLAY ${MIVO_INSTALLED:-no} ${WAYLAND_DISPLAY:-none}\" >\"$1\"\n");
    writeFile("tree/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(standIns NONE)\n"
                                     "enable_testing()\nadd_custom_target(test-programs)\n"
                                     "add_test(NAME given COMMAND sh ${CMAKE_SOURCE_DIR}/given.sh "
                                     "${CMAKE_SOURCE_DIR}/given.txt)\n");

    const int status = mivoRunProgram(
        {{"bash", std::filesystem::current_path().string() + "/tree/test"}, {"WAYLAND_DISPLAY=wayland-0"}, "tree"});
    const std::string given = readFile("tree/given.txt");

    EXPECT_EQ(status, 0) << readFile("tree/stdout.txt") << readFile("tree/stderr.txt");
    ASSERT_NE(given.find(' '), std::string::npos) << given;
    EXPECT_NE(given.substr(0, given.find(' ')), desktop) << "the tests ran on the desktop's screen";
    EXPECT_EQ(given.substr(given.find(' ')), " 1 none\n");
}
} // namespace
