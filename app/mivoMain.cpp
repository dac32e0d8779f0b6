#include "app/mivoWinMain.h"
#include "platform/mivoPlatformQuitSignal.h"

#include <cstdint>

namespace
{
// How long an end asked for by SIGINT or SIGTERM may take: the frame under
// way finishes and everything is torn down well within it. A frame or a load
// that does not finish in that time would keep the player running against
// the request, so it is then ended at once, by the signal, with a logged
// error, well before a supervisor gives up waiting and kills it unlogged.
constexpr uint32_t kOrderlyEndMilliseconds = 10000;
} // namespace

int main()
{
    mivoPlatformWatchQuitSignals();
    mivoPlatformEndQuitWithin(kOrderlyEndMilliseconds);
    const int status = WinMain();
    mivoPlatformEndQuitWithin(0);
    // An end asked for by SIGINT or SIGTERM is reported as that signal, once
    // everything is torn down.
    mivoPlatformEndByQuitSignal();
    return status;
}
