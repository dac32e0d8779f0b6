#include "platform/mivoPlatformSDLWindow.h"

#include "platform/mivoPlatformDisplay.h"
#include "platform/mivoPlatformFiles.h"
#include "platform/mivoPlatformLog.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace
{
// Whether an X server answers on the display: libX11 is asked directly, as
// SDL loads it, so that its failure is told apart from the driver's others.
bool xDisplayAnswers(const char* name)
{
    void* library = SDL_LoadObject("libX11.so.6");
    if (!library)
        return false;
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(library, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(library, "XCloseDisplay"));
    Display* display = openDisplay && closeDisplay ? openDisplay(name) : nullptr;
    if (display)
        closeDisplay(display);
    SDL_UnloadObject(library);
    return display != nullptr;
}

// Whether the window goes to X: the driver open() asks for, unless
// SDL_VIDEODRIVER in the environment names another.
bool onX11()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !driver || !*driver || strcasecmp(driver, "x11") == 0;
}

// The X display DISPLAY names, or null when it names none.
const char* xDisplayName()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : nullptr;
}

// The driver's words with the X display they concern; the want of a file
// descriptor, which the driver words as a fault of the display, in their place.
std::string onDisplay(const std::string& driverError)
{
    if (std::string shortage = mivoPlatformDescriptorShortage(); !shortage.empty())
        return shortage;
    const char* display = onX11() ? xDisplayName() : nullptr;
    return display ? driverError + " on the X display " + display : driverError;
}

// Why the video system did not start, in words a user can act on: no
// display named, no file descriptor to reach it with, a display that does not
// answer, or the driver's own words with the display it tried.
std::string videoSystemFault(const std::string& driverError)
{
    if (!onX11())
        return driverError;
    const char* display = xDisplayName();
    if (std::string shortage = display ? mivoPlatformDescriptorShortage() : std::string(); !shortage.empty())
        return shortage;
    if (!display)
        return "DISPLAY is not set, there is no X display to open the window on (tools/with-display.sh plays on a "
               "private screen of its own)";
    if (!xDisplayAnswers(display))
        return std::string("the X display ") + display + " does not answer";
    return onDisplay(driverError);
}

// The X window behind an SDL window and its display; 0 and null off X.
unsigned long xWindow(SDL_Window* window, Display** display = nullptr)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    if (display)
        *display = info.info.x11.display;
    return info.info.x11.window;
}
} // namespace

