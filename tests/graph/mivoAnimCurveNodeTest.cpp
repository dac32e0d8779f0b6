/*
 * Follows an animation curve through the dependency graph. A time set on a curve node's input i is
 * passed on as a dirty mark, and reading the output o then yields the curve's value there, divided
 * by 6000 for the time-to-time kind. The tests start with lone nodes, go on to connected ones and
 * to the binary data a node writes and reads, and end with a scene whose setTime moves a transform
 * through three curves. Expected values come from a separate reference curve filled by the same
 * helper.
 */
#include "graph/mivoAnimCurveNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoTimeNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoUnitConversionNode.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestCurves.h"

#include <memory>
#include <sstream>

namespace
{
float outputOf(mivoDependencyNode& node, const char* name = "o")
{
    mivoStatus status;
    float value = 0.0f;
    // A failed read is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the result then starts from 0.
    node.findAttribute(name).getFloat(status, value);
    EXPECT_TRUE(status.ok());
    return value;
}

// As the scene does every frame for a time-driven input.
void setTime(mivoAttributeHandle input, float seconds)
{
    mivoStatus status;
    input.setFloat(status, seconds);
    // Setting the value is not enough: the nodes downstream have to learn that what they computed
    // for the earlier time is stale.
    input.propagateDirty();
}
} // namespace

class AnimCurveNodeTest : public mivoGraphFixture
{
protected:
    AnimCurveNodeTest()
    {
        // The four kinds get names of their own, and kMivoAnimCurveNodeId is the common base that
        // each of them must report through isOfType.
        mivoPreviewPipeline& pipeline = *m_app.pipeline();
        pipeline.setNodeTypeName(kMivoAnimCurveNodeId, "animCurve");
        pipeline.setNodeTypeName(kMivoAnimCurveNodeTLId, "animCurveTL");
        pipeline.setNodeTypeName(kMivoAnimCurveNodeTAId, "animCurveTA");
        pipeline.setNodeTypeName(kMivoAnimCurveNodeTUId, "animCurveTU");
        pipeline.setNodeTypeName(kMivoAnimCurveNodeTTId, "animCurveTT");
        pipeline.setNodeTypeName(kMivoTimeNodeId, "time");
    }
};

TEST_F(AnimCurveNodeTest, KindsOutputTheCurveAtTheirInput)
{
    using Creator = mivoDependencyNode* (*)(const std::string&, mivoNodeContainer*);
    // Each creator is paired with the number its output is divided by; of these four kinds, just
    // the time-to-time one differs from 1.
    const std::pair<Creator, float> kinds[] = {
        {mivoAnimCurveNodeTL::creator, 1.0f},
        {mivoAnimCurveNodeTA::creator, 1.0f},
        {mivoAnimCurveNodeTU::creator, 1.0f},
        {mivoAnimCurveNodeTT::creator, 6000.0f},
    };
    mivoAnimCurve reference;
    mivoFillCyclingCurve(reference);
    for (const auto& [creator, divisor] : kinds)
    {
        // With no container given, the test itself owns the node the creator returns.
        std::unique_ptr<mivoDependencyNode> node(creator("curve", nullptr));
        // The cast holds because the four creators in the table make nodes derived from
        // mivoAnimCurveNode.
        auto& curveNode = static_cast<mivoAnimCurveNode&>(*node);
        SCOPED_TRACE(curveNode.typeName());
        EXPECT_TRUE(curveNode.isOfType(kMivoAnimCurveNodeId));
        mivoFillCyclingCurve(curveNode.curve());
        const mivoAttributeHandle input = curveNode.findAttribute("i");
        for (const float time : {-1.0f, 0.0f, 0.4f, 1.0f, 2.2f, 3.0f, 4.5f})
        {
            setTime(input, time);
            // Exact equality is fair, as both sides evaluate equal curves at the same float.
            EXPECT_EQ(outputOf(curveNode), reference.evaluate(time) / divisor) << "time " << time;
        }
    }
}

