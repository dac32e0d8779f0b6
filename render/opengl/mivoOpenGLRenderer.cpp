/*
 * Sets up and tears down OpenGL and Cg for one window, reads what the driver offers, and creates
 * the buffers, textures, fonts and shading programs that draw in that context. initialize goes in
 * a fixed order: the OpenGL context, the Cg context with its runtime, the primitives object, then
 * the extensions. The creation methods pass on what initializeExtensions found, such as the
 * anisotropy limit and the chip class, so they belong after it. Code that sets OpenGL state behind
 * the recorded render state clears m_lastAppliedKnown, which makes the next apply send everything.
 */
#include "render/opengl/mivoOpenGLRenderer.h"

#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "platform/mivoPlatformGLWindow.h"
#include "render/mivoCgShader.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderWindow.h"
#include "render/opengl/mivoOpenGLBuffers.h"
#include "render/opengl/mivoOpenGLCgRuntime.h"
#include "render/opengl/mivoOpenGLCgShadingProgram.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLExtensions.h"
#include "render/opengl/mivoOpenGLFont.h"
#include "render/opengl/mivoOpenGLRendererPrimitives.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "render/opengl/mivoOpenGLVertexArrays.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <algorithm>

namespace
{
// The Cg context whose listing the error callback reports. Cg keeps one
// process-wide callback, and the program has one renderer.
CGcontext s_listingContext = nullptr;

// Cg calls this without arguments from inside the failing call, so the context for the listing has
// to come from s_listingContext. A memory shortage goes to its own report and returns early; other
// errors are logged together with the compiler listing, if there is one.
void reportCgError()
{
    // Reading the error also resets it in Cg, so it is read once and kept for both uses below.
    const CGerror error = cgGetError();
    if (error == CG_MEMORY_ALLOC_ERROR)
    {
        mivoReportMemoryShortage("the Cg runtime loaded or bound a program", 0);
        return;
    }
    logError(cgGetErrorString(error));
    if (s_listingContext)
    {
        const char* listing = cgGetLastListing(s_listingContext);
        if (listing)
            mivoLogCgListing(listing, [](int32_t) { return std::string(); });
    }
}

// glGetString returns null when no context is current or the query fails; callers then get an
// empty string, which they can search and log like any other.
std::string glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}
} // namespace

// Makes no OpenGL call, as the context exists only after initialize. The capabilities are just
// recorded here; initializeExtensions loads their entry points later.
mivoOpenGLRenderer::mivoOpenGLRenderer(mivoRenderWindow* window, mivoPlatformGLWindow* glWindow)
    : mivoRenderer(window), m_glWindow(glWindow), m_vertexArrays(std::make_unique<mivoOpenGLVertexArrays>())
{
    for (const char* capability : mivoOpenGLExtensions::capabilities())
        addRequirement(capability);
}

// The context is made current first because the deletions below act on whichever context is
// current, and it is deleted last because both the resource pools and Cg still need it.
mivoOpenGLRenderer::~mivoOpenGLRenderer()
{
    // beforeDrawing is static and follows this pointer, so it must not be left pointing at a
    // destroyed renderer.
    if (s_targetsOwner == this)
        s_targetsOwner = nullptr;
    makeCurrent();
    // A renderer that was never initialized, or whose context could not be created, owns no OpenGL
    // names and skips these deletions.
    if (m_glWindow->hasContext())
    {
        purgeUnusedResources();
        if (m_primitives)
            m_primitives->release();
        if (m_multisampleDepthBuffer)
            mivoGL::glDeleteRenderbuffersEXT(1, &m_multisampleDepthBuffer);
        if (m_multisampleColorCount > 0)
            mivoGL::glDeleteRenderbuffersEXT(m_multisampleColorCount, m_multisampleColorBuffers);
        if (m_framebuffer)
            mivoGL::glDeleteFramebuffersEXT(1, &m_framebuffer);
        if (m_multisampleFramebuffer)
            mivoGL::glDeleteFramebuffersEXT(1, &m_multisampleFramebuffer);
        // The first name stands for the pair: both are deleted in one call, and OpenGL ignores a
        // zero among them.
        if (m_copyFramebuffers[0])
            mivoGL::glDeleteFramebuffersEXT(2, m_copyFramebuffers);
    }
    // The pools delete their programs through Cg and their buffers and
    // textures through OpenGL, so they go first.
    destroyResources();
    // Cg releases its programs through OpenGL, so it goes while the context lives.
    if (m_cgContext)
    {
        // Cleared before the context goes, since an error reported from here on would otherwise
        // ask a destroyed context for its listing.
        if (s_listingContext == m_cgContext)
            s_listingContext = nullptr;
        cgDestroyContext(m_cgContext);
    }
    m_glWindow->deleteContext();
}

