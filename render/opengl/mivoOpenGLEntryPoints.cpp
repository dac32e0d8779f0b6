/*
 * Expands the entry point list twice, into the null pointers themselves and into a table that can
 * fill them by name.
 */
#include "render/opengl/mivoOpenGLEntryPoints.h"

namespace mivoGL
{
#define MIVO_GL_DEFINE_ENTRY_POINT(extension, function, type) type function = nullptr;
MIVO_GL_ENTRY_POINTS(MIVO_GL_DEFINE_ENTRY_POINT)
#undef MIVO_GL_DEFINE_ENTRY_POINT

bool multisampleAvailable = true;
bool coverageAvailable = true;

std::span<const EntryPoint> entryPoints()
{
// The lambda captures nothing, since its target is a namespace variable, so it converts to a plain
// function pointer.
#define MIVO_GL_ENTRY_POINT_RECORD(extension, function, type)                                                          \
    {extension, #function, [](void* address) { function = reinterpret_cast<type>(address); }},
    static const EntryPoint kEntryPoints[] = {MIVO_GL_ENTRY_POINTS(MIVO_GL_ENTRY_POINT_RECORD)};
#undef MIVO_GL_ENTRY_POINT_RECORD
    return kEntryPoints;
}
} // namespace mivoGL
