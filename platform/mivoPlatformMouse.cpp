#include "platform/mivoPlatformMouse.h"

#include <atomic>

namespace
{
std::atomic<bool> s_leftButtonPressed{false};
}

void mivoPlatformLatchLeftButtonPress()
{
    s_leftButtonPressed.store(true);
}

bool mivoPlatformLeftButtonPressedSinceLastQuery()
{
    return s_leftButtonPressed.exchange(false);
}
