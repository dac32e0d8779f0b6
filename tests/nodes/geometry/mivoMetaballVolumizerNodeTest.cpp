/*
 * Tests the path from metaballs placed in a scene to the finished surface mesh. Balls hang under
 * transforms, the transforms are members of one object set, and volumizers read that set through
 * "pcnr" and turn the summed field into triangles. The fixture wires this graph, so a test places
 * its balls, makes a volumizer and calls build, which evaluates the node and copies out the used
 * part of its streams. The copies are then checked for position, winding and closedness, or
 * compared with another build. The set is shared by the volumizers of a test, so they see the same
 * sources.
 */
#include "nodes/geometry/mivoMetaballVolumizerNode.h"

#include "core/mivoErrorCode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoMetaObject.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
// Holds its own copy of a build, so a test can keep one result while it changes the node or builds
// another. Positions and normals take four floats per vertex, so vertex v starts at 4 * v; indices
// take three per triangle.
struct MeshCopy
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
};

// The three counters give each ball, set slot and volumizer of a test its own number, so repeated
// calls neither clash in name nor connect to a slot already taken.
class MetaballTest : public mivoDagFixture
{
protected:
    // The set is a plain member and is not made through add like the other nodes, so it gets its
    // id by hand. The scene it refers to is inherited and therefore constructed before it.
    MetaballTest() : m_set("balls", &m_scene) { m_set.setId(900); }

    // A metaball under a transform at (x, y, z), the transform a member of the set.
    mivoMetaballNode* ball(float x, float y, float z, float strength = 1.0f)
    {
        const std::string name = "ball" + std::to_string(m_balls++);
        mivoTransformNode* place = add<mivoTransformNode>(name + "T", m_world);
        setVector(place, "t", x, y, z);
        mivoMetaballNode* node = add<mivoMetaballNode>(name, place);
        mivoStatus status;
        node->findAttribute("mgn").setFloat(status, strength);
        node->findAttribute("mgn").propagateDirty();
        // Membership goes through the transform and not the metaball, so the set has to walk down
        // from its member to find the ball. Post-increment uses slot 0 for the first ball, 1 for
        // the second, and so on.
        place->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[" + std::to_string(m_members++) + "]"));
        EXPECT_TRUE(status.ok());
        return node;
    }

    // With the default level of 100 and a ball of strength 1, strength / distance² = level gives 1
    // / 0.01 = 100, a sphere of radius 0.1. The radii expected in the tests below follow from this
    // formula.
    mivoMetaballVolumizerNode* volumizer(int32_t size, float level = 100.0f)
    {
        auto* node = add<mivoMetaballVolumizerNode>("volumizer" + std::to_string(m_volumizers++), m_world);
        setInt(node, "sz", size);
        mivoStatus status;
        node->findAttribute("lvl").setFloat(status, level);
        node->findAttribute("lvl").propagateDirty();
        m_set.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
        EXPECT_TRUE(status.ok());
        return node;
    }

    // Works for empty results too: the streams are still expected at full size, and zero counts
    // give empty vectors.
    static MeshCopy build(mivoMetaballVolumizerNode* node)
    {
        // Asking for the mesh evaluates the node, so this comes before the vertexCount and
        // indexCount calls below, which describe the result.
        mivoMesh* mesh = node->outputMesh();
        MeshCopy copy;
        mivoVertexStream* position = mesh->findVertexStream("position");
        mivoVertexStream* normal = mesh->findVertexStream("normal");
        mivoIndexStream* triangles = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
        // The streams have a fixed size whatever the surface needs. A build fills a prefix of
        // them, and the draw range says how many indices of that prefix count.
        EXPECT_EQ(position->count(), 65536);
        EXPECT_EQ(triangles->count(), 131072);
        int32_t first = -1, end = -1, mode = -1;
        triangles->drawRange(first, end, mode);
        EXPECT_EQ((std::vector<int32_t>{first, end, mode}),
                  (std::vector<int32_t>{0, static_cast<int32_t>(node->indexCount()), 4}));
        const float* p = position->lock(position->count(), false);
        const float* n = normal->lock(normal->count(), false);
        const uint32_t* t = triangles->lock(triangles->count(), false);
        // The locks cover the whole streams, but what lies past the node's own counts does not
        // belong to this surface and is left out of the copy.
        copy.positions.assign(p, p + 4 * node->vertexCount());
        copy.normals.assign(n, n + 4 * node->vertexCount());
        copy.indices.assign(t, t + node->indexCount());
        return copy;
    }

