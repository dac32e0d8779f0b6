/*
 * Runs the renderer against a real OpenGL context and checks what it reports, loads, draws, logs
 * and releases. Tests of the working path give it the fixture's own window; tests of failures slip
 * RefusingGLWindow in between, so that one step of startup or switching fails while the rest
 * reaches the real driver. Results are read from three places: the renderer's getters, GL's own
 * state, and the log text that the fixture collects. The mivoGL entry points belong to a namespace
 * and not to a renderer, so a test reads them after making the renderer it is about.
 */
#include "render/opengl/mivoOpenGLRenderer.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "tests/support/mivoGLTestFixture.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <SDL2/SDL.h>
#include <array>
#include <set>

namespace
{
// Passes everything to the real window except what a test refuses.
class RefusingGLWindow : public mivoPlatformGLWindow
{
public:
    // Holds a reference, so the real window must outlive this wrapper.
    explicit RefusingGLWindow(mivoPlatformGLWindow& real) : m_real(real) {}

    // The refusal is tested first: a refused call does not reach the real window, whose state
    // stays as it was.
    bool createContext() override { return !refuseContext && m_real.createContext(); }
    void deleteContext() override { m_real.deleteContext(); }
    bool hasContext() const override { return m_real.hasContext(); }
    bool contextCurrent() const override { return m_real.contextCurrent(); }
    bool makeContextCurrent() override { return !refuseMakeCurrent && m_real.makeContextCurrent(); }
    void swapBuffers() override { m_real.swapBuffers(); }
    bool windowSystemExtensions(std::string& names) const override
    {
        // The real window fills the names before they may be replaced below, so hiding swap
        // control still needs a real list to exist.
        if (refuseWindowSystemExtensions || !m_real.windowSystemExtensions(names))
            return false;
        // The last name merely begins with GLX_SGI_swap_control. A search for that text anywhere
        // in the list would find it, a search for the whole name would not, and the test using
        // this list expects that nothing loads.
        if (hideSwapControl)
            names = "GLX_ARB_create_context GLX_SGI_swap_control_not";
        return true;
    }
    bool setSwapInterval(int interval) override { return m_real.setSwapInterval(interval); }
    void* procAddress(const std::string& extension, const char* name) const override
    {
        // Looks at the function name alone, whatever extension it is asked for. The name becomes a
        // std::string for the lookup, so it must not be null.
        return missingEntryPoints.count(name) ? nullptr : m_real.procAddress(extension, name);
    }

    // The switches are read at the time of each call, so a test may turn one on after the renderer
    // has been made, as ARefusedSwitchIsLoggedAndSurvived does.
    bool refuseContext = false;
    bool refuseMakeCurrent = false;
    bool refuseWindowSystemExtensions = false;
    bool hideSwapControl = false;
    std::set<std::string> missingEntryPoints;

private:
    mivoPlatformGLWindow& m_real;
};

class mivoOpenGLRendererContext : public mivoGLTestFixture
{
protected:
    // Counts y from the bottom row, as glReadPixels does. The four bytes of a single RGBA pixel
    // need no row padding.
    static std::array<uint8_t, 4> pixel(int x, int y)
    {
        std::array<uint8_t, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
};

TEST_F(mivoOpenGLRendererContext, OpensWithCgAndDescribesTheDriver)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    EXPECT_TRUE(m_glWindow.hasContext());
    EXPECT_TRUE(m_glWindow.contextCurrent());
    ASSERT_NE(renderer->cgContext(), nullptr);
    EXPECT_TRUE(cgIsContext(renderer->cgContext()));

    EXPECT_FALSE(renderer->gpuVendor().empty());
    EXPECT_FALSE(renderer->gpuRenderer().empty());
    // The compatibility profile keeps the fixed pipeline, such as glColor4f and the matrix modes
    // that the startup picture test depends on.
    EXPECT_NE(renderer->openGLVersion().find("Compatibility Profile"), std::string::npos) << renderer->openGLVersion();
    EXPECT_NE(logText().find("mivoEngine v2.8: OpenGL vendor: " + renderer->gpuVendor() +
                             ", renderer: " + renderer->gpuRenderer() + ", version: " + renderer->openGLVersion()),
              std::string::npos);
    EXPECT_EQ(renderer->graphicsChipClass(), "ATI");
    // This machine's llvmpipe offers anisotropic filtering; the renderer,
    // drawing in software, samples without it.
    GLint driverAnisotropy = 0;
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &driverAnisotropy);
    EXPECT_GE(driverAnisotropy, 2);
    EXPECT_EQ(renderer->maxAnisotropy(), 1);

    // GL starts with 4 for both alignments. With 1, rows of RGB bytes need no padding: a row of
    // two texels takes 6 bytes, where an alignment of 4 would make GL step 8 and shear the
    // picture.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(mivoOpenGLRendererContext, AllRequiredExtensionsButCoverageAreFound)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    ASSERT_EQ(renderer->requirements().size(), 19u);
    // Compares two truth values, so a record fails the test in either direction: the coverage
    // extension must be unsupported and the other 18 supported.
    for (const mivoRendererRequirement& record : renderer->requirements())
        EXPECT_EQ(record.supported, record.extension != "GL_NV_framebuffer_multisample_coverage") << record.extension;

