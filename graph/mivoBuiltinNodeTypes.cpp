/*
 * Builds the table that ties each built-in scene type name to its numeric id and, for types that
 * can be made, to the static function that creates the node. The table is filled on the first
 * request and handed out by constant reference from then on, so callers share a single instance.
 */
#include "graph/mivoBuiltinNodeTypes.h"

#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPoseNode.h"
#include "graph/mivoGeometryFilterNode.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoRenderLayerNode.h"
#include "graph/mivoSkinClusterNode.h"
#include "graph/mivoTimeNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoUnitConversionNode.h"

namespace
{
// "locator" makes a plain DAG node, not a locator node.
mivoNodeTypeList makeBuiltinNodeTypes()
{
    // Rows are added in the order in which they are to be registered, so moving a line changes
    // that order for whoever walks the rows.
    mivoNodeTypeList types;
    // Abstract types have a name and an id but no creator.
    types.addAbstract("dependNode", kMivoDependencyNodeId);
    types.addAbstract("surfaceShader", kMivoSurfaceShaderNodeId);
    types.addAbstract("animCurve", kMivoAnimCurveNodeId);
    // A creator is passed as a function pointer and is not called here, so building the table
    // makes no nodes.
    types.add("dagNode", kMivoDagNodeId, &mivoDagNode::creator);
    types.add("transform", kMivoTransformNodeId, &mivoTransformNode::creator);
    types.add("camera", kMivoCameraNodeId, &mivoCameraNode::creator);
    types.add("animCurveTL", kMivoAnimCurveNodeTLId, &mivoAnimCurveNodeTL::creator);
    types.add("animCurveTA", kMivoAnimCurveNodeTAId, &mivoAnimCurveNodeTA::creator);
    types.add("animCurveTU", kMivoAnimCurveNodeTUId, &mivoAnimCurveNodeTU::creator);
    types.add("animCurveTT", kMivoAnimCurveNodeTTId, &mivoAnimCurveNodeTT::creator);
    types.add("mesh", kMivoMeshNodeId, &mivoMeshNode::creator);
    types.add("shadingEngine", kMivoShadingEngineNodeId, &mivoShadingEngineNode::creator);
    types.add("renderLayer", kMivoRenderLayerNodeId, &mivoRenderLayerNode::creator);
    types.add("renderLayerManager", kMivoRenderLayerManagerNodeId, &mivoRenderLayerManagerNode::creator);
    types.add("time", kMivoTimeNodeId, &mivoTimeNode::creator);
    types.add("objectSet", kMivoObjectSetNodeId, &mivoObjectSetNode::creator);
    // The id is the locator's own although the creator is shared with "dagNode", so a look at the
    // creator alone cannot tell the two rows apart.
    types.add("locator", kMivoLocatorNodeId, &mivoDagNode::creator);
    types.add("joint", kMivoJointNodeId, &mivoJointNode::creator);
    types.add("geometryFilter", kMivoGeometryFilterNodeId, &mivoGeometryFilterNode::creator);
    types.add("timeToUnitConversion", kMivoTimeToUnitConversionNodeId, &mivoTimeToUnitConversionNode::creator);
    types.add("unitConversion", kMivoUnitConversionNodeId, &mivoUnitConversionNode::creator);
    types.add("unitToTimeConversion", kMivoUnitToTimeConversionNodeId, &mivoUnitToTimeConversionNode::creator);
    types.add("dagPose", kMivoDagPoseNodeId, &mivoDagPoseNode::creator);
    types.add("skinCluster", kMivoSkinClusterNodeId, &mivoSkinClusterNode::creator);
    return types;
}
} // namespace

const mivoNodeTypeList& builtinNodeTypes()
{
    // A function-local static is built once even when several threads make the first call, and it
    // lives until the program ends, so references to it stay valid.
    static const mivoNodeTypeList types = makeBuiltinNodeTypes();
    return types;
}