    // Every edge of the mesh joins exactly two triangles, once each way, and
    // every index names a vertex the build placed.
    static void expectClosed(const MeshCopy& mesh)
    {
        // Without whole triangles, the reads at i + k below would run past the end. A failed
        // ASSERT leaves this helper but not the calling test. An empty mesh passes here, so
        // callers that need a surface check its size as well.
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        const uint32_t vertices = static_cast<uint32_t>(mesh.positions.size() / 4);
        // Keys are directed: triangle 0, 1, 2 enters 0-1, 1-2 and 2-0. A neighbour wound the same
        // way runs along the shared edge as 1-0, while one wound the other way would raise the
        // count of 0-1 to 2.
        std::map<std::pair<uint32_t, uint32_t>, int> halfEdges;
        for (size_t i = 0; i < mesh.indices.size(); i += 3)
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_LT(mesh.indices[i + k], vertices);
                ++halfEdges[{mesh.indices[i + k], mesh.indices[i + (k + 1) % 3]}];
            }
        // Bad edges are counted and reported as one failure, since a broken mesh could have
        // thousands of them.
        int open = 0;
        for (const auto& [edge, count] : halfEdges)
            if (count != 1 || halfEdges.count({edge.second, edge.first}) != 1)
                ++open;
        EXPECT_EQ(open, 0);
    }

    mivoObjectSetNode m_set;
    int m_balls = 0;
    int m_members = 0;
    int m_volumizers = 0;
};

// The field is strength / distance², checked at points where the result can be worked out by hand.
TEST_F(MetaballTest, AMetaballsFieldAndGradient)
{
    const mivoMetaball ball(mivoVector4(1.0f, 2.0f, 3.0f, 1.0f), 2.0f);
    // The distance is 2, so the value is 2 / 4. The next point is offset by (1, 1, 1), giving a
    // squared distance of 3 and the value 2 / 3.
    EXPECT_EQ(ball.value(mivoVector4(1.0f, 2.0f, 5.0f, 1.0f)), 0.5f);
    EXPECT_EQ(ball.value(mivoVector4(2.0f, 3.0f, 4.0f, 1.0f)), 2.0f / 3.0f);
    // Starts with a non-zero x to show that the call adds to the vector and does not overwrite it.
    mivoVector4 gradient(1.0f, 0.0f, 0.0f, 0.0f);
    ball.accumulateGradient(mivoVector4(1.0f, 2.0f, 5.0f, 1.0f), gradient, 0.0f);
    // k = 2 * 2 / 16 along (0, 0, 2).
    EXPECT_EQ(gradient.x, 1.0f);
    EXPECT_EQ(gradient.y, 0.0f);
    // k is 0.25 and the offset 2, hence 0.5. The sign is positive although the field falls with
    // distance: the vector points away from the centre, as an outward normal needs.
    EXPECT_EQ(gradient.z, 0.5f);
    const mivoMetaObjectRecord record = ball.parameters();
    EXPECT_EQ(record.x, 1.0f);
    EXPECT_EQ(record.strength, 2.0f);
    EXPECT_EQ(record.kind, 0);
    const mivoMetaball standard;
    EXPECT_EQ(standard.centre().w, 1.0f);
    EXPECT_EQ(standard.parameters().strength, 1.0f);
}

