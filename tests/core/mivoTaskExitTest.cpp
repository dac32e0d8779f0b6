#include "core/mivoStaticObject.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

class TaskExitTest : public mivoTestFixture
{
protected:
    static ChildResult runExitProgram(const char* mode, const char* program = MIVO_TASK_EXIT_PROGRAM);
};

// Runs the task exit program (or another one) in the working directory with
// its standard output in a file. A child that has not ended after the limit
// is killed: the exit must never hang.
ChildResult TaskExitTest::runExitProgram(const char* mode, const char* program)
{
    ChildResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "child-output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string programText = program;
    std::string modeText = mode;
    char* argv[] = {programText.data(), modeText.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.finished = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readFile("child-output.txt");
    return result;
}

TEST_F(TaskExitTest, AtTheEntryTaskCalcEIsTheOnlyKernelAndThePoolIsFull)
{
    const ChildResult child = runExitProgram("entry");
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "taskCalcE=1 tasks=1 pooled=64 fromPool=64 left=0\n");
}

TEST_F(TaskExitTest, ExitStopsTheWorkerAndLogsToTheEnd)
{
    const ChildResult child = runExitProgram("clean");
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "2.717\n");
    EXPECT_EQ(logText(), "mivoEngine v2.8: exit-time line<br>\n");
}

TEST_F(TaskExitTest, AKernelThatNeverReturnsDoesNotHoldUpTheExit)
{
    const ChildResult child = runExitProgram("stuck");
    ASSERT_TRUE(child.finished) << "the exit hung";
    EXPECT_EQ(child.exitCode, 0);
    // The queue, built after the logging object, is stopped before it goes.
    const std::string log = logText();
    const size_t leftRunning = log.find("WARNING: task worker did not stop within 1000 ms; left running<br>\n");
    const size_t exitLine = log.find("mivoEngine v2.8: exit-time line<br>\n");
    ASSERT_NE(leftRunning, std::string::npos) << log;
    ASSERT_NE(exitLine, std::string::npos) << log;
    EXPECT_LT(leftRunning, exitLine);
}

TEST_F(TaskExitTest, RepeatsStillBeingCountedAtTheExitAreWritten)
{
    const ChildResult child = runExitProgram("repeating");
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0);
    const std::string log = logText();
    const std::string last =
        "mivoEngine v2.8: a buffer is left<br>\n"
        "mivoEngine v2.8: the line above was repeated 3 more times<br>\n"
        "mivoEngine v2.8: the error \"an object has not been deleted\" came 10002 more times<br>\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// The threads-only build links no whole engine for the program below.
#ifdef MIVO_STATIC_ORDER_PROGRAM
// The ranks after a label in the child's output, e.g. "entry: 4 5 46".
std::vector<int32_t> ranksAfter(const std::string& output, const std::string& label)
{
    std::vector<int32_t> ranks;
    const size_t start = output.find(label);
    if (start == std::string::npos)
        return ranks;
    const size_t end = output.find('\n', start);
    std::istringstream line(output.substr(start + label.size(), end - start - label.size()));
    for (int32_t rank = 0; line >> rank;)
        ranks.push_back(rank);
    return ranks;
}

TEST_F(TaskExitTest, ProcessWideObjectsAreBuiltInRankOrderAndDestroyedInReverse)
{
    const ChildResult child = runExitProgram("", MIVO_STATIC_ORDER_PROGRAM);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0);
    const std::vector<int32_t> built = ranksAfter(child.output, "entry:");
    // Objects of every layer the program uses, whatever order their files
    // were linked in; the log, the descriptor pool and the task library last.
    EXPECT_TRUE(std::is_sorted(built.begin(), built.end())) << child.output;
    for (const int32_t rank :
         {kMivoStaticControllersManager, kMivoStaticSoundFileLoaders, kMivoStaticInternedNames, kMivoStaticStreamNames})
        EXPECT_NE(std::find(built.begin(), built.end(), rank), built.end()) << rank << "\n" << child.output;
    ASSERT_GE(built.size(), 3u) << child.output;
    EXPECT_EQ(std::vector<int32_t>(built.end() - 3, built.end()),
              (std::vector<int32_t>{kMivoStaticLog, kMivoStaticTaskDescPool, kMivoStaticTaskLibrary}));
    // Before any other static object of the program.
    EXPECT_NE(child.output.find("plain static objects built after " + std::to_string(built.size()) + " ranked ones"),
              std::string::npos)
        << child.output;

    // At exit, what the run built goes first, then the ranked objects from
    // the last one built back to the first.
    EXPECT_NE(child.output.find("run-time object destroyed before ranked ones: 0 gone"), std::string::npos)
        << child.output;
    EXPECT_EQ(ranksAfter(child.output, "exit:"), std::vector<int32_t>(built.rbegin(), built.rend())) << child.output;
}
#endif
} // namespace
