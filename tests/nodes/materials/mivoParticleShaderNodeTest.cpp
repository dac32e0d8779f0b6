/*
 * Tests the particle shader node and the cloud and blitter nodes by running their CPU steps on
 * small hand-made meshes and comparing exact results. Four-float elements go into mesh streams,
 * the node makes shader data from these, expansion copies the particles into four blocks, one for
 * each quad corner, and a visibility pass then writes the quad indices and distance fades. The
 * order is fixed: make the data, update it, expand, then ask what is drawn. Other tests read
 * attributes, scene files, blend codes, authored programs and sprite pixels without that path. The
 * blitter sprites are shared by the whole class, so their test depends on when nodes are created
 * and destroyed.
 */
#include "nodes/materials/mivoParticleShaderNode.h"

#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoView.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Element = std::array<float, 4>;

// A point mesh's streams for the particle shader's CPU passes: the
// particles' positions and normals (and particle data when given), the
// node's own shader data made from them, and the view the window draws
// through: at the origin looking down -Z, so a particle's depth is -z.
class ParticleShader : public mivoTestFixture
{
protected:
    ParticleShader() : m_view(nullptr)
    {
        // The node is handed to the scene and not deleted by the fixture. Clearing the scene
        // therefore leaves m_node dangling, and helpers that use it must not be called afterwards.
        m_node = new mivoParticleShaderNode("spray", &m_scene);
        m_node->setId(3);
        m_scene.add(m_node);
        m_app.window()->setCurrentView(&m_view);
    }

    ~ParticleShader() override
    {
        // The window holds a bare pointer to m_view, and m_view is destroyed before m_app, so the
        // pointer has to be taken back here.
        m_app.window()->setCurrentView(nullptr);
        m_data.reset();
    }

    // Takes a float for integer attributes too and cuts off the fraction, so the case tables need
    // only one value type. The assertion leaves just this helper when the name is unknown; the
    // calling test runs on with the failure recorded.
    void set(const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_node->findAttribute(name);
        ASSERT_FALSE(plug.isNull()) << name;
        if (plug.type() == kMivoIntAttribute)
            plug.setInt(status, static_cast<int32_t>(value));
        else
            plug.setFloat(status, value);
        plug.propagateDirty();
    }

    // Appends a mesh stream of four floats per element. m_owned keeps it alive while m_streams and
    // the returned pointer only refer to it, so the pointer is valid until m_owned is cleared. The
    // order of calls is the order in m_streams: after position and normal, m_streams[1] is the
    // normals.
    mivoVertexStream* addStream(const std::string& name, const std::vector<Element>& elements)
    {
        m_owned.push_back(std::make_unique<mivoVertexStream>(name, eMivoStorageOwned, 0));
        mivoVertexStream* stream = m_owned.back().get();
        float* data = stream->lock(static_cast<int32_t>(elements.size()), true);
        for (size_t i = 0; i < elements.size(); ++i)
            std::copy(elements[i].begin(), elements[i].end(), data + 4 * i);
        stream->unlock();
        m_streams.push_back(stream);
        return stream;
    }

    // Particles at the depths given (x, y at 0), normals along +Z.
    void particlesAtDepths(const std::vector<float>& depths)
    {
        std::vector<Element> positions, normals;
        for (float d : depths)
        {
            // The depth is negated because the view looks down -Z: depth 5 becomes z = -5, and
            // depth -20 becomes z = 20, behind the eye.
            positions.push_back({0.0f, 0.0f, -d, 1.0f});
            normals.push_back({0.0f, 0.0f, 1.0f, 0.0f});
        }
        addStream("position", positions);
        addStream("normal", normals);
    }

    // Makes the shader data and expands the quads, as the first draw does.
    void expand()
    {
        // The cast relies on the node returning particle shader data behind the base pointer.
        // Resetting also drops the data of an earlier call, so each table row starts with fresh
        // own streams.
        m_data.reset(static_cast<mivoParticleShaderData*>(m_node->createShaderData(m_streams)));
        m_data->update(m_streams);
        m_node->expandParticleQuads(m_streams, m_data.get());
    }

    // The particles "quads" draws, in drawing order (corner 0 of each quad).
    std::vector<uint32_t> drawn()
    {
        // Runs the visibility pass on every call, so a changed setting such as the size shows up
        // in the next call without a new expansion.
        m_node->updateVisibleParticles(nullptr, m_data.get());
        mivoIndexStream& quads = m_data->quads();
        int32_t first = 0, end = 0, mode = -1;
        quads.drawRange(first, end, mode);
        EXPECT_EQ(mode, mivoIndexStream::kQuads);
        // This must be the mesh's full particle count, culled ones included, because a corner
        // block is that long. With 3 particles, the quad of particle 1 has the indices 1, 4, 7 and
        // 10.
        const uint32_t n = static_cast<uint32_t>(m_data->order().size());
        // The range's end counts indices, four to a quad. When nothing is drawn, or the stream
        // holds fewer indices than the range claims, the pointer stays null and the result is
        // empty, so nothing is read out of bounds.
        const uint32_t* indices = end > 0 && quads.count() >= end ? quads.lock(quads.count(), false) : nullptr;
        std::vector<uint32_t> particles;
        for (int32_t q = 0; indices && q < end; q += 4)
        {
            particles.push_back(indices[q]);
            for (uint32_t k = 1; k < 4; ++k)
                EXPECT_EQ(indices[q + k], indices[q] + k * n) << "corner " << k << " lies n elements on";
        }
        return particles;
    }

