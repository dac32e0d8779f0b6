/*
 * Checks how mivoParticleEngineNode merges the meshes of a set's members into one mesh of points.
 * The fixture connects a set to the engine through "pcnr", and source() adds mesh shapes as
 * members through "dsm". Reading the engine's outputMesh(), directly or through elements() and
 * drawEnd(), evaluates the merge. Once it has been read, a test that changes the inputs calls
 * rebuild() before reading again.
 */
#include "nodes/geometry/mivoParticleEngineNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoDLAGeometryNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <vector>

namespace
{
class ParticleEngineTest : public mivoDagFixture
{
protected:
    // The set and the engine are joined before there are members, so each test starts from an
    // empty merge and adds its own.
    ParticleEngineTest()
    {
        m_set = new mivoObjectSetNode("sprayPoints", &m_scene);
        m_set->setId(500);
        m_scene.add(m_set);
        m_engine = add<mivoParticleEngineNode>("engine", m_world);
        connect(m_set, "pcnr", m_engine, "pcnr");
    }

    static void connect(mivoDependencyNode* from, const std::string& output, mivoDependencyNode* to,
                        const std::string& input)
    {
        mivoStatus status;
        from->findAttribute(output).connect(status, to->findAttribute(input));
        // ASSERT_TRUE returns from this helper only: a failed connection is reported and the
        // calling test goes on.
        ASSERT_TRUE(status.ok());
    }

    // Gives the mesh held at "o" itself, not a copy, so callers edit it in place. The node must
    // already hold one, since the pointer is dereferenced unchecked.
    static mivoMesh& meshOf(mivoDependencyNode* node)
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        node->findAttribute("o").getMesh(status, mesh);
        return *mesh;
    }

    // A mesh shape of `count` points along x from `x0` in steps of `dx`
    // (normals (0, 0, 1)), under a transform at `x`, a member of the set.
    mivoMeshNode* source(int32_t count, float x0, float dx, float x, mivoDagNode* parent = nullptr)
    {
        const std::string name = "place" + std::to_string(m_members);
        auto* place = add<mivoTransformNode>(name, parent ? parent : m_world);
        setVector(place, "t", x, 0.0f, 0.0f);
        auto* shape = add<mivoMeshNode>(name + "Shape", place);
        std::vector<mivoTestMeshes::Vertex> vertices;
        for (int32_t i = 0; i < count; ++i)
            vertices.push_back({{x0 + dx * static_cast<float>(i), 1.0f, 0.0f}});
        mivoTestMeshes::build(meshOf(shape), vertices, false);
        mivoStatus status;
        // The mesh was edited in place, so it is set again and its dependents are marked out of
        // date.
        shape->findAttribute("o").setMesh(status, &meshOf(shape));
        shape->findAttribute("o").propagateDirty();
        // A shape under a given parent is not made a member itself; the test connects the parent
        // instead. `m_members` then stays put, and that "dsm" index is still free.
        if (parent == nullptr)
            connect(shape, "iog[0]", m_set, "dsm[" + std::to_string(m_members++) + "]");
        return shape;
    }

    // Returns a flat list with four floats per vertex, so component c of vertex v is at 4 * v + c.
    // Missing and empty streams both give an empty list.
    std::vector<float> elements(const char* name)
    {
        mivoVertexStream* stream = m_engine->outputMesh()->findVertexStream(name);
        if (stream == nullptr || stream->count() == 0)
            return {};
        const float* data = stream->lock(stream->count(), false);
        return std::vector<float>(data, data + 4 * stream->count());
    }

    // Returns the end of the range of points drawn, which is their number because the range has to
    // start at 0. The "points" index stream must exist even when nothing was merged. The -1 start
    // values make a range that was never filled in fail the checks.
    int32_t drawEnd()
    {
        mivoIndexStream* points = findIndexStream(m_engine->outputMesh()->firstIndexStreamSet(), "points");
        int32_t first = -1, end = -1, mode = -1;
        points->drawRange(first, end, mode);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(mode, 0);
        return end;
    }

    // Marks the engine's input as changed without changing it, so that the next read merges again.
    void rebuild() { m_engine->findAttribute("pcnr").propagateDirty(); }

    mivoObjectSetNode* m_set = nullptr;
    mivoParticleEngineNode* m_engine = nullptr;
    // The next "dsm" index source() will use. Tests that connect members by hand pick indices it
    // does not reach.
    int m_members = 0;
};

// The first mesh runs from x = 5 down to 5 - 0.1 * 99 = -4.9; the second runs from 0 to 49 and is
// moved by 10, to 10 up to 59. The merged box therefore spans -4.9 to 59.
TEST_F(ParticleEngineTest, MergesTheMembersMeshesInWorldSpace)
{
    source(100, 5.0f, -0.1f, 0.0f);
    source(50, 0.0f, 1.0f, 10.0f);
    const std::vector<float> positions = elements("position");
    ASSERT_EQ(positions.size(), 150u * 4);
    EXPECT_EQ(drawEnd(), 150);
    const uint32_t* points = findIndexStream(m_engine->outputMesh()->firstIndexStreamSet(), "points")->lock(150, false);
    EXPECT_EQ(points[0], 0u);
    EXPECT_EQ(points[149], 149u);

    // The second mesh starts at element 100, moved by its transform; normals
    // are not moved.
    EXPECT_FLOAT_EQ(positions[4 * 100], 10.0f);
    EXPECT_FLOAT_EQ(positions[4 * 101], 11.0f);
    EXPECT_FLOAT_EQ(positions[4 * 100 + 1], 1.0f);
    const std::vector<float> normals = elements("normal");
    EXPECT_EQ(std::vector<float>(normals.begin() + 400, normals.begin() + 404),
              (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f}));
    // Neither source has particle streams, yet the merged mesh has both, with an element for every
    // point.
    EXPECT_EQ(elements("particleData").size(), 150u * 4);
    EXPECT_EQ(elements("particleColor").size(), 150u * 4);

    mivoVector4 low, high;
    m_engine->ownBox().getMinMax(low, high);
    EXPECT_FLOAT_EQ(low.x, -4.9f);
    EXPECT_FLOAT_EQ(high.x, 59.0f);
}

