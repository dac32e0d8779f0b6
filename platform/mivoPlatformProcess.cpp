/*
 * Looks for a process by name and starts and reaps child programs. The search walks the numbered
 * folders of /proc and tests up to three names for each process, stopping at the first match.
 * Spawning gives back a process id, which the caller later hands to the wait so that the ended
 * child does not stay a zombie.
 */
#include "platform/mivoPlatformProcess.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <limits.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::string readSmallFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char block[512];
    size_t got = 0;
    // Reads until the end rather than by size, since files under /proc report a size of 0. No new
    // block is read once 8192 bytes are held.
    while (text.size() < 8192 && (got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    std::fclose(file);
    return text;
}

std::string_view lastPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool processHasName(const std::string& directory, const std::string& name)
{
    // "pid (command) state ...": the command may itself hold ')' or blanks.
    const std::string stat = readSmallFile(directory + "/stat");
    const size_t open = stat.find('(');
    // Searching from the end finds the bracket that closes the command: in "7 (a) b) S 1" the name
    // is "a) b" and the state is S, two characters after it.
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size())
        return false;
    if (stat[close + 2] == 'Z' || stat[close + 2] == 'X')
        return false;
    // The command name is cut to 15 characters, so only a shorter one is whole.
    const std::string_view command = std::string_view(stat).substr(open + 1, close - open - 1);
    // A name of 15 characters may be a cut one, so it is left to the two tests below.
    if (command.size() < 15 && equalsIgnoringCase(command, name))
        return true;

    const std::string commandLine = readSmallFile(directory + "/cmdline");
    // The arguments are separated by NUL bytes, so building the view from c_str() ends it after
    // the first one.
    const std::string_view first(commandLine.c_str());
    if (!first.empty() && equalsIgnoringCase(lastPart(first), name))
        return true;

    char target[PATH_MAX];
    const ssize_t length = ::readlink((directory + "/exe").c_str(), target, sizeof target);
    // readlink adds no terminating NUL, so the view takes its length from the result; a failed
    // call gives -1 and no match.
    return length > 0 && equalsIgnoringCase(lastPart(std::string_view(target, size_t(length))), name);
}
} // namespace

bool mivoPlatformProcessRunning(const std::string& name)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc))
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        if (processHasName(std::string("/proc/") + entry->d_name, name))
        {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

int mivoPlatformSpawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument vector must end with a null pointer. The other entries point into the caller's
    // strings, which outlive the spawn call.
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                                 : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
    {
        // The posix_spawn functions return the error number instead of setting errno, so it is
        // copied there for the caller.
        errno = error;
        return -1;
    }
    return pid;
}

int mivoPlatformWaitForChild(int pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
