/*
 * Checks the bookkeeping of the base renderer: matrices, the stacks of render targets and render
 * states, multisample modes, vertex array sizes and the drawing helpers. The tests drive a
 * recording renderer and read back its lists of bound target sets, applied states and drawn
 * primitives. Setters change only the current state, while a paired pop or a reset also applies
 * it, so the state tests look at both the current values and the number of applied states. One
 * table of state changes feeds three of these tests.
 */
#include "render/mivoRenderer.h"

#include "app/mivoWindow.h"
#include "core/mivoBoundingBox.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "render/mivoVertexArray.h"
#include "tests/support/mivoMathExpect.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace
{
// Two matrices whose products differ with the order of multiplication.
const mivoMatrix kA = matrixFromElements({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
// A quarter turn about z that also doubles z, with no translation.
const mivoMatrix kB = matrixFromElements({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});

// The test framework builds a new fixture for each test, so each one starts with a renderer whose
// matrices are still the identity. Several expected products below rely on that.
class mivoRendererMatrices : public ::testing::Test
{
protected:
    mivoRecordingRenderer renderer;
};

TEST_F(mivoRendererMatrices, ProductIsModelViewTimesProjection)
{
    renderer.setMatrix(mivoRenderer::kModelView, kA);
    renderer.setMatrix(mivoRenderer::kProjection, kB);
    mivoMatrix out;
    renderer.getMatrix(mivoRenderer::kModelViewProjection, out);
    expectMatrixEq(out, kA.multiply(kB));
    // Guards the check above: if the two matrices commuted, a product taken in the wrong order
    // would pass unseen.
    ASSERT_TRUE(kA.multiply(kB).differs(kB.multiply(kA)));

    // Asking for the product must leave both of its factors as they were set.
    renderer.getMatrix(mivoRenderer::kModelView, out);
    expectMatrixEq(out, kA);
    renderer.getMatrix(mivoRenderer::kProjection, out);
    expectMatrixEq(out, kB);
}

TEST_F(mivoRendererMatrices, UnknownSelectorsChangeNothing)
{
    renderer.setMatrix(mivoRenderer::kModelView, kA);
    renderer.setMatrix(5, kB);
    renderer.multMatrix(-1, kB);
    renderer.multFrustum(2, -1, 1, -1, 1, 1, 10);
    renderer.multOrtho(3, -1, 1, -1, 1, 1, 10);
    expectMatrixEq(renderer.renderState().modelView, kA);
    // The projection was never set to anything valid here, so it must still equal a newly made
    // matrix.
    expectMatrixEq(renderer.renderState().projection, mivoMatrix());

    // Filled with a known matrix first, so that any write by the lookup of an unknown selector
    // would show.
    mivoMatrix out = kB;
    renderer.getMatrix(3, out);
    expectMatrixEq(out, kB);
}

TEST_F(mivoRendererMatrices, MultMatrixPutsTheNewMatrixFirst)
{
    mivoMatrix translation;
    translation.translate(1, 2, 3);
    mivoMatrix rotation;
    rotation.rotateZ(0.5f);
    renderer.multMatrix(mivoRenderer::kModelView, translation);
    renderer.multMatrix(mivoRenderer::kModelView, rotation);
    // The matrix given last ends up first in the product, so a point is rotated before it is
    // moved. Starting from the identity, the steps are translation, then rotation times
    // translation.
    expectMatrixEq(renderer.renderState().modelView, rotation.multiply(translation));
}

// Unlike multMatrix, these two put the new matrix behind the current one. Both start from a matrix
// other than the identity, as the order would not show otherwise.
TEST_F(mivoRendererMatrices, FrustumAndOrthoMultiplyOnTheRight)
{
    mivoMatrix frustum;
    frustum.setFrustum(-1, 2, -3, 4, 0.5f, 100);
    mivoMatrix ortho;
    ortho.setOrtho(0, 640, 0, 480, -1, 1);

    renderer.setMatrix(mivoRenderer::kProjection, kA);
    renderer.multFrustum(mivoRenderer::kProjection, -1, 2, -3, 4, 0.5f, 100);
    expectMatrixEq(renderer.renderState().projection, kA.multiply(frustum));

    // The model-view is used this time, so both selectors are covered between the two helpers.
    renderer.setMatrix(mivoRenderer::kModelView, kB);
    renderer.multOrtho(mivoRenderer::kModelView, 0, 640, 0, 480, -1, 1);
    expectMatrixEq(renderer.renderState().modelView, kB.multiply(ortho));
}

TEST_F(mivoRendererMatrices, FrustumPlanesBoundTheViewingVolumeInEyeSpace)
{
    renderer.setMatrix(mivoRenderer::kModelView, kA); // planes ignore the model-view
    renderer.multFrustum(mivoRenderer::kProjection, -1, 1, -1, 1, 1, 10);
    mivoFrustum frustum;
    renderer.frustumPlanes(frustum);

    // With sides from -1 to 1 at distance 1, the side planes slope at 45 degrees, so their unit
    // normals have components of 1 / sqrt(2).
    const float s = 1.0f / std::sqrt(2.0f);
    // The order is right, left, top, bottom, far, near, and the normals point inwards. The point
    // (0, 0, -1.5) gives 10 - 1.5 = 8.5 for the far plane and 1.5 - 1 = 0.5 for the near one, both
    // positive and so inside.
    const mivoVector4 expected[6] = {{-s, 0, -s, 0}, {s, 0, -s, 0}, {0, -s, -s, 0},
                                     {0, s, -s, 0},  {0, 0, 1, 10}, {0, 0, -1, -1}};
    for (int i = 0; i < 6; ++i)
    {
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_NEAR(frustum.planes[i][c], expected[i][c], 1e-5f) << "plane " << i << " component " << c;
    }

    // A point just inside the near plane on the axis is inside; one behind the
    // far plane is not.
    EXPECT_EQ(frustum.intersectsSphere(mivoVector4(0, 0, -1.5f, 1), 0.0f), 1);
    // The centre gives 10 - 10.5 = -0.5 for the far plane, which is further out than the radius of
    // 0.1 can reach.
    EXPECT_EQ(frustum.intersectsSphere(mivoVector4(0, 0, -10.5f, 1), 0.1f), 0);
}

// Pointers that stand for texture holders; only their identity matters here.
mivoTextureHolder* holder(int index)
{
    // Static, so the three addresses stay distinct and valid for the whole run. They point at
    // integers, so nothing may look through them as texture holders; index runs from 0 to 2.
    static int slots[3];
    return reinterpret_cast<mivoTextureHolder*>(&slots[index]);
}

TEST(mivoRendererRenderTargets, PopRebindsThePushedSet)
{
    mivoRecordingRenderer renderer;
    mivoRenderTargetSet first;
    // The gap in the middle, the cube face and the multisample flag show that a pop brings back
    // the whole set and not just the first target.
    first.targets = {holder(0), nullptr, holder(2)};
    first.cubeFace = 3;
    first.multisample = true;
    mivoRenderTargetSet second;
    second.targets = {holder(1), nullptr, nullptr};
    EXPECT_TRUE(renderer.renderTargets().isDefaultFramebuffer());

    mivoStatus status;
    renderer.setRenderTargets(status, first);
    renderer.pushRenderTargets();
    renderer.setRenderTargets(status, second);
    renderer.pushRenderTargets();
    renderer.setRenderTargets(status, mivoRenderTargetSet());
    renderer.popRenderTargets();
    // The window was bound last and never pushed, so the first pop returns to the second set and
    // the next one to the first.
    EXPECT_EQ(renderer.renderTargets().targets, second.targets);
    renderer.popRenderTargets();
    EXPECT_EQ(renderer.renderTargets().targets, first.targets);
    EXPECT_EQ(renderer.renderTargets().cubeFace, 3);
    EXPECT_TRUE(renderer.renderTargets().multisample);
    // Three sets and two pops make five binds; a push only remembers the current set and binds
    // nothing.
    ASSERT_EQ(renderer.boundTargets.size(), 5u);

    // An unpaired pop binds nothing.
    renderer.popRenderTargets();
    EXPECT_EQ(renderer.boundTargets.size(), 5u);
}

// Each field has its own expectation, so a failure names the field that differs. A field added to
// the render state has to be added here and in sameState, or a pop that loses it would go
// unnoticed.
void expectSameState(const mivoRenderState& a, const mivoRenderState& b)
{
    expectMatrixEq(a.projection, b.projection);
    expectMatrixEq(a.modelView, b.modelView);
    EXPECT_EQ(a.viewportX, b.viewportX);
    EXPECT_EQ(a.viewportY, b.viewportY);
    EXPECT_EQ(a.viewportWidth, b.viewportWidth);
    EXPECT_EQ(a.viewportHeight, b.viewportHeight);
    EXPECT_EQ(a.depthFunction, b.depthFunction);
    // The mask has four slots and the clear colour four components, so one loop serves both.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a.renderingMask[i], b.renderingMask[i]) << "mask slot " << i;
        EXPECT_EQ(a.clearColor[i], b.clearColor[i]) << "clear colour " << i;
    }
    EXPECT_EQ(a.blendEquation, b.blendEquation);
    EXPECT_EQ(a.srcBlendFactor, b.srcBlendFactor);
    EXPECT_EQ(a.destBlendFactor, b.destBlendFactor);
    EXPECT_EQ(a.polygonOffsetFactor, b.polygonOffsetFactor);
    EXPECT_EQ(a.polygonOffsetUnits, b.polygonOffsetUnits);
    EXPECT_EQ(a.faceOrientation, b.faceOrientation);
    EXPECT_EQ(a.cullFace, b.cullFace);
    EXPECT_EQ(a.alphaFunction, b.alphaFunction);
    EXPECT_EQ(a.alphaReference, b.alphaReference);
}

// The same comparison as a plain answer, for the test that needs two states to differ;
// expectSameState can only demand that they agree. Exact comparison of floats fits here, because
// the values are stored and restored and not computed.
bool sameState(const mivoRenderState& a, const mivoRenderState& b)
{
    bool same = !a.projection.differs(b.projection) && !a.modelView.differs(b.modelView) &&
                a.viewportX == b.viewportX && a.viewportY == b.viewportY && a.viewportWidth == b.viewportWidth &&
                a.viewportHeight == b.viewportHeight && a.depthFunction == b.depthFunction &&
                a.blendEquation == b.blendEquation && a.srcBlendFactor == b.srcBlendFactor &&
                a.destBlendFactor == b.destBlendFactor && a.polygonOffsetFactor == b.polygonOffsetFactor &&
                a.polygonOffsetUnits == b.polygonOffsetUnits && a.faceOrientation == b.faceOrientation &&
                a.cullFace == b.cullFace && a.alphaFunction == b.alphaFunction && a.alphaReference == b.alphaReference;
    for (int i = 0; i < 4; ++i)
        same = same && a.renderingMask[i] == b.renderingMask[i] && a.clearColor[i] == b.clearColor[i];
    return same;
}

// One way to change the render state, with a name that tells in a failure message which row was at
// work.
struct StateChange
{
    const char* name;
    std::function<void(mivoRenderer&)> change;
};

// Every row must move at least one field away from its default, or SettersTouchOnlyTheCurrentState
// fails for it. A new setter needs a row here to be covered by the setter, pop and reset tests
// together.
const StateChange kStateChanges[] = {
    {"depth function", [](mivoRenderer& r) { r.setDepthFunction(-1); }},
    {"mask slot 0", [](mivoRenderer& r) { r.setRenderingMask(mivoRenderState::kMaskColor, 0); }},
    {"mask slot 3", [](mivoRenderer& r) { r.setRenderingMask(mivoRenderState::kMaskDepth, 3); }},
    {"clear colour", [](mivoRenderer& r) { r.setClearColor(0.1f, 0.2f, 0.3f, 0.4f); }},
    {"blend function", [](mivoRenderer& r) { r.setBlendFunction(770, 771); }},
    {"blend equation", [](mivoRenderer& r) { r.setBlendEquation(32776); }},
    {"polygon offset", [](mivoRenderer& r) { r.setPolygonOffset(1.0f, 2.0f); }},
    {"face orientation", [](mivoRenderer& r) { r.setFaceOrientation(mivoRenderState::kClockwise); }},
    {"cull face", [](mivoRenderer& r) { r.setCullFace(false); }},
    {"alpha function", [](mivoRenderer& r) { r.setAlphaFunction(516, 0.5f); }},
    {"viewport", [](mivoRenderer& r) { r.setViewport(1, 2, 3, 4); }},
    {"model-view", [](mivoRenderer& r) { r.setMatrix(mivoRenderer::kModelView, kA); }},
    {"projection", [](mivoRenderer& r) { r.multOrtho(mivoRenderer::kProjection, -1, 1, -1, 1, -1, 1); }},
    {"everything",
     [](mivoRenderer& r)
     {
         // Each slot gets its own number as its mask, so the four slots end up different from one
         // another.
         for (int slot = 0; slot < 4; ++slot)
             r.setRenderingMask(slot, slot);
         r.setDepthFunction(519);
         r.setCullFace(false);
         r.setMatrix(mivoRenderer::kProjection, kB);
     }},
};

TEST(mivoRendererRenderState, SettersTouchOnlyTheCurrentState)
{
    for (const StateChange& c : kStateChanges)
    {
        // A new renderer for each row, so that a change is not hidden or helped by the one before
        // it.
        mivoRecordingRenderer renderer;
        c.change(renderer);
        EXPECT_TRUE(renderer.applied.empty()) << c.name;
        // Proves that the change did arrive; without it, a setter that did nothing would pass the
        // line above.
        EXPECT_FALSE(sameState(renderer.renderState(), mivoRenderState())) << c.name;
    }
}

TEST(mivoRendererRenderState, PopRestoresEveryFieldAndApplies)
{
    for (const StateChange& c : kStateChanges)
    {
        SCOPED_TRACE(c.name);
        mivoRecordingRenderer renderer;
        // The state to come back to is not the default one, so a pop that merely reset everything
        // would fail.
        renderer.setRenderingMask(mivoRenderState::kMaskRed, 2);
        renderer.setClearColor(1, 0, 0, 1);
        // Held as a copy, because the renderer's own state changes in the lines that follow.
        const mivoRenderState before = renderer.renderState();
        renderer.pushRenderState();
        c.change(renderer);
        renderer.popRenderState();
        expectSameState(renderer.renderState(), before);
        // Exactly one apply, from the pop: neither the push nor the setters may add any.
        ASSERT_EQ(renderer.applied.size(), 1u);
        expectSameState(renderer.applied[0], before);
    }
}

TEST(mivoRendererRenderState, NestedPushesPopInReverseOrder)
{
    mivoRecordingRenderer renderer;
    renderer.pushRenderState();
    renderer.setDepthFunction(513);
    renderer.pushRenderState();
    renderer.setDepthFunction(514);
    renderer.popRenderState();
    // The depth function goes from the default 515 to 513 and then 514, with a push before each
    // change. The pops therefore give 513 and then 515, and each of them applies the state once.
    EXPECT_EQ(renderer.renderState().depthFunction, 513);
    renderer.popRenderState();
    EXPECT_EQ(renderer.renderState().depthFunction, 515);
    EXPECT_EQ(renderer.applied.size(), 2u);

    renderer.setDepthFunction(512);
    renderer.popRenderState(); // unpaired: nothing changes, nothing applied
    EXPECT_EQ(renderer.renderState().depthFunction, 512);
    EXPECT_EQ(renderer.applied.size(), 2u);
}

TEST(mivoRendererRenderState, ResetRestoresTheDefaultsAndApplies)
{
    mivoRecordingRenderer renderer;
    // All changes pile up on one renderer without being applied, so the reset has to undo every
    // one of them and accounts for the only apply.
    for (const StateChange& c : kStateChanges)
        c.change(renderer);
    renderer.resetRenderState();
    expectSameState(renderer.renderState(), mivoRenderState());
    ASSERT_EQ(renderer.applied.size(), 1u);
    // The renderer's own record of the last applied state must agree with what the recorder was
    // handed.
    expectSameState(renderer.lastAppliedRenderState(), mivoRenderState());
}

// Wrong modes are reported in the log, so these tests run on the shared test fixture.
class mivoRendererMultisample : public mivoTestFixture
{
};

TEST_F(mivoRendererMultisample, ModeTextsSetTheSampleCounts)
{
    // The texts go to one renderer in turn, and the counts are those left after the last text.
    struct Case
    {
        std::vector<const char*> texts;
        int32_t color;
        int32_t coverage;
        const char* logged; // null: nothing logged
        // Where the last text comes from, as the caller names it.
        const char* source = "";
    };
    // An MSAA text sets the colour samples and keeps the coverage, a CSAA text sets both, and
    // "none" clears both. CSAA 8x gives 4 colour samples and its Quality form 8. The rows that end
    // in an error set MSAA 4x first, so the remaining 4 shows that a rejected text changes
    // nothing. In these rows a text that begins with MSAA or CSAA is called wrong, any other
    // unknown.
    const Case cases[] = {
        {{"MSAA 2x"}, 2, 0, nullptr},
        {{"MSAA 4x"}, 4, 0, nullptr},
        {{"MSAA 8x"}, 8, 0, nullptr},
        {{"MSAA 16x"}, 16, 0, nullptr},
        {{"CSAA 8x"}, 4, 8, nullptr},
        {{"CSAA 8x(Quality)"}, 8, 8, nullptr},
        {{"CSAA 16x"}, 4, 16, nullptr},
        {{"CSAA 16x(Quality)"}, 8, 16, nullptr},
        {{"CSAA 16x", "MSAA 4x"}, 4, 16, nullptr}, // MSAA keeps the coverage samples
        {{"CSAA 16x", "none"}, 0, 0, nullptr},
        {{"MSAA 4x", "CSAA 4x"}, 4, 0, "ERROR: wrong multisample mode \"CSAA 4x\""},
        {{"MSAA 4x", "MSAA 3x"}, 4, 0, "ERROR: wrong multisample mode \"MSAA 3x\""},
        {{"MSAA 4x", "MSAA 4x "}, 4, 0, "ERROR: wrong multisample mode \"MSAA 4x \""},
        {{"MSAA 4x", "MSAA"}, 4, 0, "ERROR: wrong multisample mode \"MSAA\""},
        {{"MSAA 4x", "msaa 4x"}, 4, 0, "ERROR: unknown multisample mode \"msaa 4x\""},
        {{"MSAA 4x", ""}, 4, 0, "ERROR: unknown multisample mode \"\""},
        // The mode is quoted printable, and named with where it comes from.
        {{"MSAA 4x", "MSAA 3x"},
         4,
         0,
         "ERROR: wrong multisample mode \"MSAA 3x\" of multisampling in settings file mivo.ini line 10",
         "multisampling in settings file mivo.ini line 10"},
        {{"MSAA 4x", "8x\x01MSAA"},
         4,
         0,
         "ERROR: unknown multisample mode \"8x\\x01MSAA\" of multisampling",
         "multisampling"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texts.back());
        // Started anew for each case, since the whole log is compared below and must hold this
        // case's message alone.
        mivoLogReopen();
        mivoRecordingRenderer renderer;
        // Only the last text is given the source; the texts before it must be accepted without a
        // message.
        for (size_t i = 0; i < c.texts.size(); ++i)
            renderer.setMultisampleMode(c.texts[i], i + 1 == c.texts.size() ? c.source : "");
        EXPECT_EQ(renderer.colorSamples(), c.color);
        EXPECT_EQ(renderer.coverageSamples(), c.coverage);
        EXPECT_EQ(renderer.coverageRequested(), c.coverage != 0);
        EXPECT_EQ(logText(), c.logged ? std::string("mivoEngine v2.8 ") + c.logged + "<br>\n" : std::string());
    }
}

// A vertex array works out its own size: the kind fixes the number of vertices, and each component
// in the format adds four floats to every vertex.
TEST(mivoVertexArrayShape, SizeFollowsFormatAndKind)
{
    struct Case
    {
        uint32_t format;
        int32_t kind;
        int32_t givenCount;
        int32_t vertexCount;
        size_t floats;
    };
    // Four components of four floats on a triangle's three vertices make 48. Only a polygon uses
    // the given count: the point is given 7 and still has one vertex, and a polygon given -2 has
    // none.
    const Case cases[] = {
        {0, eMivoQuads, 0, 0, 0}, // no components: no data at all
        {eMivoVertexPosition, eMivoPoints, 7, 1, 4},
        {eMivoVertexPosition | eMivoVertexColor, eMivoLines, 0, 2, 16},
        {eMivoVertexPosition | eMivoVertexNormal | eMivoVertexColor | eMivoVertexTexCoord0, eMivoTriangles, 0, 3, 48},
        {eMivoVertexPosition | (eMivoVertexTexCoord0 << 7), eMivoQuads, 0, 4, 32},
        {eMivoVertexPosition, eMivoPolygon, 5, 5, 20},
        {eMivoVertexPosition, eMivoPolygon, 0, 0, 0},
        {eMivoVertexPosition, eMivoPolygon, -2, 0, 0},
    };
    // Each float holds its own index, and 256 of them are more than the 48 of the largest row.
    std::vector<float> source(256);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i);
    for (const Case& c : cases)
    {
        const mivoVertexArray array(source.data(), c.format, c.kind, c.givenCount);
        EXPECT_EQ(array.vertexCount(), c.vertexCount) << c.format << " " << c.kind;
        EXPECT_EQ(array.floatCount(), c.floats) << c.format << " " << c.kind;
        // The data pointer is null exactly when there are no floats, so the number of floats tells
        // whether it may be read.
        EXPECT_EQ(array.data() == nullptr, c.floats == 0);
        if (array.data())
        {
            // Reading back its own index shows that the last float is present and in its right
            // place.
            EXPECT_EQ(array.data()[c.floats - 1], float(c.floats - 1));
        }
    }
}

TEST(mivoRendererDrawing, HelpersPassOnePrimitiveEach)
{
    mivoRecordingRenderer renderer;
    // Room for five vertices of eight floats, colour and position, as the polygon below needs. The
    // floats not listed are 0.
    const float block[5 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint32_t colorAndPosition = eMivoVertexPosition | eMivoVertexColor;
    renderer.drawPoint(block, colorAndPosition);
    renderer.drawLine(block, colorAndPosition);
    renderer.drawTriangle(block, eMivoVertexPosition);
    renderer.drawPolygon(block, 5, colorAndPosition);
    ASSERT_EQ(renderer.drawn.size(), 4u);
    // With the kinds written as numbers, a renumbering of the enum fails here: 0 is a point, 1 a
    // line, 4 a triangle and 9 a polygon.
    const std::pair<int32_t, int32_t> kindAndCount[] = {{0, 1}, {1, 2}, {4, 3}, {9, 5}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(renderer.drawn[i].kind, kindAndCount[i].first);
        EXPECT_EQ(renderer.drawn[i].vertexCount, kindAndCount[i].second);
    }
    // A line of two vertices with eight floats each takes exactly the first 16 floats of the
    // block.
    EXPECT_EQ(renderer.drawn[1].data, std::vector<float>(block, block + 16));
}

TEST(mivoRendererDrawing, BoxDrawsItsTwelveEdges)
{
    mivoRecordingRenderer renderer;
    // No coordinate occurs twice, so the box has no flat side and its twelve edges are all
    // different.
    const mivoBoundingBox box(mivoVector4(-1, -2, -3, 1), mivoVector4(4, 5, 6, 1));
    // The alpha of 0.1 must not reach the lines; the loop below expects 1 for every vertex.
    renderer.drawBox(box, mivoVector4(0.25f, 0.5f, 0.75f, 0.1f));
    ASSERT_EQ(renderer.drawn.size(), 12u);

    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    for (const auto& line : renderer.drawn)
    {
        EXPECT_EQ(line.kind, eMivoLines);
        EXPECT_EQ(line.format, uint32_t(eMivoVertexPosition | eMivoVertexColor));
        ASSERT_EQ(line.data.size(), 16u);
        // Two colours of alpha 1, then the two end points.
        for (int v = 0; v < 2; ++v)
            EXPECT_EQ(std::vector<float>(line.data.begin() + 4 * v, line.data.begin() + 4 * v + 4),
                      (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
        // The colours fill floats 0 to 7, so the end points start at 8 and 12.
        std::vector<float> from(line.data.begin() + 8, line.data.begin() + 12);
        std::vector<float> to(line.data.begin() + 12, line.data.end());
        int differing = 0;
        for (int c = 0; c < 3; ++c)
            differing += from[c] != to[c];
        EXPECT_EQ(differing, 1) << "an edge of an axis-aligned box runs along one axis";
        // Sorting the two ends makes an edge drawn from either side the same entry. minmax returns
        // references to from and to, and the insert copies them while both still exist.
        edges.insert(std::minmax(from, to));
    }
    // Twelve lines and twelve different pairs of ends mean that no edge was drawn twice.
    EXPECT_EQ(edges.size(), 12u);
}

TEST(mivoRendererDrawing, DebugLinesQueueWithAlphaThreeTenths)
{
    mivoRecordingRenderer renderer;
    renderer.addDebugLine(1, 2, 3, 4, 5, 6, 0.5f, 0.25f, 1.0f);
    ASSERT_EQ(renderer.debugLines().size(), 1u);
    const mivoDebugLine& line = renderer.debugLines()[0];
    // Start colour, end colour, start point, end point. The caller gives neither the alpha of 0.3
    // nor the w of 1; both are filled in.
    const float expected[16] = {0.5f, 0.25f, 1, 0.3f, 0.5f, 0.25f, 1, 0.3f, 1, 2, 3, 1, 4, 5, 6, 1};
    // Reads 16 floats straight on from startColor, so the test relies on the line's data lying
    // back to back in this order. Reordering the members would break it.
    EXPECT_EQ(std::vector<float>(&line.startColor[0], &line.startColor[0] + 16),
              std::vector<float>(expected, expected + 16));
    renderer.clearDebugLines();
    EXPECT_TRUE(renderer.debugLines().empty());
    // Neither queueing nor clearing draws anything.
    EXPECT_TRUE(renderer.drawn.empty());
}

TEST(mivoRendererWindow, SwapBuffersPresentsThroughTheWindow)
{
    // Counts the calls that arrive. It is declared before the renderer and so destroyed after it,
    // which keeps the renderer's pointer good throughout.
    struct CountingWindow : mivoWindow
    {
        void present() override { ++presents; }
        int presents = 0;
    } window;
    mivoRecordingRenderer renderer(&window);
    EXPECT_EQ(renderer.window(), &window);
    renderer.swapBuffers();
    renderer.swapBuffers();
    EXPECT_EQ(window.presents, 2);
}

class mivoRendererBase : public mivoTestFixture
{
};

TEST_F(mivoRendererBase, UnimplementedDrawingReportsNotSupported)
{
    struct BareRenderer : mivoRecordingRenderer
    {
        // Leads back past the recorder to the base class's own version, which only reports that it
        // is not supported.
        void applyRenderState() override { mivoRenderer::applyRenderState(); }
    } renderer;
    // A reset applies the state, which reaches the base version and gives one report; the flush
    // gives the other.
    renderer.resetRenderState();
    renderer.flush();
    // Two reports: the first written, the second counted.
    EXPECT_EQ(logCount("mivoEngine v2.8 ERROR: not supported<br>\n"), 2);
    // The repeated error is not written out again but summed up in a line with its count, so the
    // log's text and logCount differ on purpose.
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: not supported<br>\n"
                         "mivoEngine v2.8: the error \"not supported\" came 1 more times<br>\n");
}
} // namespace
