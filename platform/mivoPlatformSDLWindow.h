#pragma once

#include "platform/mivoPlatformGLWindow.h"

#include <cstdint>
#include <string>

struct SDL_Window;

// How a window is framed: a popup has no border and a fixed size; the other
// two have a border and can be resized by the viewer.
enum class mivoPlatformWindowStyle
{
    popup,
    overlapped,
    bordered,
};

// An SDL window with an OpenGL context through GLX. The window starts hidden.
// While it exists the screen saver and monitor power-off are held off.
class mivoPlatformSDLWindow : public mivoPlatformGLWindow
{
public:
    mivoPlatformSDLWindow() = default;
    ~mivoPlatformSDLWindow() override;

    mivoPlatformSDLWindow(const mivoPlatformSDLWindow&) = delete;
    mivoPlatformSDLWindow& operator=(const mivoPlatformSDLWindow&) = delete;

    // Opens the hidden window on the X display; false (with the reason
    // logged) when the display, the video system or the window cannot be had.
    bool open(const std::string& title, int32_t width, int32_t height);
    bool isOpen() const { return m_window != nullptr; }
    SDL_Window* sdlWindow() const { return m_window; }
    // Deletes the context and destroys the window; the object may open again.
    void close();
    // The id that the window's events carry; 0 while closed.
    uint32_t windowId() const;

    void show();
    void hide();
    void setStyle(mivoPlatformWindowStyle style);
    // Places the window so that its outer rectangle, frame included, is the
    // given one (the frame is whatever the window manager adds, often none).
    void setOuterBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    // A window manager tells its frame only once it has framed the shown
    // window: placed with no frame known, the window would come out larger
    // than its outer rectangle by the frame. Called as events come, this
    // places the window again when the frame differs from the one it was
    // last placed with.
    void followFrame();
    // The drawing area's size; 0 x 0 while minimised or closed.
    void clientSize(int32_t& width, int32_t& height) const;
    bool isMinimized() const;

    bool createContext() override;
    void deleteContext() override;
    bool hasContext() const override { return m_context != nullptr; }
    bool contextCurrent() const override;
    bool makeContextCurrent() override;
    void swapBuffers() override;
    bool windowSystemExtensions(std::string& names) const override;
    bool setSwapInterval(int interval) override;
    void* procAddress(const std::string& extension, const char* name) const override;

private:
    struct Frame
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const Frame&) const = default;
    };
    // The frame the window manager draws now; none without one.
    Frame frame() const;
    void place();

    SDL_Window* m_window = nullptr;
    // The outer rectangle last asked for, and the frame it was placed with.
    int32_t m_outerX = 0, m_outerY = 0, m_outerWidth = 0, m_outerHeight = 0;
    bool m_outerSet = false;
    Frame m_placedFrame;
    void* m_context = nullptr;
    bool m_videoInitialized = false;
    // The context's GL_EXTENSIONS, space-framed (" a b "), read at first need.
    mutable std::string m_glExtensions;
};
