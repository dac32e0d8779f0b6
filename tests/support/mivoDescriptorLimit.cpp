/*
 * Finds the lowest free descriptor by opening and closing one, lowers only the soft limit, and
 * restores the saved limits at most once.
 */
#include "tests/support/mivoDescriptorLimit.h"

#include <fcntl.h>
#include <unistd.h>

mivoDescriptorLimit::mivoDescriptorLimit(int spare)
{
    if (::getrlimit(RLIMIT_NOFILE, &m_before) != 0)
        return;
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest < 0)
        return;
    ::close(lowest);
    // With 5 the lowest free and 3 spare, the limit is 8: descriptors stay below it.
    m_limit = static_cast<rlim_t>(lowest + spare);
    rlimit lowered = m_before;
    lowered.rlim_cur = m_limit;
    m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

void mivoDescriptorLimit::restore()
{
    if (m_lowered)
        ::setrlimit(RLIMIT_NOFILE, &m_before);
    m_lowered = false;
}
