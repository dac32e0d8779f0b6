/*
 * Runs a program as the leader of its own process group and keeps hold of all that it starts.
 * Signals go to the group through the negated leader id, while leftovers are found by scanning
 * /proc for a mark in their environment, which also finds those that left the group. A table of
 * live groups, shared by the objects, lets a signal handler kill them when the test program is
 * ended. The leader is reaped once, by waitForEnd() or else by the destructor, and m_reaped
 * records which.
 */
#include "tests/support/mivoProgramGroup.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char* kMarkVariable = "MIVO_PROGRAM_GROUP";

// The groups alive, for the handler that kills them when the test program
// itself is ended by a signal; 0 marks a free place.
std::atomic<pid_t> s_alive[16];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler may only touch lock-free atomics");
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
// Filled when the first group is held and put back when the last is released. The count below is a
// plain int, which the handler never touches.
struct sigaction s_previous[std::size(kEnding)];
int s_aliveCount = 0;

// After the kills the earlier handling is put back and the signal raised again. It is blocked
// while its own handler runs, so it arrives on return and then ends the program as it would have
// without this handler, if the default was in place.
void onEnding(int signal)
{
    for (std::atomic<pid_t>& group : s_alive)
        if (const pid_t pid = group.load(); pid > 0)
            ::kill(-pid, SIGKILL);
    for (size_t i = 0; i < std::size(kEnding); ++i)
        if (kEnding[i] == signal)
            ::sigaction(signal, &s_previous[i], nullptr);
    ::raise(signal);
}

void holdGroup(pid_t pid)
{
    for (std::atomic<pid_t>& group : s_alive)
    {
        // Set anew for each place, because a failed exchange writes the value it found into it.
        // With all 16 places taken the group gets none, and the handler does not know it.
        pid_t free = 0;
        if (group.compare_exchange_strong(free, pid))
            break;
    }
    // Only the first group installs the handler. A second install would save onEnding as the
    // previous handling, and onEnding would then raise the signal to itself without end.
    if (s_aliveCount++ > 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onEnding;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEnding); ++i)
        ::sigaction(kEnding[i], &action, &s_previous[i]);
}

void releaseGroup(pid_t pid)
{
    for (std::atomic<pid_t>& group : s_alive)
    {
        pid_t held = pid;
        if (group.compare_exchange_strong(held, 0))
            break;
    }
    if (--s_aliveCount > 0)
        return;
    for (size_t i = 0; i < std::size(kEnding); ++i)
        ::sigaction(kEnding[i], &s_previous[i], nullptr);
}

std::string readWhole(const std::string& path)
{
    // A file that cannot be opened reads as empty, so a process that goes during a scan simply
    // does not match.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The processes whose environment holds the mark: their ids. A process that
// has ended and is not yet reaped has no environment left.
std::vector<pid_t> markedProcesses(const std::string& mark)
{
    std::vector<pid_t> found;
    // The whole entry is compared, not a prefix: the mark "100-1" must not match a process of
    // "100-12".
    const std::string entry = std::string(kMarkVariable) + "=" + mark;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* item = ::readdir(proc))
    {
        const std::string name = item->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::istringstream environment(readWhole("/proc/" + name + "/environ"));
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == entry)
            {
                found.push_back(std::stoi(name));
                break;
            }
    }
    ::closedir(proc);
    return found;
}
} // namespace

mivoProgramGroup::mivoProgramGroup(const mivoProgramStart& start)
{
    static int s_runs = 0;
    // The process id keeps test programs running side by side apart, the counter the runs within
    // one: "4711-1", then "4711-2".
    m_mark = std::to_string(::getpid()) + "-" + std::to_string(++s_runs);
    mivoProgramStart marked = start;
    marked.variables.push_back(std::string(kMarkVariable) + "=" + m_mark);
    m_pid = mivoStartProgramAsJob(marked);
    if (m_pid > 0)
        holdGroup(m_pid);
}

mivoProgramGroup::~mivoProgramGroup()
{
    if (m_pid <= 0)
        return;
    // Killed until none is left: one may start another while it goes. Bounded,
    // so that a process that cannot be killed fails the test, not hangs it.
    for (int round = 0; round < 500; ++round)
    {
        const std::vector<pid_t> left = markedProcesses(m_mark);
        if (left.empty())
            break;
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        ::usleep(20000);
    }
    // A leader already reaped is not waited for again, since its id may belong to another process
    // by now.
    if (!m_reaped)
        mivoWaitForProgram(m_pid);
    releaseGroup(m_pid);
}

void mivoProgramGroup::signalGroup(int signal) const
{
    if (m_pid > 0)
        ::kill(-m_pid, signal);
}

void mivoProgramGroup::signalLeader(int signal) const
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

bool mivoProgramGroup::ended() const
{
    if (m_pid <= 0 || m_reaped)
        return true;
    // WNOWAIT leaves the end to be collected by waitForEnd(). With WNOHANG a leader still running
    // gives 0 and leaves si_pid 0, hence the zeroed struct; an error counts as ended.
    siginfo_t end = {};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &end, WEXITED | WNOHANG | WNOWAIT) != 0 || end.si_pid != 0;
}

int mivoProgramGroup::waitForEnd(int seconds)
{
    // Fifty rounds of 20 ms make a second, so 3 seconds are 150 looks. The status is kept, and
    // later calls return it at once.
    for (int waited = 0; !m_reaped && waited < seconds * 50; ++waited)
    {
        if (ended())
        {
            m_status = mivoWaitForProgram(m_pid);
            m_reaped = true;
            break;
        }
        ::usleep(20000);
    }
    return m_reaped ? m_status : -1;
}

bool mivoProgramGroup::waitForStop(int seconds) const
{
    for (int waited = 0; m_pid > 0 && !m_reaped && waited < seconds * 50; ++waited)
    {
        siginfo_t stop = {};
        // Without WNOWAIT this takes the stop report: a second call waits for a new stop.
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &stop, WSTOPPED | WNOHANG) == 0 && stop.si_pid == m_pid)
            return true;
        if (ended())
            return false;
        ::usleep(20000);
    }
    return false;
}

std::vector<std::string> mivoProgramGroup::processesLeft() const
{
    std::vector<std::string> left;
    for (const Process& process : processes())
        left.push_back(process.name);
    return left;
}

std::vector<mivoProgramGroup::Process> mivoProgramGroup::processes() const
{
    std::vector<Process> found;
    for (pid_t pid : markedProcesses(m_mark))
    {
        const std::string folder = "/proc/" + std::to_string(pid);
        Process process;
        std::string command = readWhole(folder + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        process.name = std::to_string(pid) + " " + command;
        // "pid (name) state ppid ...": utime and stime are the 14th and 15th
        // fields, the 12th and 13th after the state.
        const std::string stat = readWhole(folder + "/stat");
        // The last parenthesis is sought, because a program's name may hold some itself, as in "12
        // (a) b) S 1".
        const size_t name = stat.rfind(')');
        if (name != std::string::npos)
        {
            std::istringstream fields(stat.substr(name + 1));
            std::string field;
            fields >> process.state;
            // The state was field 3; ten skips pass fields 4 to 13, and utime comes next.
            for (int skipped = 0; skipped < 10; ++skipped)
                fields >> field;
            long long user = 0, system = 0;
            if (fields >> user >> system)
                process.ticks = user + system;
        }
        found.push_back(process);
    }
    return found;
}
