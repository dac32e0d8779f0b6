#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A loaded machine, for tests of races between processes that an idle one
// seldom shows: while the object lives, two busy loops spin on each of the
// first two cores the test may use, and programs run on those cores alone
// share them with the loops. The loops end with the object, and with the
// test program should it end first. One load runs at a time on the machine:
// a second waits for the first to end.
class mivoCoreLoad
{
public:
    mivoCoreLoad();
    ~mivoCoreLoad();
    mivoCoreLoad(const mivoCoreLoad&) = delete;
    mivoCoreLoad& operator=(const mivoCoreLoad&) = delete;

    // The command, run on the loaded cores alone.
    std::vector<std::string> onLoadedCores(const std::vector<std::string>& command) const;

private:
    std::string m_cores;
    std::vector<pid_t> m_loops;
    int m_lock = -1;
};

// The command, run on one core alone, the first the test may use: there a
// process that starts another runs on past the start before the new one
// runs at all.
std::vector<std::string> mivoOnOneCore(const std::vector<std::string>& command);