TEST_F(MetaballTest, TheSetGathersEveryMetaballBelowItsMembers)
{
    // Two metaballs under one member transform, the second member placed twice.
    mivoTransformNode* group = add<mivoTransformNode>("group", m_world);
    // Translations add up down the hierarchy: first ends at (-1, 1, 0) through left and group,
    // second at (0, 1, 0) through group alone.
    setVector(group, "t", 0.0f, 1.0f, 0.0f);
    mivoTransformNode* left = add<mivoTransformNode>("left", group);
    setVector(left, "t", -1.0f, 0.0f, 0.0f);
    mivoMetaballNode* first = add<mivoMetaballNode>("first", left);
    mivoMetaballNode* second = add<mivoMetaballNode>("second", group);
    mivoStatus status;
    group->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[0]"));
    mivoTransformNode* other = add<mivoTransformNode>("other", m_world);
    setVector(other, "t", 0.0f, 0.0f, 5.0f);
    // The second placement is under a transform that is not itself connected to the set. It still
    // has to appear, at (0, 0, 5), as the third record.
    second->addParent(status, other->dagPath());
    ASSERT_TRUE(status.ok());
    first->findAttribute("mgn").setFloat(status, 3.0f);
    first->findAttribute("mgncoff").setFloat(status, 0.25f);

    // A member that is no DAG node adds nothing.
    mivoTransformNode* volumizerPlace = add<mivoTransformNode>("place", m_world);
    mivoMetaballVolumizerNode* consumer = add<mivoMetaballVolumizerNode>("consumer", volumizerPlace);
    consumer->findAttribute("ps").connect(status, m_set.findAttribute("dsm[1]"));
    m_set.findAttribute("pcnr").connect(status, consumer->findAttribute("pcnr"));
    ASSERT_TRUE(status.ok());

    // The stale null entry shows that collecting replaces the list's contents: appending would
    // give four entries.
    std::vector<mivoMetaObject*> list = {nullptr};
    collectSceneMetaObjects(consumer->findAttribute("pcnr"), list);
    ASSERT_EQ(list.size(), 3u);
    struct Expected
    {
        float x, y, z, strength, cutOff;
    } const expected[] = {{-1, 1, 0, 3, 0.25f}, {0, 1, 0, 1, 0}, {0, 0, 5, 1, 0}};
    // The order is checked as well as the values: first, then second under group, then second
    // under other.
    for (size_t k = 0; k < 3; ++k)
    {
        const mivoMetaObjectRecord r = list[k]->parameters();
        EXPECT_EQ(
            (std::vector<float>{r.x, r.y, r.z, r.strength, r.cutOff}),
            (std::vector<float>{expected[k].x, expected[k].y, expected[k].z, expected[k].strength, expected[k].cutOff}))
            << k;
    }

    // The cut-off is carried, never used by the field.
    EXPECT_EQ(list[0]->value(mivoVector4(-1.0f, 1.0f, 1.0f, 1.0f)), 3.0f);

    // Unconnected: the list empties.
    m_set.findAttribute("pcnr").disconnect(status, consumer->findAttribute("pcnr"));
    // The list still holds the three earlier entries, so this also covers clearing when there is
    // no source.
    collectSceneMetaObjects(consumer->findAttribute("pcnr"), list);
    EXPECT_TRUE(list.empty());
}

// The expected counts fit (size - 2) / 13 rounded up, cubed. Size 15 gives 1 and size 16 gives 2
// per axis, so 8 regions; 40 gives 3 and 27; 100 gives 8 and 512.
TEST_F(MetaballTest, GridsSplitIntoRegionsOfAtMostThirteenPoints)
{
    ball(0.0f, 0.0f, 0.0f);
    struct Case
    {
        int32_t size;
        size_t regions;
    } const cases[] = {{3, 1}, {15, 1}, {16, 8}, {40, 27}, {100, 512}};
    for (const Case& c : cases)
    {
        mivoMetaballVolumizerNode* node = volumizer(c.size);
        build(node);
        EXPECT_EQ(node->regionCount(), c.regions) << c.size;
    }
}

