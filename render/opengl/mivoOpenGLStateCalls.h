#pragma once

#include <GL/gl.h>

// The OpenGL calls through which the renderer applies its render state. They
// are the driver's own functions; a test may put recorders in their place to
// see which calls a state change makes.
struct mivoOpenGLStateCalls
{
    void (*enable)(GLenum capability);
    void (*disable)(GLenum capability);
    void (*depthFunc)(GLenum function);
    void (*alphaFunc)(GLenum function, GLclampf reference);
    void (*depthMask)(GLboolean flag);
    void (*colorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void (*blendEquation)(GLenum mode);
    void (*blendFunc)(GLenum source, GLenum destination);
    void (*polygonOffset)(GLfloat factor, GLfloat units);
    void (*frontFace)(GLenum mode);
    void (*viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*clearColor)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    void (*matrixMode)(GLenum mode);
    void (*loadMatrixf)(const GLfloat* matrix);
};

// The process-wide table, filled with the driver's functions.
mivoOpenGLStateCalls& mivoGLStateCalls();