    mivoStatus status;
    // Repeating the step shows its own verdict. It fails for one missing extension, although
    // createRenderer reports success with the same gap, as the test of the missing entry point
    // shows.
    renderer->initializeExtensions(status);
    EXPECT_TRUE(status.failed()) << "the coverage extension is missing";
    EXPECT_NE(mivoGL::glBindBufferARB, nullptr);
    EXPECT_NE(mivoGL::glGenerateMipmapEXT, nullptr);
    EXPECT_NE(mivoGL::glRenderbufferStorageMultisampleEXT, nullptr);
    EXPECT_NE(mivoGL::glBlitFramebufferEXT, nullptr);
    EXPECT_EQ(mivoGL::glRenderbufferStorageMultisampleCoverageNV, nullptr);
    EXPECT_TRUE(mivoGL::multisampleAvailable);
    EXPECT_FALSE(mivoGL::coverageAvailable);

    // A loaded entry point really works.
    GLuint buffer = 0;
    mivoGL::glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    mivoGL::glDeleteBuffersARB(1, &buffer);
}

TEST_F(mivoOpenGLRendererContext, OffersTheMultisampleModesOfTheDriver)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    std::vector<std::string> expected;
    // Doubles from 2 up to the driver's limit: a limit of 4 gives "MSAA 2x" and "MSAA 4x", a limit
    // below 2 gives an empty list.
    for (int samples = 2; samples <= maxSamples; samples *= 2)
        expected.push_back("MSAA " + std::to_string(samples) + "x");
    EXPECT_EQ(maxSamples, 4) << "Mesa's software renderer offers four samples";

    std::vector<std::string> modes;
    renderer->listMultisampleModes(modes);
    EXPECT_EQ(modes, expected);

    // Every offered text is one the renderer accepts.
    for (const std::string& mode : modes)
    {
        // A round trip: the text is turned into a sample count and the count back into text, so
        // "MSAA 4x" must leave 4 colour samples.
        renderer->setMultisampleMode(mode);
        EXPECT_EQ("MSAA " + std::to_string(renderer->colorSamples()) + "x", mode);
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The refusing window outlives the renderer made over it.
class mivoOpenGLRendererRefusals : public mivoOpenGLRendererContext
{
protected:
    RefusingGLWindow m_refusing{m_glWindow};
    mivoStatus m_status;
};

TEST_F(mivoOpenGLRendererRefusals, AMissingEntryPointRemovesTheMultisampleModes)
{
    // The driver's extension list is untouched; one absent function is enough to mark its whole
    // extension unsupported. The chip class stays filled, so the renderer remains usable, just
    // without multisampling.
    m_refusing.missingEntryPoints = {"glRenderbufferStorageMultisampleEXT"};
    mivoStatus status;
    mivoOpenGLRenderer* renderer = createRenderer(status, &m_refusing);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(renderer->graphicsChipClass(), "ATI");
    for (const mivoRendererRequirement& record : renderer->requirements())
    {
        EXPECT_EQ(record.supported, record.extension != "GL_EXT_framebuffer_multisample" &&
                                        record.extension != "GL_NV_framebuffer_multisample_coverage")
            << record.extension;
    }
    EXPECT_FALSE(mivoGL::multisampleAvailable);
    std::vector<std::string> modes;
    renderer->listMultisampleModes(modes);
    EXPECT_TRUE(modes.empty());
}

TEST_F(mivoOpenGLRendererRefusals, WithoutWindowSystemExtensionsNothingLoads)
{
    for (const bool refuseList : {true, false})
    {
        SCOPED_TRACE(refuseList ? "no extension list" : "no swap control in the list");
        // Both switches are set on each pass, so exactly one is on and the first case does not
        // leak into the second.
        m_refusing.refuseWindowSystemExtensions = refuseList;
        m_refusing.hideSwapControl = !refuseList;
        mivoStatus status;
        mivoOpenGLRenderer* renderer = createRenderer(status, &m_refusing);
        // The context and Cg are there; the empty chip class tells the caller
        // that the renderer must not be used.
        EXPECT_TRUE(status.ok());
        EXPECT_NE(renderer->cgContext(), nullptr);
        EXPECT_EQ(renderer->graphicsChipClass(), "");
        // Even extensions that the driver offers in the other tests count as unsupported here: the
        // window system's list decides before them.
        for (const mivoRendererRequirement& record : renderer->requirements())
            EXPECT_FALSE(record.supported) << record.extension;
        // Null and not left over: a pointer loaded for an earlier renderer would otherwise still
        // be called through the namespace.
        EXPECT_EQ(mivoGL::glBindBufferARB, nullptr);
        EXPECT_EQ(mivoGL::glBindFramebufferEXT, nullptr);

        mivoStatus extensions;
        renderer->initializeExtensions(extensions);
        EXPECT_TRUE(extensions.failed());
        renderer->setSwapInterval(true); // safe without loaded entry points
    }
}

TEST_F(mivoOpenGLRendererRefusals, ARefusedContextFailsInitialize)
{
    m_refusing.refuseContext = true;
    mivoStatus status;
    mivoOpenGLRenderer* renderer = createRenderer(status, &m_refusing);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(renderer->cgContext(), nullptr);
    // Compares the whole log, so the failed context must produce this one line and nothing before
    // or after it. The renderer object still exists and can be asked for its modes.
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: Error initializing OpenGL device!<br>\n");
    std::vector<std::string> modes;
    renderer->listMultisampleModes(modes);
    EXPECT_TRUE(modes.empty());
}

TEST_F(mivoOpenGLRendererContext, CgErrorsAreLoggedWithTheListing)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    // The parameter list is never closed, so compilation fails. The test does not ask Cg for the
    // error; the log lines must come from within this call.
    CGprogram program = cgCreateProgram(renderer->cgContext(), CG_SOURCE, "float4 main( : COLOR { oops }",
                                        CG_PROFILE_ARBFP1, "main", nullptr);
    EXPECT_EQ(program, nullptr);
    const std::string log = logText();
    const size_t error = log.find("mivoEngine v2.8 ERROR: The compile returned an error.<br>\n");
    ASSERT_NE(error, std::string::npos) << log;
    // The compiler's listing follows as a second error line.
    EXPECT_EQ(log.find("mivoEngine v2.8 ERROR: (1) : error"), log.find("<br>\n", error) + 5) << log;
}

