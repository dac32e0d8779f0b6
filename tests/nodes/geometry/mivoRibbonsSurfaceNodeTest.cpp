#include "nodes/geometry/mivoRibbonsSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "nodes/geometry/mivoRibbonSystem.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float kStep = mivoRibbonsSurfaceNode::kStepTime;

class RibbonsTest : public mivoDagFixture
{
protected:
    RibbonsTest() : m_set("attractorSet", &m_scene)
    {
        m_set.setId(900);
        m_place = add<mivoTransformNode>("seedPlace", m_world);
        setVector(m_place, "t", 1.0f, 2.0f, 3.0f);
        m_source = add<mivoMeshNode>("seedShape", m_place);
        seeds({{0.0f, 0.0f, 0.0f}});
    }

    // The seed mesh's vertices, in the seed transform's space.
    void seeds(const std::vector<std::array<float, 3>>& points)
    {
        std::vector<mivoTestMeshes::Vertex> vertices;
        for (const auto& p : points)
            vertices.push_back({p});
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        m_source->findAttribute("o").getMesh(status, mesh);
        mesh->clear(true);
        mivoTestMeshes::build(*mesh, vertices, false);
        m_source->findAttribute("o").setMesh(status, mesh);
    }

    mivoRibbonsSurfaceNode* ribbons(int32_t type, int32_t points, int32_t rails, bool connected = true)
    {
        auto* node = add<mivoRibbonsSurfaceNode>("ribbons" + std::to_string(m_nodes++), m_world);
        setInt(node, "ribbtype", type);
        setInt(node, "nos", points);
        setInt(node, "nrails", rails);
        if (connected)
        {
            mivoStatus status;
            m_source->findAttribute("o").connect(status, node->findAttribute("igeom"));
            EXPECT_TRUE(status.ok());
        }
        return node;
    }

    void useAttractors(mivoRibbonsSurfaceNode* node)
    {
        setInt(node, "useattr", 1);
        mivoStatus status;
        m_set.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
        EXPECT_TRUE(status.ok());
    }

    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    // The scene at time t, "itime" following it as an animation would make it.
    mivoMesh* at(mivoRibbonsSurfaceNode* node, float t)
    {
        m_scene.setTime(t);
        setFloat(node, "itime", t);
        return node->outputMesh();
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
    // Segment slots of the ribbon whose indices are not all its first vertex.
    static int visibleSegments(const std::vector<uint32_t>& list, size_t first, int slots, int perSegment,
                               uint32_t base)
    {
        int visible = 0;
        for (int s = 0; s < slots; ++s)
            for (int k = 0; k < perSegment; ++k)
                if (list[first + size_t(s * perSegment + k)] != base)
                {
                    ++visible;
                    break;
                }
        return visible;
    }

    mivoObjectSetNode m_set;
    mivoTransformNode* m_place = nullptr;
    mivoMeshNode* m_source = nullptr;
    int m_nodes = 0;
};

// A spring ribbon starts laid out along +x from its seed in world space,
// its rails on a circle of "rw" in the yz plane; its strips start at point 1
// of each rail and leave the rest of the index list at 0.
TEST_F(RibbonsTest, SpringRibbonsStartLaidOutFromTheirSeed)
{
    mivoRibbonsSurfaceNode* node = ribbons(1, 4, 3);
    setFloat(node, "rw", 0.5f);
    mivoMesh* mesh = node->outputMesh();
    const std::vector<float> p = elements(mesh, "position");
    const std::vector<float> t = elements(mesh, "texCoord0");
    ASSERT_EQ(p.size(), 4u * 12u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
        {
            SCOPED_TRACE(testing::Message() << "rail " << i << " point " << j);
            const float a = float(i) * 6.2831855f / 3.0f;
            const int v = 4 * (i * 4 + j);
            EXPECT_NEAR(p[v], 1.0f + 0.1f * float(j), 1e-5f);
            EXPECT_NEAR(p[v + 1], 2.0f + 0.5f * std::cos(a), 1e-5f);
            EXPECT_NEAR(p[v + 2], 3.0f + 0.5f * std::sin(a), 1e-5f);
            EXPECT_NEAR(t[v], float(j) / 3.0f, 1e-6f);
            EXPECT_NEAR(t[v + 1], float(i) / 2.0f, 1e-6f);
        }
    std::vector<uint32_t> expected = {1, 2, 6,  1, 6,  5,  2, 3,  7, 2, 7, 6,  5, 6,  10, 5, 10, 9,
                                      6, 7, 11, 6, 11, 10, 1, 10, 2, 1, 9, 10, 2, 11, 3,  2, 10, 11};
    expected.resize(3 * 18, 0u);
    EXPECT_EQ(indices(mesh), expected);
    EXPECT_EQ(node->system()->springRibbon(0).springs().size(), 21u);

    // One point per rail: no springs along the rails, no strips.
    mivoRibbonsSurfaceNode* single = ribbons(1, 1, 3);
    EXPECT_TRUE(indices(single->outputMesh()).empty());
    EXPECT_EQ(single->system()->springRibbon(0).springs().size(), 3u);
}

// A trail starts with one ring at its seed and every index on the ribbon's
// first vertex; each push shows one more segment, up to n - 1.
TEST_F(RibbonsTest, TrailsShowOneMoreSegmentPerPushUpToTheirLength)
{
    seeds({{0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}});
    mivoRibbonsSurfaceNode* node = ribbons(2, 4, 2);
    mivoMesh* mesh = node->outputMesh();
    std::vector<uint32_t> list = indices(mesh);
    ASSERT_EQ(list.size(), 48u);
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.begin() + 24), std::vector<uint32_t>(24, 0u));
    EXPECT_EQ(std::vector<uint32_t>(list.begin() + 24, list.end()), std::vector<uint32_t>(24, 8u));
    EXPECT_EQ(elements(mesh, "position").size(), 4u * 16u);

