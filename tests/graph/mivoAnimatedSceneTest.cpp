/*
 * Loads a small animated scene from a script and its binary companion, then checks that setting
 * the scene time moves a box as its curves say. The fixture supplies the companion bytes and the
 * check. One test runs the check on the loaded scene, the other on a copy written out and loaded
 * into a second container. Node types have to be registered before a load, so the fixture's
 * constructor does it.
 */
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAnimCurve.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "tests/support/mivoSceneFixture.h"
#include "tests/support/mivoTestCurves.h"

#include <sstream>

namespace
{
std::string curveBytes()
{
    mivoAnimCurve curve;
    mivoFillCyclingCurve(curve);
    std::ostringstream bytes;
    curve.write(bytes);
    return bytes.str();
}

// "time1" drives box.tx through a curve, and box.tz through a conversion to
// half speed and a second curve; box.sy follows a curve on the scene time
// itself. A render-layer manager picks the second of two layers.
const char* const kScript = R"(setConfig startTime 0 ;
setConfig endTime 4000 ;
CN time 1 time1 -e
CN transform 2 world -e
CN transform 3 box  -p 2
CN animCurveTL 4 box_translateX -e
CN animCurveTU 5 box_scaleY -e
CN unitConversion 6 halfSpeed -e
	SA cf
CN animCurveTL 7 box_translateZ -e
CN locator 8 marker  -p 3
CN renderLayerManager 9 renderLayerManager -e
	SA crl 1
	SA rlmi[1] 7
CN renderLayer 10 defaultRenderLayer -e
	SA g 1
CN renderLayer 11 glow -e
CA 1 o 4 i
CA 4 o 3 tx
CA 5 o 3 sy
CA 1 o 6 i
CA 6 o 7 i
CA 7 o 3 tz
CA 9 rlmi[0] 10 rlid
CA 9 rlmi[1] 11 rlid
)";
} // namespace

class AnimatedSceneFileTest : public mivoSceneFixture
{
protected:
    AnimatedSceneFileTest() { m_app.pipeline()->registerBuiltinNodeTypes(); }

    // Blocks follow the order of the script's lines: the curves of nodes 4 and 5, the factor 0.5
    // for node 6's "SA cf", then the curve of node 7. Moving those lines means moving these
    // blocks.
    std::string companion() const { return curveBytes() + curveBytes() + binaryFloats({0.5f}) + curveBytes(); }

    void expectAnimated(mivoNodeContainer& scene)
    {
        mivoAnimCurve reference;
        mivoFillCyclingCurve(reference);
        mivoDagPath* box = scene.findById(3)->dagPath();
        ASSERT_NE(box, nullptr);
        // The last step goes back from 4 to 1.5, so a value kept from a later time would show.
        for (const float seconds : {0.0f, 0.5f, 1.0f, 2.5f, 4.0f, 1.5f})
        {
            SCOPED_TRACE(seconds);
            scene.setTime(seconds);
            const mivoMatrix& world = box->worldMatrix();
            EXPECT_EQ(world.m[12], reference.evaluate(seconds));
            // Node 6 halves the time first: at 2.5 seconds tz is the curve's value at 1.25.
            EXPECT_EQ(world.m[14], reference.evaluate(0.5f * seconds));
            EXPECT_EQ(world.m[5], reference.evaluate(seconds));
        }
    }
};

TEST_F(AnimatedSceneFileTest, SceneTimeMovesTheBox)
{
    writeFile("scene.pa", kScript);
    writeFile("scene.pb", companion());
    mivoStatus status;
    m_scene.loadScene(status, "scene.pa");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
    expectAnimated(m_scene);

    // "locator" makes a plain DAG node.
    const mivoDependencyNode* marker = m_scene.findById(8);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->typeId(), kMivoDagNodeId);
    EXPECT_EQ(marker->typeName(), "dagNode");

    // Preparing the scene chose the manager's current layer.
    const mivoAttributeHandle layer = m_scene.renderLayerHandle();
    ASSERT_FALSE(layer.isNull());
    // The script sets crl to 1, and rlmi[1] is joined to node 11; node 10 sits at rlmi[0].
    EXPECT_EQ(layer.node(), m_scene.findById(11));
}

TEST_F(AnimatedSceneFileTest, SavedSceneKeepsItsCurves)
{
    writeFile("scene.pa", kScript);
    writeFile("scene.pb", companion());
    mivoStatus status;
    m_scene.loadScene(status, "scene.pa");
    ASSERT_TRUE(status.ok());

    std::ostringstream script;
    std::ostringstream binary;
    m_scene.writeScene(status, script, binary);
    ASSERT_TRUE(status.ok());
    // The curves travel right after their nodes' create lines.
    EXPECT_NE(binary.str().find(curveBytes() + curveBytes()), std::string::npos);
    writeFile("copy.pa", script.str());
    writeFile("copy.pb", binary.str());

    mivoNodeContainer copy;
    copy.loadScene(status, "copy.pa");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
    // Compared before expectAnimated, which leaves the copy's time at 1.5.
    EXPECT_EQ(sceneText(copy), sceneText(m_scene));
    expectAnimated(copy);
}