mivoPlatformSDLWindow::~mivoPlatformSDLWindow()
{
    close();
    if (m_videoInitialized)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void mivoPlatformSDLWindow::close()
{
    deleteContext();
    if (!m_window)
        return;
    mivoPlatformForgetWindow(xWindow(m_window));
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_outerSet = false;
    SDL_EnableScreenSaver();
}

uint32_t mivoPlatformSDLWindow::windowId() const
{
    return m_window ? SDL_GetWindowID(m_window) : 0;
}

void mivoPlatformSDLWindow::show()
{
    if (m_window)
        SDL_ShowWindow(m_window);
}

void mivoPlatformSDLWindow::hide()
{
    if (m_window)
        SDL_HideWindow(m_window);
}

void mivoPlatformSDLWindow::setStyle(mivoPlatformWindowStyle style)
{
    if (!m_window)
        return;
    const bool framed = style != mivoPlatformWindowStyle::popup;
    SDL_SetWindowBordered(m_window, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(m_window, framed ? SDL_TRUE : SDL_FALSE);
}

void mivoPlatformSDLWindow::setOuterBounds(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!m_window)
        return;
    m_outerX = x;
    m_outerY = y;
    m_outerWidth = width;
    m_outerHeight = height;
    m_outerSet = true;
    place();
}

void mivoPlatformSDLWindow::followFrame()
{
    if (m_window && m_outerSet && !(frame() == m_placedFrame))
        place();
}

mivoPlatformSDLWindow::Frame mivoPlatformSDLWindow::frame() const
{
    Frame frame;
    if (SDL_GetWindowBordersSize(m_window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
        frame = Frame();
    return frame;
}

void mivoPlatformSDLWindow::place()
{
    // SDL places and sizes the drawing area: the frame is taken off.
    m_placedFrame = frame();
    const Frame& f = m_placedFrame;
    SDL_SetWindowPosition(m_window, m_outerX + f.left, m_outerY + f.top);
    SDL_SetWindowSize(m_window, std::max(1, m_outerWidth - f.left - f.right),
                      std::max(1, m_outerHeight - f.top - f.bottom));
}

void mivoPlatformSDLWindow::clientSize(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (!m_window || isMinimized())
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    width = w;
    height = h;
}

bool mivoPlatformSDLWindow::isMinimized() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool mivoPlatformSDLWindow::open(const std::string& title, int32_t width, int32_t height)
{
    if (m_window)
        return true;
    if (!m_videoInitialized)
    {
        // Only X11 gives the GLX context that the renderer and Cg need. Left
        // to choose, SDL takes its next driver ("offscreen", EGL) whenever the
        // display cannot be opened at that moment: the window then has no GLX
        // and its chip would be refused as unknown. Without a display the
        // window fails instead. SDL_VIDEODRIVER in the environment still wins.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Watched before and after: SDL hands its errors on to the handler it
        // found, and gives that one back when it stops, with the errors of
        // the last requests still to come.
        mivoPlatformWatchDisplay();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            mivoPlatformLogError("cannot start the video system: " + videoSystemFault(SDL_GetError()));
            return false;
        }
        m_videoInitialized = true;
        mivoPlatformWatchDisplay();
    }
    // A compatibility context (no profile mask, no core flag): the renderer
    // draws with immediate mode, quads, display lists and ARB programs.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window)
    {
        mivoPlatformLogError("cannot create the window: " + onDisplay(SDL_GetError()));
        return false;
    }
    // Another program may destroy it: the window's loop then hears a close.
    Display* display = nullptr;
    const unsigned long window = xWindow(m_window, &display);
    mivoPlatformWatchWindow(display, window, SDL_GetWindowID(m_window), title);
    SDL_DisableScreenSaver();
    return true;
}

bool mivoPlatformSDLWindow::createContext()
{
    if (!m_window)
        return false;
    if (!m_context)
    {
        m_context = SDL_GL_CreateContext(m_window);
        m_glExtensions.clear();
    }
    return m_context != nullptr;
}

void mivoPlatformSDLWindow::deleteContext()
{
    if (!m_context)
        return;
    if (SDL_GL_GetCurrentContext() == m_context)
        SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
    m_glExtensions.clear();
}

bool mivoPlatformSDLWindow::contextCurrent() const
{
    return m_context && SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window;
}

bool mivoPlatformSDLWindow::makeContextCurrent()
{
    return m_context && SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void mivoPlatformSDLWindow::swapBuffers()
{
    if (m_window)
        SDL_GL_SwapWindow(m_window);
}

bool mivoPlatformSDLWindow::windowSystemExtensions(std::string& names) const
{
    if (!m_window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // The OpenGL library is the one SDL loaded for the window: only the
    // renderer's back-end links it.
    using QueryExtensions = const char* (*)(Display*, int);
    using ClientString = const char* (*)(Display*, int);
    const auto queryExtensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const auto clientString = reinterpret_cast<ClientString>(SDL_GL_GetProcAddress("glXGetClientString"));
    if (!queryExtensions || !clientString)
        return false;
    Display* display = info.info.x11.display;
    // Swap control is a client-side extension: an X server may leave it out
    // of its own list while the client library offers it, so take both.
    const char* server = queryExtensions(display, DefaultScreen(display));
    const char* client = clientString(display, GLX_EXTENSIONS);
    if (!server && !client)
        return false;
    names = server ? server : "";
    if (client)
        names.append(" ").append(client);
    return true;
}

bool mivoPlatformSDLWindow::setSwapInterval(int interval)
{
    return m_context && SDL_GL_SetSwapInterval(interval) == 0;
}

void* mivoPlatformSDLWindow::procAddress(const std::string& extension, const char* name) const
{
    if (!contextCurrent())
        return nullptr;
    if (m_glExtensions.empty())
    {
        using GetString = const GLubyte* (*)(GLenum);
        const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const auto* text = getString ? reinterpret_cast<const char*>(getString(GL_EXTENSIONS)) : nullptr;
        m_glExtensions = std::string(" ") + (text ? text : "") + " ";
    }
    // GLX hands out a stub for any "gl..." name, so an entry point counts only
    // when its extension is listed.
    if (extension.empty() || m_glExtensions.find(" " + extension + " ") == std::string::npos)
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}