TEST_F(AnimCurveNodeTest, TimeToTimeCurveDividesBy6000)
{
    mivoAnimCurveNodeTT node("tt", nullptr);
    mivoAnimCurve& curve = node.curve();
    // The key must exist before it can be assigned, and the tangents are computed once its final
    // values are in.
    curve.resizeKeys(1);
    *curve.key(0) = mivoAnimCurveKey(0.0f, 12000.0f, 0, 0, 0, 0, kMivoTangentFlat, kMivoTangentFlat);
    curve.computeTangents();
    setTime(node.findAttribute("i"), 5.0f);
    // A single key makes the curve constant, so time 5 gives 12000 / 6000 = 2.
    EXPECT_EQ(outputOf(node), 2.0f);
}

TEST_F(AnimCurveNodeTest, InputDeclaresTheSceneTime)
{
    mivoAnimCurveNodeTL node("curve", nullptr);
    const mivoAttributeHandle input = node.findAttribute("i");
    const mivoAttributeHandle output = node.findAttribute("o");
    EXPECT_TRUE(input.blueprint()->isTimeDriven());
    EXPECT_FALSE(input.blueprint()->isStorable());
    // Writable, because the scene or a connection puts the time in; the output below is computed
    // and refuses writes.
    EXPECT_TRUE(input.blueprint()->isWritable());
    EXPECT_FALSE(output.blueprint()->isStorable());
    EXPECT_FALSE(output.blueprint()->isWritable());
    // Without a scene nothing can drive the input, and that is reported.
    EXPECT_EQ(errorLines(),
              std::vector<std::string>{"there is no current container while removing attributes driven by time"});
}

TEST_F(AnimCurveNodeTest, ConnectedInputFollowsItsSource)
{
    // time1.o -> curve.i -> curve.o -> adder.a
    mivoTimeNode time("time1", nullptr);
    mivoAnimCurveNodeTL curve("curve", nullptr);
    mivoAdderNode adder("adder");
    mivoFillCyclingCurve(curve.curve());
    mivoStatus status;
    time.findAttribute("o").connect(status, curve.findAttribute("i"));
    ASSERT_TRUE(status.ok());
    curve.findAttribute("o").connect(status, adder.findAttribute("a"));
    ASSERT_TRUE(status.ok());
    // The search runs upstream from the adder through the curve node and answers with the curve's
    // input, not with the output that is connected to a.
    EXPECT_EQ(adder.findAttribute("a").animCurveSource(), curve.findAttribute("o"));

    mivoAnimCurve reference;
    mivoFillCyclingCurve(reference);
    for (const float seconds : {0.5f, 1.5f, 2.5f, 7.0f})
    {
        setTime(time.findAttribute("o"), seconds);
        // Nothing else is fed to the adder, so its sum has to equal the curve's value. The time
        // set two connections upstream must have travelled all the way.
        EXPECT_EQ(outputOf(adder, "sum"), reference.evaluate(seconds)) << seconds;
    }
}

TEST_F(AnimCurveNodeTest, CurveTravelsAsExtraData)
{
    // The node's extra data is what a scene writes after its create line.
    mivoAnimCurveNodeTA written("written", nullptr);
    mivoFillCyclingCurve(written.curve());
    std::ostringstream script;
    std::ostringstream binary;
    mivoStatus status;
    written.write(status, script, binary);
    EXPECT_TRUE(status.ok());
    // The curve goes to the binary stream alone.
    EXPECT_EQ(script.str(), "");
    // Four foreign bytes at the end show whether read stops where the curve's data does.
    const std::string bytes = binary.str() + "next";

    mivoAnimCurveNodeTA read("read", nullptr);
    std::istringstream text;
    mivoBinaryCursor cursor(bytes.data(), bytes.size());
    read.read(status, text, cursor);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(cursor.remaining(), 4u);
    for (const float time : {0.25f, 1.75f, 5.0f})
    {
        setTime(written.findAttribute("i"), time);
        setTime(read.findAttribute("i"), time);
        EXPECT_EQ(outputOf(read), outputOf(written)) << time;
    }

    // Data that cannot hold the curve is a failure, not a silent success.
    const std::string cut = binary.str().substr(0, 40);
    // Forty bytes hold less than the curve's header of 16 and one key of 32.
    mivoBinaryCursor shortCursor(cut.data(), cut.size());
    read.read(status, text, shortCursor);
    EXPECT_TRUE(status.failed());
    // The node held the keys of the first read until now; a failed read drops them instead of
    // leaving old or half-read ones.
    EXPECT_EQ(read.curve().keyCount(), 0);
}

