#include "nodes/geometry/mivoAttractorsSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoHeavyPoint.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <vector>

namespace
{
TEST(HeavyPointTest, StepsVelocityFirstAndClampsTheMass)
{
    mivoHeavyPoint point(mivoVector4(1.0f, 2.0f, 3.0f, 1.0f), mivoVector4(1.0f, 0.0f, 0.0f, 0.0f),
                         mivoVector4(0.0f, 4.0f, 0.0f, 0.0f), 2.0f);
    EXPECT_EQ(point.inverseMass, 0.5f);
    point.step(0.5f);
    // v = (1, 1, 0); p += v · 0.5 with the new velocity.
    EXPECT_EQ((std::vector<float>{point.velocity.x, point.velocity.y, point.position.x, point.position.y}),
              (std::vector<float>{1.0f, 1.0f, 1.5f, 2.5f}));
    EXPECT_EQ(point.position.w, 1.0f);

    const mivoHeavyPoint light(mivoVector4(), mivoVector4(), mivoVector4(), 0.0f);
    EXPECT_EQ(light.mass, 0.001f);
    EXPECT_EQ(light.inverseMass, 1.0f / 0.001f);
}

// The force is d · M · m / r², d unnormalised; nothing at or within the cut-off.
TEST(HeavyPointTest, AttractorsPullOutsideTheirCutOff)
{
    struct Case
    {
        float cutOff;
        float expectedX;
    } const cases[] = {{0.0f, 0.5f}, {1.9f, 0.5f}, {2.0f, 0.0f}, {3.0f, 0.0f}};
    for (const Case& c : cases)
    {
        mivoAttractor attractor;
        // Strength 0.5e-6 is a mass of 0.5.
        attractor.set(mivoVector4(2.0f, 0.0f, 0.0f, 7.0f), 0.5e-6f, c.cutOff);
        EXPECT_EQ(attractor.position.w, 1.0f);
        EXPECT_FLOAT_EQ(attractor.mass, 0.5f);
        mivoHeavyPoint point(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(), mivoVector4(), 2.0f);
        point.force.set(0.0f, 0.0f, 0.0f, 0.0f);
        attractor.applyTo(point);
        EXPECT_FLOAT_EQ(point.force.x, c.expectedX) << c.cutOff;
        EXPECT_EQ(point.force.y, 0.0f);
    }
}

class AttractorsSurfaceTest : public mivoDagFixture
{
protected:
    AttractorsSurfaceTest() : m_set("attractorSet", &m_scene)
    {
        m_set.setId(900);
        // A member with no metaobjects below it: the set is found, but empty.
        m_empty = add<mivoTransformNode>("emptyMember", m_world);
        connectMember(m_empty);
    }

    void connectMember(mivoDagNode* node)
    {
        mivoStatus status;
        node->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[" + std::to_string(m_members++) + "]"));
        ASSERT_TRUE(status.ok());
    }

    mivoAttractorsSurfaceNode* surface(int32_t segments, int32_t ringPoints, bool connected = true)
    {
        auto* node = add<mivoAttractorsSurfaceNode>("tube" + std::to_string(m_nodes++), m_world);
        setInt(node, "nseg", segments);
        setInt(node, "nppring", ringPoints);
        if (connected)
        {
            mivoStatus status;
            m_set.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
            EXPECT_TRUE(status.ok());
        }
        return node;
    }

    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    static std::vector<float> elements(mivoMesh* mesh, const char* name)
    {
        mivoVertexStream* stream = mesh->findVertexStream(name);
        const float* data = stream->lock(stream->count(), false);
        return std::vector<float>(data, data + 4 * stream->count());
    }
    static std::vector<uint32_t> indices(mivoMesh* mesh)
    {
        mivoIndexStream* stream = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
        const uint32_t* data = stream->lock(stream->count(), false);
        return std::vector<uint32_t>(data, data + stream->count());
    }
    static std::vector<int32_t> range(mivoMesh* mesh)
    {
        int32_t first = -1, end = -1, mode = -1;
        findIndexStream(mesh->firstIndexStreamSet(), "triangles")->drawRange(first, end, mode);
        return {first, end, mode};
    }

