#include "tests/support/mivoProcessStop.h"

#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <string>
#include <unistd.h>

bool mivoStopAndContinue()
{
    const std::string pid = std::to_string(::getpid());
    const std::string resume = "kill -CONT " + pid;
    // The state is the first field after the program's name in parentheses.
    // Should the stop not be seen in 20 s the process is continued all the
    // same, and the helper fails, so that the test fails rather than stands.
    const std::string script = "for i in $(seq 2000); do case $(sed 's/.*) //' /proc/" + pid + "/stat) in T*) " +
                               resume + "; exit;; esac; sleep 0.01; done; " + resume + "; exit 1";
    const pid_t helper = mivoStartProgram({{"sh", "-c", script}, {}, {}});
    if (helper < 0)
        return false;
    ::kill(::getpid(), SIGSTOP);
    return mivoWaitForProgram(helper) == 0;
}
