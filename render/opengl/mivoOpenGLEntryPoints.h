/*
 * Keeps one list of extension functions and expands it wherever something is needed for each of
 * them, so that declaration, definition and loading record cannot drift apart. The loader walks
 * the records, picks those of one extension, looks each name up in the driver and stores the
 * address through the record. The back-end then calls the pointers as if they were ordinary
 * functions. A new entry point needs just one more row in the list, placed with the others of its
 * extension.
 */
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <span>

// The OpenGL extension entry points the renderer loads, in loading order per
// extension: X(extension, function, pointer type).
#define MIVO_GL_ENTRY_POINTS(X)                                                                                        \
    X("GL_ARB_multitexture", glMultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC)                                        \
    X("GL_ARB_multitexture", glMultiTexCoord3fARB, PFNGLMULTITEXCOORD3FARBPROC)                                        \
    X("GL_ARB_multitexture", glMultiTexCoord4fARB, PFNGLMULTITEXCOORD4FARBPROC)                                        \
    X("GL_ARB_multitexture", glMultiTexCoord4fvARB, PFNGLMULTITEXCOORD4FVARBPROC)                                      \
    X("GL_ARB_multitexture", glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC)                                            \
    X("GL_ARB_multitexture", glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC)                                \
    X("GL_ARB_texture_compression", glCompressedTexImage2DARB, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC)                       \
    X("GL_ARB_texture_compression", glGetCompressedTexImageARB, PFNGLGETCOMPRESSEDTEXIMAGEARBPROC)                     \
    X("GL_EXT_texture3D", glTexImage3DEXT, PFNGLTEXIMAGE3DEXTPROC)                                                     \
    X("GL_EXT_texture3D", glTexSubImage3DEXT, PFNGLTEXSUBIMAGE3DEXTPROC)                                               \
    X("GL_ARB_vertex_buffer_object", glBindBufferARB, PFNGLBINDBUFFERARBPROC)                                          \
    X("GL_ARB_vertex_buffer_object", glDeleteBuffersARB, PFNGLDELETEBUFFERSARBPROC)                                    \
    X("GL_ARB_vertex_buffer_object", glGenBuffersARB, PFNGLGENBUFFERSARBPROC)                                          \
    X("GL_ARB_vertex_buffer_object", glIsBufferARB, PFNGLISBUFFERARBPROC)                                              \
    X("GL_ARB_vertex_buffer_object", glBufferDataARB, PFNGLBUFFERDATAARBPROC)                                          \
    X("GL_ARB_vertex_buffer_object", glBufferSubDataARB, PFNGLBUFFERSUBDATAARBPROC)                                    \
    X("GL_ARB_vertex_buffer_object", glGetBufferSubDataARB, PFNGLGETBUFFERSUBDATAARBPROC)                              \
    X("GL_ARB_vertex_buffer_object", glMapBufferARB, PFNGLMAPBUFFERARBPROC)                                            \
    X("GL_ARB_vertex_buffer_object", glUnmapBufferARB, PFNGLUNMAPBUFFERARBPROC)                                        \
    X("GL_ARB_vertex_buffer_object", glGetBufferParameterivARB, PFNGLGETBUFFERPARAMETERIVARBPROC)                      \
    X("GL_ARB_vertex_buffer_object", glGetBufferPointervARB, PFNGLGETBUFFERPOINTERVARBPROC)                            \
    X("GL_ARB_draw_buffers", glDrawBuffersARB, PFNGLDRAWBUFFERSARBPROC)                                                \
    X("GL_EXT_framebuffer_object", glIsRenderbufferEXT, PFNGLISRENDERBUFFEREXTPROC)                                    \
    X("GL_EXT_framebuffer_object", glBindRenderbufferEXT, PFNGLBINDRENDERBUFFEREXTPROC)                                \
    X("GL_EXT_framebuffer_object", glDeleteRenderbuffersEXT, PFNGLDELETERENDERBUFFERSEXTPROC)                          \
    X("GL_EXT_framebuffer_object", glGenRenderbuffersEXT, PFNGLGENRENDERBUFFERSEXTPROC)                                \
    X("GL_EXT_framebuffer_object", glRenderbufferStorageEXT, PFNGLRENDERBUFFERSTORAGEEXTPROC)                          \
    X("GL_EXT_framebuffer_object", glGetRenderbufferParameterivEXT, PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC)            \
    X("GL_EXT_framebuffer_object", glIsFramebufferEXT, PFNGLISFRAMEBUFFEREXTPROC)                                      \
    X("GL_EXT_framebuffer_object", glBindFramebufferEXT, PFNGLBINDFRAMEBUFFEREXTPROC)                                  \
    X("GL_EXT_framebuffer_object", glDeleteFramebuffersEXT, PFNGLDELETEFRAMEBUFFERSEXTPROC)                            \
    X("GL_EXT_framebuffer_object", glGenFramebuffersEXT, PFNGLGENFRAMEBUFFERSEXTPROC)                                  \
    X("GL_EXT_framebuffer_object", glCheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)                    \
    X("GL_EXT_framebuffer_object", glFramebufferTexture1DEXT, PFNGLFRAMEBUFFERTEXTURE1DEXTPROC)                        \
    X("GL_EXT_framebuffer_object", glFramebufferTexture2DEXT, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC)                        \
    X("GL_EXT_framebuffer_object", glFramebufferTexture3DEXT, PFNGLFRAMEBUFFERTEXTURE3DEXTPROC)                        \
    X("GL_EXT_framebuffer_object", glFramebufferRenderbufferEXT, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)                  \
    X("GL_EXT_framebuffer_object", glGetFramebufferAttachmentParameterivEXT,                                           \
      PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC)                                                                 \
    X("GL_EXT_framebuffer_object", glGenerateMipmapEXT, PFNGLGENERATEMIPMAPEXTPROC)                                    \
    X("GL_EXT_framebuffer_multisample", glRenderbufferStorageMultisampleEXT,                                           \
      PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC)                                                                      \
    X("GL_NV_framebuffer_multisample_coverage", glRenderbufferStorageMultisampleCoverageNV,                            \
      PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGENVPROC)                                                               \
    X("GL_EXT_blend_minmax", glBlendEquationEXT, PFNGLBLENDEQUATIONEXTPROC)                                            \
    X("GL_EXT_framebuffer_blit", glBlitFramebufferEXT, PFNGLBLITFRAMEBUFFEREXTPROC)                                    \
    X("GL_ARB_vertex_program", glGetProgramivARB, PFNGLGETPROGRAMIVARBPROC)                                            \
    X("GL_ARB_vertex_program", glBindProgramARB, PFNGLBINDPROGRAMARBPROC)                                              \
    X("GL_ARB_vertex_program", glVertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC)                              \
    X("GL_ARB_vertex_program", glEnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC)                      \
    X("GL_ARB_vertex_program", glDisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC)