// Does nothing without a context or when it is already current, so bracketing calls with
// makeCurrent and restoreContext costs little. A failed switch is only logged; the caller is not
// told and carries on.
void mivoOpenGLRenderer::switchContext()
{
    if (!m_glWindow->hasContext() || m_glWindow->contextCurrent())
        return;
    if (!m_glWindow->makeContextCurrent())
        logError("error in context switching!");
}

void mivoOpenGLRenderer::makeCurrent()
{
    switchContext();
}

// Brings no earlier context back. It makes this window's context current again in case a call
// since makeCurrent switched to another one.
void mivoOpenGLRenderer::restoreContext()
{
    switchContext();
}

// The first three stages are skipped once their object exists, so a repeated call on a working
// renderer only loads the extensions again and re-arms the startup picture. A failure in one of
// those stages returns at once with kFailure, before the extensions are touched.
void mivoOpenGLRenderer::initialize(mivoStatus& status)
{
    if (!m_glWindow->hasContext())
    {
        if (!m_glWindow->createContext())
        {
            logError("Error initializing OpenGL device!");
            status.set(mivoStatus::kFailure);
            return;
        }
        // A new context: the next apply sends the whole render state.
        m_lastAppliedKnown = false;
        // The limit query and the state calls below act on the current context, so the new one
        // must be current before them.
        makeCurrent();
        GLint textureSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
        m_maxTextureSize = textureSize;
        // Rows of pixels are packed without padding in both directions. With OpenGL's default
        // alignment of 4, a row of 3 RGB pixels would take 12 bytes instead of 9, and tightly
        // packed images would come out skewed.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnable(GL_CULL_FACE);
        restoreContext();
    }

    makeCurrent();
    if (!m_cgContext)
    {
        m_cgContext = cgCreateContext();
        if (!m_cgContext)
        {
            logError("Error initializing cgContext!");
            status.set(mivoStatus::kFailure);
            return;
        }
        // Set before the callback is registered, so that the first error reported can already
        // fetch its listing.
        s_listingContext = m_cgContext;
        cgSetErrorCallback(reportCgError);
        cgGLRegisterStates(m_cgContext);
        // Cg puts off compiling until the compiled program is needed, so compile errors can reach
        // reportCgError later than the creation of the program.
        cgSetAutoCompile(m_cgContext, CG_COMPILE_LAZY);
        m_cgRuntime = std::make_unique<mivoOpenGLCgRuntime>(m_cgContext, m_glWindow);
    }

    if (!m_primitives)
    {
        m_primitives = new mivoOpenGLRendererPrimitives(m_glWindow, *m_vertexArrays);
        if (!m_primitives->initialize())
        {
            logError("OpenGL Renderer initialization failed\n");
            status.set(mivoStatus::kFailure);
            return;
        }
    }

    mivoStatus extensions;
    initializeExtensions(extensions);
    createStartupPicture();
    restoreContext();
    status.set(mivoStatus::kSuccess);
}

// The buffer gets the renderer's own vertex array record, the same one the primitives object uses,
// so that both see one account of which arrays are enabled and fed.
mivoVertexBuffer* mivoOpenGLRenderer::createVertexBuffer()
{
    return new mivoOpenGLVertexBuffer(*m_vertexArrays);
}

