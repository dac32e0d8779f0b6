/*
 * Checks a geometry instancer by the matrices its child is drawn with. The fixture connects the
 * "o" of a three-point mesh to the instancer's "inm" and hangs a recording shape below the
 * instancer; walking the instancer's path draws the shape once per instance, so the recorded list
 * gives both their number and their placement. Tests edit the mesh object in place and then call
 * propagateDirty on "o", which the node needs to notice the change. After the draws the child's
 * own matrix is read back, since instancing must leave it as it was.
 */
#include "nodes/geometry/mivoInstancerNode.h"

#include "app/mivoWindow.h"
#include "core/mivoFrustum.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoView.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <vector>

namespace
{
// Records the world matrix it is drawn with; asks the program to end at
// its draw numbered quitAt (counted from 1; 0 never).
class RecordingShape : public mivoTestShapeNode
{
public:
    using mivoTestShapeNode::mivoTestShapeNode;
    void draw(mivoDagPath* path) override
    {
        // Recording comes before the comparison, so quitAt counts the draw in progress: with 2,
        // the second call makes the size 2 and raises the signal inside that draw. The size is at
        // least 1 by then, which is why 0 never matches.
        drawn.push_back(path->worldMatrix());
        if (drawn.size() == quitAt)
            std::raise(SIGTERM);
    }
    std::vector<mivoMatrix> drawn;
    size_t quitAt = 0;
};

// Rows start four floats apart and the fourth component is dropped. Row 3 (m[12] to m[14]) is the
// translation and row 0 is where the x axis goes.
std::array<float, 3> row(const mivoMatrix& m, int r)
{
    return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]};
}

// A geometry instancer that keeps matrices for two instances only.
class TwoInstanceInstancer : public mivoGeometryInstancerNode
{
public:
    TwoInstanceInstancer(const std::string& name, mivoNodeContainer* container)
        : mivoGeometryInstancerNode(name, container)
    {
        // Set after the base constructor has run, so it replaces the base's cap; three vertices
        // are then enough to exceed it.
        m_maxInstances = 2;
    }
};

class InstancerTest : public mivoDagFixture
{
protected:
    InstancerTest()
    {
        m_points = add<mivoMeshNode>("pointsShape", m_world);
        // Each point lies on its own axis at its own distance, so a swapped instance or component
        // can't go unnoticed.
        mivoTestMeshes::build(*pointsMesh(), {{{1, 0, 0}}, {{0, 2, 0}}, {{0, 0, 3}}}, false);
        m_instancer = add<mivoGeometryInstancerNode>("instancer", m_world);
        m_child = add<RecordingShape>("cube", m_instancer);
        // The child's own offset shows that its matrix is combined with the instance's: the vertex
        // (1, 0, 0) puts it at (1, 0, 1).
        setVector(m_child, "t", 0, 0, 1);
        mivoStatus status;
        m_points->findAttribute("o").connect(status, m_instancer->findAttribute("inm"));
        // Not ASSERT_TRUE, because gtest's fatal assertions can't be used in a constructor.
        EXPECT_TRUE(status.ok());
    }

    // Gives the mesh behind "o" itself, not a copy, so whoever edits it must mark "o" dirty
    // afterwards. The result stays null if getMesh sets nothing.
    mivoMesh* pointsMesh()
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        m_points->findAttribute("o").getMesh(status, mesh);
        return mesh;
    }
    // Gives all three vertices the same four floats. The count of 3 is fixed, so this fits only
    // the mesh built in the constructor.
    void addStream(const char* name, std::array<float, 4> value)
    {
        auto* stream = new mivoVertexStream(name, eMivoStorageOwned, 0);
        float* data = stream->lock(3, true);
        for (int i = 0; i < 3; ++i)
            std::copy(value.begin(), value.end(), data + 4 * i);
        stream->unlock();
        pointsMesh()->vertexStreams().push_back(stream);
        m_points->findAttribute("o").propagateDirty();
    }
    std::vector<mivoMatrix> drawUnculled()
    {
        // Cleared first, so the result counts this draw alone and repeated calls don't add up.
        m_child->drawn.clear();
        mivoDagPath* path = m_instancer->dagPath();
        path->visitAll();
        return m_child->drawn;
    }
    mivoMatrix childMatrix()
    {
        mivoMatrix m;
        mivoStatus status;
        m_child->findAttribute("m").getMatrix(status, m);
        return m;
    }

    mivoMeshNode* m_points = nullptr;
    mivoGeometryInstancerNode* m_instancer = nullptr;
    RecordingShape* m_child = nullptr;
};

