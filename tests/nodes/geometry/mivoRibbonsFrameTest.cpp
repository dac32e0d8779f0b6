#include "nodes/geometry/mivoRibbonsSurfaceNode.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <string>

namespace
{
// The production's ribbons as the player shows them: the scene played from
// a start time at 24 frames a second, the ribbons evaluated every frame,
// then drawn by one of the scene's cameras.
class RibbonsFrame : public mivoProductionSceneFixture
{
protected:
    // Plays the ribbons node's scene from `from` to `to` seconds.
    void play(const std::string& ribbons, float from, float to)
    {
        auto* node = static_cast<mivoRibbonsSurfaceNode*>(find(ribbons));
        ASSERT_NE(node, nullptr);
        for (int frame = 0; from + float(frame) / 24.0f <= to + 1e-4f; ++frame)
        {
            m_scene.setTime(from + float(frame) / 24.0f);
            node->outputMesh();
        }
    }

    mivoGoldenFrame::Frame render(const std::string& cameraShape)
    {
        return mivoProductionSceneFixture::render(cameraShape, false);
    }
};

// The wake spreading behind the boat as it crosses the bay, at two times.
TEST_F(RibbonsFrame, TheBoatsWake)
{
    load("harbour");
    play("boatWake", 4.5f, 6.5f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("harbourCamShape"), "harbourWakeEarly"));
    play("boatWake", 6.5f + 1.0f / 24.0f, 8.0f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("harbourCamShape"), "harbourWakeLate"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

// The ribbons of light swirling round the lamp room after their leaders
// have chased the circling metaballs for a while, at two times.
TEST_F(RibbonsFrame, TheLightRibbonsRoundTheLighthouse)
{
    load("lighthouse");
    play("lampRibbons", 0.0f, 2.5f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("lighthouseCamShape"), "lighthouseRibbonsEarly"));
    play("lampRibbons", 2.5f + 1.0f / 24.0f, 4.0f);
    EXPECT_TRUE(mivoGoldenFrame::matches(render("lighthouseCamShape"), "lighthouseRibbonsLate"));
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