// Process-wide extension entry points, null until loaded. The back-end calls
// them without checking: a renderer whose extensions did not load must not draw.
namespace mivoGL
{
// Turns a row into a declaration: the glDrawBuffersARB row becomes "extern PFNGLDRAWBUFFERSARBPROC
// glDrawBuffersARB;". The extension argument goes unused here but must be taken, because every
// expansion receives all three. The matching definitions come from the same list in the source
// file, so a row's type cannot differ between the two.
#define MIVO_GL_DECLARE_ENTRY_POINT(extension, function, type) extern type function;
// The variables bear the names of the OpenGL functions themselves. The namespace keeps them apart
// from global functions of the same name that a GL header may declare, so code outside it has to
// qualify the name or bring it into scope to call through the loaded pointer.
MIVO_GL_ENTRY_POINTS(MIVO_GL_DECLARE_ENTRY_POINT)
#undef MIVO_GL_DECLARE_ENTRY_POINT

// True until loading finds the extension behind them missing.
extern bool multisampleAvailable;
// mivoOpenGLExtensions::load clears this when a record for the coverage extension fails, and does
// not set it again. True therefore does not prove that the entry point was loaded: it is also the
// value before loading, and the value when no record asked for the extension.
extern bool coverageAvailable;

// One row of the list as data, so that a loop can load functions of different pointer types
// without knowing those types. The strings are literals and the function pointer has no state, so
// records can be copied freely and stay valid for the whole run.
struct EntryPoint
{
    // Compared as a whole with the extension name in a requirement record, so both must be spelled
    // alike. A row whose extension matches no record is simply not loaded, and its pointer stays
    // null.
    const char* extension;
    // Made from the variable's own identifier by the preprocessor, and it is the name asked of the
    // driver. Renaming a variable in the list therefore changes which function is looked up.
    const char* name;
    // Casts the address to the entry point's own type and writes it to its variable, replacing
    // what was there. It does not check the address; the loader stops at a null one before calling
    // this.
    void (*store)(void* address);
};

// Every entry point, grouped by extension in loading order.
std::span<const EntryPoint> entryPoints();
} // namespace mivoGL