// Particle data that a mesh brings along is copied, and a mesh without it gets generated values
// that are the same on every build. Its absence gives no warning, unlike that of other streams.
TEST_F(ParticleEngineTest, ParticleStreamsAreKeptOrGeneratedTheSameEachBuild)
{
    mivoMeshNode* plain = source(10, 0.0f, 1.0f, 0.0f);
    mivoMeshNode* carrying = source(2, 0.0f, 1.0f, 0.0f);
    auto* data = new mivoVertexStream("particleData", eMivoStorageOwned, 0);
    float* own = data->lock(2, true);
    std::fill(own, own + 8, 0.5f);
    data->unlock();
    // The stream joins the source mesh before the first read, so the first merge already finds it.
    meshOf(carrying).vertexStreams().push_back(data);

    const std::vector<float> first = elements("particleData");
    ASSERT_EQ(first.size(), 12u * 4);
    // The plain mesh's 10 vertices take the first 40 floats; the remaining 8 belong to the two
    // vertices that carry their own data.
    EXPECT_EQ(std::vector<float>(first.begin() + 40, first.end()), std::vector<float>(8, 0.5f));
    rebuild();
    EXPECT_EQ(elements("particleData"), first);
    EXPECT_EQ(logCount("vertex attribute not found"), 0);
    (void)plain;
}

TEST_F(ParticleEngineTest, OtherStreamsAMeshLacksAreZeroWithAWarning)
{
    source(3, 0.0f, 1.0f, 0.0f);
    // The first read makes the output mesh, so that a stream can be added to it. The merge then
    // fills the streams its output lists, here with 3 * 4 = 12 zeros.
    elements("position");
    auto* tangent = new mivoVertexStream("tangent", eMivoStorageTransient, 0);
    m_engine->outputMesh()->vertexStreams().push_back(tangent);
    rebuild();
    EXPECT_EQ(elements("tangent"), std::vector<float>(12, 0.0f));
    EXPECT_EQ(logCount("engine: tangent vertex attribute not found inserting zeros"), 1);
}

// The inner engine is a member and brings in the shape below it, but not its own merged mesh. The
// plain set is no DAG node and adds nothing, which leaves one mesh of 4 points.
TEST_F(ParticleEngineTest, OnlyDagMembersCountAndAnotherEnginesOwnMeshIsNeverCollected)
{
    auto* inner = add<mivoParticleEngineNode>("innerEngine", m_world);
    source(4, 0.0f, 1.0f, 0.0f, inner);
    connect(inner, "iog[0]", m_set, "dsm[0]");
    auto* set = new mivoObjectSetNode("plainMember", &m_scene);
    set->setId(501);
    m_scene.add(set);
    connect(set, "pcnr", m_set, "dsm[1]");
    EXPECT_EQ(elements("position").size(), 4u * 4);
    EXPECT_EQ(m_engine->collectedMeshes().size(), 1u);
}

// With nothing to merge the engine still gives a mesh, with an empty draw range. Disconnecting the
// set also has to empty the list of collected meshes, or the 5 points of the earlier build would
// remain.
TEST_F(ParticleEngineTest, NoMembersOrNoConnectionGiveNoPoints)
{
    EXPECT_TRUE(elements("position").empty());
    EXPECT_EQ(drawEnd(), 0);

    source(5, 0.0f, 1.0f, 0.0f);
    rebuild();
    EXPECT_EQ(drawEnd(), 5);
    mivoStatus status;
    m_set->findAttribute("pcnr").disconnect(status, m_engine->findAttribute("pcnr"));
    rebuild();
    EXPECT_EQ(drawEnd(), 0);
    EXPECT_TRUE(m_engine->collectedMeshes().empty());
}

// A mesh without positions, or one whose transient positions were given up
// at their upload (a DLA cloud built once and drawn), has no vertex count
// to merge: it is left out, logged.
TEST_F(ParticleEngineTest, MeshesWithoutReadablePositionsAreLeftOut)
{
    mivoMeshNode* missing = source(3, 0.0f, 1.0f, 0.0f);
    source(2, 0.0f, 1.0f, 0.0f);
    std::vector<mivoVertexStream*>& streams = meshOf(missing).vertexStreams();
    mivoVertexStream* position = meshOf(missing).findVertexStream("position");
    // The pointer leaves the mesh's list before the stream is deleted, so the merge finds no
    // "position" rather than a dangling one.
    streams.erase(std::find(streams.begin(), streams.end(), position));
    delete position;

    auto* grown = add<mivoDLAGeometryNode>("grown", m_world);
    setInt(grown, "noi", 3);
    mivoVertexStream* points = grown->outputMesh()->findVertexStream("position");
    ASSERT_EQ(points->count(), 3);
    // Gives up the data as an upload would, while the stream itself stays in the mesh. The merge
    // has to notice that the data is gone, not just look for the stream.
    points->freeData();
    connect(grown, "iog[0]", m_set, "dsm[5]");

    // Only the intact mesh's 2 points remain. The two left-out meshes log different messages, once
    // each, so the causes can be told apart.
    EXPECT_EQ(elements("position").size(), 2u * 4);
    EXPECT_EQ(logCount("has no position vertex attribute"), 1);
    EXPECT_EQ(logCount("is no longer in memory"), 1);
}
} // namespace