// The cases build on each other: a stream added for one stays for the next, so their order in the
// table matters.
TEST_F(InstancerTest, TheSubtreeIsDrawnOncePerVertexWithItsOwnMatrixRestored)
{
    struct Case
    {
        const char* what;
        bool oriented;
        bool scaled;
        std::array<float, 3> offset; // where the child's own (0, 0, 1) lands
        std::array<float, 3> xAxis;
    };
    // Tangent (1, 0, 0) and normal (0, 0, 1): x follows the tangent, y the
    // inverted normal, z their cross product (0, 1, 0).
    const Case cases[] = {
        {"plain", false, false, {0, 0, 1}, {1, 0, 0}},
        {"oriented", true, false, {0, 1, 0}, {1, 0, 0}},
        {"oriented and scaled", true, true, {0, 0.5f, 0}, {0.5f, 0, 0}},
    };
    const std::array<float, 3> points[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The third case finds the tangent stream of the second already there and must not add
        // another.
        if (c.oriented && pointsMesh()->findVertexStream("tangent") == nullptr)
            addStream("tangent", {1, 0, 0, 0});
        // The third component is the scale: 0.5 shortens the x axis to (0.5, 0, 0), and the
        // child's offset, turned to (0, 1, 0), becomes (0, 0.5, 0), so the first instance lands at
        // (1, 0.5, 0).
        if (c.scaled)
            addStream("particleData", {0, 0, 0.5f, 0});
        // The second pass draws unchanged input again and would show any instance matrix left on
        // the child by the first.
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<mivoMatrix> drawn = drawUnculled();
            ASSERT_EQ(drawn.size(), 3u);
            for (size_t j = 0; j < 3; ++j)
            {
                const std::array<float, 3> at = row(drawn[j], 3);
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(at[k], points[j][k] + c.offset[k]) << j;
                EXPECT_EQ(row(drawn[j], 0), c.xAxis);
            }
            // Both the attribute "m" and the path's world matrix must be back, as either could be
            // left holding the last instance's matrix.
            EXPECT_EQ(row(childMatrix(), 3), (std::array<float, 3>{0, 0, 1}));
            EXPECT_EQ(row(m_child->dagPath()->worldMatrix(), 3), (std::array<float, 3>{0, 0, 1}));
        }
    }
    // The box holds the instance origins only.
    mivoBoundingBox box;
    mivoStatus status;
    m_instancer->boundingBox(status, m_instancer->dagPath(), box);
    // Corner 0 holds the minimum and corner 6 the maximum. With the child's offset counted in, the
    // largest y would be 2.5 rather than 2.
    EXPECT_EQ(box.corners[0].x, 0.0f);
    EXPECT_EQ(box.corners[6].x, 1.0f);
    EXPECT_EQ(box.corners[6].y, 2.0f);
    EXPECT_EQ(box.corners[6].z, 3.0f);
}

TEST_F(InstancerTest, WithoutAUsableMeshNothingIsDrawn)
{
    // Fills the instancer first, so that there are instances to keep when the mesh goes bad.
    ASSERT_EQ(drawUnculled().size(), 3u);
    // A mesh without positions: logged, the previous instances stay.
    auto& streams = pointsMesh()->vertexStreams();
    // The list holds raw pointers, so the stream is deleted before its entry is erased.
    delete streams.front();
    streams.erase(streams.begin());
    m_points->findAttribute("o").propagateDirty();
    EXPECT_EQ(drawUnculled().size(), 3u);
    EXPECT_EQ(errorLines().back(), "weird mesh in geometry instancer");
    // Disconnected: no instances, a point box at the origin.
    mivoStatus status;
    m_points->findAttribute("o").disconnect(status, m_instancer->findAttribute("inm"));
    EXPECT_TRUE(drawUnculled().empty());
    EXPECT_TRUE(m_instancer->instances().empty());
    EXPECT_EQ(m_instancer->ownBox().corners[6].x, 0.0f);
    EXPECT_EQ(row(childMatrix(), 3), (std::array<float, 3>{0, 0, 1}));
}

