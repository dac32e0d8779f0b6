/*
 * Builds a joint's local matrix from its attributes and joins the box of the joint with those of
 * its children. initializeAttributes ties orientation, scale compensation and inverse scale to
 * "m", whose compute stores what jointMatrix returns. joinChildBoxes works apart from this, on the
 * DAG path and the boxes its children already hold, so those must be current before it runs.
 */
#include "graph/mivoJointNode.h"

#include "graph/mivoAttributeBlueprint.h"

#include <cmath>

namespace
{
constexpr float kMatrixTolerance = 0.00001f;

mivoVector4 vectorOf(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    mivoVector4 value(0.0f, 0.0f, 0.0f, 0.0f);
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getVector(status, value);
    return value;
}

bool isZero(const mivoVector4& v)
{
    // Only x, y and z count; w is ignored.
    return std::fabs(v.x) <= kMatrixTolerance && std::fabs(v.y) <= kMatrixTolerance &&
           std::fabs(v.z) <= kMatrixTolerance;
}
} // namespace

mivoJointNode::mivoJointNode(const std::string& name, mivoNodeContainer* container) : mivoTransformNode(name, container)
{
    registerNodeType(kMivoJointNodeId);
}

mivoJointNode::~mivoJointNode()
{
    unregisterNodeType(kMivoJointNodeId);
}

mivoDependencyNode* mivoJointNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoJointNode(name, container);
}

void mivoJointNode::initializeAttributes()
{
    mivoStatus status;
    s_jointOrient = createVectorBlueprint("jo", 0.0f, 0.0f, 0.0f);
    s_segmentScaleCompensate = createIntBlueprint("ssc", 1);
    s_inverseScale = createVectorBlueprint("is", 0.0f, 0.0f, 0.0f);
    s_bindPose = createMatrixBlueprint("bps", mivoMatrix());

    addAttribute(status, s_jointOrient);
    addAttribute(status, s_segmentScaleCompensate);
    addAttribute(status, s_inverseScale);
    addAttribute(status, s_bindPose);
    // "bps" gets no such link, since jointMatrix does not read it.
    attributeAffects(status, s_jointOrient, s_m);
    attributeAffects(status, s_segmentScaleCompensate, s_m);
    attributeAffects(status, s_inverseScale, s_m);
}

mivoMatrix mivoJointNode::jointMatrix() const
{
    mivoMatrix m;
    // The steps are appended in a fixed order: scale, s_ra, s_r, orientation, compensation,
    // translation. They do not commute in general, so swapping two changes the matrix. Only s_r
    // follows the node's own rotation order; the other two rotations are XYZ.
    const mivoVector4 scale = vectorOf(this, s_s);
    if (std::fabs(scale.x - 1.0f) > kMatrixTolerance || std::fabs(scale.y - 1.0f) > kMatrixTolerance ||
        std::fabs(scale.z - 1.0f) > kMatrixTolerance)
        m.scale(scale);
    if (const mivoVector4 axis = vectorOf(this, s_ra); !isZero(axis))
        appendRotation(m, axis, kXYZ);
    appendRotation(m, vectorOf(this, s_r), rotationOrder());
    if (const mivoVector4 orient = vectorOf(this, s_jointOrient); !isZero(orient))
        appendRotation(m, orient, kXYZ);

    int32_t compensate = 1;
    mivoStatus status;
    mivoAttributeHandle(this, s_segmentScaleCompensate).getInt(status, compensate);
    if (compensate != 0)
    {
        // Components too small to divide by count as 1.
        mivoVector4 parentScale = vectorOf(this, s_inverseScale);
        // An "is" of (2, 0, 1) becomes (2, 1, 1) and scales by (0.5, 1, 1); the default of zeros
        // therefore compensates nothing.
        for (float* component : {&parentScale.x, &parentScale.y, &parentScale.z})
        {
            if (*component < 0.0001f)
                *component = 1.0f;
        }
        m.scale(1.0f / parentScale.x, 1.0f / parentScale.y, 1.0f / parentScale.z);
    }
    // Comes after the compensation so that the joint's offset from its parent is not divided by
    // the parent's scale.
    m.translate(vectorOf(this, s_t));
    return m;
}

void mivoJointNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() != s_m)
    {
        mivoDagNode::compute(status, attribute);
        return;
    }
    attribute.setMatrix(status, jointMatrix());
    status.set(mivoStatus::kSuccess);
}

void mivoJointNode::joinChildBoxes(mivoDagPath* path)
{
    const mivoBoundingBox cube(mivoVector4(-0.5f, -0.5f, -0.5f, 1.0f), mivoVector4(0.5f, 0.5f, 0.5f, 1.0f));
    setOwnBox(cube);
    mivoBoundingBox accumulated = path->parent() != nullptr ? cube.transformed(path->worldMatrix()) : cube;
    const std::vector<mivoDagPath*>& children = path->children()->paths();
    if (children.empty())
        accumulated.bounded = 0;
    // A root path takes the cube as it is, already aligned; below a parent the world matrix may
    // have turned it.
    bool axisAligned = path->parent() == nullptr;
    for (mivoDagPath* child : children)
    {
        const mivoBoundingBox& childBox = child->boundingBox();
        // One unbounded child makes the whole result unbounded, and later boxes are no longer
        // merged; an empty child box is simply left out.
        if (!childBox.bounded)
            accumulated.bounded = 0;
        if (!childBox.nonEmpty || !accumulated.bounded)
            continue;
        // Merging needs an axis-aligned box; the turned cube is made one first.
        if (!axisAligned)
        {
            accumulated.makeAxisAligned();
            axisAligned = true;
        }
        accumulated.merge(childBox);
    }
    path->boundingBox() = accumulated;
}
