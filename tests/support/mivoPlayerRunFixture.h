#pragma once

#include "tests/support/mivoTestDirectory.h"

#include <string>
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
};