    mivoObjectSetNode m_set;
    mivoTransformNode* m_empty = nullptr;
    int m_members = 0;
    int m_nodes = 0;
};

// Sizes: N rings of R vertices (R = n + 1 from three points on, plus two
// caps of R + 1); (N - 1) segments of 1, 6 or 6n indices plus 6n cap indices.
TEST_F(AttractorsSurfaceTest, CountsFollowTheRingSize)
{
    struct Case
    {
        int32_t segments, ringPoints;
        int32_t vertices, indices, perSegment, mode;
    } const cases[] = {
        {5, 1, 5, 4, 1, mivoAttractorsSurfaceNode::kLineStrip},
        {5, 2, 10, 24, 6, 4},
        {5, 3, 30, 90, 18, 4},
        {4, 5, 38, 120, 30, 4},
        {1, 3, 14, 18, 18, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.segments << " x " << c.ringPoints);
        mivoAttractorsSurfaceNode* node = surface(c.segments, c.ringPoints);
        mivoMesh* mesh = node->outputMesh();
        EXPECT_EQ(node->vertexCount(), c.vertices);
        EXPECT_EQ(node->indexCount(), c.indices);
        EXPECT_EQ(node->indicesPerSegment(), c.perSegment);
        for (const char* stream : {"position", "normal", "texCoord0"})
        {
            EXPECT_EQ(mesh->findVertexStream(stream)->count(), c.vertices) << stream;
            EXPECT_EQ(mesh->findVertexStream(stream)->storageKind(), 1) << stream;
        }
        const std::vector<uint32_t> list = indices(mesh);
        ASSERT_EQ(list.size(), size_t(c.indices));
        for (uint32_t index : list)
            EXPECT_LT(index, uint32_t(c.vertices));
        EXPECT_EQ(range(mesh), (std::vector<int32_t>{0, c.indices, c.mode}));
    }
}

// Without a pull the point flies straight: after step i it is at
// hipos + (i + 1) · hivel · dt, with dt = tstep · 0.01.
TEST_F(AttractorsSurfaceTest, WithoutAttractorsThePointFliesStraight)
{
    mivoAttractorsSurfaceNode* node = surface(6, 1);
    setVector(node, "hipos", 1.0f, 2.0f, 3.0f);
    setVector(node, "hivel", 10.0f, 0.0f, -5.0f);
    setFloat(node, "tstep", 0.1f);
    const std::vector<float> p = elements(node->outputMesh(), "position");
    ASSERT_EQ(p.size(), 24u);
    for (int i = 0; i < 6; ++i)
    {
        const float step = float(i + 1) * 0.001f;
        EXPECT_NEAR(p[4 * i], 1.0f + 10.0f * step, 1e-5f) << i;
        EXPECT_NEAR(p[4 * i + 1], 2.0f, 1e-6f) << i;
        EXPECT_NEAR(p[4 * i + 2], 3.0f - 5.0f * step, 1e-5f) << i;
        EXPECT_EQ(p[4 * i + 3], 1.0f);
    }
    // The line strip runs over the first N - 1 vertices.
    EXPECT_EQ(indices(node->outputMesh()), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    mivoVector4 low, high;
    node->ownBox().getMinMax(low, high);
    EXPECT_NEAR(low.x, 1.01f, 1e-5f);
    EXPECT_NEAR(high.x, 1.06f, 1e-5f);
    EXPECT_NEAR(low.z, 2.97f, 1e-5f);
}

// A metaball of strength 1e-6 (mass 1) at x = 2 pulls a unit mass from the
// origin with dt 1: 0.5 after the first step; the second adds 1.5 / 2.25
// unless the point is within the cut-off by then.
TEST_F(AttractorsSurfaceTest, MetaballsPullThePointAlongItsFlight)
{
    mivoTransformNode* place = add<mivoTransformNode>("ballPlace", m_world);
    setVector(place, "t", 2.0f, 0.0f, 0.0f);
    mivoMetaballNode* ball = add<mivoMetaballNode>("ball", place);
    connectMember(place);
    setFloat(ball, "mgn", 1.0e-6f);
    const struct
    {
        float cutOff, second;
    } cases[] = {{0.0f, 0.5f + 0.5f + 1.5f / 2.25f}, {1.9f, 1.0f}};
    for (const auto& c : cases)
    {
        setFloat(ball, "mgncoff", c.cutOff);
        mivoAttractorsSurfaceNode* node = surface(2, 1);
        setFloat(node, "hmass", 1.0f);
        setFloat(node, "tstep", 100.0f);
        const std::vector<float> p = elements(node->outputMesh(), "position");
        EXPECT_NEAR(p[0], 0.5f, 1e-5f) << c.cutOff;
        EXPECT_NEAR(p[4], c.second, 1e-5f) << c.cutOff;
    }
}

// A flat ribbon flying along +x with up +y lies in the xy plane, its
// normals along -z; a tube's caps face back along the path and forward.
TEST_F(AttractorsSurfaceTest, RingsAreFramedByTheFlightAndTheUpVector)
{
    mivoAttractorsSurfaceNode* ribbon = surface(3, 2);
    setVector(ribbon, "hivel", 100.0f, 0.0f, 0.0f);
    setFloat(ribbon, "tstep", 0.1f);
    setFloat(ribbon, "rrad", 0.5f);
    mivoMesh* mesh = ribbon->outputMesh();
    const std::vector<float> p = elements(mesh, "position");
    const std::vector<float> n = elements(mesh, "normal");
    for (int k = 0; k < 3; ++k)
    {
        const float x = 0.1f * float(k + 1);
        EXPECT_NEAR(p[8 * k], x, 1e-5f);
        EXPECT_NEAR(p[8 * k + 1], 0.5f, 1e-6f);
        EXPECT_NEAR(p[8 * k + 4], x, 1e-5f);
        EXPECT_NEAR(p[8 * k + 5], -0.5f, 1e-6f);
        for (int v = 0; v < 2; ++v)
        {
            EXPECT_NEAR(n[8 * k + 4 * v], 0.0f, 1e-5f) << k << " " << v;
            EXPECT_NEAR(n[8 * k + 4 * v + 1], 0.0f, 1e-5f) << k << " " << v;
            EXPECT_NEAR(n[8 * k + 4 * v + 2], -1.0f, 1e-5f) << k << " " << v;
        }
    }

    mivoAttractorsSurfaceNode* tube = surface(3, 4);
    setVector(tube, "hivel", 100.0f, 0.0f, 0.0f);
    setFloat(tube, "tstep", 0.1f);
    mesh = tube->outputMesh();
    const std::vector<float> tp = elements(mesh, "position");
    const std::vector<float> tn = elements(mesh, "normal");
    const int R = 5, last = tube->vertexCount() - 1;
    // Start cap: the centre at the first point, facing -x; end cap facing +x.
    EXPECT_NEAR(tp[0], 0.1f, 1e-5f);
    EXPECT_NEAR(tp[4 * last], 0.3f, 1e-5f);
    for (int v = 0; v <= R; ++v)
        EXPECT_NEAR(tn[4 * v], -1.0f, 1e-5f) << v;
    for (int v = last - R; v <= last; ++v)
        EXPECT_NEAR(tn[4 * v], 1.0f, 1e-5f) << v;
    // Every ring's last vertex repeats its first.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(tp[4 * (R + 1 + k * R + R - 1) + c], tp[4 * (R + 1 + k * R) + c]);
}

// The tube's index layout: a fan per cap and two triangles per quad
// between neighbouring rings, with texture coordinates along the path
// (0 to 1000) and around the ring (0 to 1).
TEST_F(AttractorsSurfaceTest, TubeIndicesAndTextureCoordinates)
{
    mivoAttractorsSurfaceNode* node = surface(2, 3);
    mivoMesh* mesh = node->outputMesh();
    // R = 4: centre 0, cap ring 1-4, rings at 5 and 9, end ring 13-16, centre 17.
    const std::vector<uint32_t> expected = {0, 1,  2, 0, 2,  3,  0, 3,  4, 5,  9,  10, 5,  10, 6,  6,  10, 11,
                                            6, 11, 7, 7, 11, 12, 7, 12, 8, 17, 14, 13, 17, 15, 14, 17, 16, 15};
    EXPECT_EQ(indices(mesh), expected);
    const std::vector<float> t = elements(mesh, "texCoord0");
    const auto st = [&t](int v) { return std::vector<float>{t[4 * v], t[4 * v + 1], t[4 * v + 2], t[4 * v + 3]}; };
    EXPECT_EQ(st(0), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(st(1), (std::vector<float>{0.5f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(st(4), st(1));
    EXPECT_EQ(st(5), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(st(8)[1], 1.0f);
    EXPECT_EQ(st(9)[0], 1000.0f);
    EXPECT_EQ(st(16), st(13));
    EXPECT_EQ(st(17), st(0));
}

// "firstseg" and "lastseg" in percent of the path; 0.01001 on the end, the
// caps' 3n indices added for a non-negative start and once more at 100.
TEST_F(AttractorsSurfaceTest, TheDrawnRangeFollowsThePercentages)
{
    struct Case
    {
        int32_t segments, ringPoints;
        float first, last;
        int32_t from, to;
    } const cases[] = {
        {201, 3, 0.0f, 100.0f, 0, 3618},   {201, 3, 0.0f, 50.0f, 0, 1809},     {201, 3, 50.0f, 100.0f, 1800, 3618},
        {201, 3, -10.0f, 100.0f, 0, 3609}, {201, 3, 60.0f, 40.0f, 2160, 2160}, {11, 2, 0.0f, 100.0f, 0, 60},
        {11, 2, 20.0f, 70.0f, 12, 42},     {11, 1, 0.0f, 100.0f, 0, 10},       {11, 2, 0.0f, -50.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.segments << " x " << c.ringPoints << " " << c.first << ".." << c.last);
        mivoAttractorsSurfaceNode* node = surface(c.segments, c.ringPoints);
        setFloat(node, "firstseg", c.first);
        setFloat(node, "lastseg", c.last);
        mivoMesh* mesh = node->outputMesh();
        EXPECT_EQ(range(mesh)[0], c.from);
        EXPECT_EQ(range(mesh)[1], c.to);
    }
}

// Without a set on "pcnr" the tube is not flown: a warning, zeroed
// positions, and the sizes "isim" made.
TEST_F(AttractorsSurfaceTest, WithoutASetNothingIsFlown)
{
    mivoAttractorsSurfaceNode* node = surface(4, 2, false);
    setVector(node, "hivel", 100.0f, 0.0f, 0.0f);
    mivoMesh* mesh = node->outputMesh();
    EXPECT_EQ(logCount("create set with metaobjects"), 1);
    for (float value : elements(mesh, "position"))
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(node->vertexCount(), 8);

    // A set without members is not usable either.
    mivoObjectSetNode lonely("lonely", &m_scene);
    lonely.setId(901);
    mivoStatus status;
    lonely.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
    node->outputMesh();
    EXPECT_EQ(logCount("create set with metaobjects"), 2);
    lonely.findAttribute("pcnr").disconnect(status, node->findAttribute("pcnr"));
}

// Counts below 1 give an empty mesh with a warning, never a buffer sized
// from them.
TEST_F(AttractorsSurfaceTest, CountsBelowOneGiveAnEmptyMesh)
{
    const struct
    {
        int32_t segments, ringPoints;
    } cases[] = {{0, 2}, {-3, 3}, {5, 0}, {5, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.segments << " x " << c.ringPoints);
        clearLog();
        mivoAttractorsSurfaceNode* node = surface(c.segments, c.ringPoints);
        mivoMesh* mesh = node->outputMesh();
        EXPECT_EQ(node->vertexCount(), 0);
        EXPECT_EQ(mesh->findVertexStream("position")->count(), 0);
        EXPECT_EQ(range(mesh), (std::vector<int32_t>{0, 0, 4}));
        EXPECT_EQ(logCount("is not within 1 to"), 1) << logText();
    }
}
} // namespace
