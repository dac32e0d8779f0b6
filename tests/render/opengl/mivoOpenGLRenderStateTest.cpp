/*
 * Checks which OpenGL state calls the renderer makes when it applies its render state. The fixture
 * swaps the shared call table for one that writes each call as text into a list; a test changes
 * state through the renderer's setters, applies it and compares the list. The renderer keeps a
 * record of what it applied last and sends only the differences, apart from culling and the
 * matrices. Tests that ask OpenGL itself for its state put the real table back first. The list
 * outlives a single test, so it is emptied before the calls that count.
 */
#include "render/opengl/mivoOpenGLRenderer.h"
#include "render/opengl/mivoOpenGLStateCalls.h"
#include "tests/support/mivoGLTestFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The lambdas of the recording table capture nothing, so they reach the list through this function
// instead of through the fixture. The list is created on first use and shared by all the tests of
// the process.
std::vector<std::string>& calls()
{
    static std::vector<std::string> s_calls;
    return s_calls;
}

std::string capability(GLenum name)
{
    switch (name)
    {
    case GL_DEPTH_TEST:
        return "DEPTH_TEST";
    case GL_ALPHA_TEST:
        return "ALPHA_TEST";
    case GL_BLEND:
        return "BLEND";
    case GL_CULL_FACE:
        return "CULL_FACE";
    case GL_POLYGON_OFFSET_FILL:
        return "POLYGON_OFFSET_FILL";
    // A capability without a name here is recorded by its number, so an unexpected call still
    // shows up in a comparison.
    default:
        return std::to_string(name);
    }
}

void record(const std::string& call)
{
    calls().push_back(call);
}

// A call table that records every state call instead of making it.
mivoOpenGLStateCalls recordingCalls()
{
    mivoOpenGLStateCalls table{};
    table.enable = [](GLenum c) { record("enable " + capability(c)); };
    table.disable = [](GLenum c) { record("disable " + capability(c)); };
    table.depthFunc = [](GLenum f) { record("depthFunc " + std::to_string(f)); };
    // std::to_string writes a float with six decimals, so a reference of 0.5 is recorded as
    // "0.500000". The expected texts below depend on that form.
    table.alphaFunc = [](GLenum f, GLclampf r) { record("alphaFunc " + std::to_string(f) + " " + std::to_string(r)); };
    table.depthMask = [](GLboolean d) { record("depthMask " + std::to_string(d)); };
    // The four channels are joined without spaces: all on gives "colorMask 1111".
    table.colorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a)
    { record("colorMask " + std::to_string(r) + std::to_string(g) + std::to_string(b) + std::to_string(a)); };
    table.blendEquation = [](GLenum m) { record("blendEquation " + std::to_string(m)); };
    table.blendFunc = [](GLenum s, GLenum d) { record("blendFunc " + std::to_string(s) + " " + std::to_string(d)); };
    table.polygonOffset = [](GLfloat f, GLfloat u)
    { record("polygonOffset " + std::to_string(f) + " " + std::to_string(u)); };
    // Any value other than GL_CW is recorded as CCW.
    table.frontFace = [](GLenum m) { record(m == GL_CW ? "frontFace CW" : "frontFace CCW"); };
    table.viewport = [](GLint x, GLint y, GLsizei w, GLsizei h)
    {
        record("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
    };
    table.clearColor = [](GLclampf r, GLclampf g, GLclampf b, GLclampf a)
    {
        record("clearColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
               std::to_string(a));
    };
    table.matrixMode = [](GLenum m) { record(m == GL_MODELVIEW ? "matrixMode MODELVIEW" : "matrixMode PROJECTION"); };
    // The values of the matrix are not recorded. A test can tell that one was loaded, and from the
    // matrixMode before it which one, but not what it held.
    table.loadMatrixf = [](const GLfloat*) { record("loadMatrix"); };
    return table;
}

// Culling and both matrices are sent even when nothing changed. The order counts too: a load acts
// on the matrix mode chosen just before it.
const std::vector<std::string> kEveryCall = {"enable CULL_FACE", "matrixMode MODELVIEW", "loadMatrix",
                                             "matrixMode PROJECTION", "loadMatrix"};

// Recorded calls of one apply, without the five every apply makes.
std::vector<std::string> changedCalls()
{
    // Works on a copy, because the tests also count the full list. std::erase removes every
    // occurrence, so the result is empty after several unchanged applies as well as after one. It
    // also means that "enable CULL_FACE" can never appear in the result, while "disable CULL_FACE"
    // does.
    std::vector<std::string> changed = calls();
    for (const std::string& always : kEveryCall)
        std::erase(changed, always);
    return changed;
}