mivoIndexBuffer* mivoOpenGLRenderer::createIndexBuffer()
{
    return new mivoOpenGLIndexBuffer(*m_vertexArrays);
}

mivoTexture* mivoOpenGLRenderer::create2DTexture()
{
    return new mivoOpenGL2DTexture(m_maxAnisotropy, m_decodesBlockTextures);
}

// Takes only the anisotropy limit; the choice to decode block-compressed images is passed to 2D
// and cube map textures alone.
mivoTexture* mivoOpenGLRenderer::create3DTexture()
{
    return new mivoOpenGL3DTexture(m_maxAnisotropy);
}

mivoTexture* mivoOpenGLRenderer::createCubeMapTexture()
{
    return new mivoOpenGLCubeMapTexture(m_maxAnisotropy, m_decodesBlockTextures);
}

mivoFont* mivoOpenGLRenderer::createFont()
{
    return new mivoOpenGLFont(this);
}

// Returns either a valid program or null. Null comes back for program id 0, before initialize has
// made the Cg runtime, and when the new program reports itself invalid, so callers must check for
// it.
mivoShadingProgram* mivoOpenGLRenderer::createShadingProgram(int32_t kind, const std::string& sourceText,
                                                             int32_t programId, const std::string& sourceFileName,
                                                             int32_t profileMode, const std::string& user)
{
    if (programId == 0 || !m_cgRuntime)
        return nullptr;
    auto* program = new mivoOpenGLCgShadingProgram(*m_cgRuntime, m_graphicsChipClass, kind, sourceText, programId,
                                                   sourceFileName, profileMode, user);
    if (!program->isValid())
    {
        delete program;
        return nullptr;
    }
    return program;
}

mivoShader* mivoOpenGLRenderer::newShader(mivoDependencyNode* owner, const std::string& name)
{
    return new mivoCgShader(owner, name);
}

// Only records the capability. One added after initializeExtensions has run gets its entry points
// when that method runs again.
void mivoOpenGLRenderer::addRequirement(const std::string& capability)
{
    mivoOpenGLExtensions::addRequirement(m_requirements, capability);
}

// Reads the driver's strings and limits first, then loads the required entry points. Loading is
// reached only if the window system lists its extensions and swap control is among them; otherwise
// the status is a failure and m_graphicsChipClass keeps its earlier value.
void mivoOpenGLRenderer::initializeExtensions(mivoStatus& status)
{
    makeCurrent();
    m_gpuVendor = glText(GL_VENDOR);
    m_gpuRenderer = glText(GL_RENDERER);
    m_openGLVersion = glText(GL_VERSION);
    logInfo("OpenGL vendor: " + m_gpuVendor + ", renderer: " + m_gpuRenderer + ", version: " + m_openGLVersion);
    m_decodesBlockTextures = mivoOpenGLExtensions::samplesBlocksSlowly(m_gpuRenderer);
    // Every texture the renderer makes samples with at most this anisotropy;
    // a limit below the driver's is told once.
    GLint anisotropy = 0;
    // Where the driver does not know this query, it leaves the value at 0.
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    // Kept to compare with the new limit: a repeated call that arrives at the same limit does not
    // log the message again.
    const int32_t previousMaxAnisotropy = m_maxAnisotropy;
    m_maxAnisotropy = mivoOpenGLExtensions::usableMaxAnisotropy(m_gpuRenderer, anisotropy);
    if (m_maxAnisotropy < anisotropy && m_maxAnisotropy != previousMaxAnisotropy)
        logInfo("OpenGL renderer " + m_gpuRenderer +
                " draws in software: textures are sampled without anisotropic filtering");

    std::string windowSystemExtensions;
    if (!m_glWindow->windowSystemExtensions(windowSystemExtensions))
    {
        mivoOpenGLExtensions::markAllUnsupported(m_requirements);
        status.set(mivoStatus::kFailure);
    }
    else if (windowSystemExtensions.find(mivoPlatformSwapControlExtension) == std::string::npos)
    {
        // Unlike the branch above, this one leaves the marks in m_requirements as they were.
        status.set(mivoStatus::kFailure);
    }
    else
    {
        // Both the chip class and the set of loadable capabilities are derived from this one
        // string. The addresses themselves come from the window, which asks the window system for
        // them.
        const std::string glExtensions = glText(GL_EXTENSIONS);
        m_graphicsChipClass = mivoOpenGLExtensions::chipClass(glExtensions);
        status.assign(mivoOpenGLExtensions::load(m_requirements, glExtensions,
                                                 [this](const std::string& extension, const char* name)
                                                 { return m_glWindow->procAddress(extension, name); }));
    }
    restoreContext();
}

