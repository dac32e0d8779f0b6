/*
 * Creates the standard graph nodes without a scene container and checks their attributes, computed
 * outputs, set members and choice of render layer. Values go in through plugs by their short
 * names, and each write is followed by marking dependents dirty, so that a later read of an output
 * computes it anew. Connections carry values from node to node, and they also tell a set its
 * members and a layer manager its layers.
 */
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoDagPoseNode.h"
#include "graph/mivoGeometryFilterNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoRenderLayerNode.h"
#include "graph/mivoTimeNode.h"
#include "graph/mivoUnitConversionNode.h"
#include "tests/support/mivoGraphFixture.h"

#include <memory>
#include <numbers>
#include <set>

namespace
{
using Creator = mivoDependencyNode* (*)(const std::string&, mivoNodeContainer*);

// Storing the value and marking what depends on it are separate steps. Without propagateDirty, an
// output that was already read could keep its old result.
void setFloat(mivoDependencyNode& node, const char* name, float value)
{
    mivoStatus status;
    const mivoAttributeHandle plug = node.findAttribute(name);
    plug.setFloat(status, value);
    plug.propagateDirty();
}

void setInt(mivoDependencyNode& node, const std::string& name, int32_t value)
{
    mivoStatus status;
    const mivoAttributeHandle plug = node.findAttribute(name);
    plug.setInt(status, value);
    plug.propagateDirty();
}

// The status is dropped, so a read that fails without storing anything looks like 0.
float getFloat(mivoDependencyNode& node, const char* name)
{
    mivoStatus status;
    float value = 0.0f;
    node.findAttribute(name).getFloat(status, value);
    return value;
}

// The ASSERT ends only this helper, not the test that called it, though the failure is still
// recorded.
void connect(mivoDependencyNode& source, const std::string& sourceName, mivoDependencyNode& destination,
             const std::string& destinationName)
{
    mivoStatus status;
    source.findAttribute(sourceName).connect(status, destination.findAttribute(destinationName));
    ASSERT_TRUE(status.ok()) << sourceName << " -> " << destinationName;
}
} // namespace

class StandardNodesTest : public mivoGraphFixture
{
};

TEST_F(StandardNodesTest, EveryTypeHasItsScriptAttributes)
{
    // The names scene scripts use in setAttr and connectAttr lines.
    struct TypeCase
    {
        const char* name;
        Creator creator;
        int32_t typeId;
        std::set<std::string> attributes;
    };
    const TypeCase types[] = {
        {"dagPose", mivoDagPoseNode::creator, kMivoDagPoseNodeId, {}},
        {"unitConversion", mivoUnitConversionNode::creator, kMivoUnitConversionNodeId, {"i", "cf", "o"}},
        {"unitToTimeConversion",
         mivoUnitToTimeConversionNode::creator,
         kMivoUnitToTimeConversionNodeId,
         {"i", "cf", "o"}},
        {"timeToUnitConversion", mivoTimeToUnitConversionNode::creator, kMivoTimeToUnitConversionNodeId, {"i", "o"}},
        {"time", mivoTimeNode::creator, kMivoTimeNodeId, {"o"}},
        {"objectSet", mivoObjectSetNode::creator, kMivoObjectSetNodeId, {"pcnr", "dsm"}},
        {"shadingEngine", mivoShadingEngineNode::creator, kMivoShadingEngineNodeId, {"pcnr", "dsm", "ss"}},
        {"renderLayerManager", mivoRenderLayerManagerNode::creator, kMivoRenderLayerManagerNodeId, {"crl", "rlmi"}},
        {"renderLayer",
         mivoRenderLayerNode::creator,
         kMivoRenderLayerNodeId,
         {"g", "ri", "rlid", "rndr", "oajs", "opg", "ovl"}},
        {"geometryFilter", mivoGeometryFilterNode::creator, kMivoGeometryFilterNodeId, {"ip", "ig", "og"}},
        {"animCurveTL", mivoAnimCurveNodeTL::creator, kMivoAnimCurveNodeTLId, {"i", "o"}},
        {"animCurveTA", mivoAnimCurveNodeTA::creator, kMivoAnimCurveNodeTAId, {"i", "o"}},
        {"animCurveTU", mivoAnimCurveNodeTU::creator, kMivoAnimCurveNodeTUId, {"i", "o"}},
        {"animCurveTT", mivoAnimCurveNodeTT::creator, kMivoAnimCurveNodeTTId, {"i", "o"}},
    };
    // For each type this checks the id, the exact set of short names, and that every attribute can
    // be evaluated on a node with no connections.
    for (const TypeCase& type : types)
    {
        SCOPED_TRACE(type.name);
        // Twice: the second instance rebuilds the type's declarations.
        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<mivoDependencyNode> node(type.creator("node", nullptr));
            EXPECT_EQ(node->typeId(), type.typeId);
            std::set<std::string> names;
            for (mivoAttribute* attribute : node->staticAttributes())
            {
                ASSERT_NE(attribute, nullptr);
                // insert() reports false for a name already present, so two attributes sharing a
                // short name fail here, which comparing the sets alone would miss.
                EXPECT_TRUE(names.insert(attribute->shortName()).second) << attribute->shortName();
                mivoAttributeHandle handle(attribute);
                mivoStatus status;
                handle.evaluate(status);
                EXPECT_TRUE(status.ok()) << attribute->shortName();
                // Evaluating must also clear the dirty mark, even for attributes that are plain
                // inputs.
                EXPECT_FALSE(handle.isDirty()) << attribute->shortName();
            }
            EXPECT_EQ(names, type.attributes);
        }
        // Both instances have been destroyed by their unique_ptr at this point, so a count other
        // than 0 means that creation and destruction are not balanced.
        EXPECT_EQ(mivoDependencyNode::instanceCount(type.typeId), 0);
    }
}