class mivoOpenGLRenderStateTest : public mivoGLTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLTestFixture::SetUp();
        createRenderer();
        // The record of a new renderer is unknown until its first apply.
        m_renderer->applyRenderState();
        // The first apply has gone through the real table, so the renderer's record and OpenGL
        // agree before recording starts. From here on the calls are written down and no longer
        // reach OpenGL.
        m_saved = mivoGLStateCalls();
        mivoGLStateCalls() = recordingCalls();
        calls().clear();
    }

    void TearDown() override
    {
        // The table is shared beyond this fixture, so the real calls go back before the base class
        // tears down; otherwise later tests would draw through the recorder.
        mivoGLStateCalls() = m_saved;
        mivoGLTestFixture::TearDown();
    }

    // The real call table, kept for TearDown and for the tests that query OpenGL.
    mivoOpenGLStateCalls m_saved{};
};

TEST_F(mivoOpenGLRenderStateTest, UnchangedStateSendsOnlyCullingAndMatrices)
{
    m_renderer->applyRenderState();
    m_renderer->applyRenderState();
    // Two applies at five calls each make ten.
    EXPECT_EQ(calls().size(), 2 * kEveryCall.size());
    EXPECT_TRUE(changedCalls().empty());
}

TEST_F(mivoOpenGLRenderStateTest, TheFirstApplyOfANewRendererSendsEveryGroup)
{
    // OpenGL's own starting state differs from the defaults (the depth test
    // is off, the clear colour's alpha 0, the viewport the window's), so
    // nothing may be taken as already applied.
    m_renderer.reset();
    // The recording table is still in place, so the new renderer's first apply lands in the list.
    // Clearing it afterwards drops whatever the creation recorded.
    createRenderer();
    calls().clear();
    m_renderer->applyRenderState();
    // A group that is switched off sends its disable and nothing more: there is no alphaFunc,
    // blendFunc or polygonOffset here. The depth test is on, so its function follows; 515 is
    // GL_LEQUAL and 32774 is GL_FUNC_ADD.
    const std::vector<std::string> every = {"enable DEPTH_TEST",
                                            "depthFunc 515",
                                            "disable ALPHA_TEST",
                                            "depthMask 1",
                                            "colorMask 1111",
                                            "blendEquation 32774",
                                            "disable BLEND",
                                            "enable CULL_FACE",
                                            "disable POLYGON_OFFSET_FILL",
                                            "frontFace CCW",
                                            "viewport 0 0 100 100",
                                            "clearColor 0.000000 0.000000 0.000000 1.000000",
                                            "matrixMode MODELVIEW",
                                            "loadMatrix",
                                            "matrixMode PROJECTION",
                                            "loadMatrix"};
    // The lists are compared whole, so the order of the groups is fixed as well as their content.
    EXPECT_EQ(calls(), every);
    calls().clear();
    m_renderer->applyRenderState();
    EXPECT_EQ(calls(), kEveryCall) << "afterwards only what changed";
}

TEST_F(mivoOpenGLRenderStateTest, TheStartupPictureLeavesTheRecordUnknown)
{
    // The picture sets the viewport itself: the next apply must set it back.
    m_renderer->drawStartupPicture(0);
    // Drops the calls of the picture itself, so the viewport found below can only come from the
    // apply.
    calls().clear();
    m_renderer->applyRenderState();
    EXPECT_NE(std::find(calls().begin(), calls().end(), "viewport 0 0 100 100"), calls().end())
        << ::testing::PrintToString(calls());
}

