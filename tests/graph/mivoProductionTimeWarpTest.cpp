// The sea scene of the sample production, loaded from data/: its swell runs
// on a time warp (a time-to-time curve) turned into a drift through two unit
// conversions, and the buoy's curves read that drift turned back into time,
// while the buoy's transform hangs under a plain DAG node.

#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "tests/support/mivoProductionSceneFixture.h"

namespace
{
class ProductionTimeWarp : public mivoProductionSceneFixture
{
protected:
    float value(const std::string& name, const std::string& attribute)
    {
        float result = 0.0f;
        mivoStatus status;
        if (mivoDependencyNode* found = find(name))
            found->findAttribute(attribute).getFloat(status, result);
        return result;
    }
};

TEST_F(ProductionTimeWarp, TheSwellAndTheBuoyRunOnTheWarpedClock)
{
    load("sea");
    // The warp's keys: 0 s -> 0 s, 10 -> 10, 22 -> 14.5, 32 -> 24.5; the
    // buoy's height at the warped time, between its keys.
    struct Moment
    {
        float seconds;
        float warped;
        float buoyTy;
    };
    const Moment moments[] = {{5.0f, 5.0f, -1.0f}, {16.0f, 12.25f, -0.91875f}, {28.0f, 20.5f, -0.95f}};
    for (const Moment& moment : moments)
    {
        SCOPED_TRACE(moment.seconds);
        m_scene.setTime(moment.seconds);
        const float warped = value("swellClock_i", "o");
        EXPECT_NEAR(warped, moment.warped, 0.05f);
        EXPECT_NEAR(value("swellClock", "o"), warped, 1e-5f);
        EXPECT_NEAR(value("water", "tz"), 0.375f * warped, 1e-5f);
        EXPECT_NEAR(value("buoyPhase", "o"), warped, 1e-4f);
        const float ty = value("buoy", "ty");
        EXPECT_NEAR(ty, moment.buoyTy, 0.005f);
        // The group node passes the buoy's placement on to its world matrix.
        auto* buoyNode = static_cast<mivoDagNode*>(find("buoy"));
        ASSERT_NE(buoyNode, nullptr);
        mivoDagPath* buoy = buoyNode->dagPath();
        ASSERT_NE(buoy, nullptr);
        EXPECT_NEAR(buoy->worldMatrix().m[13], ty, 1e-5f);
    }
}
} // namespace
