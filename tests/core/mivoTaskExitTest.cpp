#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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
    static ChildResult runExitProgram(const char* mode);
};

// Runs the task exit program in the working directory with its standard
// output in a file. A child that has not ended after the limit is killed: the
// exit must never hang.
ChildResult TaskExitTest::runExitProgram(const char* mode)
{
    ChildResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "child-output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = MIVO_TASK_EXIT_PROGRAM;
    std::string modeText = mode;
    char* argv[] = {program, modeText.data(), nullptr};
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
} // namespace
