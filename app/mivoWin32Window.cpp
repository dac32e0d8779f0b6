#include "app/mivoWin32Window.h"

#include "app/mivoBaseApp.h"
#include "app/mivoControllerInput.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellSeam.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoStartErrors.h"
#include "platform/mivoPlatformDisplay.h"
#include "platform/mivoPlatformEvent.h"
#include "platform/mivoPlatformKeys.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "render/opengl/mivoOpenGLRenderer.h"

namespace
{
mivoWin32Window::PresentObserver s_presentObserver = nullptr;

// While nothing is painted (hidden or minimised), events are awaited this long at most.
constexpr uint32_t kIdleWaitMilliseconds = 50;

// A window size from "mivo.ini" when the screen can show it (1 to the
// screen's size), else the default, with a warning naming the setting and
// the line the file gives it on.
int32_t sizeOnScreen(const mivoInitializationFile& settings, const char* key, int32_t size, int32_t screenSize,
                     int32_t defaultSize)
{
    if (size >= 1 && size <= screenSize)
        return size;
    logWarning(std::string("mivo.ini: ") + key + " " + std::to_string(size) + " does not fit the screen (1 to " +
               std::to_string(screenSize) + "), the default " + std::to_string(defaultSize) + " is used" +
               settings.placeOf(key));
    return defaultSize;
}

// The start-up failure's message: where its details are, or, when no log
// file holds them, the first error the load logged.
std::string initialisationFailure()
{
    const std::string log = mivoLogFileName();
    if (!log.empty())
        return "Initialization failed!\n Check " + log + " for details.";
    const std::string cause = mivoStartTakeCause();
    return "Initialization failed!\n " + (cause.empty() ? std::string() : cause + "; ") + "no log file was written";
}
} // namespace

mivoWin32Window::mivoWin32Window(const std::string& name, void* moduleInstance)
    : mivoWindow(name), m_instance(moduleInstance)
{
    create(mivoPlatformWindowStyle::popup);
}

mivoWin32Window::mivoWin32Window(const std::string& name, const mivoPlatformSDLWindow*) : mivoWindow(name)
{
    create(mivoPlatformWindowStyle::bordered);
}

mivoWin32Window::~mivoWin32Window()
{
    delete m_renderer;
}

void mivoWin32Window::create(mivoPlatformWindowStyle style)
{
    m_renderer = new mivoOpenGLRenderer(this, &m_glWindow);
    if (!m_glWindow.open(m_name, 100, 100))
        logError("Error while creating preview window");
    m_glWindow.setStyle(style);
    mivoStatus status;
    m_renderer->initialize(status);

    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    mivoPlatformDesktopSize(screenWidth, screenHeight);
    m_glWindow.setOuterBounds((screenWidth - m_width) / 2, (screenHeight - m_height) / 2, m_width, m_height);
    resize(true);
}

void mivoWin32Window::run()
{
    const mivoInitializationFile& settings = mivoBaseApp::instance()->pipeline()->settings();
    // The pipeline is gone once the loop has ended.
    const bool windowed = settings.windowed != 0;
    applyDisplayMode();
    if (m_renderer)
        m_renderer->setSwapInterval(settings.benchmark == 0);
    messageLoop();
    if (!windowed)
        mivoPlatformShowCursor(true);
}

void mivoWin32Window::messageLoop()
{
    // A window that was never made would never post the quit message.
    if (!m_glWindow.isOpen())
        return;
    while (!m_quitPosted)
    {
        mivoPlatformEvent event;
        while (!m_quitPosted && mivoPlatformPollEvent(event))
            handleEvent(event);
        m_glWindow.followFrame();
        // SIGINT or SIGTERM ends the run as the close box does.
        if (!m_quitPosted && mivoPlatformQuitSignal() != 0)
        {
            event = mivoPlatformEvent();
            event.type = mivoPlatformEvent::Type::closeRequested;
            handleEvent(event);
        }
        if (m_quitPosted)
            break;
        if (m_visible && !m_glWindow.isMinimized())
            paint();
        else
            mivoPlatformWaitEvent(kIdleWaitMilliseconds);
    }
}