TEST_F(mivoOpenGLRenderStateTest, ResetOnANewContextMakesOpenGLMatchTheDefaults)
{
    // The real calls are needed here, since the state is read back from OpenGL and not from the
    // list.
    mivoGLStateCalls() = m_saved;
    m_renderer.reset();
    createRenderer();
    m_renderer->resetRenderState();

    // The variables start at values that differ from the expected ones where possible, so a query
    // that fails doesn't pass for a match.
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    GLboolean channels[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION, &equation);
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clearColor[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(function, GL_LEQUAL);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(depthWrites);
    EXPECT_TRUE(channels[0] && channels[1] && channels[2] && channels[3]);
    EXPECT_EQ(equation, GL_FUNC_ADD);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 100, 100}));
    EXPECT_EQ((std::vector<GLfloat>(clearColor, clearColor + 4)), (std::vector<GLfloat>{0, 0, 0, 1}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The window's context made anew under the same renderer starts from
// OpenGL's own state (the depth test off, the clear colour's alpha 0): the
// renderer's record of what it applied no longer holds, and a reset reaches
// the new context whole.
TEST_F(mivoOpenGLRenderStateTest, ANewContextOfTheSameRendererGetsTheWholeState)
{
    mivoGLStateCalls() = m_saved;
    m_renderer->resetRenderState();
    // On in the old context here and off in the new one below: the depth test found on at the end
    // must therefore come from the second reset.
    ASSERT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    m_glWindow.deleteContext();
    mivoStatus status;
    // Initialising again gives the same renderer a fresh context after the old one was deleted.
    m_renderer->initialize(status);
    ASSERT_TRUE(status.ok());
    ASSERT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "a new context";

    m_renderer->resetRenderState();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clearColor[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{0, 0, 100, 100}));
    // A new context starts with a clear alpha of 0, so 1 shows that the clear colour was sent
    // again.
    EXPECT_EQ(clearColor[3], 1.0f);
}

TEST_F(mivoOpenGLRenderStateTest, EachChangedGroupSendsItsCalls)
{
    // One change and the calls it should cause. The cases share one renderer and nothing is set
    // back between them, so "expected" is the difference from the case before and the order of the
    // table matters.
    struct Case
    {
        const char* name;
        std::function<void(mivoRenderer&)> change;
        std::vector<std::string> expected;
    };
    // A function or blend factor of -1 switches its group off, even if the other value changed:
    // (770, -1) only disables blending. Mask 30 has bit 0 clear and bits 1 to 4 set, which gives
    // depthMask 0 and colorMask 1111. Setting slot 2 sends the same two calls again, with the
    // values of slot 0. An offset of 0.00001 units counts as none despite its factor of 1.
    // Orientation 3 sends no call at all.
    const Case cases[] = {
        {"depth off", [](mivoRenderer& r) { r.setDepthFunction(-1); }, {"disable DEPTH_TEST"}},
        {"depth less", [](mivoRenderer& r) { r.setDepthFunction(513); }, {"enable DEPTH_TEST", "depthFunc 513"}},
        {"alpha test",
         [](mivoRenderer& r) { r.setAlphaFunction(516, 0.5f); },
         {"enable ALPHA_TEST", "alphaFunc 516 0.500000"}},
        {"alpha off", [](mivoRenderer& r) { r.setAlphaFunction(-1, 0.25f); }, {"disable ALPHA_TEST"}},
        {"colour only", [](mivoRenderer& r) { r.setRenderingMask(30, 0); }, {"depthMask 0", "colorMask 1111"}},
        {"mask of another slot", [](mivoRenderer& r) { r.setRenderingMask(1, 2); }, {"depthMask 0", "colorMask 1111"}},
        {"blend equation", [](mivoRenderer& r) { r.setBlendEquation(32776); }, {"blendEquation 32776"}},
        {"blending", [](mivoRenderer& r) { r.setBlendFunction(770, 771); }, {"enable BLEND", "blendFunc 770 771"}},
        {"half blending", [](mivoRenderer& r) { r.setBlendFunction(770, -1); }, {"disable BLEND"}},
        {"offset",
         [](mivoRenderer& r) { r.setPolygonOffset(1.0f, 2.0f); },
         {"enable POLYGON_OFFSET_FILL", "polygonOffset 1.000000 2.000000"}},
        {"tiny offset", [](mivoRenderer& r) { r.setPolygonOffset(1.0f, 0.00001f); }, {"disable POLYGON_OFFSET_FILL"}},
        {"clockwise", [](mivoRenderer& r) { r.setFaceOrientation(1); }, {"frontFace CW"}},
        {"orientation 3", [](mivoRenderer& r) { r.setFaceOrientation(3); }, {}},
        {"viewport", [](mivoRenderer& r) { r.setViewport(1, 2, 30, 40); }, {"viewport 1 2 30 40"}},
        {"clear colour",
         [](mivoRenderer& r) { r.setClearColor(0.5f, 0, 0, 1); },
         {"clearColor 0.500000 0.000000 0.000000 1.000000"}},
        {"culling off", [](mivoRenderer& r) { r.setCullFace(false); }, {"disable CULL_FACE"}},
    };
    for (const Case& c : cases)
    {
        c.change(*m_renderer);
        // Cleared after the change, so only the calls of the apply are compared.
        calls().clear();
        m_renderer->applyRenderState();
        EXPECT_EQ(changedCalls(), c.expected) << c.name;
        // The total is the changed calls plus the five constant ones: "depth less" makes 2 + 5 =
        // 7. With culling off, the disable replaces the usual enable, so that case makes 1 + 5 - 1
        // = 5.
        EXPECT_EQ(calls().size(), c.expected.size() + kEveryCall.size() - (c.name == std::string("culling off")))
            << c.name;
    }
    // The record takes over a value even when no call went out for it, and it keeps the masks of
    // slots other than 0.
    EXPECT_EQ(m_renderer->lastAppliedRenderState().faceOrientation, 3);
    EXPECT_EQ(m_renderer->lastAppliedRenderState().renderingMask[2], 1);
}

TEST_F(mivoOpenGLRenderStateTest, ClearAppliesTheStateFirst)
{
    mivoGLStateCalls() = m_saved;
    m_renderer->setViewport(0, 0, kWidth, kHeight);
    m_renderer->setClearColor(0, 1, 0, 1);
    // 514 is GL_EQUAL, which differs from the default. The test never applies the state itself, so
    // finding it in OpenGL shows that clear() did.
    m_renderer->setDepthFunction(514);
    m_renderer->clear(1 | 2);
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_EQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLubyte rgba[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[0], 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Applying the state loads the projection matrix last and leaves that mode selected.
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
