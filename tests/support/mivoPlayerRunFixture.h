#pragma once

#include "tests/support/mivoTestDirectory.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// Tests that run the player program itself (tests/support/mivoProgramRun.h),
// each player in a folder of its own.
class mivoPlayerRunFixture : public mivoTestFixture
{
protected:
    // The smallest production, in `folder`: one empty scene played for
    // `milliseconds`, with `settings` as the line of its mivo.ini.
    static void writeEmptyProduction(const std::string& folder, const std::string& settings, int milliseconds);

    // The command, under a guard that ends a player left waiting on a box
    // nobody answers.
    static std::vector<std::string> guarded(const std::vector<std::string>& command);
    // The command under tools/run-unattended.sh, which answers the message
    // boxes the player shows on its display, and under the guard.
    static std::vector<std::string> answered(const std::vector<std::string>& command);

    // Whether a started program has ended (it is not reaped).
    static bool ended(pid_t pid);
    // Waits for a started program to end, a minute at most (a player ends
    // within seconds of a signal it takes): its status, or -1 when it had
    // not ended, after which it is ended by SIGKILL.
    static int endOf(pid_t pid);

    // How many times `part` occurs in `text`.
    static size_t occurrences(const std::string& text, const std::string& part);
};