// Once the program has been asked to end, the draw stops before the next
// instance, culled or not, and the children keep their own matrices.
TEST_F(InstancerTest, ARequestToEndStopsTheDrawAtTheNextInstance)
{
    // The culled draw goes through a view that culls nothing.
    mivoView view(nullptr);
    view.setCullingDisabled(true);
    m_app.window()->setCurrentView(&view);
    m_scene.setRenderLayerAttribute(1);
    m_child->setOwnBox({-1, -1, -1, 1}, {1, 1, 1, 1});
    computeBoxes();
    // Both branches start from an empty record: drawUnculled clears it itself, the culled branch
    // does so here.
    const auto draw = [&](bool culled)
    {
        if (!culled)
            return drawUnculled();
        m_child->drawn.clear();
        m_instancer->dagPath()->visit(mivoFrustum::kPartlyInside, 0);
        return m_child->drawn;
    };
    for (const bool culled : {false, true})
        for (const size_t quitAt : {size_t(1), size_t(2)})
        {
            SCOPED_TRACE(std::string(culled ? "culled" : "unculled") + ", asked at draw " + std::to_string(quitAt));
            // Must exist before the draw that raises SIGTERM. It lasts for one case, so that a
            // request doesn't carry over into the next case or into the full draw after the loops.
            mivoQuitSignalWatch watch;
            m_child->quitAt = quitAt;
            // The instance being drawn when the signal comes still counts, so of three instances
            // exactly quitAt are recorded.
            EXPECT_EQ(draw(culled).size(), quitAt);
            EXPECT_EQ(row(childMatrix(), 3), (std::array<float, 3>{0, 0, 1}));
        }
    m_child->quitAt = 0;
    EXPECT_EQ(draw(true).size(), 3u) << "every instance once the request is gone";
    // The view is a local of this test and would otherwise be destroyed while the window still
    // points to it.
    m_app.window()->setCurrentView(nullptr);
}

// One instance a vertex, however many vertices the mesh has up to the
// matrices the node keeps (kMaxInstances, a budget of memory); beyond them
// the first vertices still place theirs, with one warning while the source
// keeps its count, rather than none.
TEST_F(InstancerTest, AMeshPlacesAnInstanceAtEachVertexUpToTheCapAndItsFirstOnesBeyond)
{
    // Both factors are widened to 64 bits first, so the product can't overflow before it is
    // compared.
    EXPECT_LE(int64_t(mivoGeometryInstancerNode::kMaxInstances) * int64_t(sizeof(mivoMatrix)),
              mivoLimits::kMaxValueBytes);
    // A mesh within the vertex limit therefore never reaches the cap, which is why the second case
    // needs an instancer with a lower one.
    EXPECT_GE(mivoGeometryInstancerNode::kMaxInstances, int32_t(mivoLimits::kMaxVertices));
    std::vector<mivoTestMeshes::Vertex> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.push_back({{float(i), 0, 0}});
    struct Case
    {
        const char* what;
        std::vector<mivoTestMeshes::Vertex> points;
        bool twoKept;
        size_t placed;
        const char* warning;
    };
    const Case cases[] = {
        {"a thousand points", thousand, false, 1000, nullptr},
        {"three points, two kept",
         {{{1, 0, 0}}, {{0, 2, 0}}, {{0, 0, 3}}},
         true,
         2,
         "\"inm\" has 3 vertices, above the limit of 2 instances; the first 2 are placed"},
    };
    // Numbers the node names, as the nodes of the first case are still in the world during the
    // second; the name also ties a warning to its instancer.
    int made = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(made++);
        mivoGeometryInstancerNode* instancer =
            c.twoKept ? static_cast<mivoGeometryInstancerNode*>(add<TwoInstanceInstancer>("instancer" + name, m_world))
                      : add<mivoGeometryInstancerNode>("instancer" + name, m_world);
        auto* child = add<RecordingShape>("cube" + name, instancer);
        auto* points = add<mivoMeshNode>("points" + name, m_world);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        points->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, c.points, false);
        points->findAttribute("o").connect(status, instancer->findAttribute("inm"));
        clearLog();
        // Drawn in two frames, the source rebuilt between them.
        for (int frame = 0; frame < 2; ++frame)
        {
            // Marks the source dirty without changing its vertex count, so the second frame must
            // place the same instances but not warn again.
            points->findAttribute("o").propagateDirty();
            child->drawn.clear();
            instancer->dagPath()->visitAll();
            ASSERT_EQ(child->drawn.size(), c.placed);
            for (size_t j = 0; j < c.placed; ++j)
                EXPECT_EQ(row(child->drawn[j], 3), c.points[j].position) << j;
        }
        if (c.warning != nullptr)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
            EXPECT_EQ(logCount("WARNING: instancer" + name + " ("), 1) << logText();
        }
        // Counts every warning, so an unexpected one with another text fails too, and the case
        // without a warning must log none.
        EXPECT_EQ(logCount("WARNING: "), c.warning != nullptr ? 1 : 0) << logText();
        EXPECT_TRUE(errorLines().empty()) << logText();
        // The box holds the placed instances only.
        mivoBoundingBox box;
        instancer->boundingBox(status, instancer->dagPath(), box);
        // 999 for the thousand points. With two kept it is 1, and the z check below would see 3 if
        // the third point were counted.
        float farthest = 0.0f;
        for (size_t j = 0; j < c.placed; ++j)
            farthest = std::max(farthest, c.points[j].position[0]);
        EXPECT_EQ(box.corners[6].x, farthest);
        EXPECT_EQ(box.corners[6].z, 0.0f);
    }
}
} // namespace