void mivoWin32Window::applyDisplayMode()
{
    const mivoInitializationFile& settings = mivoBaseApp::instance()->pipeline()->settings();
    m_width = settings.width;
    m_height = settings.height;
    int32_t screenWidth = m_width;
    int32_t screenHeight = m_height;
    mivoPlatformDesktopSize(screenWidth, screenHeight);
    if (settings.windowed != 0)
    {
        const mivoInitializationFile defaults;
        m_width = sizeOnScreen(settings, "width", m_width, screenWidth, defaults.width);
        m_height = sizeOnScreen(settings, "height", m_height, screenHeight, defaults.height);
        m_glWindow.setStyle(mivoPlatformWindowStyle::overlapped);
        m_glWindow.setOuterBounds((screenWidth - m_width) / 2, (screenHeight - m_height) / 2, m_width, m_height + 1);
        resize(true);
    }
    else
    {
        m_width = screenWidth;
        m_height = screenHeight;
        m_glWindow.setStyle(mivoPlatformWindowStyle::popup);
        m_glWindow.setOuterBounds(0, 0, m_width, m_height);
        mivoPlatformShowCursor(false);
    }
    show();
}

void mivoWin32Window::resize(bool forced)
{
    int32_t width = 0;
    int32_t height = 0;
    m_glWindow.clientSize(width, height);
    if (width == 0 || height == 0)
        return;
    if (!forced && width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    invalidate();
}

void mivoWin32Window::hide()
{
    m_visible = false;
    m_glWindow.hide();
}

void mivoWin32Window::show()
{
    m_visible = true;
    m_glWindow.show();
}

void mivoWin32Window::setPresentObserver(PresentObserver observer)
{
    s_presentObserver = observer;
}

void mivoWin32Window::present()
{
    if (s_presentObserver)
        s_presentObserver(*this);
    m_glWindow.swapBuffers();
}

// Every pass of the loop paints while the window is visible, so there is
// nothing to ask for.
void mivoWin32Window::invalidate() {}

mivoStatus mivoWin32Window::repaint()
{
    if (m_visible)
        paint();
    return mivoStatus();
}

void mivoWin32Window::close()
{
    mivoWindow::close();
    if (m_glWindow.isOpen())
    {
        m_glWindow.close();
        m_quitPosted = true;
    }
}

void mivoWin32Window::handleEvent(const mivoPlatformEvent& event)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    if (!app || (event.windowId != 0 && event.windowId != m_glWindow.windowId()))
        return;
    using Type = mivoPlatformEvent::Type;
    if (event.type == Type::keyDown || event.type == Type::keyUp || event.type == Type::mouseButtonDown ||
        event.type == Type::mouseButtonUp)
        routeControllerEvent(event, app->pipeline() ? app->pipeline()->currentScene() : nullptr);
    switch (event.type)
    {
    case Type::keyDown:
        if (event.virtualKey == kMivoVirtualKeyEscape)
        {
            app->setAborted(true);
            close();
        }
        break;
    case Type::keyUp:
    case Type::mouseButtonDown:
    case Type::mouseButtonUp:
        break;
    case Type::closeRequested:
        app->setAborted(true);
        close();
        break;
    case Type::sizeChanged:
    case Type::minimized:
    case Type::restored:
        resize(false);
        break;
    case Type::other:
        break;
    }
}

void mivoWin32Window::paint()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    if (!app)
        return;
    if (app->mounted())
    {
        if (m_renderer)
            m_renderer->deleteStartupPicture();
        app->setMounted(0);
        app->stopMounting();
        if (initialise().failed())
        {
            // A load stopped by a quit signal ends the program in order, as
            // the signal asked, with nothing to report.
            if (!loadingStopped())
            {
                m_initialisationFailed = true;
                mivoStartFailedWithBox(&m_glWindow, "Error", initialisationFailure());
            }
            close();
        }
    }
    // A scene may ask to exit while it loads; the loader must not lose the
    // pipeline under it, so the request waits for the end of loading.
    if (m_exitRequest && !m_loading)
        close();
    else if (m_visible)
        paintFrame();
    // Drawing on after memory ran short meets the shortage again, or crashes
    // in a library that does not check: the run ends in order (failed).
    if (mivoMemoryRanShort() && !m_loading && mivoBaseApp::instance() && mivoBaseApp::instance()->pipeline())
        close();
}
