#include "tests/support/mivoProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
std::string variableName(const std::string& variable)
{
    return variable.substr(0, variable.find('='));
}

bool isNamedIn(const std::string& variable, const std::vector<std::string>& variables)
{
    for (const std::string& own : variables)
        if (variableName(own) == variableName(variable))
            return true;
    return false;
}
} // namespace

std::vector<std::string> mivoEnvironmentWith(const std::vector<std::string>& variables)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!isNamedIn(*entry, variables))
            environment.emplace_back(*entry);
    for (const std::string& variable : variables)
        if (variable.find('=') != std::string::npos)
            environment.push_back(variable);
    return environment;
}

std::vector<std::string> mivoGuarded(const std::vector<std::string>& command, int seconds)
{
    std::vector<std::string> arguments = {"timeout", "-k", "10", std::to_string(seconds)};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

namespace
{
pid_t startProgram(const mivoProgramStart& start, bool asJob)
{
    std::vector<std::string> environment = mivoEnvironmentWith(start.variables);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = start.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!start.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    // A job in the background of a terminal's session that read the
    // terminal would be stopped.
    if (asJob)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The test main has the quit signals taken as by default, and a handler
    // is undone by the exec: a job's program takes them as a terminal's would.
    // Its group is not orphaned, its parent being in the same session: so a
    // stop signal stops a process of it that keeps the default, where in a
    // session of its own the kernel would drop it.
    if (asJob)
    {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}
} // namespace

pid_t mivoStartProgram(const mivoProgramStart& start)
{
    return startProgram(start, false);
}

pid_t mivoStartProgramAsJob(const mivoProgramStart& start)
{
    return startProgram(start, true);
}

int mivoWaitForProgram(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int mivoRunProgram(const mivoProgramStart& start)
{
    return mivoWaitForProgram(mivoStartProgram(start));
}
