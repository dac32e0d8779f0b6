/*
 * Describes a skin deformer's attributes and turns its connected joints into one matrix per bone.
 * Each element of the "ma" array is followed back to its source joint, whose world matrix and bind
 * pose are combined with "gm". The matrices are computed afresh on each call and are not stored in
 * the node.
 */
#include "graph/mivoSkinClusterNode.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoJointNode.h"

mivoSkinClusterNode::mivoSkinClusterNode(const std::string& name, mivoNodeContainer* container)
    : mivoGeometryFilterNode(name, container)
{
    registerNodeType(kMivoSkinClusterNodeId);
}

mivoSkinClusterNode::~mivoSkinClusterNode()
{
    unregisterNodeType(kMivoSkinClusterNodeId);
}

mivoDependencyNode* mivoSkinClusterNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoSkinClusterNode(name, container);
}

void mivoSkinClusterNode::initializeAttributes()
{
    mivoStatus status;
    s_matrix = createMatrixBlueprint("ma", mivoMatrix());
    s_matrix->setArray(status, true);
    s_geometryMatrix = createMatrixBlueprint("gm", mivoMatrix());

    addAttribute(status, s_matrix);
    addAttribute(status, s_geometryMatrix);
    attributeAffects(status, s_matrix, s_outputGeometry);
}

void mivoSkinClusterNode::collectBoneMatrices(std::vector<mivoMatrix>& matrices)
{
    matrices.clear();
    mivoStatus status;
    mivoMatrix geometry;
    mivoAttributeHandle(this, s_geometryMatrix).getMatrix(status, geometry);
    const mivoMatrix geometryInverse = geometry.inverse();

    const mivoAttributeHandle influences(this, s_matrix);
    const int count = influences.numElements();
    for (int i = 0; i < count; ++i)
    {
        const mivoAttributeHandle element = influences.elementAt(i);
        const size_t index = element.attribute()->arrayParentLink()->logicalIndex();
        // Logical indices may have gaps: with elements 0 and 3 the list grows to four, and 1 and 2
        // stay the identity. Growing before the joint test below gives an unconnected element its
        // place too.
        if (matrices.size() <= index)
            matrices.resize(index + 1, mivoMatrix());
        const mivoAttributeHandle source = element.source();
        mivoDependencyNode* joint = source.isNull() ? nullptr : source.node();
        if (joint == nullptr || !joint->isOfType(kMivoJointNodeId) || joint->dagPath() == nullptr)
            continue;
        const mivoMatrix& world = joint->dagPath()->worldMatrix();
        mivoMatrix bindPose;
        mivoAttributeHandle(joint, mivoJointNode::s_bindPose).getMatrix(status, bindPose);
        // With the joint still at its bind pose, the two middle factors cancel, then "gm" and its
        // inverse, which leaves the identity: the skin moves only by what the joint moved since
        // binding.
        matrices[index] = geometry.multiply(bindPose.inverse()).multiply(world).multiply(geometryInverse);
    }
}