    const int expected[] = {1, 2, 3, 3, 3};
    for (int push = 0; push < 5; ++push)
    {
        // Between two step boundaries: exactly one more step each time.
        setVector(m_place, "t", 1.0f + float(push), 2.0f, 3.0f);
        list = indices(at(node, kStep * (float(push) + 0.5f)));
        EXPECT_EQ(visibleSegments(list, 0, 4, 6, 0), expected[push]) << push;
        EXPECT_EQ(visibleSegments(list, 24, 4, 6, 8), expected[push]) << push;
        for (size_t k = 24; k < 48; ++k)
            EXPECT_GE(list[k], 8u);
        // Without attractors the newest ring sits on the seed.
        const int slot = (push + 1) % 4;
        const std::vector<float> p = elements(mesh, "position");
        EXPECT_NEAR((p[8 * slot] + p[8 * slot + 4]) / 2.0f, 1.0f + float(push), 1e-5f) << push;
        EXPECT_NEAR((p[8 * slot + 1] + p[8 * slot + 5]) / 2.0f, 2.0f, 1e-5f) << push;
    }
    EXPECT_NEAR(node->accumulatedTime(), 5.0f * kStep, 1e-6f);
}

// One call, one step, however far t is; a t before the accumulated time
// starts over and then steps once.
TEST_F(RibbonsTest, AdvanceToTakesExactlyOneStep)
{
    mivoRibbonsSurfaceNode* node = ribbons(2, 4, 3);
    mivoMesh* mesh = node->outputMesh();
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_TRUE(node->advanceTo(100.0f));
        EXPECT_NEAR(node->accumulatedTime(), float(k) * kStep, 1e-6f);
    }
    EXPECT_EQ(visibleSegments(indices(mesh), 0, 4, 18, 0), 3);
    node->advanceTo(0.0f);
    EXPECT_NEAR(node->accumulatedTime(), kStep, 1e-7f);
    EXPECT_EQ(visibleSegments(indices(mesh), 0, 4, 18, 0), 1);
}