TEST_F(MetaballTest, OneMetaballGivesAClosedSphere)
{
    ball(0.0f, 0.0f, 0.0f);
    mivoMetaballVolumizerNode* node = volumizer(40);
    const MeshCopy mesh = build(node);
    // Rules out an empty mesh, for which expectClosed and the loop below would pass without
    // checking anything.
    ASSERT_GT(node->vertexCount(), 50u);
    expectClosed(mesh);

    // Vertices on the sphere of radius 0.1 (within what linear interpolation
    // on cells of 0.05 allows), normals pointing out of it.
    for (uint32_t v = 0; v < node->vertexCount(); ++v)
    {
        const float* p = &mesh.positions[4 * v];
        const float* n = &mesh.normals[4 * v];
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        ASSERT_NEAR(r, 0.1f, 0.01f) << v;
        // The ball sits at the origin, so the outward direction at a vertex is its position
        // divided by its length. This holds even for a vertex slightly off the sphere, which is
        // why the tolerance is far tighter than that of the radius.
        EXPECT_NEAR(n[0], p[0] / r, 1e-5f);
        EXPECT_NEAR(n[1], p[1] / r, 1e-5f);
        EXPECT_NEAR(n[2], p[2] / r, 1e-5f);
        EXPECT_EQ(p[3], 1.0f);
        EXPECT_EQ(n[3], 0.0f);
    }
    // A closed sphere: V - E + F = 2.
    const size_t faces = mesh.indices.size() / 3;
    // A triangle has three edges and each is shared by two triangles, so E is 3F / 2. The signed
    // casts keep a wrong count from wrapping around in the subtraction.
    EXPECT_EQ(int64_t(node->vertexCount()) - int64_t(3 * faces / 2) + int64_t(faces), 2);
    // Wound outwards: the first triangle's normal leans along its centre.
    const float* a = &mesh.positions[4 * mesh.indices[0]];
    const float* b = &mesh.positions[4 * mesh.indices[1]];
    const float* c = &mesh.positions[4 * mesh.indices[2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float normal[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    EXPECT_GT(normal[0] * a[0] + normal[1] * a[1] + normal[2] * a[2], 0.0f);

    mivoStatus status;
    mivoBoundingBox box;
    // The box is the whole cube from -1 to 1, although the sphere in it reaches just 0.1 from the
    // centre.
    node->boundingBox(status, node->dagPath(), box);
    mivoVector4 low, high;
    box.getMinMax(low, high);
    EXPECT_EQ((std::vector<float>{low.x, low.y, low.z, high.x, high.y, high.z}),
              (std::vector<float>{-1, -1, -1, 1, 1, 1}));
}

TEST_F(MetaballTest, MovingAMetaballRebuildsTheSurface)
{
    mivoMetaballNode* moving = ball(0.0f, 0.0f, 0.0f);
    mivoMetaballVolumizerNode* node = volumizer(40);
    build(node);
    // The helper returns the metaball, so its transform is reached through the parent path. The
    // volumizer itself is not touched: the change has to reach it through the set.
    setVector(moving->dagPath()->parent()->node(), "t", 0.5f, 0.0f, 0.0f);
    const MeshCopy after = build(node);
    // The sphere around the new centre.
    ASSERT_GT(after.positions.size(), 4 * 50u);
    for (size_t k = 0; k < after.positions.size(); k += 4)
    {
        const float dx = after.positions[k] - 0.5f, dy = after.positions[k + 1], dz = after.positions[k + 2];
        ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1f, 0.01f) << k;
    }
    expectClosed(after);
}

// A centre outside the cube: the walk starts from the nearest interior
// point, and the part of the sphere inside the cube is closed off by the
// outside value of the border points.
TEST_F(MetaballTest, ACentreOutsideTheCubeStartsFromTheNearestGridPoint)
{
    // Strength 9 at level 100 gives a radius of 0.3, so the sphere starts at x = 1.1 - 0.3 = 0.8.
    // The bound of 0.79 below leaves room for interpolation.
    ball(1.1f, 0.0f, 0.0f, 9.0f);
    mivoMetaballVolumizerNode* node = volumizer(40);
    const MeshCopy mesh = build(node);
    ASSERT_GT(node->vertexCount(), 20u);
    expectClosed(mesh);
    for (size_t k = 0; k < mesh.positions.size(); k += 4)
        ASSERT_GE(mesh.positions[k], 0.79f) << k;
}

TEST_F(MetaballTest, WorkerAndInlineKernelsBuildTheSameMesh)
{
    // More than 64 metaobjects, merged into one lumpy surface, with a centre
    // outside the cube among them. Most walks reach a surface an earlier walk
    // has built; none of them builds a cell twice.
    for (int k = 0; k < 70; ++k)
        ball(-0.6f + 0.02f * float(k), 0.1f * std::sin(float(k)), 0.05f * float(k % 5), 0.2f);
    ball(3.0f, 0.0f, 0.0f, 0.2f);
    mivoMetaballVolumizerNode* onWorker = volumizer(60);
    mivoMetaballVolumizerNode* inlined = volumizer(60);
    // The two nodes differ in this switch alone. The comparisons below are exact, so both ways of
    // running must also place vertices and triangles in the same order.
    inlined->setInlineTasks(true);
    const MeshCopy a = build(onWorker);
    const MeshCopy b = build(inlined);
    ASSERT_GT(onWorker->vertexCount(), 1000u);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    expectClosed(a);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos);
}

TEST_F(MetaballTest, ALevelChangeGivesTheSameSurfaceAsAFreshGrid)
{
    ball(0.1f, 0.0f, 0.0f);
    ball(-0.1f, 0.05f, 0.0f);
    mivoMetaballVolumizerNode* changed = volumizer(30, 40.0f);
    build(changed);
    mivoStatus status;
    changed->findAttribute("lvl").setFloat(status, 60.0f);
    changed->findAttribute("lvl").propagateDirty();
    const MeshCopy later = build(changed);
    // Reference for the changed node: same sources, size and level, but no earlier build at level
    // 40. Indices must match exactly, while positions may differ by 1e-5.
    const MeshCopy fresh = build(volumizer(30, 60.0f));
    EXPECT_EQ(later.indices, fresh.indices);
    ASSERT_EQ(later.positions.size(), fresh.positions.size());
    for (size_t k = 0; k < later.positions.size(); ++k)
        ASSERT_NEAR(later.positions[k], fresh.positions[k], 1e-5f) << k;
    expectClosed(later);
}

TEST_F(MetaballTest, GridsOutsideTheirRangeGiveAnEmptyMesh)
{
    ball(0.0f, 0.0f, 0.0f);
    for (int32_t size : {2, 0, -7, mivoMetaballVolumizerNode::kMaxCells + 1, 1024, 65536, INT32_MAX, INT32_MIN})
    {
        // Each size starts with an empty log, so the counts below belong to one node.
        clearLog();
        mivoMetaballVolumizerNode* node = volumizer(size);
        const MeshCopy mesh = build(node);
        EXPECT_TRUE(mesh.indices.empty()) << size;
        // The second build must not repeat the warning: the log is still expected to hold it once.
        build(node);
        EXPECT_EQ(logCount("\"sz\" " + std::to_string(size) + " is "), 1) << size;
        EXPECT_EQ(logCount("WARNING"), 1) << logText();
        EXPECT_EQ(node->regionCount(), 0u) << size;
    }
    // The largest grid fits, with the streams, in what one value may cost.
    EXPECT_LE(mivoMetaballVolumizerNode::gridBytes(mivoMetaballVolumizerNode::kMaxCells + 1) +
                  mivoMetaballVolumizerNode::kStreamBytes,
              mivoLimits::kMaxValueBytes);
}

TEST_F(MetaballTest, WithoutSourcesTheMeshIsEmpty)
{
    // Covers two cases: a connected set with no members, then no connection at all.
    mivoMetaballVolumizerNode* node = volumizer(20);
    EXPECT_TRUE(build(node).indices.empty());
    mivoStatus status;
    m_set.findAttribute("pcnr").disconnect(status, node->findAttribute("pcnr"));
    EXPECT_TRUE(build(node).indices.empty());
}

// A surface larger than the streams is cut at a whole cell: every index
// names a placed vertex inside the cube.
TEST_F(MetaballTest, ASurfaceTooLargeForTheStreamsIsCutAndLogged)
{
    // Places 27 balls at -0.6, 0 and 0.6 on each axis. Strength 4 at level 100 gives each a radius
    // of 0.2 alone, and more where the fields add up.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                ball(-0.6f + 0.6f * float(i), -0.6f + 0.6f * float(j), -0.6f + 0.6f * float(k), 4.0f);
    mivoMetaballVolumizerNode* node = volumizer(130, 100.0f);
    const MeshCopy mesh = build(node);
    EXPECT_EQ(logCount("cut at"), 1);
    // Both limits lie 30 below the stream sizes: 65536 - 30 vertices and 131072 - 30 indices.
    // Closedness is not checked here, because a cut surface has open edges.
    EXPECT_LE(node->vertexCount(), 65506u);
    EXPECT_LE(node->indexCount(), 131042u);
    for (uint32_t index : mesh.indices)
        ASSERT_LT(index, node->vertexCount());
    for (size_t k = 0; k < mesh.positions.size(); k += 4)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_TRUE(mesh.positions[k + axis] >= -1.0f && mesh.positions[k + axis] <= 1.0f) << k;
}
} // namespace
