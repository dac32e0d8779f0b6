#include "tests/support/mivoProcessStop.h"

#include "platform/mivoPlatformQuitSignal.h"
#include "tests/support/mivoProgramRun.h"

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

bool mivoStopAndContinue(bool counted)
{
    const std::string pid = std::to_string(::getpid());
    const std::string resume = "kill -CONT " + pid;
    // The state is the first field after the program's name in parentheses.
    // Should the stop not be seen in 20 s the process is continued all the
    // same, and the helper fails, so that the test fails rather than stands.
    const std::string script = "for i in $(seq 2000); do case $(sed 's/.*) //' /proc/" + pid + "/stat) in T*) " +
                               resume + "; exit;; esac; sleep 0.01; done; " + resume + "; exit 1";
    const uint32_t continuesBefore = mivoPlatformContinueCount();
    const pid_t helper = mivoStartProgram({{"sh", "-c", script}, {}, {}});
    if (helper < 0)
        return false;
    ::kill(::getpid(), SIGSTOP);
    if (mivoWaitForProgram(helper) != 0)
        return false;
    // A bounded wait: a continue never counted fails the caller's own check.
    for (int tries = 0; counted && tries < 2000 && mivoPlatformContinueCount() == continuesBefore; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}
