#pragma once

#include <cstdint>

// What the renderer knows of the window it draws into: the drawing area's
// size and the swap of the back buffer to the screen. The application's
// window derives from it. Main thread only.
class mivoRenderWindow
{
public:
    mivoRenderWindow() = default;
    virtual ~mivoRenderWindow() = default;

    mivoRenderWindow(const mivoRenderWindow&) = delete;
    mivoRenderWindow& operator=(const mivoRenderWindow&) = delete;

    // Swaps the back buffer to the screen; the renderer's swapBuffers calls it.
    virtual void present() {}

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    void setSize(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }

protected:
    int32_t m_width = 640;
    int32_t m_height = 480;
};
