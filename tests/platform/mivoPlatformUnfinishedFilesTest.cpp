#include "platform/mivoPlatformUnfinishedFiles.h"

#include "platform/mivoWholeFileWriter.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A process id that no process has: a child's, once it has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UnfinishedFilesTest : public mivoTestFixture
{
};

// The leftovers of writers that were killed are removed by the next writer of
// their target: those of a process no longer running, and those of this
// process's id that it does not hold (an earlier process that had the id).
// A running process's file, and every file that is not a new file of this
// very target, stays.
TEST_F(UnfinishedFilesTest, TheNextWriterRemovesTheLeftoversOfWritersThatAreGoneAndNothingElse)
{
    const std::string gone = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> removed = {
        ".file.bin." + gone + ".0.new",
        ".file.bin." + gone + ".12.new",
        ".file.bin." + own + ".999999.new",
    };
    const std::vector<std::string> kept = {
        ".file.bin." + running + ".0.new",  ".other.bin." + gone + ".0.new", "..file.bin." + gone + ".0.new",
        ".file.bin.bin." + gone + ".0.new", "file.bin." + gone + ".0.new",   ".file.bin." + gone + ".0.new.old",
        ".file.bin." + gone + ".x.new",     ".file.bin." + gone + "..new",   ".file.bin..0.new",
        ".file.bin.99999999999.0.new",
    };
    for (const std::vector<std::string>* names : {&removed, &kept})
        for (const std::string& name : *names)
            writeFile("folder/" + name, "left\n");

    const std::string bytes = "whole\n";
    ASSERT_TRUE(mivoWriteWholeFile("folder/file.bin", bytes.data(), bytes.size()));
    std::vector<std::string> expected = kept;
    expected.push_back("file.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn("folder"), expected);
    EXPECT_EQ(readFile("folder/file.bin"), bytes);
}

// The writer's own new file, while it is written, is held by the process and
// is not a leftover of its own target's next writer.
TEST_F(UnfinishedFilesTest, AFileBeingWrittenIsHeldAndStaysForAnotherWriterOfItsTarget)
{
    mivoWholeFileWriter first("file.bin");
    ASSERT_TRUE(first.isOpen());
    std::vector<std::string> names = namesIn(".");
    const auto created = std::find_if(names.begin(), names.end(),
                                      [](const std::string& name) { return mivoIsUnfinishedWholeFile(name); });
    ASSERT_NE(created, names.end());
    EXPECT_TRUE(mivoPlatformHoldsUnfinishedFile(*created));
    {
        mivoWholeFileWriter second("file.bin");
        ASSERT_TRUE(second.isOpen());
        EXPECT_TRUE(fs::exists(*created));
    }
    EXPECT_TRUE(first.write("1", 1) && first.commit());
    EXPECT_FALSE(mivoPlatformHoldsUnfinishedFile(*created));
    EXPECT_EQ(readFile("file.bin"), "1");
}

// A signal that comes after the writer's process changed its working folder
// still finds the new file it holds by a path from the working folder: the
// file is removed and the target named as not written, as it was given. In a
// process of its own, which ends by the signal.
TEST_F(UnfinishedFilesTest, ASignalAfterTheWorkingFolderChangedStillRemovesTheNewFile)
{
    fs::create_directories("folder/elsewhere");
    const std::string errors = (fs::current_path() / "errors.txt").string();
    const pid_t writer = ::fork();
    if (writer == 0)
    {
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorFile < 0 || ::dup2(errorFile, STDERR_FILENO) < 0)
            ::_exit(3);
        // The ending a tool's first held file installs, here whatever this
        // program's earlier tests did to the signal's handling.
        struct sigaction ending = {};
        ending.sa_handler = mivoPlatformEndBySignal;
        sigemptyset(&ending.sa_mask);
        ::sigaction(SIGTERM, &ending, nullptr);
        mivoWholeFileWriter file("folder/file.bin");
        if (!file.write("1", 1) || ::chdir("folder/elsewhere") != 0)
            ::_exit(4);
        ::raise(SIGTERM);
        ::_exit(5);
    }
    ASSERT_GT(writer, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(namesIn("folder"), std::vector<std::string>{"elsewhere"});
    EXPECT_EQ(readFile("errors.txt"),
              std::string(program_invocation_short_name) + ": interrupted by SIGTERM: folder/file.bin not written\n");
}

TEST(mivoIsUnfinishedWholeFile, KnowsTheNamesOfNewFilesOnly)
{
    for (const char* name : {".demo.pack.18971.0.new", ".dupa.png.7.123.new", "..hidden.3.0.new", ".a.1.0.new"})
        EXPECT_TRUE(mivoIsUnfinishedWholeFile(name)) << name;
    for (const char* name :
         {"demo.pack.18971.0.new", ".demo.pack.18971.0.new.old", ".demo.pack.x.0.new", ".demo.pack.18971.new",
          ".demo.pack..0.new", ".18971.0.new", ".demo.pack.0.0.new", ".demo.pack.18971.0x.new", "", ".new"})
        EXPECT_FALSE(mivoIsUnfinishedWholeFile(name)) << name;
}

class UnfinishedFilesDeathTest : public UnfinishedFilesTest
{
};

// A signal the process ignores while it writes (SIGHUP under nohup) stays
// ignored: the file is written whole. In a fresh process, whose first file
// is this one.
TEST_F(UnfinishedFilesDeathTest, AnIgnoredSignalStaysIgnoredWhileWriting)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            mivoWholeFileWriter writer("ignored.bin");
            std::raise(SIGHUP);
            const bool written = writer.write("1", 1) && writer.commit();
            struct sigaction handling = {};
            ::sigaction(SIGHUP, nullptr, &handling);
            std::_Exit(written && handling.sa_handler == SIG_IGN ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}
} // namespace