    // Reads the expanded streams of the shader data, not the mesh's streams of the same name. A
    // missing stream records a failure and gives an empty vector, so a test should check the size
    // before it indexes.
    std::vector<Element> ownElements(const std::string& name)
    {
        mivoVertexStream* stream = findVertexStream(m_data->streams(), name);
        EXPECT_NE(stream, nullptr) << name;
        std::vector<Element> elements;
        const float* data = stream ? stream->lock(stream->count(), false) : nullptr;
        for (int32_t i = 0; data && i < stream->count(); ++i)
            elements.push_back({data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
        return elements;
    }

    // Members are destroyed from the bottom up: shader data, then stream pointers, the streams
    // themselves, the view, the scene and last the application. Keep that order when adding
    // members, as the later ones refer to the earlier ones.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoParticleShaderNode* m_node = nullptr;
    mivoView m_view;
    // Owns only what addStream made. Streams from a vertex attribute's generator are put into
    // m_streams but not here.
    std::vector<std::unique_ptr<mivoVertexStream>> m_owned;
    mivoVertexStreams m_streams;
    std::unique_ptr<mivoParticleShaderData> m_data;
};

// "col" is the surface shader's colour, the one the programs read: white
// for the particle family while other surface shaders keep their grey.
TEST_F(ParticleShader, AttributesDefaultsAndTheInheritedColourStartsWhite)
{
    const mivoAttributeHandle color = m_node->findAttribute("col");
    ASSERT_FALSE(color.isNull());
    // Compares the attribute objects, not their values: a second attribute that happened to have
    // the same default would still fail here.
    EXPECT_EQ(color.attribute(), m_node->attribute(mivoSurfaceShaderNode::s_color).attribute());
    EXPECT_EQ(std::count_if(m_node->staticAttributes().begin(), m_node->staticAttributes().end(),
                            [](const mivoAttribute* a) { return a && a->name() == "col"; }),
              1)
        << "one colour, no second one that lookups never reach";
    const std::vector<std::pair<std::string, float>> defaults = {
        {"colr", 1.0f},    {"colg", 1.0f},  {"colb", 1.0f}, {"tcolb", 1.0f},  {"alph", 1.0f},  {"ps", 1.0f},
        {"akil", 0.02f},   {"ptd", 100.0f}, {"mind", 0.0f}, {"maxd", 100.0f}, {"minbd", 1.0f}, {"maxbd", 99.0f},
        {"mma0", -100.0f}, {"mmc1", 2.0f},  {"mms0", 0.5f}, {"mml1", 0.7f},   {"ub", 1.0f},    {"srcb", 5.0f},
        {"sort", 1.0f},    {"uat", 1.0f},   {"udf", 0.0f}};
    mivoStatus status;
    for (const auto& [name, expected] : defaults)
    {
        // One float table covers both attribute kinds; integer plugs are read as integers and then
        // converted. The comparison is exact, which works because a default like 0.02f is the same
        // float on both sides.
        const mivoAttributeHandle plug = m_node->findAttribute(name);
        ASSERT_FALSE(plug.isNull()) << name;
        float value = 0.0f;
        if (plug.type() == kMivoIntAttribute)
        {
            int32_t i = 0;
            plug.getInt(status, i);
            value = static_cast<float>(i);
        }
        else
        {
            plug.getFloat(status, value);
        }
        EXPECT_EQ(value, expected) << name;
    }

    // The particle family's subclasses start white too; a surface shader of
    // another family, made after them, grey.
    auto* clouds = new mivoCloudShaderNode("clouds", &m_scene);
    m_scene.add(clouds);
    auto* glass = new mivoBlitterObjectShaderNode("glass", &m_scene);
    m_scene.add(glass);
    auto* stone = new mivoTestMaterialNode("stone", &m_scene);
    m_scene.add(stone);
    // The grey node is the check on the other two: if making the particle nodes had changed a
    // default that all surface shaders share, stone would read 1 instead of 0.5.
    const std::pair<mivoDependencyNode*, float> colours[] = {{clouds, 1.0f}, {glass, 1.0f}, {stone, 0.5f}};
    for (const auto& [node, expected] : colours)
        for (const char* channel : {"colr", "colg", "colb"})
        {
            float value = 0.0f;
            node->findAttribute(channel).getFloat(status, value);
            EXPECT_EQ(value, expected) << node->name() << " " << channel;
        }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// Scene files keep every particle colour: a set line for each channel that
// is not white, grey included, and an unset colour reads back white.
TEST_F(ParticleShader, ColoursComeBackFromSceneFiles)
{
    // Needed before any node is made from its type name, which both createNode and the later load
    // do.
    m_app.pipeline()->registerEngineNodeTypes();
    struct Case
    {
        const char* name;
        std::array<float, 3> color;
        bool set;
    };
    const Case cases[] = {
        {"unset", {1.0f, 1.0f, 1.0f}, false}, {"grey", {0.5f, 0.5f, 0.5f}, true}, {"red", {1.0f, 0.0f, 0.0f}, true}};
    // A container of its own, so that the fixture's node in m_scene does not get into the written
    // file or the line count.
    mivoNodeContainer scene;
    mivoStatus status;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        mivoDependencyNode* node = createNode(&scene, "mivoParticleShader", cases[i].name, static_cast<int32_t>(10 + i),
                                              -1, *m_app.pipeline());
        ASSERT_NE(node, nullptr);
        // The unset case writes nothing at all, so it tests the default. The other cases write all
        // three channels, even one that equals white.
        for (int c = 0; cases[i].set && c < 3; ++c)
            node->findAttribute("col").child(c).setFloat(status, cases[i].color[c]);
    }
    std::ostringstream script, binary;
    scene.writeScene(status, script, binary);
    ASSERT_TRUE(status.ok());
    size_t colourLines = 0;
    // The dot in the pattern restricts the count to channels of "col". Red gives two lines and not
    // three because its first channel is 1, the same as the default, and is left out.
    for (size_t at = script.str().find("SA col."); at != std::string::npos; at = script.str().find("SA col.", at + 1))
        ++colourLines;
    EXPECT_EQ(colourLines, 5u) << "three for grey, two for red\n" << script.str();
    writeFile("particles.pa", script.str());
    writeFile("particles.pb", binary.str());

    mivoNodeContainer reloaded;
    reloaded.load(status, "particles.pa");
    ASSERT_TRUE(status.ok());
    for (const Case& c : cases)
    {
        mivoDependencyNode* node = reloaded.findByName(c.name, "");
        ASSERT_NE(node, nullptr) << c.name;
        for (int channel = 0; channel < 3; ++channel)
        {
            // Starts at a value that no case expects, so a read that does nothing cannot pass as
            // black.
            float value = -1.0f;
            node->findAttribute("col").child(channel).getFloat(status, value);
            EXPECT_EQ(value, c.color[channel]) << c.name << " channel " << channel;
        }
    }
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(ParticleShader, TheViewMatricesFollowTheCurrentView)
{
    mivoMatrix world;
    // With a translation set, the test would notice if vs were taken from the world matrix as it
    // stands.
    world.m[12] = 4.0f; // the translation is not part of the view matrix
    m_view.setWorldMatrix(world);
    mivoStatus status;
    mivoMatrix vs, ivs;
    m_node->findAttribute("vs").getMatrix(status, vs);
    m_node->findAttribute("ivs").getMatrix(status, ivs);
    mivoMatrix expected;
    m_view.viewMatrix(expected);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(vs.m[i], expected.m[i]) << i;
        // For a pure rotation the transpose is also the inverse, which is why leaving out the
        // translation matters for this pair.
        EXPECT_EQ(ivs.m[i], expected.transposed().m[i]) << i;
    }
    m_app.window()->setCurrentView(nullptr);
    // Taking the view away does not by itself touch the node's plugs. The test marks invs dirty
    // and then expects vs, read again, to have dropped the old view.
    m_node->findAttribute("invs").propagateDirty();
    m_node->findAttribute("vs").getMatrix(status, vs);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vs.m[i], mivoMatrix::identity.m[i]) << "no view: the identity";
}

TEST_F(ParticleShader, ExpansionCopiesEachParticleToFourCornerBlocks)
{
    addStream("position", {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}});
    addStream("normal", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}});
    expand();
    const std::vector<Element> positions = ownElements("position");
    ASSERT_EQ(positions.size(), 12u);
    // Element k * 3 + i is corner k of particle i. Particle 1 starts as {4, 5, 6, 1} and must be
    // found unchanged at 1, 4, 7 and 10.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(positions[k * 3 + i], (Element{1.0f + 3 * i, 2.0f + 3 * i, 3.0f + 3 * i, 1.0f}))
                << "corner " << k << " of particle " << i;
    // Index 7 is 2 * 3 + 1, so corner 2 of particle 1.
    EXPECT_EQ(ownElements("normal")[7], (Element{1, 0, 0, 0}));
    const std::vector<Element> corners = ownElements("texCoord0");
    ASSERT_EQ(corners.size(), 12u);
    // The corners run round the quad, (0,0), (1,0), (1,1), (0,1), and a whole block shares one
    // value, whichever particle it belongs to.
    const Element expected[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(corners[k * 3 + i], expected[k]);
}

