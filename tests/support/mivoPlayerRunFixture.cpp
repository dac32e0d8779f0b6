/*
 * Writes the files of a tiny production, wraps player commands in a guard and follows a started
 * player to its end. ended only looks, leaving the process to be reaped by endOf, which needs its
 * status.
 */
#include "tests/support/mivoPlayerRunFixture.h"

#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

void mivoPlayerRunFixture::writeEmptyProduction(const std::string& folder, const std::string& settings,
                                                int milliseconds)
{
    const std::string end = std::to_string(milliseconds);
    writeFile(folder + "/mivo.ini", settings);
    writeFile(folder + "/script.pss", "init\nset timeLineEnd " + end + "\nend_init\nbegin\nloadScene \"one.pa\"\n" +
                                          "playScene \"one.pa\" null null 0 0 " + end + " 1\nend\n");
    writeFile(folder + "/one.pa", "");
    writeFile(folder + "/one.pb", "");
}

std::vector<std::string> mivoPlayerRunFixture::guarded(const std::vector<std::string>& command)
{
    // The guard's limit of 300 is longer than the minute endOf waits.
    return mivoGuarded(command, 300);
}

std::vector<std::string> mivoPlayerRunFixture::answered(const std::vector<std::string>& command)
{
    std::vector<std::string> unattended = {"bash", MIVO_UNATTENDED_RUN};
    unattended.insert(unattended.end(), command.begin(), command.end());
    return guarded(unattended);
}

bool mivoPlayerRunFixture::ended(pid_t pid)
{
    // The zeroed si_pid tells a running program from an ended one; a failing waitid counts as
    // ended too.
    siginfo_t end = {};
    return waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) != 0 || end.si_pid != 0;
}

int mivoPlayerRunFixture::endOf(pid_t pid)
{
    // 3000 looks, 20000 microseconds apart, make the minute.
    for (int waited = 0; waited < 3000; ++waited)
    {
        if (ended(pid))
            return mivoWaitForProgram(pid);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    // The killed player is still waited for, so that no zombie remains.
    mivoWaitForProgram(pid);
    return -1;
}

size_t mivoPlayerRunFixture::occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes behind each match, so "aa" occurs once in "aaa". An empty part would
    // never advance and must not be passed.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
