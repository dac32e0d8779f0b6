#pragma once

#include "tests/support/mivoProgramRun.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A program run as a terminal runs a job: the leader of a process group of
// its own in the test's session (mivoStartProgramAsJob), so that a signal
// reaches the whole group at once, as a terminal sends Ctrl+C (SIGINT), a
// hang-up (SIGHUP) or Ctrl+Z (SIGTSTP), or the leader alone, as `kill PID`
// does. Every process of the run carries a mark in its
// environment, by which those still running are found wherever they went:
// into a session of their own, or to init once their parent had ended.
// However the test ends (a failed assertion returns at once), every process
// of the run still running is killed when the object goes; while it lives,
// an end of the test program by SIGINT, SIGTERM or SIGHUP kills its group
// first.
class mivoProgramGroup
{
public:
    explicit mivoProgramGroup(const mivoProgramStart& start);
    ~mivoProgramGroup();
    mivoProgramGroup(const mivoProgramGroup&) = delete;
    mivoProgramGroup& operator=(const mivoProgramGroup&) = delete;

    // The leader's process id, which is the group's; -1 when the program
    // could not be started.
    pid_t pid() const { return m_pid; }

    // Sends the signal to every process of the leader's group.
    void signalGroup(int signal) const;
    // Sends the signal to the leader alone.
    void signalLeader(int signal) const;

    // Whether the leader has ended.
    bool ended() const;
    // Waits for the leader to end, `seconds` at most (a guard against a hang,
    // not a measure): its status as mivoWaitForProgram gives it, or -1 when
    // it still runs then.
    int waitForEnd(int seconds);

    // Waits for the leader to stop, as a shell sees its job stop, `seconds`
    // at most (a guard against a hang): whether it stopped.
    bool waitForStop(int seconds) const;

    // The processes of the run still running, the leader among them while it
    // runs, each as its process id and command line ("1234 sleep 600").
    std::vector<std::string> processesLeft() const;

    // A process of the run as the system shows it.
    struct Process
    {
        // Its id and command line, as processesLeft() gives them.
        std::string name;
        // Its state ('R', 'S', 'T' for stopped, ...).
        char state = '?';
        // The processor time it has had, in clock ticks.
        long long ticks = 0;
    };
    // The processes of the run still running.
    std::vector<Process> processes() const;

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
    std::string m_mark;
};