// A procedural mesh (a cloud surface, say) gets its positions after the
// shading group made its data, and every rebuild invalidates the data, which
// deletes the own streams: the corners come back with the next update.
TEST_F(ParticleShader, CornersComeBackAfterTheMeshIsBuiltOrRebuilt)
{
    const auto cornersAfterUpdate = [this]
    {
        m_data->update(m_streams);
        m_node->expandParticleQuads(m_streams, m_data.get());
        const std::vector<Element> corners = ownElements("texCoord0");
        EXPECT_EQ(corners.size(), 8u);
        // The size check keeps a failed expansion from reading past the end; the empty element
        // then fails the comparison instead.
        EXPECT_EQ(corners.size() > 4 ? corners[4] : Element{}, (Element{1, 1, 0, 0})) << "corner 2 of particle 0";
        int32_t first = 0, end = 0, mode = -1;
        // No visibility pass has run here, so the range of 2 * 4 indices is what the update and
        // expansion leave behind: until something is culled, all particles are drawn.
        m_data->quads().drawRange(first, end, mode);
        EXPECT_EQ(end, 8) << "both particles' quads";
    };
    // Made while m_streams is still empty. The same data object is then used in both blocks, so it
    // has to cope with streams that appear later.
    m_data.reset(static_cast<mivoParticleShaderData*>(m_node->createShaderData(m_streams)));
    particlesAtDepths({2.0f, 3.0f});
    {
        SCOPED_TRACE("made before the mesh had positions");
        cornersAfterUpdate();
    }
    m_data->markForUpdate();
    m_data->deleteStreams();
    {
        SCOPED_TRACE("after an invalidation");
        cornersAfterUpdate();
    }
}

