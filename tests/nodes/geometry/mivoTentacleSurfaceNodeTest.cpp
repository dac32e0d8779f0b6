#include "nodes/geometry/mivoTentacleSurfaceNode.h"

#include "app/mivoPreviewPipeline.h"
#include "core/mivoDigest.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Texels = std::vector<float>;

std::array<float, 3> texel(const Texels& texels, int32_t row, int32_t i)
{
    const float* at = texels.data() + 4 * (row * 32 + i);
    return {at[0], at[1], at[2]};
}

// Corners of the box x -1 .. 3, y 0 .. 10, z 2 .. 6 and a vertex inside.
const std::vector<mivoTestMeshes::Vertex> kBoxVertices = {{{-1, 0, 2}}, {{3, 10, 6}},  {{1, 5, 4}},
                                                          {{3, 0, 2}},  {{-1, 10, 6}}, {{-1, 0, 6}}};

class TentacleTest : public mivoDagFixture
{
protected:
    // The cache of normalised templates is process-wide, but its meshes go
    // with the scenes that use them: other tests of this program (a
    // production scene with tentacles) leave it empty.
    TentacleTest() : m_set("path", &m_scene) { m_set.setId(900); }

    mivoTentacleSurfaceNode* tentacle(mivoMeshNode* from)
    {
        auto* node = add<mivoTentacleSurfaceNode>("tentacle" + std::to_string(m_count++), m_world);
        if (from != nullptr)
        {
            mivoStatus status;
            from->findAttribute("o").connect(status, node->findAttribute("inm"));
            EXPECT_TRUE(status.ok());
        }
        return node;
    }

    // A template shape with owned streams; triangles 0, 1, 2 ... when none are given.
    mivoMeshNode* ownedTemplate(const std::vector<mivoTestMeshes::Vertex>& vertices,
                                const std::vector<unsigned>& triangles = {})
    {
        auto* node = add<mivoMeshNode>("template" + std::to_string(m_count++), m_world);
        mivoTestMeshes::build(*mesh(node), vertices, false, triangles);
        return node;
    }

    // A template whose "position" is the memory buffer of the vertices.
    mivoMeshNode* bufferTemplate(const std::vector<mivoTestMeshes::Vertex>& vertices,
                                 const std::vector<unsigned>& triangles = {})
    {
        mivoMeshNode* node = ownedTemplate(vertices, triangles);
        std::vector<float> elements;
        for (const auto& v : vertices)
            elements.insert(elements.end(), {v.position[0], v.position[1], v.position[2], 1.0f});
        mivoDigest digest;
        md5Digest(elements.data(), static_cast<int>(elements.size() * 4), digest);
        m_app.pipeline()->memoryBufferManager().acquireStaticBuffer(digest, elements.data(),
                                                                    static_cast<int32_t>(elements.size() * 4));
        auto& streams = mesh(node)->vertexStreams();
        for (mivoVertexStream*& stream : streams)
            if (stream->name() == "position")
            {
                delete stream;
                stream = new mivoVertexStream("position", eMivoStorageMemoryBuffer, 0);
                stream->setCount(static_cast<int32_t>(vertices.size()));
                stream->setDigest(digest);
            }
        return node;
    }

    static mivoMesh* mesh(mivoMeshNode* node)
    {
        mivoMesh* m = nullptr;
        mivoStatus status;
        node->findAttribute("o").getMesh(status, m);
        return m;
    }

    void member(float x, float y, float z)
    {
        mivoTransformNode* place = add<mivoTransformNode>("member" + std::to_string(m_members), m_world);
        setVector(place, "t", x, y, z);
        mivoStatus status;
        place->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[" + std::to_string(m_members++) + "]"));
        m_places.push_back(place);
    }

    void follow(mivoTentacleSurfaceNode* node)
    {
        mivoStatus status;
        m_set.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
        ASSERT_TRUE(status.ok());
    }

    static Texels texels(mivoTentacleSurfaceNode* node, float minimum, float maximum, float width)
    {
        Texels t(4 * 32 * 4, -1.0f);
        node->fitTentacleCurves(0.0f);
        node->fillTentacleTexels(t.data(), minimum, maximum, width);
        return t;
    }

    mivoObjectSetNode m_set;
    std::vector<mivoTransformNode*> m_places;
    int32_t m_count = 0;
    int32_t m_members = 0;
};