// "o" steps the ribbons until they reach the scene's time and starts them
// over when the time goes back: the ribbons at a time are the same whether
// the scene got there forward or back.
TEST_F(RibbonsTest, RibbonsFollowTheSceneTimeBothWays)
{
    for (int32_t type : {1, 2})
    {
        SCOPED_TRACE(type);
        mivoRibbonsSurfaceNode* scrubbed = ribbons(type, 5, 3);
        setInt(scrubbed, "noi", 3);
        for (float t : {0.02f, 0.1f, 0.5f})
            at(scrubbed, t);
        // ceil(0.5 / 0.0417) steps.
        EXPECT_NEAR(scrubbed->accumulatedTime(), 12.0f * kStep, 1e-5f);
        const std::vector<float> later = elements(scrubbed->outputMesh(), "position");
        at(scrubbed, 0.2f);
        EXPECT_NEAR(scrubbed->accumulatedTime(), 5.0f * kStep, 1e-6f);
        const std::vector<float> back = elements(scrubbed->outputMesh(), "position");

        mivoRibbonsSurfaceNode* fresh = ribbons(type, 5, 3);
        setInt(fresh, "noi", 3);
        const std::vector<float> direct = elements(at(fresh, 0.2f), "position");
        EXPECT_EQ(back, direct);
        EXPECT_EQ(indices(scrubbed->outputMesh()), indices(fresh->outputMesh()));
        // A still seed leaves a trail's rings on one spot; the springs settle.
        if (type == 1)
        {
            EXPECT_NE(back, later);
        }
        // The same time again takes no step.
        at(fresh, 0.2f);
        EXPECT_NEAR(fresh->accumulatedTime(), 5.0f * kStep, 1e-6f);
    }
}

// With a metaball in the set on "pcnr", a trail follows its leader, which
// falls toward the ball, not the seed.
TEST_F(RibbonsTest, AttractorsPullTheLeaders)
{
    mivoTransformNode* place = add<mivoTransformNode>("ballPlace", m_world);
    setVector(place, "t", 1.0f, 2.0f, -7.0f);
    mivoMetaballNode* ball = add<mivoMetaballNode>("ball", place);
    setFloat(ball, "mgn", 0.001f);
    mivoStatus status;
    place->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[0]"));
    ASSERT_TRUE(status.ok());

    mivoRibbonsSurfaceNode* node = ribbons(2, 8, 2);
    useAttractors(node);
    at(node, 0.0f);
    ASSERT_EQ(node->attractors().size(), 1u);
    EXPECT_NEAR(node->attractors()[0].mass, 0.001f * 1.0e6f * 0.2f, 1e-2f);
    float distance = 10.0f;
    for (int k = 1; k <= 6; ++k)
    {
        at(node, kStep * (float(k) - 0.5f));
        const mivoVector4 leader = node->system()->trailRibbon(0).leader().position;
        EXPECT_NEAR(leader.x, 1.0f, 1e-5f);
        EXPECT_LT(leader.z + 7.0f, distance) << k;
        distance = leader.z + 7.0f;
    }
    EXPECT_LT(distance, 10.0f);
    EXPECT_EQ(logCount("cannot get info from metaballs"), 0);

    // A spring ribbon's head follows its own leader the same way.
    mivoRibbonsSurfaceNode* springs = ribbons(1, 3, 2);
    useAttractors(springs);
    at(springs, 0.0f);
    at(springs, kStep * 2.5f);
    EXPECT_LT(springs->system()->springRibbon(0).leader().position.z, 3.0f);
}