TEST_F(StandardNodesTest, UnitConversions)
{
    struct Case
    {
        const char* name;
        Creator creator;
        float input;
        float factor;
        float expected;
    };
    // The plain conversion multiplies: 90 times pi/180 gives pi/2. For the conversion to time, a
    // factor of 1000 leaves 48 as it is, so its factor works on another scale. The last type has
    // no "cf" plug, so its 0 is never applied.
    const Case cases[] = {
        {"degrees to radians", mivoUnitConversionNode::creator, 90.0f, std::numbers::pi_v<float> / 180.0f,
         std::numbers::pi_v<float> / 2.0f},
        {"frames to seconds", mivoUnitToTimeConversionNode::creator, 48.0f, 1000.0f, 48.0f},
        {"time unchanged", mivoTimeToUnitConversionNode::creator, 2.75f, 0.0f, 2.75f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::unique_ptr<mivoDependencyNode> node(test.creator("conversion", nullptr));
        const bool hasFactor = !node->findAttribute("cf").isNull();
        // Reading the output before any input is set gives 0 and also leaves a computed result
        // behind, which the later writes have to invalidate.
        EXPECT_EQ(getFloat(*node, "o"), 0.0f);
        setFloat(*node, "i", test.input);
        if (hasFactor)
            setFloat(*node, "cf", test.factor);
        EXPECT_FLOAT_EQ(getFloat(*node, "o"), test.expected);
        // The output follows later changes of the input.
        setFloat(*node, "i", 2.0f * test.input);
        // Doubling the input doubles the result in every case, because the conversions are linear
        // and have no offset.
        EXPECT_FLOAT_EQ(getFloat(*node, "o"), 2.0f * test.expected);
    }
}

TEST_F(StandardNodesTest, TimeNodeFollowsTheSceneTime)
{
    mivoTimeNode time("time1", nullptr);
    mivoUnitConversionNode conversion("toFrames", nullptr);
    connect(time, "o", conversion, "i");
    setFloat(conversion, "cf", 24.0f);
    // The time node's output is written directly, as it has no input attribute. The change must
    // travel along the connection: 1.5 times 24 gives 36.
    setFloat(time, "o", 1.5f);
    EXPECT_EQ(getFloat(conversion, "o"), 36.0f);
    setFloat(time, "o", 2.0f);
    // The conversion has already been read once, so this fails if it still returns the earlier 36.
    EXPECT_EQ(getFloat(conversion, "o"), 48.0f);
}

// Runs the same checks on both set types. The member nodes are declared outside the loop and so
// outlive each set connected to them.
TEST_F(StandardNodesTest, SetMembersInElementOrder)
{
    mivoAdderNode first("first");
    mivoAdderNode second("second");
    mivoAdderNode outsider("outsider");
    for (const Creator creator : {mivoObjectSetNode::creator, mivoShadingEngineNode::creator})
    {
        std::unique_ptr<mivoDependencyNode> set(creator("set", nullptr));
        SCOPED_TRACE(set->typeId());
        // Element 1 exists but is not connected; element 3 is connected
        // before element 0.
        ASSERT_FALSE(set->findAttribute("dsm[1]").isNull());
        connect(second, "sum", *set, "dsm[3]");
        connect(first, "sum", *set, "dsm[0]");
        mivoStatus status;
        std::vector<mivoDependencyNode*> members;
        set->members(status, members);
        EXPECT_TRUE(status.ok());
        // Members come in the order of their element index, not of connection, so the node at
        // element 0 precedes the one at element 3. The unconnected element adds no null entry.
        EXPECT_EQ(members, (std::vector<mivoDependencyNode*>{&first, &second}));
    }

    // A node type that is no set must report a failure, not an empty list with success.
    mivoDagPoseNode notASet("pose", nullptr);
    mivoStatus status;
    std::vector<mivoDependencyNode*> members;
    notASet.members(status, members);
    EXPECT_TRUE(status.failed());
}

TEST_F(StandardNodesTest, RenderLayerChoice)
{
    mivoRenderLayerManagerNode manager("renderLayerManager", nullptr);
    mivoRenderLayerNode defaultLayer("defaultRenderLayer", nullptr);
    mivoRenderLayerNode glowLayer("glow", nullptr);
    setInt(manager, "rlmi[0]", 0);
    // The element index and the layer id differ on purpose here, 1 against 7, so that mixing them
    // up shows in the results below.
    setInt(manager, "rlmi[1]", 7);
    setInt(defaultLayer, "g", 1);
    connect(manager, "rlmi[0]", defaultLayer, "rlid");
    connect(manager, "rlmi[1]", glowLayer, "rlid");

    struct Case
    {
        // An index into "rlmi", not a layer id.
        int32_t current;
        const mivoRenderLayerNode* layer;
        int32_t layerId;
        int32_t global;
    };
    const Case cases[] = {
        {0, &defaultLayer, 0, 1},
        {1, &glowLayer, 7, 0},
        // Nothing connected at "rlmi[2]": every node is drawn.
        {2, nullptr, 0, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.current);
        setInt(manager, "crl", test.current);
        int32_t index = -1;
        mivoAttributeHandle plug;
        // The call succeeds even when the chosen element has no layer. The missing layer shows as
        // a null plug, which layerOfPlug then turns into id 0 with global 1.
        EXPECT_TRUE(mivoRenderLayerManagerNode::currentLayerPlug(&manager, index, plug));
        EXPECT_EQ(index, test.current);
        EXPECT_EQ(plug.isNull() ? nullptr : plug.node(), test.layer);
        // Starting from -1, which no case expects, shows that both outputs are written, also for a
        // null plug.
        int32_t layerId = -1;
        int32_t global = -1;
        mivoRenderLayerManagerNode::layerOfPlug(plug, layerId, global);
        EXPECT_EQ(layerId, test.layerId);
        EXPECT_EQ(global, test.global);
    }

    // A scene without a manager has no current layer.
    int32_t index = -1;
    mivoAttributeHandle plug;
    EXPECT_FALSE(mivoRenderLayerManagerNode::currentLayerPlug(nullptr, index, plug));
    // This node bears the manager's usual name but is a render layer, so the refusal must rest on
    // the node's type. After both refusals the index still has its initial -1.
    mivoRenderLayerNode notAManager("renderLayerManager", nullptr);
    EXPECT_FALSE(mivoRenderLayerManagerNode::currentLayerPlug(&notAManager, index, plug));
    EXPECT_EQ(index, -1);
}