// The template is scaled into x and z -0.5 .. 0.5 and y 0 .. 0.99999;
// a procedural (owned) template is copied into the node's own mesh, which
// "o" copies on every evaluation.
TEST_F(TentacleTest, AProceduralTemplateIsNormalisedIntoTheNodesOwnMesh)
{
    mivoMeshNode* shape = ownedTemplate(kBoxVertices);
    auto* node = tentacle(shape);
    mivoMesh* out = node->outputMesh();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(node->ownsNormalisedMesh());
    EXPECT_EQ(mivoTentacleSurfaceNode::cachedMeshCount(), 0u);
    const std::vector<float> p = readStream(out->findVertexStream("position"));
    ASSERT_EQ(p.size(), 4u * kBoxVertices.size());
    const float expected[][3] = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.99999f, 0.5f}, {0.0f, 0.499995f, 0.0f}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[4 * i + c], expected[i][c], 1e-6f) << i << " " << c;
    mivoIndexStream* triangles = findIndexStream(out->firstIndexStreamSet(), "triangles");
    ASSERT_NE(triangles, nullptr);
    int32_t first = -1, end = -1, mode = -1;
    triangles->drawRange(first, end, mode);
    EXPECT_EQ((std::array<int32_t, 3>{first, end, mode}), (std::array<int32_t, 3>{0, 6, 4}));
    EXPECT_EQ(readStream(out->findVertexStream("texCoord0")).size(), p.size());
    EXPECT_EQ(out->findVertexStream("texCoord0")->storageKind(), eMivoStorageOwned);
    // The template itself is left as it was.
    EXPECT_EQ(readStream(mesh(shape)->findVertexStream("position"))[4], 3.0f);
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// Templates whose positions are the same memory buffer share one
// normalised mesh, made once.
TEST_F(TentacleTest, MemoryBufferTemplatesShareOneNormalisedMesh)
{
    auto* first = tentacle(bufferTemplate(kBoxVertices));
    auto* second = tentacle(bufferTemplate(kBoxVertices));
    ASSERT_NE(first->outputMesh(), nullptr);
    ASSERT_NE(second->outputMesh(), nullptr);
    EXPECT_FALSE(first->ownsNormalisedMesh());
    EXPECT_EQ(first->normalisedMesh(), second->normalisedMesh());
    EXPECT_EQ(mivoTentacleSurfaceNode::cachedMeshCount(), 1u);
    const std::vector<float> p = readStream(second->outputMesh()->findVertexStream("position"));
    ASSERT_EQ(p.size(), 4u * kBoxVertices.size());
    EXPECT_NEAR(p[4 + 1], 0.99999f, 1e-6f);
    EXPECT_EQ(second->outputMesh()->findVertexStream("texCoord0")->storageKind(), eMivoStorageDigestKeyed);

    // The shared mesh goes with the scene of its last tentacle.
    m_scene.clear();
    EXPECT_EQ(mivoTentacleSurfaceNode::cachedMeshCount(), 0u);
}

// Templates with the same positions but other triangles are other meshes:
// each tentacle draws its own template's triangles.
TEST_F(TentacleTest, EqualPositionsWithOtherTrianglesAreNotShared)
{
    const std::vector<unsigned> forward = {0, 1, 2, 3, 4, 5};
    const std::vector<unsigned> reversed = {5, 4, 3, 2, 1, 0};
    auto* first = tentacle(bufferTemplate(kBoxVertices, forward));
    auto* second = tentacle(bufferTemplate(kBoxVertices, reversed));
    for (auto [node, expected] : {std::pair{first, forward}, std::pair{second, reversed}})
    {
        ASSERT_NE(node->outputMesh(), nullptr);
        mivoIndexStream* triangles = findIndexStream(node->outputMesh()->firstIndexStreamSet(), "triangles");
        ASSERT_NE(triangles, nullptr);
        const void* data = nullptr;
        ASSERT_TRUE(mivoNativeMeshNode::readStream(triangles, data));
        ASSERT_EQ(triangles->count(), 6);
        const auto* indices = static_cast<const uint32_t*>(data);
        EXPECT_EQ(std::vector<unsigned>(indices, indices + 6), expected) << node->name();
    }
    EXPECT_NE(first->normalisedMesh(), second->normalisedMesh());
    EXPECT_EQ(mivoTentacleSurfaceNode::cachedMeshCount(), 2u);
}

// Without a template "o" is empty and succeeds; a template without
// positions or surfaces is an error.
TEST_F(TentacleTest, MissingTemplatesAreReported)
{
    auto* alone = tentacle(nullptr);
    mivoMesh* out = alone->outputMesh();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->hasVertexStreams());
    EXPECT_NE(logText().find("please select inputTentacle!"), std::string::npos);

    mivoMeshNode* shape = ownedTemplate(kBoxVertices);
    auto& streams = mesh(shape)->vertexStreams();
    for (auto it = streams.begin(); it != streams.end(); ++it)
        if ((*it)->name() == "position")
        {
            delete *it;
            streams.erase(it);
            break;
        }
    auto* broken = tentacle(shape);
    broken->outputMesh();
    const std::vector<std::string> errors = errorLines();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("internal error in tentacle mesh: no \"position\" buffer"), std::string::npos);
}