// An interval of 1 makes each swap wait for a vertical retrace, 0 swaps at once.
void mivoOpenGLRenderer::setSwapInterval(bool waitForRetrace)
{
    m_glWindow->setSwapInterval(waitForRetrace ? 1 : 0);
}

// Appends to the list and leaves it untouched when there is no context. Coverage modes come first,
// then the plain multisample modes.
void mivoOpenGLRenderer::listMultisampleModes(std::vector<std::string>& modes)
{
    if (!m_glWindow->hasContext())
        return;
    makeCurrent();
    if (mivoGL::coverageAvailable)
    {
        // A driver that fails a query leaves the value untouched.
        GLint count = 0;
        glGetIntegerv(GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV, &count);
        // Each mode takes two integers, so a count of 3 makes room for 6. A failed count query
        // leaves 0, which gives an empty vector and skips the second query.
        std::vector<GLint> values(2 * std::clamp<GLint>(count, 0, 64), 0);
        if (!values.empty())
            glGetIntegerv(GL_MULTISAMPLE_COVERAGE_MODES_NV, values.data());
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            pairs.emplace_back(values[i], values[i + 1]);
        mivoOpenGLExtensions::appendCoverageModes(modes, pairs);
    }
    if (mivoGL::multisampleAvailable)
    {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
        mivoOpenGLExtensions::appendMultisampleModes(modes, maxSamples);
    }
    restoreContext();
}

// OpenGL ignores the name 0, so this also works when no texture was made. The flag, not the name,
// is what stops drawStartupPicture.
void mivoOpenGLRenderer::deleteStartupPicture()
{
    const GLuint name = m_startupPicture;
    glDeleteTextures(1, &name);
    m_startupPicture = 0;
    m_startupPictureDeleted = true;
}

void mivoOpenGLRenderer::drawStartupPicture(int32_t)
{
    // After the mount a frame without a scene (a gap in the timeline) stays black.
    if (m_startupPictureDeleted)
        return;
    // Four corners of x, y, z, w that serve as positions and texture coordinates alike: the corner
    // at (1, 0) samples the texture at (1, 0).
    static const GLfloat kCorners[] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    const int32_t width = m_window ? m_window->width() : 0;
    const int32_t height = m_window ? m_window->height() : 0;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps the unit square onto the whole viewport, so the corners need no knowledge of the
    // window's size.
    glOrtho(0, 1, 0, 1, -1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_startupPicture);
    // With culling off the quad shows whichever winding the last applied state would have culled.
    glDisable(GL_CULL_FACE);
    // The corners are client memory: no buffer object may be bound while
    // the arrays are pointed at them, and no other array is read.
    if (mivoGL::glBindBufferARB)
        mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    mivoOpenGLVertexArrays& arrays = *m_vertexArrays;
    arrays.keepOnly(arrays.bit(arrays.kPosition) | arrays.bit(arrays.kTexCoord0));
    arrays.feed(arrays.kTexCoord0, 0, kCorners);
    arrays.feed(arrays.kPosition, 0, kCorners);
    beforeDrawing();
    glDrawArrays(GL_QUADS, 0, 4);
    mivoPassLog::drew();
    arrays.keepOnly(0);
    glDisable(GL_TEXTURE_2D);
    // The viewport and culling were set here, past the record: the next
    // apply sends the whole render state again.
    m_lastAppliedKnown = false;
}
