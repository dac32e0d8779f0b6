#include "tests/support/mivoOwnProcess.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Set in an own process: the test it runs, and whether video is held there.
constexpr const char* kTestVariable = "MIVO_OWN_PROCESS_TEST";
constexpr const char* kVideoVariable = "MIVO_OWN_PROCESS_VIDEO";
// Whether the test main holds the video system.
bool s_videoHeldForTheRun = false;

std::string currentTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// The variable's "NAME=" prefix matches the entry.
bool isVariable(const char* entry, const char* name)
{
    const size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}
} // namespace

bool mivoRunInOwnProcess(mivoVideoHold hold)
{
    const std::string name = currentTestName();
    if (const char* running = std::getenv(kTestVariable); running && name == running)
        return false;

    // The program's sharding would leave the one test out of the new process.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (!isVariable(*entry, "GTEST_TOTAL_SHARDS") && !isVariable(*entry, "GTEST_SHARD_INDEX") &&
            !isVariable(*entry, kTestVariable) && !isVariable(*entry, kVideoVariable))
            variables.emplace_back(*entry);
    variables.push_back(std::string(kTestVariable) + "=" + name);
    variables.push_back(std::string(kVideoVariable) + "=" + (hold == mivoVideoHold::kHeld ? "1" : "0"));
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name;
    char* argv[] = {program.data(), filter.data(), nullptr};
    int output[2];
    if (pipe(output) != 0)
    {
        ADD_FAILURE() << "no pipe for the own process";
        return true;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start the own process: " << std::strerror(spawned);
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "in its own process:\n" << text;
    return true;
}

void mivoHoldVideoForTheRun()
{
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
    s_videoHeldForTheRun = false;
    // A library unloaded before the leak check would leave what it allocated
    // unreachable and its stacks unnamed: the driver goes with the display.
    std::vector<std::string> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void* names)
        {
            if (library->dlpi_name && *library->dlpi_name)
                static_cast<std::vector<std::string>*>(names)->emplace_back(library->dlpi_name);
            return 0;
        },
        &libraries);
    for (const std::string& library : libraries)
        if (void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