// Without a path: the texture follows the straight default, (0, 0, t) with
// the up vector (0, 1, t), so the axes grow from 1 to the square root of 2.
TEST_F(TentacleTest, TheDefaultTextureRows)
{
    auto* node = tentacle(nullptr);
    const Texels t = texels(node, 0.0f, 1.0f, 1.0f);
    for (int32_t i = 0; i < 32; ++i)
    {
        SCOPED_TRACE(i);
        const float ti = static_cast<float>(i) / 31.0f;
        const float axis = std::sqrt(1.0f + ti * ti);
        const std::array<std::array<float, 3>, 4> rows = {{{0, 0, ti}, {0, axis, 0}, {0, 0, 1}, {axis, 0, 0}}};
        for (int32_t r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel(t, r, i)[c], rows[r][c], 2e-5f) << "row " << r;
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_EQ(t[4 * (r * 32 + i) + 3], 0.0f);
    }
}

// With maxd - mind = 2 the step between samples stays 1/31: row 0 holds the
// curve at the previous sample's time plus 1/31.
TEST_F(TentacleTest, PositionsStepByOneThirtyFirstWhateverTheRange)
{
    const Texels t = texels(tentacle(nullptr), 0.0f, 2.0f, 1.0f);
    EXPECT_NEAR(texel(t, 0, 0)[2], 0.0f, 1e-6f);
    for (int32_t i = 1; i < 32; ++i)
        EXPECT_NEAR(texel(t, 0, i)[2], 2.0f * static_cast<float>(i - 1) / 31.0f + 1.0f / 31.0f, 1e-5f) << i;
}

// The members at z 0, 1 and 3 put the middle one at curve time 1/3; "to"
// reads the members at the shifted scene time, which is restored.
TEST_F(TentacleTest, ThePathIsReadAtTheShiftedTimeAndTheTimeRestored)
{
    member(0.0f, 0.0f, 0.0f);
    member(0.0f, 0.0f, 1.0f);
    member(0.0f, 0.0f, 3.0f);
    auto* node = tentacle(nullptr);
    follow(node);
    node->fitTentacleCurves(0.0f);
    EXPECT_FLOAT_EQ(node->path().curve(2).key(1)->time(), 1.0f / 3.0f);
    EXPECT_NEAR(node->tentaclePosition(1.0f / 3.0f).z, 1.0f, 1e-5f);

    // The last member follows the scene time in x.
    m_scene.addTimeDrivenAttribute(m_places[2]->findAttribute("tx"));
    m_scene.setTime(1.0f);
    setFloat(node, "to", 0.5f);
    setFloat(node, "mind", 0.0f);
    setFloat(node, "maxd", 1.0f);
    setFloat(node, "tentw", 1.0f);
    mivoStatus status;
    node->findAttribute("tattr").evaluate(status);
    EXPECT_TRUE(status.ok());
    EXPECT_NEAR(node->tentaclePosition(1.0f).x, 1.5f, 1e-5f);
    EXPECT_EQ(m_scene.time(), 1.0f);
    float x = 0.0f;
    m_places[2]->findAttribute("tx").getFloat(status, x);
    EXPECT_EQ(x, 1.0f);
    // The restored time does not leave the texture to be rebuilt again.
    EXPECT_FALSE(node->findAttribute("tattr").isDirty());
    // Without a set the time is restored as well.
    m_set.findAttribute("pcnr").disconnect(status, node->findAttribute("pcnr"));
    node->fitTentacleCurves(0.5f);
    EXPECT_EQ(m_scene.time(), 1.0f);
    EXPECT_EQ(node->tentaclePosition(0.25f).z, 0.25f);
}

// Only "tattr" has a texture, and only once it was evaluated.
TEST_F(TentacleTest, TheTextureBelongsToTattrOnly)
{
    auto* node = tentacle(nullptr);
    EXPECT_EQ(node->textureForAttribute("tattr"), nullptr);
    EXPECT_EQ(node->textureForAttribute("o"), nullptr);
    mivoStatus status;
    node->findAttribute("tattr").evaluate(status);
    EXPECT_NE(node->textureForAttribute("tattr"), nullptr);
    EXPECT_EQ(node->textureForAttribute("dattr"), nullptr);
}