TEST_F(ParticleShader, AGeneratedStreamGrowsInPlaceAndAShortOneIsPaddedWithZeros)
{
    addStream("position", {{0, 0, -1, 1}, {0, 0, -2, 1}});
    addStream("normal", {{0, 0, 1, 0}}); // one element short
    // Generated for the data, so one and the same stream in both lists.
    std::unique_ptr<mivoVertexAttribute> generator(m_node->createVertexAttribute(nullptr, "particleData"));
    ASSERT_NE(generator, nullptr);
    mivoIndexStreams points;
    ASSERT_TRUE(generator->generate(m_streams, points).ok());
    mivoVertexStream* particleData = generator->generatedStreams().front();
    float* values = particleData->lock(2, true);
    for (int i = 0; i < 8; ++i)
        values[i] = static_cast<float>(i + 1);
    particleData->unlock();
    m_data.reset(static_cast<mivoParticleShaderData*>(m_node->createShaderData(m_streams)));
    // Added to both lists after the data is made, so expansion finds the same stream as source and
    // target. It must grow from 2 to 8 elements without overwriting the values it still has to
    // copy.
    m_data->streams().push_back(particleData);
    m_streams.push_back(particleData);
    m_data->update(m_streams);
    m_node->expandParticleQuads(m_streams, m_data.get());

    const std::vector<Element> data = ownElements("particleData");
    ASSERT_EQ(data.size(), 8u);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(data[2 * k], (Element{1, 2, 3, 4})) << k;
        EXPECT_EQ(data[2 * k + 1], (Element{5, 6, 7, 8})) << k;
    }
    const std::vector<Element> normals = ownElements("normal");
    ASSERT_EQ(normals.size(), 8u);
    // Particle 1 has a position but no normal, so its element is zero in the blocks. Index 6 is 3
    // * 2 + 0, corner 3 of particle 0, which shows the blocks are spaced by the position count and
    // not by the shorter normal count.
    EXPECT_EQ(normals[1], (Element{0, 0, 0, 0}));
    EXPECT_EQ(normals[6], (Element{0, 0, 1, 0}));
    EXPECT_EQ(m_streams[1]->count(), 1) << "the mesh's short stream keeps its length";
}

// Culling, the depth window and the order, with the view looking down -Z.
struct VisibilityCase
{
    const char* what;
    std::vector<float> depths;
    // Applied over the table test's defaults, so a row names only what it changes.
    std::vector<std::pair<const char*, float>> settings;
    std::vector<uint32_t> drawn;
};

