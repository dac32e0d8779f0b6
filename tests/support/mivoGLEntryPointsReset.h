#pragma once

#include "render/opengl/mivoOpenGLEntryPoints.h"

// The extension entry points and their availability flags are process-wide:
// back to the state a program starts with (nothing loaded, every flag set).
// Tests that load them call it before and after.
inline void mivoResetGLEntryPoints()
{
    for (const mivoGL::EntryPoint& entry : mivoGL::entryPoints())
        entry.store(nullptr);
    mivoGL::multisampleAvailable = true;
    mivoGL::coverageAvailable = true;
}
