#include "tests/support/mivoCoreLoad.h"

#include "tests/support/mivoProgramRun.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int kLoadedCores = 2;
constexpr int kLoopsPerCore = 2;

// The first `count` cores the test may use.
std::vector<int> allowedCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int core = 0; core < CPU_SETSIZE && static_cast<int>(cores.size()) < count; ++core)
            if (CPU_ISSET(core, &allowed))
                cores.push_back(core);
    if (cores.empty())
        cores.push_back(0);
    return cores;
}
} // namespace

mivoCoreLoad::mivoCoreLoad()
{
    // One load at a time on the machine: test programs run side by side
    // would otherwise stack their loops on the same cores, and starve the
    // programs under test rather than shift their moments.
    const std::string lock = (std::filesystem::temp_directory_path() / "mivoCoreLoad.lock").string();
    m_lock = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lock >= 0)
        while (::flock(m_lock, LOCK_EX) != 0 && errno == EINTR)
        {
        }
    for (int core : allowedCores(kLoadedCores))
    {
        m_cores += (m_cores.empty() ? "" : ",") + std::to_string(core);
        for (int loop = 0; loop < kLoopsPerCore; ++loop)
        {
            // Killed with the thread that started it, should the test
            // program end without ending them.
            std::string arguments[] = {"setpriv", "--pdeathsig", "KILL",
                                       "taskset", "-c",          std::to_string(core),
                                       "sh",      "-c",          "while :; do :; done"};
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            pid_t pid = -1;
            if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
                m_loops.push_back(pid);
        }
    }
}

mivoCoreLoad::~mivoCoreLoad()
{
    for (pid_t loop : m_loops)
        ::kill(loop, SIGKILL);
    for (pid_t loop : m_loops)
        mivoWaitForProgram(loop);
    if (m_lock >= 0)
        ::close(m_lock);
}

std::vector<std::string> mivoCoreLoad::onLoadedCores(const std::vector<std::string>& command) const
{
    std::vector<std::string> pinned = {"taskset", "-c", m_cores};
    pinned.insert(pinned.end(), command.begin(), command.end());
    return pinned;
}

std::vector<std::string> mivoOnOneCore(const std::vector<std::string>& command)
{
    std::vector<std::string> pinned = {"taskset", "-c", std::to_string(allowedCores(1).front())};
    pinned.insert(pinned.end(), command.begin(), command.end());
    return pinned;
}
