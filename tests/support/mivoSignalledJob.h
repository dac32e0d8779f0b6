#pragma once

#include "tests/support/mivoCoreLoad.h"
#include "tests/support/mivoProgramGroup.h"
#include "tests/support/mivoProgramRun.h"

#include <memory>
#include <string>
#include <vector>

// Whom a test's signal goes to.
enum class mivoSignalSent
{
    // The job's leader alone, as `kill PID` or a supervisor sends it.
    toLeader,
    // The job's whole process group, as a terminal sends Ctrl-C or a
    // hang-up to its foreground job. The job then runs on cores kept busy,
    // where the race between the processes that each get the signal shows.
    toGroup,
};

// A command run as a terminal's job (mivoProgramGroup) for a test that
// signals it, and what became of it.
class mivoSignalledJob
{
public:
    mivoSignalledJob(mivoProgramStart start, mivoSignalSent sent);

    const mivoProgramGroup& run() const { return m_run; }

    struct End
    {
        // As mivoWaitForProgram gives it; -1 when the job ran on.
        int status = -1;
        // The processes of the job still running after its leader's end.
        std::vector<std::string> left;
    };
    // Sends the signal as the job was made to, waits `seconds` at most for
    // the leader's end and stops the load.
    End signalAndWait(int signal, int seconds = 60);

private:
    static mivoProgramStart onLoad(mivoProgramStart start, const mivoCoreLoad* load);

    mivoSignalSent m_sent;
    std::unique_ptr<mivoCoreLoad> m_load;
    mivoProgramGroup m_run;
};

// "-group" for a signal sent to the whole group, else nothing: for a row's name.
inline std::string mivoSentSuffix(mivoSignalSent sent)
{
    return sent == mivoSignalSent::toGroup ? "-group" : "";
}
