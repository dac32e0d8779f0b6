#include "platform/mivoPlatformFiles.h"

#include "tests/support/mivoDescriptorLimit.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPipe.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{
using PlatformFiles = mivoTestFixture;

// Only a regular file is opened for reading: what stands in its place is
// named by its kind, unread and without a wait, and what is not there gives
// the system's cause.
TEST_F(PlatformFiles, OnlyARegularFileIsOpenedForReading)
{
    writeFile("music.mp3", "ID3");
    std::filesystem::create_directory("folder");
    mivoTestPipe pipe("pipe.mp3");
    ASSERT_TRUE(pipe.made());
    std::filesystem::create_symlink("/dev/zero", "zeros.mp3");
    std::filesystem::create_symlink("pipe.mp3", "link.mp3");
    const struct
    {
        const char* path;
        bool missing;
        bool notRegular;
        const char* cause; // null: opened
    } cases[] = {
        {"music.mp3", false, false, nullptr},
        {"pipe.mp3", false, true, "not a regular file (a named pipe)"},
        {"link.mp3", false, true, "not a regular file (a named pipe)"},
        {"/dev/zero", false, true, "not a regular file (a character device)"},
        {"zeros.mp3", false, true, "not a regular file (a character device)"},
        {"folder", false, true, "not a regular file (a folder)"},
        {"missing.mp3", true, false, "No such file or directory"},
        {"music.mp3/inside", true, false, "Not a directory"},
        {"", true, false, "No such file or directory"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path);
        mivoPlatformOpenFailure failure;
        std::FILE* file = mivoPlatformOpenForReading(test.path, &failure);
        EXPECT_EQ(file != nullptr, test.cause == nullptr);
        if (file)
        {
            // Opened for blocking reads, as fopen would, and not left to
            // programs the player starts.
            EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_EQ(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            char bytes[8] = {};
            EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 3u);
            EXPECT_EQ(std::string(bytes), "ID3");
            std::fclose(file);
            continue;
        }
        EXPECT_EQ(failure.cause, test.cause);
        EXPECT_EQ(failure.missing, test.missing);
        EXPECT_EQ(failure.notRegular, test.notRegular);
        EXPECT_EQ(mivoPlatformOpenForReading(test.path), nullptr);
    }
    EXPECT_FALSE(pipe.released()) << "an open waited on the pipe";
}

// A library needs a few descriptors at once: a limit within a few of those
// open counts as reached, named with the system's words and the limit; a
// limit with room is no shortage. The limit is the process's: in one of its own.
TEST_F(PlatformFiles, ALimitWithinAFewOfTheDescriptorsOpenIsAShortage)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    const struct
    {
        int spare;
        bool reached;
    } cases[] = {{0, true}, {1, true}, {3, true}, {32, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.spare);
        mivoDescriptorLimit limit(c.spare);
        ASSERT_TRUE(limit.lowered());
        const std::string shortage = mivoPlatformDescriptorShortage();
        limit.restore();

        EXPECT_EQ(shortage, c.reached ? "Too many open files (the open-file limit, ulimit -n, is " +
                                            std::to_string(limit.limit()) + ")"
                                      : "");
    }
}
} // namespace
