// A tree whose path holds a quote cannot be built (Ninja splits a header's
// path at a ', so every build builds everything again; CMake's own checks
// fail on a "). Both configures, the project's and the threaded tests' (which
// ./play, ./test and tools/build.sh run before they build), refuse it at
// once, naming the quote and what to do, and write no build files.

#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

using ClonePath = mivoTestFixture;

TEST_F(ClonePath, AQuoteInThePathIsRefusedBeforeTheBuild)
{
    struct Case
    {
        std::string clone;
        // The folder configured, within the clone.
        std::string project;
        // Where it is built; empty: "build" in the clone.
        std::string build;
        std::string told;
    };
    const Case cases[] = {
        {"my demo's", "", "", "holds ', which the build tools cannot take: move or clone it to a path without quotes"},
        {"say \"demo\"", "", "",
         "holds \", which the build tools cannot take: move or clone it to a path without quotes"},
        {"threads'", "tests/sanitize-threads", "", "holds ', which the build tools cannot take: move or clone"},
        {"plain", "", "build's", "holds ', which the build tools cannot take: build in a folder whose path has no"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.clone);
        const fs::path clone = fs::current_path() / test.clone;
        fs::create_directories(clone / "tests/sanitize-threads");
        fs::copy_file(MIVO_SOURCE_ROOT "/CMakeLists.txt", clone / "CMakeLists.txt");
        fs::copy(MIVO_SOURCE_ROOT "/cmake", clone / "cmake");
        fs::copy_file(MIVO_SOURCE_ROOT "/tests/sanitize-threads/CMakeLists.txt",
                      clone / "tests/sanitize-threads/CMakeLists.txt");
        const fs::path build = test.build.empty() ? clone / "build" : fs::current_path() / test.build;
        const int status = mivoRunProgram(
            {mivoGuarded({"cmake", "-S", (clone / test.project).string(), "-B", build.string(), "-G", "Ninja"}, 120),
             {},
             ""});
        // CMake breaks its message's lines: read it as one line.
        std::string told;
        for (char c : readFile("stderr.txt"))
            if (c != '\n' && !(c == ' ' && !told.empty() && told.back() == ' '))
                told += c;
            else if (!told.empty() && told.back() != ' ')
                told += ' ';
        EXPECT_EQ(status, 1) << told;
        EXPECT_NE(told.find(test.told), std::string::npos) << told;
        EXPECT_FALSE(fs::exists(build / "build.ninja"));
    }
}
} // namespace
