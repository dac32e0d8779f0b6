#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Programs a test runs in processes of their own: the player, the tools, the
// display wrapper.

// The test's environment with `variables`: "NAME=value" sets the variable in
// place of the test's own of that name; "NAME" alone leaves the test's own
// out.
std::vector<std::string> mivoEnvironmentWith(const std::vector<std::string>& variables);

// How a program is started.
struct mivoProgramStart
{
    // The program and its arguments; a program named without a folder is
    // looked up on PATH.
    std::vector<std::string> arguments;
    // Its environment: the test's with these (mivoEnvironmentWith).
    std::vector<std::string> variables;
    // The folder it starts in (empty: the test's working folder). Its
    // standard output and error go to "stdout.txt" and "stderr.txt" there.
    std::string folder;
};

// The command under `timeout`: ended by SIGTERM once it has run `seconds`,
// and by SIGKILL ten seconds later, so that a program that hangs fails its
// test in place of holding it.
std::vector<std::string> mivoGuarded(const std::vector<std::string>& command, int seconds);
// Whether the status is the guard's for a command it stopped: 124 after
// SIGTERM, 137 after SIGKILL.
inline bool mivoGuardStopped(int status)
{
    return status == 124 || status == 137;
}

// Starts the program: its process id, or -1 when it could not be started.
pid_t mivoStartProgram(const mivoProgramStart& start);
// The same, as a shell starts a job in its terminal's session: the leader of
// a process group of its own in the test's session, with the default
// handling of SIGINT, SIGTERM and SIGHUP, and nothing to read on its standard
// input (tests/support/mivoProgramGroup.h runs it so).
pid_t mivoStartProgramAsJob(const mivoProgramStart& start);

// Waits for a program so started to end: its exit status, or 128 plus the
// number of the signal that ended it, as a shell gives; -1 when it could not
// be waited for.
int mivoWaitForProgram(pid_t pid);

// Starts the program and waits for it to end.
int mivoRunProgram(const mivoProgramStart& start);
