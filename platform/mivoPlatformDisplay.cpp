#include "platform/mivoPlatformDisplay.h"

#include "platform/mivoPlatformLog.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using DisplayString = char* (*)(Display*);
DisplayString s_displayString = nullptr;
// The process that watches. One forked from it (SDL shows its message box
// from one, on a connection of its own) shares the handler and only ends:
// the program meets the loss on its own connection and names it, once.
pid_t s_watcher = 0;

int onDisplayLost(Display* display)
{
    if (getpid() != s_watcher)
        _exit(1);
    const char* named = display && s_displayString ? s_displayString(display) : std::getenv("DISPLAY");
    const std::string message = std::string("the X display ") + (named ? named : "") +
                                " is lost: its X server has ended or closed the connection";
    if (!mivoPlatformCloseLog(message))
        std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    std::fflush(nullptr);
    // Xlib ends the program when this returns; its exit handlers would still
    // talk to the display.
    _exit(1);
}
} // namespace

bool mivoPlatformDesktopSize(int32_t& width, int32_t& height)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

void mivoPlatformShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void mivoPlatformWatchDisplayLoss()
{
    // libX11 as SDL and GTK use it, loaded by them already; kept to the end.
    static void* const library = SDL_LoadObject("libX11.so.6");
    if (!library)
        return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    const auto setHandler = reinterpret_cast<SetHandler>(SDL_LoadFunction(library, "XSetIOErrorHandler"));
    s_displayString = reinterpret_cast<DisplayString>(SDL_LoadFunction(library, "XDisplayString"));
    s_watcher = getpid();
    if (setHandler)
        setHandler(onDisplayLost);
}
