// X errors the program meets on its display: a window of its own destroyed
// by another program is closed as by its close box and named once; the
// errors that follow from it end nothing; other errors go on to the handlers
// set before, as the video system and the dialogs' toolkit set theirs.

#include "platform/mivoPlatformDisplay.h"

#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using PlatformDisplayTest = mivoTestFixture;

// The window's X connection and its id.
Display* xDisplayOf(const mivoPlatformSDLWindow& window, Window& id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.sdlWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    id = info.info.x11.window;
    return info.info.x11.display;
}

// Destroys the window as another program on the display does.
void destroyFromAnotherClient(Window id)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, id);
    XCloseDisplay(other);
}

// Destroyed while it is drawn: the close comes once, named once, and nothing
// that follows from the loss ends the program, the errors of the window's
// own closing included, which come as the video system stops.
TEST_F(PlatformDisplayTest, AWindowDestroyedByAnotherProgramIsClosedAsByItsCloseBox)
{
    // Xlib's error handlers are the process's.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    {
        mivoPlatformSDLWindow window;
        ASSERT_TRUE(window.open("the taken window", 32, 32));
        ASSERT_TRUE(window.createContext());
        window.show();
        const uint32_t windowId = window.windowId();
        Window id = 0;
        Display* display = xDisplayOf(window, id);
        ASSERT_NE(display, nullptr);
        window.swapBuffers();
        XSync(display, False);
        destroyFromAnotherClient(id);

        std::vector<uint32_t> closes;
        for (int frames = 0; frames < 20; ++frames)
        {
            window.swapBuffers();
            XSync(display, False);
            mivoPlatformEvent event;
            while (mivoPlatformPollEvent(event))
                if (event.type == mivoPlatformEvent::Type::closeRequested)
                    closes.push_back(event.windowId);
        }
        // A request built on a failed one (SDL asks for a parent that is not
        // there, and uses the 0 it got) ends nothing either, nor one whose
        // error comes as the video system stops.
        XUnmapWindow(display, 0);
        XSync(display, False);
        window.close();
        XUnmapWindow(display, 0);

        EXPECT_EQ(closes, std::vector<uint32_t>{windowId});
    }
    EXPECT_EQ(logCount(std::string("WARNING: the window \"the taken window\" on the X display ") +
                       std::getenv("DISPLAY") + " is lost: another program has destroyed it<br>"),
              1)
        << logText();
}

// The handlers set before, each called once for an error that is no loss's:
// one set later may hand its errors back to the one it found, as SDL's does,
// which then hands them further back instead of round again.
int s_earlierCalls = 0;
int s_laterCalls = 0;
XErrorHandler s_foundByLater = nullptr;

int earlierHandler(Display*, XErrorEvent*)
{
    ++s_earlierCalls;
    return 0;
}

int laterHandler(Display* display, XErrorEvent* error)
{
    ++s_laterCalls;
    return s_foundByLater(display, error);
}

TEST_F(PlatformDisplayTest, AnErrorNotALossGoesOnceToEachHandlerSetBefore)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(earlierHandler);
    mivoPlatformWatchDisplay();
    s_foundByLater = XSetErrorHandler(laterHandler);
    mivoPlatformWatchDisplay();

    XUnmapWindow(display, XRootWindow(display, 0) + 1000000);
    XSync(display, False);
    XCloseDisplay(display);

    EXPECT_EQ(s_laterCalls, 1);
    EXPECT_EQ(s_earlierCalls, 1);
}
} // namespace
