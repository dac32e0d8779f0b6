#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The production's flocks as the player draws them, through their materials
// and boids displacements.
class BoidsFrame : public mivoProductionSceneFixture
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
TEST_F(BoidsFrame, AFlockOfNoBoidsDrawsNothing)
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
} // namespace
