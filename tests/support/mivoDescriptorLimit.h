#pragma once

#include <sys/resource.h>

// Lowers the process's open-file limit (`ulimit -n`) for the life of the
// object, or until restore(), so that only `spare` descriptors from the
// lowest free one on can be opened, as a low limit leaves a player. A test
// that lowers it runs in a process of its own (tests/support/mivoOwnProcess.h):
// the program's other threads may want descriptors meanwhile.
class mivoDescriptorLimit
{
public:
    explicit mivoDescriptorLimit(int spare);
    ~mivoDescriptorLimit() { restore(); }
    mivoDescriptorLimit(const mivoDescriptorLimit&) = delete;
    mivoDescriptorLimit& operator=(const mivoDescriptorLimit&) = delete;

    // Whether the limit was lowered.
    bool lowered() const { return m_lowered; }
    // The limit set: the lowest free descriptor and `spare`.
    rlim_t limit() const { return m_limit; }
    // The limit as it was.
    void restore();

private:
    rlimit m_before{};
    rlim_t m_limit = 0;
    bool m_lowered = false;
};
