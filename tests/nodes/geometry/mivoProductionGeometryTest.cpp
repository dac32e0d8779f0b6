#include "graph/mivoMesh.h"
#include "nodes/geometry/mivoMetaballVolumizerNode.h"
#include "render/mivoIndexStream.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The production's procedural geometry as the player builds and draws it.
class ProductionGeometry : public mivoProductionSceneFixture
{
protected:
    void setBoids(mivoDependencyNode* flock, int32_t boids)
    {
        mivoStatus status;
        flock->findAttribute("nb").setInt(status, boids);
        flock->findAttribute("nb").propagateDirty();
    }
};

// A flock of no boids (or a refused count) draws nothing: the frame is the
// one without the flock's geometry, and no draw reads its empty per-boid
// streams. With boids again it draws as before. The gulls over the bay.
TEST_F(ProductionGeometry, AFlockOfNoBoidsDrawsNothing)
{
    load("harbour");
    m_scene.setTime(4.0f);
    mivoDependencyNode* flock = find("gullFlock");
    ASSERT_NE(flock, nullptr);
    // The first frame settles what is made at the first draw; the frames
    // after it repeat while the time stands.
    render("harbourCamShape");
    const mivoGoldenFrame::Frame drawn = render("harbourCamShape");

    std::vector<mivoGoldenFrame::Frame> empty;
    for (const int32_t boids : {0, -3, std::numeric_limits<int32_t>::min()})
    {
        setBoids(flock, boids);
        empty.push_back(render("harbourCamShape"));
    }
    setBoids(flock, 14);
    EXPECT_EQ(render("harbourCamShape").rgba, drawn.rgba);

    // Without its geometry the flock has nothing to draw.
    mivoStatus status;
    const mivoAttributeHandle input = flock->findAttribute("ig");
    input.source().disconnect(status, input);
    const mivoGoldenFrame::Frame without = render("harbourCamShape");
    EXPECT_NE(without.rgba, drawn.rgba);
    for (const mivoGoldenFrame::Frame& frame : empty)
        EXPECT_EQ(frame.rgba, without.rgba);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The glass buoy stays a closed surface as it melts into droplets and flows
// back together: every edge of its triangles joins exactly two of them,
// once each way, at every moment of its animation.
TEST_F(ProductionGeometry, TheBuoyIsClosedThroughoutItsAnimation)
{
    load("harbour");
    auto* buoy = dynamic_cast<mivoMetaballVolumizerNode*>(find("buoyShape"));
    ASSERT_NE(buoy, nullptr);
    std::set<uint32_t> sizes;
    for (int step = 0; step <= 32; ++step)
    {
        const float time = 0.5f * float(step);
        SCOPED_TRACE(time);
        m_scene.setTime(time);
        mivoMesh* mesh = buoy->outputMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_GT(buoy->indexCount(), 0u);
        sizes.insert(buoy->indexCount());
        const uint32_t* indices =
            findIndexStream(mesh->firstIndexStreamSet(), "triangles")->lock(buoy->indexCount(), false);
        std::map<std::pair<uint32_t, uint32_t>, int> halfEdges;
        for (uint32_t i = 0; i < buoy->indexCount(); i += 3)
            for (uint32_t k = 0; k < 3; ++k)
                ++halfEdges[{indices[i + k], indices[i + (k + 1) % 3]}];
        int open = 0;
        for (const auto& [edge, count] : halfEdges)
            if (count != 1 || halfEdges.count({edge.second, edge.first}) != 1)
                ++open;
        EXPECT_EQ(open, 0);
    }
    // The surface did change shape along the way.
    EXPECT_GT(sizes.size(), 4u);
}
} // namespace
