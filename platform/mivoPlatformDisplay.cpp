#include "platform/mivoPlatformDisplay.h"

#include "platform/mivoPlatformLog.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using DisplayString = char* (*)(Display*);
DisplayString s_displayString = nullptr;
// Xlib's conversion of an event read from the wire: the wire event's type is
// Xlib's own and only passed on.
using WireToEvent = Bool (*)(Display*, XEvent*, void*);
using SetWireToEvent = WireToEvent (*)(Display*, int, WireToEvent);
SetWireToEvent s_setWireToEvent = nullptr;
WireToEvent s_defaultWireToEvent = nullptr;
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

enum WindowState : int
{
    kFree,
    kWatched,
    // Destroyed by another program; not named yet.
    kLost,
    kNamed,
    // Destroyed by the program itself: no loss.
    kForgotten,
};

// Xlib calls the X error handler and the event conversion on whichever
// thread reads the connection; titles are written and read on the thread
// that shows windows.
struct WatchedWindow
{
    std::atomic<unsigned long> id{0};
    std::atomic<Display*> display{nullptr};
    std::atomic<int> state{kFree};
    // Lost, whatever the program did with it since: the errors its
    // connection meets from then on are the loss's.
    std::atomic<bool> lost{false};
    uint32_t eventId = 0;
    std::string title;
    // When the slot was last taken: the oldest forgotten window gives way.
    uint64_t taken = 0;
};
std::array<WatchedWindow, 16> s_windows;
uint64_t s_watches = 0;

WatchedWindow* watchedWindow(unsigned long id)
{
    if (id == 0)
        return nullptr;
    for (WatchedWindow& window : s_windows)
        if (window.state.load() != kFree && window.id.load() == id)
            return &window;
    return nullptr;
}

// A free slot, else that of the window forgotten longest ago; null while
// every slot holds a window shown.
WatchedWindow* freeSlot()
{
    WatchedWindow* oldest = nullptr;
    for (WatchedWindow& window : s_windows)
    {
        const int state = window.state.load();
        if (state == kFree)
            return &window;
        if (state == kForgotten && (!oldest || window.taken < oldest->taken))
            oldest = &window;
    }
    return oldest;
}

// The server said the window is gone while the program still shows it.
void takeAsLost(Display* display, unsigned long id)
{
    WatchedWindow* window = watchedWindow(id);
    if (!window || window->display.load() != display)
        return;
    int watched = kWatched;
    if (window->state.compare_exchange_strong(watched, kLost))
        window->lost.store(true);
}

// Whether the connection had a window taken away: the requests the program
// still makes fail, on the window and on what went with it (its pictures),
// and so do those built on what the failed ones left unanswered (SDL asks
// for a parent that is not there and uses the 0 it got; the OpenGL driver
// frees at the end a GC it could not make).
bool lostAWindow(const Display* display)
{
    for (const WatchedWindow& window : s_windows)
        if (window.lost.load() && window.display.load() == display)
            return true;
    return false;
}

void nameLoss(const WatchedWindow& window)
{
    const char* display = std::getenv("DISPLAY");
    mivoPlatformLog(mivoPlatformLogLevel::kShownWarning, "the window \"" + window.title + "\" on the X display " +
                                                             (display ? display : "") +
                                                             " is lost: another program has destroyed it");
}

// The conversions of DestroyNotify that this one was set over, by
// connection: a window's destruction is taken as it is read, before the
// errors of the requests the program made after it, which Xlib hands to the
// error handler at once while the event waits in the queue. A connection
// not found (more than the slots hold) gets Xlib's own conversion.
struct HookedDisplay
{
    std::atomic<Display*> display{nullptr};
    std::atomic<WireToEvent> previous{nullptr};
};
std::array<HookedDisplay, 8> s_hooked;
size_t s_nextHook = 0;

Bool onWireEvent(Display* display, XEvent* event, void* wire)
{
    WireToEvent previous = s_defaultWireToEvent;
    for (const HookedDisplay& hooked : s_hooked)
        if (hooked.display.load() == display)
            previous = hooked.previous.load();
    if (!previous || !previous(display, event, wire))
        return False;
    if (event->type == DestroyNotify)
        takeAsLost(display, event->xdestroywindow.window);
    return True;
}