class AnimatedSceneTest : public mivoDagFixture
{
protected:
    template <class T> T* addNode(const std::string& name)
    {
        // The node is told its scene on construction and then added to it; the pointer is handed
        // back just for making connections, and the test does not delete it.
        T* node = new T(name, &m_scene);
        m_scene.add(node);
        return node;
    }
};

TEST_F(AnimatedSceneTest, SceneTimeMovesATransformThroughCurves)
{
    // tx: time1 -> curve; ty: a curve on the scene time directly; tz: a
    // curve fed by time1 at half speed, which the scene must not override.
    mivoTimeNode* time = addNode<mivoTimeNode>("time1");
    mivoAnimCurveNodeTL* curveX = addNode<mivoAnimCurveNodeTL>("box_translateX");
    mivoAnimCurveNodeTL* curveY = addNode<mivoAnimCurveNodeTL>("box_translateY");
    mivoAnimCurveNodeTL* curveZ = addNode<mivoAnimCurveNodeTL>("box_translateZ");
    mivoUnitConversionNode* halfSpeed = addNode<mivoUnitConversionNode>("halfSpeed");
    for (mivoAnimCurveNode* curve : {static_cast<mivoAnimCurveNode*>(curveX), static_cast<mivoAnimCurveNode*>(curveY),
                                     static_cast<mivoAnimCurveNode*>(curveZ)})
        mivoFillCyclingCurve(curve->curve());
    // setTime serves here as a plain setter: it gives the conversion node its factor and marks the
    // output stale.
    setTime(halfSpeed->findAttribute("cf"), 0.5f);
    mivoTransformNode* box = add<mivoTransformNode>("box", m_world);
    const std::pair<mivoDependencyNode*, std::string> connections[][2] = {
        {{time, "o"}, {curveX, "i"}},    {{curveX, "o"}, {box, "tx"}},      {{curveY, "o"}, {box, "ty"}},
        {{time, "o"}, {halfSpeed, "i"}}, {{halfSpeed, "o"}, {curveZ, "i"}}, {{curveZ, "o"}, {box, "tz"}},
    };
    for (const auto& [from, to] : connections)
    {
        // A new status for each connection keeps one result from hiding another.
        mivoStatus status;
        from.first->findAttribute(from.second).connect(status, to.first->findAttribute(to.second));
        ASSERT_TRUE(status.ok()) << from.second << " -> " << to.second;
    }
    EXPECT_EQ(m_scene.timeDrivenAttributes().size(), 4u);

    mivoAnimCurve reference;
    mivoFillCyclingCurve(reference);
    // The last step goes back from 4 to 1.5, so values left over from a later time would show.
    for (const float seconds : {0.0f, 0.5f, 1.0f, 2.5f, 4.0f, 1.5f})
    {
        SCOPED_TRACE(seconds);
        m_scene.setTime(seconds);
        const mivoVector4 position = worldPosition(box->dagPath());
        EXPECT_EQ(position.x, reference.evaluate(seconds));
        EXPECT_EQ(position.y, reference.evaluate(seconds));
        // At scene time 4, z must be the curve's value at 2. If the scene wrote its own time over
        // the connected input, z would equal y.
        EXPECT_EQ(position.z, reference.evaluate(0.5f * seconds));
    }
}