TEST_F(mivoOpenGLRendererContext, DestructionReleasesCgAndTheContext)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    // The handle is copied first because the renderer pointer dangles after the reset. cgIsContext
    // can still be asked about the handle of a destroyed context.
    CGcontext cg = renderer->cgContext();
    m_renderer.reset();
    EXPECT_FALSE(cgIsContext(cg));
    EXPECT_FALSE(m_glWindow.hasContext());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(mivoOpenGLRendererContext, MakeCurrentRestoresAReleasedContext)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    // Releases the context through SDL, behind the renderer's back. A renderer that relied on
    // remembering its last switch would believe the context still current and do nothing.
    ASSERT_EQ(SDL_GL_MakeCurrent(m_glWindow.sdlWindow(), nullptr), 0);
    EXPECT_FALSE(m_glWindow.contextCurrent());
    renderer->makeCurrent();
    EXPECT_TRUE(m_glWindow.contextCurrent());
    renderer->restoreContext();
    EXPECT_TRUE(m_glWindow.contextCurrent());
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(mivoOpenGLRendererRefusals, ARefusedSwitchIsLoggedAndSurvived)
{
    mivoOpenGLRenderer* renderer = createRenderer(m_status, &m_refusing);
    ASSERT_TRUE(m_status.ok());
    ASSERT_EQ(SDL_GL_MakeCurrent(m_glWindow.sdlWindow(), nullptr), 0);
    // Turned on after creation, so startup runs unhindered and just the two later switches are
    // refused.
    m_refusing.refuseMakeCurrent = true;
    renderer->makeCurrent();
    renderer->restoreContext();
    EXPECT_FALSE(m_glWindow.contextCurrent());
    // Both switches report: the first is written, the second counted.
    EXPECT_EQ(logCount("mivoEngine v2.8 ERROR: error in context switching!<br>\n"), 2) << logText();
}

TEST_F(mivoOpenGLRendererContext, RefusedSwapIntervalsChangeNothing)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    // The call returns no result, so a refusal by the driver could show itself only in the log or
    // by a lost context.
    renderer->setSwapInterval(false);
    renderer->setSwapInterval(true);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_TRUE(m_glWindow.contextCurrent());
}

TEST_F(mivoOpenGLRendererContext, StartupQuadCoversTheWindow)
{
    mivoOpenGLRenderer* renderer = createRenderer();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The quad takes the current colour, so green over the black clear tells covered pixels from
    // untouched ones. The corners among the samples catch a quad that is one pixel short.
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    renderer->drawStartupPicture(0);
    glFinish();
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}, {0, kHeight - 1}})
    {
        const auto rgba = pixel(x, y);
        EXPECT_EQ(rgba[0], 0) << x << "," << y;
        EXPECT_EQ(rgba[1], 255) << x << "," << y;
        EXPECT_EQ(rgba[2], 0) << x << "," << y;
    }
    // The call leaves the projection matrix selected, so code that follows must choose its own
    // matrix mode before changing a matrix.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    renderer->deleteStartupPicture();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Once deleted, the picture is not drawn any more: the screen stays black.
    glClear(GL_COLOR_BUFFER_BIT);
    // The current colour is still green, so a quad drawn by mistake would show in the green
    // channel, the one checked here.
    renderer->drawStartupPicture(0);
    glFinish();
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}})
    {
        const auto rgba = pixel(x, y);
        EXPECT_EQ(rgba[1], 0) << x << "," << y;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