void hookDestroyNotify(Display* display)
{
    if (!display || !s_setWireToEvent || !s_defaultWireToEvent)
        return;
    const WireToEvent previous = s_setWireToEvent(display, DestroyNotify, onWireEvent);
    if (previous == onWireEvent)
        return;
    // A connection opened anew where a closed one was starts with Xlib's own.
    for (HookedDisplay& hooked : s_hooked)
        if (hooked.display.load() == display)
            hooked.display.store(nullptr);
    if (previous == s_defaultWireToEvent)
        return;
    HookedDisplay& hooked = s_hooked[s_nextHook++ % s_hooked.size()];
    hooked.display.store(nullptr);
    hooked.previous.store(previous);
    hooked.display.store(display);
}

// The handlers this one was installed over, the latest last. A handler set
// after this one may hand its errors back to it (SDL's does), so each nested
// call goes one handler further back instead of round again.
std::array<XErrorHandler, 8> s_displaced{};
size_t s_displacedCount = 0;
thread_local size_t t_handOns = 0;

void displace(XErrorHandler handler)
{
    XErrorHandler* const end = s_displaced.begin() + s_displacedCount;
    XErrorHandler* const found = std::find(s_displaced.begin(), end, handler);
    if (found != end)
        std::rotate(found, found + 1, end);
    else if (s_displacedCount < s_displaced.size())
        s_displaced[s_displacedCount++] = handler;
}

int onXError(Display* display, XErrorEvent* error)
{
    if (lostAWindow(display))
        return 0;
    if (t_handOns >= s_displacedCount)
        return 0;
    const XErrorHandler next = s_displaced[s_displacedCount - 1 - t_handOns];
    ++t_handOns;
    const int answer = next(display, error);
    --t_handOns;
    return answer;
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

void mivoPlatformWatchDisplay()
{
    // libX11 as SDL and GTK use it, loaded by them already; kept to the end.
    static void* const library = SDL_LoadObject("libX11.so.6");
    if (!library)
        return;
    using SetIOHandler = XIOErrorHandler (*)(XIOErrorHandler);
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    const auto setIOHandler = reinterpret_cast<SetIOHandler>(SDL_LoadFunction(library, "XSetIOErrorHandler"));
    const auto setHandler = reinterpret_cast<SetHandler>(SDL_LoadFunction(library, "XSetErrorHandler"));
    s_displayString = reinterpret_cast<DisplayString>(SDL_LoadFunction(library, "XDisplayString"));
    s_setWireToEvent = reinterpret_cast<SetWireToEvent>(SDL_LoadFunction(library, "XESetWireToEvent"));
    s_defaultWireToEvent = reinterpret_cast<WireToEvent>(SDL_LoadFunction(library, "_XWireToEvent"));
    s_watcher = getpid();
    if (setIOHandler)
        setIOHandler(onDisplayLost);
    if (setHandler)
    {
        if (const XErrorHandler previous = setHandler(onXError); previous && previous != onXError)
            displace(previous);
    }
}

void mivoPlatformWatchWindow(Display* display, unsigned long window, uint32_t eventWindowId, const std::string& title)
{
    if (window == 0)
        return;
    // An id met again is the server's reuse of a window closed before.
    WatchedWindow* slot = watchedWindow(window);
    if (!slot)
        slot = freeSlot();
    if (!slot)
        return;
    hookDestroyNotify(display);
    slot->state.store(kFree);
    slot->lost.store(false);
    slot->display.store(display);
    slot->eventId = eventWindowId;
    slot->title = title;
    slot->taken = ++s_watches;
    slot->id.store(window);
    slot->state.store(kWatched);
}

void mivoPlatformForgetWindow(unsigned long window)
{
    if (WatchedWindow* watched = watchedWindow(window))
        watched->state.store(kForgotten);
}

bool mivoPlatformTakeWindowLoss(unsigned long window)
{
    WatchedWindow* watched = watchedWindow(window);
    if (!watched)
        return false;
    int lost = kLost;
    if (watched->state.compare_exchange_strong(lost, kNamed))
        nameLoss(*watched);
    return lost == kLost || lost == kNamed;
}

uint32_t mivoPlatformTakeLostWindow()
{
    for (WatchedWindow& window : s_windows)
    {
        int lost = kLost;
        if (window.eventId != 0 && window.state.compare_exchange_strong(lost, kNamed))
        {
            nameLoss(window);
            return window.eventId;
        }
    }
    return 0;
}
