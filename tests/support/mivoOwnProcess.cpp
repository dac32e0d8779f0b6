/*
 * Starts the running test program again so that a test meets process-wide state that is still
 * fresh. Environment variables carry the request: the parent writes the test's name, the video
 * hold and perhaps a row, and the child, finding its own name there, goes on with the test.
 * mivoRunInOwnProcess and mivoRunRowsInOwnProcesses build on mivoRunAgainInOwnProcess, which
 * collects the output through a pipe. mivoRunTestsAgain takes its output from files instead. The
 * hold on SDL's video is separate and lasts from one call of the test main to another.
 */
#include "tests/support/mivoOwnProcess.h"

#include "tests/support/mivoProgramRun.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Set in an own process: the test it runs, and whether video is held there.
constexpr const char* kTestVariable = "MIVO_OWN_PROCESS_TEST";
// Only "0" keeps the video hold from being taken; without the variable it is taken.
constexpr const char* kVideoVariable = "MIVO_OWN_PROCESS_VIDEO";
// Set in an own process that runs one row of its test's table.
constexpr const char* kRowVariable = "MIVO_OWN_PROCESS_ROW";
// Whether the test main holds the video system.
bool s_videoHeldForTheRun = false;

std::string currentTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}
} // namespace

std::optional<mivoOwnProcessRun> mivoRunAgainInOwnProcess(mivoVideoHold hold, const std::vector<std::string>& variables)
{
    const std::string name = currentTestName();
    // The name is compared, not just looked for, because this match is what ends the recursion:
    // the child goes on here where the parent starts a process.
    if (const char* running = std::getenv(kTestVariable); running && name == running)
        return std::nullopt;

    // The program's sharding would leave the one test out of the new process.
    std::vector<std::string> changes = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                                        std::string(kTestVariable) + "=" + name,
                                        std::string(kVideoVariable) + "=" + (hold == mivoVideoHold::kHeld ? "1" : "0")};
    changes.insert(changes.end(), variables.begin(), variables.end());
    std::vector<std::string> environmentVariables = mivoEnvironmentWith(changes);
    // These pointers lead into the strings of environmentVariables, which must stay unchanged
    // until the process is spawned.
    std::vector<char*> environment;
    for (std::string& variable : environmentVariables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    char* argv[] = {program.data(), filter.data(), nullptr};
    mivoOwnProcessRun run;
    int output[2];
    if (pipe(output) != 0)
    {
        run.output = "no pipe for the own process";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading, or the loop below would
    // never see the end of the output.
    close(output[1]);
    char buffer[4096];
    // The pipe is emptied before the child is waited for. A child that filled it would otherwise
    // block in its write while the parent blocked in waitpid.
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    // After a failed spawn nobody holds the write end, so the read has ended at once, and there is
    // no child to wait for.
    if (spawned != 0)
    {
        run.output = std::string("cannot start the own process: ") + std::strerror(spawned);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and keeps -1, which a check for 0 reports as a
    // failure.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool mivoRunInOwnProcess(mivoVideoHold hold)
{
    const std::optional<mivoOwnProcessRun> run = mivoRunAgainInOwnProcess(hold, {});
    if (!run)
        return false;
    EXPECT_EQ(run->status, 0) << "in its own process:\n" << run->output;
    return true;
}

mivoOwnProcessRun mivoRunTestsAgain(const std::string& filter, const std::vector<std::string>& wrapper,
                                    const std::vector<std::string>& variables)
{
    std::vector<std::string> command = wrapper;
    // The link is resolved here because a wrapper that opened "/proc/self/exe" would find its own
    // program there.
    command.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    command.push_back("--gtest_filter=" + filter);
    // The program's sharding would leave tests out of the new process.
    std::vector<std::string> changes = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", kTestVariable, kVideoVariable,
                                        kRowVariable};
    // The own-process marks above are named without a value, which leaves them out, so a test in
    // the new run can again start a process of its own.
    changes.insert(changes.end(), variables.begin(), variables.end());
    std::filesystem::create_directories("again");
    mivoOwnProcessRun run;
    run.status = mivoRunProgram({mivoGuarded(command, 600), changes, "again"});
    // The two streams come from separate files, so all of the standard output precedes the errors,
    // whatever order they were printed in.
    for (const char* file : {"again/stdout.txt", "again/stderr.txt"})
    {
        std::ifstream printed(file);
        run.output.append(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
    }
    return run;
}

std::optional<std::string> mivoRunRowsInOwnProcesses(mivoVideoHold hold, const std::vector<std::string>& rows)
{
    const char* running = std::getenv(kTestVariable);
    const char* row = std::getenv(kRowVariable);
    // Both marks must be set and the test must match. A process started for the test without a row
    // does not count as a row's process.
    if (running && row && currentTestName() == running)
        return std::string(row);
    for (const std::string& name : rows)
    {
        const std::optional<mivoOwnProcessRun> run =
            mivoRunAgainInOwnProcess(hold, {std::string(kRowVariable) + "=" + name});
        if (run)
        {
            // A failed expectation does not leave the loop, so the remaining rows still run.
            EXPECT_EQ(run->status, 0) << "the row \"" << name << "\" in its own process:\n" << run->output;
        }
    }
    return std::nullopt;
}

void mivoHoldVideoForTheRun()
{
    // SDL's events would otherwise take SIGINT and SIGTERM, which the test
    // program then never ends by: a Ctrl+C left it running to its end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* held = std::getenv(kVideoVariable);
    if (held && std::strcmp(held, "0") == 0)
        return;
    // Without a display the tests that need one say so themselves.
    s_videoHeldForTheRun = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void mivoReleaseVideoForTheRun()
{
    if (!s_videoHeldForTheRun)
        return;
    // Clearing the flag keeps a second call from giving back a hold that is no longer there.
    s_videoHeldForTheRun = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