uint32_t word(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// "computeLineTask": a chain hanging from the root keeps its segment
// length, sags below its root, and gives unit binormals; short blocks are
// refused.
TEST(TwisterTasks, TheLineTaskHangsAChain)
{
    constexpr int32_t n = 8;
    uint32_t arguments[16] = {n, 0, 0, 0, word(0), word(0), word(0), word(1), word(0.5f), word(0), word(0), word(0)};
    const mivoMatrix identity;
    std::vector<mivoVector4> points(n), sides(n), binormals(n);
    for (int32_t i = 0; i < n; ++i)
        points[i] = mivoVector4(0.5f * static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    mivoTaskBufferTable inputs = {{nullptr, nullptr, const_cast<mivoMatrix*>(&identity)}, {0, 0, 64}};
    mivoTaskBufferTable outputs = {{points.data(), sides.data(), binormals.data()}, {16 * n, 16 * n, 16 * n}};
    ASSERT_TRUE(computeLineTask(arguments, &inputs, 3, &outputs, 3, nullptr, 0));
    EXPECT_FLOAT_EQ(points[1].x, 0.5f);
    for (int32_t i = 2; i < n; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR((points[i] - points[i - 1]).length(), 0.5f, 1e-5f);
        EXPECT_LT(points[i].y, 0.0f);
    }
    EXPECT_LT(points[n - 1].y, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(binormals[i].length(), 1.0f, 1e-5f) << i;
    EXPECT_EQ(binormals[n - 1].x, binormals[n - 2].x);

    outputs.sizes[1] = 16 * (n - 1);
    const std::vector<mivoVector4> before = points;
    EXPECT_FALSE(computeLineTask(arguments, &inputs, 3, &outputs, 3, nullptr, 0));
    EXPECT_EQ(points[3].y, before[3].y);
    arguments[0] = 2;
    outputs.sizes[1] = 16 * n;
    EXPECT_FALSE(computeLineTask(arguments, &inputs, 3, &outputs, 3, nullptr, 0));
}

// "computeTentacleTask": vertices placed along two straight frames and the
// box of the result; y outside 0 .. 1 stays on the end frames.
TEST(TwisterTasks, TheTentacleTaskBendsVerticesAlongTheFrames)
{
    // Samples along x, every frame's axes the y and z axes.
    const std::vector<mivoVector4> samples = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    const std::vector<mivoVector4> first(2, mivoVector4(0, 1, 0, 0)), second(2, mivoVector4(0, 0, 1, 0));
    // The fourth normal is a direction of infinite length with a w of its
    // own: a bent normal is a direction all the same, w 0.
    const std::vector<mivoVector4> positions = {
        {0.5f, 0.25f, -0.5f, 1}, {0, 0.75f, 0, 1}, {0, 7.0f, 0, 1}, {0, 0.5f, 0, 1}};
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<mivoVector4> normals = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {infinity, -infinity, 1, 1}};
    std::vector<mivoVector4> bent(4), bentNormals(4), box(2);
    std::vector<mivoMatrix> scratch(2);
    uint32_t arguments[16] = {2, 4, word(0.0f)};
    mivoTaskBufferTable inputs = {{const_cast<mivoVector4*>(samples.data()), const_cast<mivoVector4*>(first.data()),
                                   const_cast<mivoVector4*>(second.data()), const_cast<mivoVector4*>(positions.data()),
                                   const_cast<mivoVector4*>(normals.data())},
                                  {48, 32, 32, 64, 64}};
    mivoTaskBufferTable outputs = {{bent.data(), bentNormals.data(), &box[0], &box[1]}, {64, 64, 16, 16}};
    ASSERT_TRUE(computeTentacleTask(arguments, &inputs, 5, &outputs, 4, scratch.data(), 128));
    // (x, z) = (0.5, -0.5) at a quarter: x along the first axis (y), z along
    // the second (z), the centre a quarter of the way along.
    const float expected[3][3] = {{0.25f, 0.5f, -0.5f}, {0.75f, 0.0f, 0.0f}, {1.0f + 6.0f, 0.0f, 0.0f}};
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_NEAR(bent[v].x, expected[v][0], 1e-5f) << v;
        EXPECT_NEAR(bent[v].y, expected[v][1], 1e-5f) << v;
        EXPECT_NEAR(bent[v].z, expected[v][2], 1e-5f) << v;
    }
    EXPECT_NEAR(bentNormals[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(bentNormals[2].x, 1.0f, 1e-6f);
    for (const mivoVector4& normal : bentNormals)
        EXPECT_EQ(std::bit_cast<uint32_t>(normal.w), 0u) << normal.w;
    EXPECT_NEAR(box[0].x, 0.25f, 1e-6f);
    EXPECT_NEAR(box[1].x, 7.0f, 1e-6f);
    EXPECT_FALSE(computeTentacleTask(arguments, &inputs, 5, &outputs, 4, scratch.data(), 64));
    inputs.sizes[0] = 32;
    EXPECT_FALSE(computeTentacleTask(arguments, &inputs, 5, &outputs, 4, scratch.data(), 128));
}
} // namespace
