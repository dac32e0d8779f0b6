#include "render/opengl/mivoOpenGLStateCalls.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"

namespace
{
// The blend equation is an extension entry point, loaded after the table exists.
void blendEquationEntryPoint(GLenum mode)
{
    if (mivoGL::glBlendEquationEXT)
        mivoGL::glBlendEquationEXT(mode);
}
} // namespace

mivoOpenGLStateCalls& mivoGLStateCalls()
{
    static mivoOpenGLStateCalls s_calls{
        glEnable,    glDisable,       glDepthFunc, glAlphaFunc, glDepthMask,  glColorMask,  blendEquationEntryPoint,
        glBlendFunc, glPolygonOffset, glFrontFace, glViewport,  glClearColor, glMatrixMode, glLoadMatrixf};
    return s_calls;
}
