#pragma once

#include "app/mivoWindow.h"
#include "platform/mivoPlatformSDLWindow.h"

struct mivoPlatformEvent;

// The application window on the platform's windows: the system window with
// its OpenGL renderer, the message loop, the window procedure and the paint
// step. Frames are painted continuously: the loop takes every waiting event,
// then paints one frame while the window is visible and not minimised.
class mivoWin32Window : public mivoWindow
{
public:
    // A borderless window, hidden until run; the renderer is created and
    // initialised on it. A window that cannot be made is logged and leaves
    // isOpen() false.
    mivoWin32Window(const std::string& name, void* moduleInstance);
    // The form for a host program: framed and resizable. It stays a window of
    // its own, since the platform puts no window inside another.
    mivoWin32Window(const std::string& name, const mivoPlatformSDLWindow* parentWindow);
    // Deletes the renderer when close has not.
    ~mivoWin32Window() override;

    void run() override;
    void hide() override;
    void show() override;
    void present() override;
    void invalidate() override;
    // Runs the paint step at once, inside whatever paint is running.
    mivoStatus repaint() override;
    void close() override;
    void applyDisplayMode() override;

    // Takes the drawing area's size. A minimised window (0 x 0) changes
    // nothing; unless forced, neither does an unchanged size.
    void resize(bool forced);

    // The window procedure: one event of the window system.
    void handleEvent(const mivoPlatformEvent& event);
    // One paint: starts the production once the pack is mounted, honours an
    // exit request, else draws a frame while visible.
    void paint();

    // False when the system window could not be made or has been destroyed.
    bool isOpen() const { return m_glWindow.isOpen(); }
    // True once the production failed to initialise and the window closed on it.
    bool initialisationFailed() const { return m_initialisationFailed; }
    const mivoPlatformSDLWindow& platformWindow() const { return m_glWindow; }

    // Called with the window just before each frame is shown, while the
    // frame is still in the back buffer (tests read frames back); null
    // removes it.
    using PresentObserver = void (*)(mivoWin32Window& window);
    static void setPresentObserver(PresentObserver observer);

private:
    void create(mivoPlatformWindowStyle style);
    void messageLoop();

    void* m_instance = nullptr;
    mivoPlatformSDLWindow m_glWindow;
    // Set when the window is destroyed: the message loop ends.
    bool m_quitPosted = false;
    bool m_initialisationFailed = false;
};