// Missing or invalid inputs: a warning or an error, no ribbons, no stream
// sized from a count below 1.
TEST_F(RibbonsTest, BadInputsBuildNothing)
{
    struct Case
    {
        const char* name;
        int32_t type, points, rails;
        bool connected, attracted;
        const char* message;
    } const cases[] = {
        {"no input", 2, 4, 2, false, false, "connect input geometry"},
        {"no set", 2, 4, 2, true, true, "create set with metaobjects"},
        {"type 3", 3, 4, 2, true, false, "invalid ribbon type"},
        {"no points", 2, 0, 2, true, false, "\"nos\" 0 is not within 1 to 32768"},
        {"no rails", 1, 3, -2, true, false, "\"nrails\" -2 is not within 1 to 1024"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearLog();
        mivoRibbonsSurfaceNode* node = ribbons(c.type, c.points, c.rails, c.connected);
        setInt(node, "useattr", c.attracted ? 1 : 0);
        mivoMesh* mesh = at(node, 0.3f);
        EXPECT_EQ(logCount(c.message), 1) << logText();
        mivoVertexStream* position = mesh != nullptr ? mesh->findVertexStream("position") : nullptr;
        EXPECT_TRUE(position == nullptr || position->count() == 0);
        EXPECT_EQ(node->accumulatedTime(), 0.0f);
        if (node->system() == nullptr)
        {
            EXPECT_FALSE(node->advanceTo(1.0f));
        }
    }

    // No sub-steps: the ribbons stand still.
    for (const int32_t iterations : {0, -1, std::numeric_limits<int32_t>::min()})
    {
        SCOPED_TRACE(iterations);
        clearLog();
        mivoRibbonsSurfaceNode* node = ribbons(1, 3, 2);
        setInt(node, "noi", iterations);
        at(node, 0.3f);
        at(node, 0.6f);
        EXPECT_EQ(logCount("\"noi\" " + std::to_string(iterations) + " is "), 1) << logText();
        EXPECT_EQ(node->accumulatedTime(), 0.0f);
    }
}

// Every sub-step of a spring ribbon moves each of its points: spring
// ribbons whose points times "noi" pass what their points may number take
// the most sub-steps they may, with one warning naming the product; trails,
// which take no sub-steps, step with any "noi" within its own limit.
TEST_F(RibbonsTest, SpringSubStepsBeyondWhatThePointsMayTakeAreClamped)
{
    seeds({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    const struct
    {
        int32_t type, points, iterations;
        const char* warning;
    } cases[] = {
        {1, 16, 512, nullptr},
        {1, 16, 513, "\"seeds x nos x nrails x noi\" 32832 is above its limit 32768"},
        {1, 8192, 1024, "\"seeds x nos x nrails x noi\" 33554432 is above its limit 32768"},
        {2, 8192, 1024, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.points << " points, noi " << c.iterations);
        clearLog();
        mivoRibbonsSurfaceNode* node = ribbons(c.type, c.points, 2);
        setInt(node, "noi", c.iterations);
        at(node, 0.3f);
        at(node, 0.6f);
        EXPECT_EQ(logCount("; clamped"), c.warning != nullptr ? 1 : 0) << logText();
        if (c.warning != nullptr)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
        EXPECT_GT(node->accumulatedTime(), 0.0f);
    }
}

// Seeds from a transient stream that already gave its data up are reported,
// never read.
TEST_F(RibbonsTest, AFreedInputStreamIsNotRead)
{
    mivoMesh* mesh = nullptr;
    mivoStatus status;
    m_source->findAttribute("o").getMesh(status, mesh);
    mesh->clear(true);
    auto* position = new mivoVertexStream("position", 4, 0);
    float* data = position->lock(2, true);
    std::fill(data, data + 8, 1.0f);
    position->unlock();
    position->freeData();
    position->setCount(2);
    mesh->vertexStreams().push_back(position);
    m_source->findAttribute("o").setMesh(status, mesh);

    mivoRibbonsSurfaceNode* node = ribbons(2, 4, 2);
    at(node, 0.1f);
    EXPECT_EQ(logCount("is no longer in memory"), 1);
    EXPECT_EQ(node->system(), nullptr);
}
} // namespace
