#include "tests/support/mivoExitThreads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
// A joined thread leaves within microseconds; on a loaded machine its last
// steps in the kernel may wait for a processor far longer. A thread asked to
// end begins to within a moment, else it is taken for left running.
constexpr int kThreadLeaveWaitMs = 10000;
constexpr int kThreadEndingWaitMs = 1000;
// The kernel's flag of a task that has begun to exit (PF_EXITING), field 9 of
// its stat file: set before a joined thread wakes its joiner.
constexpr unsigned long kTaskExiting = 0x4;
// Threads that GTK's GLib starts and never ends (names as the kernel keeps
// them): they wait, idle, and are stopped by the leak check with the main
// thread.
constexpr const char* kLibraryThreads[] = {"gmain", "gdbus", "dconf worker", "pool-spawner"};
// GLib's pool threads ("pool-" and the program's name) wait half a second for
// more of their pool's tasks, then idle until asked to end or 15 s have
// passed, which could be while leaks are checked. Those still there after the
// short wait are left, as GLib's own.
constexpr const char* kLibraryPoolThread = "pool-";

// The threads there when the check was set, before the run: the sanitizer
// runtime's own (the watcher of a resident memory limit), stopped by the leak
// check with the main thread.
std::vector<std::string> s_threadsBeforeTheRun;

struct mivoOtherThread
{
    std::string name;
    std::string id;
    bool exiting = false;
    bool libraryPool = false;
};

std::string readTaskFile(const std::string& id, const char* file)
{
    std::string text;
    if (FILE* stream = std::fopen(("/proc/self/task/" + id + "/" + file).c_str(), "r"))
    {
        char buffer[512];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
            text.append(buffer, got);
        std::fclose(stream);
    }
    return text;
}

bool isLibraryThread(const std::string& name)
{
    for (const char* library : kLibraryThreads)
        if (name == library)
            return true;
    return false;
}

// The process's threads by id, but the calling one.
std::vector<std::string> otherThreadIds()
{
    std::vector<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return ids;
    const std::string self = std::to_string(gettid());
    while (const dirent* entry = readdir(tasks))
    {
        const std::string id = entry->d_name;
        if (id != "." && id != ".." && id != self)
            ids.push_back(id);
    }
    closedir(tasks);
    return ids;
}

// The other threads started during the run, but the libraries' own; one that
// left while they were listed is not among them.
std::vector<mivoOtherThread> otherThreads()
{
    std::vector<mivoOtherThread> others;
    for (const std::string& id : otherThreadIds())
    {
        if (std::find(s_threadsBeforeTheRun.begin(), s_threadsBeforeTheRun.end(), id) != s_threadsBeforeTheRun.end())
            continue;
        // The name, in parentheses, may hold spaces: the fields count from its end.
        const std::string stat = readTaskFile(id, "stat");
        const size_t nameStart = stat.find('(');
        const size_t nameEnd = stat.rfind(')');
        if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart)
            continue;
        const std::string name = stat.substr(nameStart + 1, nameEnd - nameStart - 1);
        if (isLibraryThread(name))
            continue;
        char state = 0;
        int parent = 0, group = 0, session = 0, terminal = 0, foreground = 0;
        unsigned long flags = 0;
        const bool read = std::sscanf(stat.c_str() + nameEnd + 1, " %c %d %d %d %d %d %lu", &state, &parent, &group,
                                      &session, &terminal, &foreground, &flags) == 7;
        others.push_back({name, id, read && (flags & kTaskExiting) != 0, name.rfind(kLibraryPoolThread, 0) == 0});
    }
    return others;
}

// Asks GLib to end its idle pool threads. Looked up by name: GLib is only
// there in the programs that show a dialog.
void endIdleLibraryThreads()
{
    using StopUnusedThreads = void (*)();
    if (void* stop = dlsym(RTLD_DEFAULT, "g_thread_pool_stop_unused_threads"))
        reinterpret_cast<StopUnusedThreads>(stop)();
}

void checkThreadsAtExit()
{
    const std::vector<std::string> left = mivoThreadsLeftRunning();
    if (left.empty())
        return;
    std::string names;
    for (const std::string& thread : left)
        names += (names.empty() ? "" : ", ") + thread;
    std::fprintf(stderr, "threads still running at exit, before the leak check: %s\n", names.c_str());
    std::fflush(stderr);
    _exit(1);
}
} // namespace

std::vector<std::string> mivoThreadsLeftRunning()
{
    for (int waited = 0;; ++waited)
    {
        endIdleLibraryThreads();
        std::vector<mivoOtherThread> others = otherThreads();
        const bool poolsWaited = waited >= kThreadEndingWaitMs;
        std::erase_if(others, [&](const mivoOtherThread& thread)
                      { return thread.libraryPool && !thread.exiting && poolsWaited; });
        if (others.empty())
            return {};
        bool allEnding = true;
        for (const mivoOtherThread& thread : others)
            allEnding = allEnding && (thread.exiting || thread.libraryPool);
        if (waited >= (allEnding ? kThreadLeaveWaitMs : kThreadEndingWaitMs))
        {
            std::vector<std::string> left;
            for (const mivoOtherThread& thread : others)
                left.push_back(thread.name + " (" + thread.id + ")");
            return left;
        }
        usleep(1000);
    }
}

void mivoCheckThreadsAtExit()
{
    s_threadsBeforeTheRun = otherThreadIds();
    std::atexit(checkThreadsAtExit);
}