TEST_F(ParticleShader, CullingDepthWindowAndOrderFollowTheTable)
{
    // Results are stream indices, farthest first when sorting. The window is tested only when sort
    // or udf is on, which is why depth -20 survives in the second row. Its ends are exclusive:
    // with 5 to 20, the depths 5 and 20 go, leaving 15 (index 3) before 10 (index 1). ptd is a
    // percentage taken from the front of the stream before sorting: 50 of 10 keeps indices 0 to 4,
    // drawn as 4, 3, 2, 1, 0.
    const std::vector<VisibilityCase> cases = {
        {"sorted far to near", {5, 20, 10}, {}, {1, 2, 0}},
        {"without sort and fade: stream order, nothing culled", {5, -20, 10}, {{"sort", 0}}, {0, 1, 2}},
        {"behind the eye is outside the window", {5, -20, 10}, {}, {2, 0}},
        {"the window's ends are outside it", {5, 10, 20, 15}, {{"mind", 5}, {"maxd", 20}}, {3, 1}},
        {"fade alone culls without sorting", {5, 50, 10}, {{"sort", 0}, {"udf", 1}, {"maxd", 40}}, {0, 2}},
        {"equal depths keep the order they were found in", {7, 7, 7, 7}, {}, {0, 1, 2, 3}},
        {"ptd 50 of 10 considers the first five", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{"ptd", 50}}, {4, 3, 2, 1, 0}},
        {"ptd 0 draws nothing", {1, 2, 3}, {{"ptd", 0}}, {}},
        {"ptd above 100 draws every particle once", {1, 2, 3}, {{"ptd", 250}}, {2, 1, 0}},
        {"ptd below 0 draws nothing", {1, 2, 3}, {{"ptd", -40}, {"sort", 0}}, {}},
        {"ptd above 100 without sorting", {1, 2}, {{"ptd", 1e30f}, {"sort", 0}}, {0, 1}},
        {"ptd that is no number draws nothing", {1, 2, 3}, {{"ptd", std::nanf("")}}, {}},
        {"ptd that is no number, without sorting", {1, 2}, {{"ptd", std::nanf("")}, {"sort", 0}}, {}},
    };
    for (const VisibilityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The pointers go before the streams they point to. Without clearing, each row would add
        // to the previous row's mesh.
        m_streams.clear();
        m_owned.clear();
        // The node is shared by all rows and keeps its values, so everything a row may change is
        // set back first.
        const std::pair<const char*, float> defaults[] = {
            {"sort", 1}, {"udf", 0}, {"ptd", 100}, {"mind", 0}, {"maxd", 100}};
        for (const auto& [name, value] : defaults)
            set(name, value);
        for (const auto& [name, value] : c.settings)
            set(name, value);
        particlesAtDepths(c.depths);
        expand();
        EXPECT_EQ(drawn(), c.drawn);
    }
}

TEST_F(ParticleShader, SizeAndAlphaFactorsCullOnlyWithRandomSize)
{
    particlesAtDepths({2, 4, 6, 8});
    // z is the size factor and w the alpha factor. Particle 1 has a tiny size and particle 2 a
    // tiny alpha, so a missing index in the result tells which test culled it.
    addStream("particleData", {{0, 0, 1, 1}, {0, 0, 0.0005f, 1}, {0, 0, 1, 0.005f}, {0, 0, 1, 1}});
    struct Case
    {
        float randomSize, randomAlpha;
        std::vector<uint32_t> drawn;
    };
    const Case cases[] = {
        {0, 0, {3, 2, 1, 0}},
        {0, 1, {3, 2, 1, 0}}, // the alpha factor is ignored without random size
        {1, 0, {3, 2, 0}},
        {1, 1, {3, 0}},
    };
    for (const Case& c : cases)
    {
        set("urs", c.randomSize);
        set("ura", c.randomAlpha);
        // The mesh stays the same for all rows; only the data is made again.
        expand();
        EXPECT_EQ(drawn(), c.drawn) << "urs " << c.randomSize << " ura " << c.randomAlpha;
    }
}

