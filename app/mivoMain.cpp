#include "app/mivoWinMain.h"
#include "platform/mivoPlatformQuitSignal.h"

#include <cstdint>

namespace
{
// How long an end asked for by SIGINT, SIGTERM or SIGHUP may take: the frame under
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
    // An end asked for by a signal is reported as that signal, once
    // everything is torn down and the log has written its closing lines.
    mivoPlatformEndByQuitSignal();
    return status;
}
