#include "platform/mivoWholeFileWriter.h"

#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPipe.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class WholeFileWriterTest : public mivoTestFixture
{
protected:
    // The names in the working folder but the log.
    static std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().filename() != "mivoLog.html" && entry.path().filename() != ".config")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t modeOf(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

// The target holds exactly what was written, in small and large writes and
// with a header written over at the end; the earlier file is replaced only
// at commit, and nothing is left beside it.
TEST_F(WholeFileWriterTest, ReplacesTheTargetOnlyAtCommit)
{
    writeFile("target.bin", "earlier");
    std::string expected;
    {
        mivoWholeFileWriter writer("target.bin");
        ASSERT_TRUE(writer.isOpen());
        const std::string big(200000, 'x');
        for (const std::string& part : {std::string("head"), std::string(70000, 'a'), big, std::string("tail")})
        {
            ASSERT_TRUE(writer.write(part.data(), part.size()));
            expected += part;
        }
        ASSERT_TRUE(writer.writeAt(0, "HEAD", 4));
        expected.replace(0, 4, "HEAD");
        EXPECT_EQ(readFile("target.bin"), "earlier") << "replaced before commit";
        EXPECT_EQ(folderNames().size(), 2u) << "the new file beside the target";
        ASSERT_TRUE(writer.commit());
        EXPECT_FALSE(writer.failed());
    }
    EXPECT_TRUE(readFile("target.bin") == expected);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

// A writer given up, or destroyed before commit, leaves the earlier file and
// nothing beside it, and says nothing.
TEST_F(WholeFileWriterTest, WithoutCommitTheEarlierFileStays)
{
    writeFile("target.bin", "earlier");
    {
        mivoWholeFileWriter writer("target.bin");
        ASSERT_TRUE(writer.write("new bytes", 9));
    }
    {
        mivoWholeFileWriter writer("target.bin");
        ASSERT_TRUE(writer.write("new bytes", 9));
        writer.discard();
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_EQ(readFile("target.bin"), "earlier");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

// A new file gets what the umask gives an ordinary new file; a file written
// again keeps its permissions.
TEST_F(WholeFileWriterTest, PermissionsAreThoseOfAnOrdinaryWrite)
{
    const mode_t previous = ::umask(027);
    EXPECT_TRUE(mivoWriteWholeFile("new.bin", "x", 1));
    writeFile("kept.bin", "earlier");
    fs::permissions("kept.bin", fs::perms(0604));
    EXPECT_TRUE(mivoWriteWholeFile("kept.bin", "x", 1));
    ::umask(previous);
    EXPECT_EQ(modeOf("new.bin"), mode_t(0640));
    EXPECT_EQ(modeOf("kept.bin"), mode_t(0604));
}

// A link keeps pointing where it did, now at the new bytes; a device is
// written in place, never replaced by a file.
TEST_F(WholeFileWriterTest, LinksAndDevicesStayWhatTheyAre)
{
    writeFile("real.bin", "earlier");
    fs::create_symlink("real.bin", "link.bin");
    EXPECT_TRUE(mivoWriteWholeFile("link.bin", "new", 3));
    EXPECT_TRUE(fs::is_symlink("link.bin"));
    EXPECT_EQ(readFile("real.bin"), "new");

    EXPECT_TRUE(mivoWriteWholeFile("/dev/null", "new", 3));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A pipe nobody reads is refused at once, never waited on.
    const mivoTestPipe pipe("pipe", mivoPipeWaiter::kWriter);
    ASSERT_TRUE(pipe.made());
    EXPECT_FALSE(mivoWriteWholeFile("pipe", "new", 3, "cannot write "));
    EXPECT_FALSE(pipe.released()) << "the open waited for a reader";
    EXPECT_EQ(logLines(), std::vector<std::string>{"ERROR: cannot write pipe: No such device or address"});
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"link.bin", "pipe", "real.bin"}));
}

// A failure is logged once with the caller's text, the target and the
// system's cause, and every later call fails quietly.
TEST_F(WholeFileWriterTest, AFailureIsNamedOnceWithItsCause)
{
    fs::create_directory("folder");
    mivoWholeFileWriter folder("folder", "cannot create ");
    EXPECT_FALSE(folder.isOpen());
    EXPECT_FALSE(folder.write("x", 1));
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(folder.cause(), "Is a directory");
    mivoWholeFileWriter missing("no/such/folder/file.bin", "cannot create ");
    EXPECT_FALSE(missing.commit());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"ERROR: cannot create folder: Is a directory",
                                                    "ERROR: cannot create no/such/folder/file.bin: No such file or "
                                                    "directory"}));
    EXPECT_TRUE(fs::is_directory("folder"));
}
} // namespace