TEST_F(ParticleShader, TheFrustumCullsBySphereInMeshSpace)
{
    addStream("position", {{-3, 0, -5, 1}, {-0.5f, 0, -5, 1}, {2, 0, -5, 1}});
    addStream("normal", {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}});
    // Only x >= 0 is inside; a particle of size 1 reaches one unit.
    m_view.frustum().planes[0] = mivoVector4(1.0f, 0.0f, 0.0f, 0.0f);
    expand();
    // Particle 0 reaches from x = -3 to -2 and is out. Particle 1 reaches from -0.5 to 0.5 and is
    // in, though its centre is outside. All depths are equal, so the indices stay in stream order.
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{1, 2}));
    set("ps", 4.0f);
    // With size 4, particle 0 reaches -3 + 4 = 1 and comes back in.
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{0, 1, 2}));
    // The offset along the normal moves the sphere's centre.
    set("ps", 1.0f);
    for (mivoVertexStream* stream : m_streams)
        if (stream->name() == "normal")
        {
            // Only particle 0's normal is turned, from +Z to +X. The offset then puts its centre
            // at -3 + 2.5 = -0.5, and a reach of 1 crosses the plane.
            float* n = stream->lock(3, true);
            n[0] = 1.0f;
            n[2] = 0.0f;
            stream->unlock();
        }
    set("po", 2.5f);
    // The shader data holds expanded copies, so a changed mesh normal needs a new expansion,
    // unlike a changed size.
    expand();
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(ParticleShader, DistanceFadeFollowsTheBands)
{
    set("udf", 1.0f);
    set("mind", 0.0f);
    set("minbd", 10.0f);
    set("maxbd", 50.0f);
    set("maxd", 100.0f);
    // One depth per part of the curve: in the far band, in the near band, between them, at the far
    // band's start, and near either end of the window. 99.99 stands in for 100 because the end
    // itself would be culled.
    particlesAtDepths({75, 5, 30, 50, 99.99f, 0.5f});
    std::unique_ptr<mivoVertexAttribute> generator(m_node->createVertexAttribute(nullptr, "particleDistanceData"));
    mivoIndexStreams none;
    ASSERT_TRUE(generator->generate(m_streams, none).ok());
    mivoVertexStream* fade = generator->generatedStreams().front();
    m_data.reset(static_cast<mivoParticleShaderData*>(m_node->createShaderData(m_streams)));
    m_data->streams().push_back(fade);
    m_streams.push_back(fade);
    m_data->update(m_streams);
    m_node->expandParticleQuads(m_streams, m_data.get());
    // Called for the visibility pass it runs; the order it returns is not needed. The fades are
    // read only after it.
    drawn();
    const std::vector<Element> fades = ownElements("particleDistanceData");
    ASSERT_EQ(fades.size(), 24u);
    struct Expected
    {
        float far, near;
    };
    // Far fade 1 - h((d - 50) / 50), near fade h(d / 10), h(s) = 3s^2 - 2s^3.
    const Expected expected[6] = {{0.5f, 1.0f}, {1.0f, 0.5f}, {1.0f, 1.0f},
                                  {1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.00725f}};
    // x holds the far fade and y the product of both. Depth 75 gives s = 0.5 and h = 0.5, so x =
    // 0.5; depth 0.5 gives s = 0.05 and h = 0.0075 - 0.00025 = 0.00725. Outside 0 to 1, s is
    // clamped: depth 30 is past the near band and before the far one, so both fades are 1.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(fades[i][0], expected[i].far, 1e-3f) << "particle " << i;
        EXPECT_NEAR(fades[i][1], expected[i].near * expected[i].far, 1e-3f) << "particle " << i;
        // All four corners of a quad need the same fade, so the value is repeated at steps of the
        // particle count, 6.
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(fades[k * 6 + i], fades[i]) << "block " << k;
    }
}

TEST_F(ParticleShader, ABandOfNoWidthIsAStepAtItsEnd)
{
    set("udf", 1.0f);
    set("sort", 0.0f);
    set("mind", 2.0f);
    set("minbd", 2.0f);
    set("maxbd", 10.0f);
    set("maxd", 10.0f);
    // Both bands have equal ends, so (3 - 2) / (2 - 2) would divide by zero. Depth 3 is past the
    // near step at 2 and depth 9 is before the far step at 10, so both fades are fully 1.
    particlesAtDepths({3, 9});
    std::unique_ptr<mivoVertexAttribute> generator(m_node->createVertexAttribute(nullptr, "particleDistanceData"));
    mivoIndexStreams none;
    generator->generate(m_streams, none);
    mivoVertexStream* fade = generator->generatedStreams().front();
    m_data.reset(static_cast<mivoParticleShaderData*>(m_node->createShaderData(m_streams)));
    m_data->streams().push_back(fade);
    m_streams.push_back(fade);
    m_data->update(m_streams);
    m_node->expandParticleQuads(m_streams, m_data.get());
    EXPECT_EQ(drawn(), (std::vector<uint32_t>{0, 1}));
    const std::vector<Element> fades = ownElements("particleDistanceData");
    EXPECT_EQ(fades[0], (Element{1, 1, 0, 0}));
    EXPECT_EQ(fades[1], (Element{1, 1, 0, 0}));
}

