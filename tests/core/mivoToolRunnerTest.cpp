/*
 * Starts real child processes to check argument passing, waiting and process lookup, and copies
 * files of chosen sizes. The tool started is a copy of the recorder executable under a name the
 * test picks; it leaves its arguments in argv.txt, which recordedRuns parses back into one list
 * per run. Settings for a child go through environment variables, so they must be set before it is
 * spawned.
 */
#include "core/mivoToolRunner.h"

#include "platform/mivoPlatformProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The runs recorded by the argument recorder, one argument list per run.
std::vector<std::vector<std::string>> recordedRuns(const std::string& text)
{
    std::vector<std::vector<std::string>> runs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("argc=", 0) != 0)
            continue;
        std::vector<std::string>& run = runs.emplace_back();
        // For "argc=2" the next two lines are taken as they are, even if one starts with "argc=".
        // Testing i first keeps the loop from swallowing the line after the last argument.
        for (int i = std::atoi(line.c_str() + 5); i > 0 && std::getline(in, line); --i)
            run.push_back(line);
    }
    return runs;
}

class ToolRunnerTest : public mivoTestFixture
{
protected:
    // Copies the recorder into the working directory under another name.
    static void installTool(const fs::path& directory, const std::string& name)
    {
        fs::create_directories(directory);
        fs::copy_file(MIVO_ARGV_RECORDER, directory / name, fs::copy_options::overwrite_existing);
    }
};

TEST_F(ToolRunnerTest, ArgumentsReachTheToolUnchanged)
{
    const std::string directory = "tools \"new\" dir/";
    installTool(directory, "argv \"recorder\".exe");
    // A shell would split, unquote, drop or execute these; the empty string and "-o out.dds" must
    // each stay one argument.
    const std::vector<std::string> arguments = {
        "plain", "with space", "quote\"inside", "'single'", "$(touch pwned)", "; touch pwned2 #", "", "-o out.dds",
    };
    EXPECT_TRUE(runToolAndWait(directory.c_str(), "argv \"recorder\".exe", arguments));

    const auto runs = recordedRuns(readFile("argv.txt"));
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> expected = {directory + "argv \"recorder\".exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(runs[0], expected);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    EXPECT_EQ(logText(), "");
}

TEST_F(ToolRunnerTest, ToolWithoutDirectoryIsFoundOnThePath)
{
    installTool("bin", "recorder");
    const std::string path = (fs::current_path() / "bin").string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(runToolAndWait("", "recorder", {"a b"}));
    const auto runs = recordedRuns(readFile("argv.txt"));
    ASSERT_EQ(runs.size(), 1u);
    // The tool sees the bare name it was started by, not the path where it was found.
    EXPECT_EQ(runs[0], (std::vector<std::string>{"recorder", "a b"}));
}

TEST_F(ToolRunnerTest, MissingToolFailsCleanly)
{
    EXPECT_FALSE(runToolAndWait("", "nvdxt.exe", {"-file", "a.png"}));
    EXPECT_FALSE(runToolAndWait("./nowhere/", "dds2gtf.exe", {}));
    EXPECT_EQ(logText(),
              "mivoEngine v2.8 ERROR: runToolAndWait: cannot start nvdxt.exe: No such file or directory<br>\n"
              "mivoEngine v2.8 ERROR: runToolAndWait: cannot start ./nowhere/dds2gtf.exe: No such file or "
              "directory<br>\n");
}

TEST_F(ToolRunnerTest, WaitsForAnEarlierRunAndForItsOwn)
{
    installTool("bin", "slowtool");
    setenv("MIVO_RECORDER_SLEEP_MS", "400", 1);
    // Here the list includes the tool's own name as argv[0], which runToolAndWait adds by itself.
    const int earlier = mivoPlatformSpawn("bin/slowtool", {"slowtool", "first"}, false);
    ASSERT_GT(earlier, 0);
    EXPECT_TRUE(isProcessRunning("SlowTool"));

    // The earlier child has its own copy of the environment, so this changes the next run alone.
    setenv("MIVO_RECORDER_SLEEP_MS", "100", 1);
    EXPECT_TRUE(runToolAndWait("bin/", "slowtool", {"second"}));
    // Both have finished, in order: the earlier run was over before this one.
    const auto runs = recordedRuns(readFile("argv.txt"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].back(), "first");
    EXPECT_EQ(runs[1].back(), "second");
    // waitpid returns the pid only for a child that has exited and is not yet reaped, so the
    // runner waited for the earlier run without collecting it.
    EXPECT_EQ(waitpid(earlier, nullptr, WNOHANG), earlier);
}

TEST_F(ToolRunnerTest, ProcessNamesMatchWholeAndWithoutCase)
{
    EXPECT_TRUE(isProcessRunning("test_core"));
    EXPECT_TRUE(isProcessRunning("TEST_Core"));
    EXPECT_FALSE(isProcessRunning("test_cor"));
    EXPECT_FALSE(isProcessRunning("test_core2"));
    EXPECT_FALSE(isProcessRunning(""));

    // A name longer than the kernel keeps for a command is still found whole,
    // and its cut-off form is not mistaken for it.
    const std::string longName = "a-rather-long-tool-name.exe";
    // The name has 27 characters; Linux keeps 15 for a command, here "a-rather-long-t".
    installTool("bin", longName);
    setenv("MIVO_RECORDER_SLEEP_MS", "2000", 1);
    const int pid = mivoPlatformSpawn("bin/" + longName, {"bin/" + longName}, false);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(isProcessRunning("A-Rather-Long-Tool-Name.EXE"));
    EXPECT_FALSE(isProcessRunning(longName.substr(0, 15)));
    kill(pid, SIGKILL);
    // Until it is reaped, a killed child stays in the process table as a zombie.
    mivoPlatformWaitForChild(pid);
    EXPECT_FALSE(isProcessRunning(longName));
}

TEST_F(ToolRunnerTest, CopyFile)
{
    // Sizes just below, at and above 16000, and two and a half times it, exercise partial and full
    // blocks of that size.
    for (const size_t size : {size_t(0), size_t(1), size_t(15999), size_t(16000), size_t(16001), size_t(40000)})
    {
        std::string bytes(size, '\0');
        // The pattern repeats after 2048 bytes, which does not divide 16000, so a block of that
        // size written twice or left out shows.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) >> 3);
        writeFile("source.bin", bytes);
        // Longer than the sources of 0 and 1 bytes, so a destination that is not truncated keeps a
        // visible tail.
        writeFile("destination.bin", "old contents that are longer than some sources");
        EXPECT_EQ(copyFile("source.bin", "destination.bin"), 0) << size;
        EXPECT_EQ(readFile("destination.bin"), bytes) << size;
    }

    writeFile("destination.bin", "kept");
    EXPECT_EQ(copyFile("missing.bin", "destination.bin"), -1);
    EXPECT_EQ(readFile("destination.bin"), "kept");
    EXPECT_EQ(copyFile("source.bin", "no/such/folder/file.bin"), -1);
}
} // namespace
