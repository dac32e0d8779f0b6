#pragma once

#include "platform/mivoPlatformGLWindow.h"

#include <cstdint>
#include <string>

struct SDL_Window;

// An SDL window with an OpenGL context through GLX. The window starts hidden.
class mivoPlatformSDLWindow : public mivoPlatformGLWindow
{
public:
    mivoPlatformSDLWindow() = default;
    ~mivoPlatformSDLWindow() override;

    mivoPlatformSDLWindow(const mivoPlatformSDLWindow&) = delete;
    mivoPlatformSDLWindow& operator=(const mivoPlatformSDLWindow&) = delete;

    // Opens the hidden window; false (with the reason logged) when the video
    // system or the window cannot be had.
    bool open(const std::string& title, int32_t width, int32_t height);
    bool isOpen() const { return m_window != nullptr; }
    SDL_Window* sdlWindow() const { return m_window; }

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
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_videoInitialized = false;
    // The context's GL_EXTENSIONS, space-framed (" a b "), read at first need.
    mutable std::string m_glExtensions;
};