TEST_F(ParticleShader, BlendCodesMapThroughTheTablesAndInvalidFactorsAreRefused)
{
    struct Case
    {
        int32_t code, source, destination;
    };
    // Codes 0 to 8 are positions in two different tables: 2 gives 774 as source but 768 as
    // destination, and 8 has no destination. Larger codes are factors already and come back
    // unchanged if accepted, like 770 or 0x8001. The rest, such as 9 and 777, give -1.
    const Case cases[] = {
        {0, 0, 0},       {1, 1, 1},
        {2, 774, 768},   {3, 775, 769},
        {4, 776, 770},   {5, 770, 771},
        {6, 771, 772},   {7, 772, 773},
        {8, 773, -1},    {770, 770, 770},
        {776, 776, 776}, {9, -1, -1},
        {-1, -1, -1},    {0x8001, 0x8001, 0x8001},
        {777, -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(mivoParticleShaderNode::sourceBlendFactor(c.code), c.source) << c.code;
        EXPECT_EQ(mivoParticleShaderNode::destinationBlendFactor(c.code), c.destination) << c.code;
    }
}

TEST_F(ParticleShader, ProgramDefinesAndTheVertexCodeFollowTheSwitches)
{
    struct Case
    {
        float rotation, size, alpha, fade, testing;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The first row has only alpha testing on, the second everything but that, so each switch is
    // seen both ways. The texts are matched letter by letter, spacing included; reformatting the
    // generated code or the template breaks them.
    const Case cases[] = {
        {0,
         0,
         0,
         0,
         1,
         {"#define USE_ALPHA_TESTING 1", "untransformedNormal.xyz;",
          "float4 vertexWorldPos=mul(mivoModelView,position);", "[1].xyz*"},
         {"sincos(", "particleData", "#define USE_RANDOM_ALPHA"}},
        {1,
         1,
         1,
         1,
         0,
         {"#define USE_RANDOM_ALPHA 1", "sincos(", "*particleData.z*particleDistanceData.x;",
          "=particleData.w*particleDistanceData.y;", "float alphaData="},
         {"#define USE_ALPHA_TESTING"}},
    };
    for (const Case& c : cases)
    {
        set("urr", c.rotation);
        set("urs", c.size);
        set("ura", c.alpha);
        set("udf", c.fade);
        set("uat", c.testing);
        // A new author for each row, so the files of one row are not searched in the next.
        mivoShaderAuthor author(9500);
        std::string error;
        ASSERT_TRUE(
            author.author(m_node, "", "sp", mivoTestMaterialNode::engineTemplate("particleShader.cg"), error).ok())
            << error;
        std::string programs;
        // Keeps only paths that start with the folder name. The absent texts are therefore looked
        // for in the compiled programs alone, not in the other files the author makes.
        for (const auto& [path, text] : author.files())
            if (path.rfind("compiledShaders/", 0) == 0)
                programs += text;
        for (const std::string& text : c.present)
            EXPECT_NE(programs.find(text), std::string::npos) << text << "\n" << programs;
        for (const std::string& text : c.absent)
            EXPECT_EQ(programs.find(text), std::string::npos) << text << "\n" << programs;
    }
}

TEST_F(ParticleShader, CloudCornersCarryTheCornersOfBothAtlasCells)
{
    auto* cloud = new mivoCloudShaderNode("clouds", &m_scene);
    cloud->setId(4);
    m_scene.add(cloud);
    struct Case
    {
        int32_t first, second;
        Element corner0, corner2;
    };
    // The atlas has 4 by 4 cells of 0.25: cell n starts at u = (n % 4) / 4 and v = (n / 4) / 4,
    // with whole-number division in v. Cell 6 is column 2, row 1, so (0.5, 0.25); cell 9 is column
    // 1, row 2, so (0.25, 0.5). The first cell goes into xy and the second into zw.
    const Case cases[] = {
        {0, 5, {0, 0, 0.25f, 0.25f}, {0.25f, 0.25f, 0.5f, 0.5f}},
        {15, 0, {0.75f, 0.75f, 0, 0}, {1.0f, 1.0f, 0.25f, 0.25f}},
        {6, 9, {0.5f, 0.25f, 0.25f, 0.5f}, {0.75f, 0.5f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        mivoStatus status;
        cloud->findAttribute("ctex").setInt(status, c.first);
        cloud->findAttribute("cc").setInt(status, c.second);
        m_streams.clear();
        m_owned.clear();
        particlesAtDepths({1, 2});
        std::unique_ptr<mivoVertexAttribute> generator(cloud->createVertexAttribute(nullptr, "particleColor"));
        ASSERT_NE(generator, nullptr);
        mivoIndexStreams none;
        ASSERT_TRUE(generator->generate(m_streams, none).ok());
        mivoVertexStream* cells = generator->generatedStreams().front();
        m_data.reset(static_cast<mivoParticleShaderData*>(cloud->createShaderData(m_streams)));
        m_data->streams().push_back(cells);
        m_streams.push_back(cells);
        m_data->update(m_streams);
        cloud->expandParticleQuads(m_streams, m_data.get());
        const std::vector<Element> corners = ownElements("particleColor");
        ASSERT_EQ(corners.size(), 8u);
        // With two particles a block is 2 long: index 1 is corner 0 of particle 1, while 2, 4 and
        // 6 are corners 1, 2 and 3 of particle 0. Corner 1 moves u by one cell in both pairs,
        // corner 3 moves v.
        EXPECT_EQ(corners[1], c.corner0) << "cells " << c.first << ", " << c.second;
        EXPECT_EQ(corners[2], (Element{c.corner0[0] + 0.25f, c.corner0[1], c.corner0[2] + 0.25f, c.corner0[3]}));
        EXPECT_EQ(corners[4], c.corner2);
        EXPECT_EQ(corners[6], (Element{c.corner0[0], c.corner0[1] + 0.25f, c.corner0[2], c.corner0[3] + 0.25f}));
    }
}

TEST_F(ParticleShader, ACloudMeshKeepsItsOwnCells)
{
    auto* cloud = new mivoCloudShaderNode("clouds", &m_scene);
    cloud->setId(4);
    m_scene.add(cloud);
    particlesAtDepths({1});
    // The mesh brings the cells' first corners itself, so no generator is run and the node's ctex
    // and cc must not replace them. Expansion still adds the quad corners: corner 2 is 0.25 more
    // in all four components.
    addStream("particleColor", {{0.5f, 0.75f, 0.0f, 0.25f}});
    m_data.reset(static_cast<mivoParticleShaderData*>(cloud->createShaderData(m_streams)));
    m_data->update(m_streams);
    cloud->expandParticleQuads(m_streams, m_data.get());
    const std::vector<Element> corners = ownElements("particleColor");
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0], (Element{0.5f, 0.75f, 0.0f, 0.25f}));
    EXPECT_EQ(corners[2], (Element{0.75f, 1.0f, 0.25f, 0.5f}));
}

TEST(BlitterSprites, PixelsFollowTheUnitSphere)
{
    struct Case
    {
        int32_t row, column;
        std::array<int, 3> normal;
        int alpha;
    };
    // The values fit x = (column - 128) / 128, y likewise from the row, and bytes of 127.5 * (v +
    // 1) cut to whole numbers. Column 1 gives x = -0.992 and z = 0.125, so 0 and 143. Outside the
    // unit circle, as at (0, 0), the normal is the zero vector, 127 three times, with alpha 0.
    // Along the middle row alpha climbs from 0 at the edge to 255 at column 7.
    const Case cases[] = {
        {128, 128, {127, 127, 255}, 255}, {0, 0, {127, 127, 127}, 0},      {128, 0, {0, 127, 127}, 0},
        {128, 1, {0, 127, 143}, 16},      {128, 2, {1, 127, 149}, 58},     {128, 3, {2, 127, 154}, 113},
        {128, 4, {3, 127, 159}, 170},     {128, 5, {4, 127, 162}, 219},    {128, 6, {5, 127, 166}, 249},
        {128, 7, {6, 127, 169}, 255},     {128, 255, {254, 127, 143}, 16}, {255, 255, {127, 127, 127}, 0},
    };
    for (const Case& c : cases)
    {
        uint8_t normal[3] = {};
        uint8_t alpha = 0;
        mivoBlitterObjectShaderNode::spritePixel(c.row, c.column, normal, alpha);
        EXPECT_EQ((std::array<int, 3>{normal[0], normal[1], normal[2]}), c.normal)
            << "row " << c.row << " column " << c.column;
        EXPECT_EQ(alpha, c.alpha) << "row " << c.row << " column " << c.column;
    }
}

TEST_F(ParticleShader, BlitterSpritesLiveFromTheFirstInstanceToTheLast)
{
    // Holds only if the blitter nodes of earlier tests were destroyed with their scenes, since the
    // textures belong to the class and not to a node.
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteTexture(), nullptr);
    auto* first = new mivoBlitterObjectShaderNode("lampGlass", &m_scene);
    first->setId(5);
    m_scene.add(first);
    auto* second = new mivoBlitterObjectShaderNode("lampGlass2", &m_scene);
    second->setId(6);
    m_scene.add(second);
    ASSERT_NE(mivoBlitterObjectShaderNode::spriteTexture(), nullptr);
    EXPECT_EQ(first->textureForAttribute("btex"), mivoBlitterObjectShaderNode::spriteTexture());
    EXPECT_EQ(first->textureForAttribute("batex"), mivoBlitterObjectShaderNode::spriteAlphaTexture());
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteTexture()->samplerState0(), 1);
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteTexture()->samplerState3(), 0);
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteAlphaTexture()->samplerState4(), 3);
    mivoStatus status;
    // The ramp is evaluated before it is looked up. The check for null further down is needed as
    // well, because two missing textures would also compare equal.
    first->findAttribute("ftex").evaluate(status);
    EXPECT_EQ(first->textureForAttribute("ftex"), first->fresnelTexture()) << "the surface shader's ramp";
    EXPECT_NE(first->fresnelTexture(), nullptr);

    // Destroys both blitter nodes and the fixture's own node, so first, second and m_node must not
    // be used after this. With the last instance gone, the shared textures have to go too.
    m_scene.clear();
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteTexture(), nullptr);
    EXPECT_EQ(mivoBlitterObjectShaderNode::spriteAlphaTexture(), nullptr);
    auto* again = new mivoBlitterObjectShaderNode("lampGlass", &m_scene);
    again->setId(5);
    m_scene.add(again);
    EXPECT_NE(mivoBlitterObjectShaderNode::spriteTexture(), nullptr) << "a later first instance builds them again";
    m_scene.clear();
}
} // namespace
