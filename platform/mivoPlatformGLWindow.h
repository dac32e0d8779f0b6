#pragma once

#include <string>

// The window-system extension whose presence means the swap interval can be
// set. The renderer tests for it where a Windows driver names
// "WGL_EXT_swap_control".
inline constexpr const char* mivoPlatformSwapControlExtension = "GLX_EXT_swap_control";

// A window with an OpenGL compatibility context: what the renderer asks of the
// window system. Small enough for a test to wrap and refuse parts of it.
class mivoPlatformGLWindow
{
public:
    virtual ~mivoPlatformGLWindow() = default;

    // Creates the window's context (RGB 8/8/8, no alpha, depth 24, double
    // buffered); false when the driver refuses. The new context is current.
    virtual bool createContext() = 0;
    virtual void deleteContext() = 0;
    virtual bool hasContext() const = 0;

    // True when the window's context is current on the calling thread.
    virtual bool contextCurrent() const = 0;
    // Makes the window's context current on the calling thread; false when refused.
    virtual bool makeContextCurrent() = 0;

    virtual void swapBuffers() = 0;

    // The window system's extension names, separated by spaces; false when
    // they cannot be queried.
    virtual bool windowSystemExtensions(std::string& names) const = 0;

    // Sets the number of vertical retraces a swap waits for (0 or 1); false
    // when the window system refuses.
    virtual bool setSwapInterval(int interval) = 0;

    // Address of the OpenGL entry point `name` of `extension`; null unless the
    // current context lists the extension and the driver has the entry point.
    virtual void* procAddress(const std::string& extension, const char* name) const = 0;
};
