#include "app/mivoWinMain.h"
#include "platform/mivoPlatformQuitSignal.h"

int main()
{
    mivoPlatformWatchQuitSignals();
    const int status = WinMain();
    // An end asked for by SIGINT or SIGTERM is reported as that signal, once
    // everything is torn down.
    mivoPlatformEndByQuitSignal();
    return status;
}
