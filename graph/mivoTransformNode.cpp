/*
 * Builds a node's local matrix from separate scale, pivot, rotation and translation attributes,
 * and answers pivot and rotation requests on the same values. initializeAttributes ties every
 * input to "m", and compute stores in "m" what localMatrix returns. Matrix calls append: each one
 * acts on a point after the steps already in the matrix, so the order of calls is the order of the
 * transform. The rotation setters write "r" and "ro" and propagate the change from there.
 */
#include "graph/mivoTransformNode.h"

#include "core/mivoQuaternion.h"
#include "graph/mivoAttributeBlueprint.h"

#include <cmath>

namespace
{
constexpr float kUnitTolerance = 0.00001f;
} // namespace

void appendRotation(mivoMatrix& m, const mivoVector4& angles, int32_t order)
{
    // The axes in the order each rotation order applies them (0 x, 1 y, 2 z).
    static const uint8_t kAxes[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    // The order can come straight from an attribute and indexes kAxes, so a value outside 0 to 5
    // must leave before the lookup.
    if (order < mivoTransformNode::kXYZ || order > mivoTransformNode::kZYX)
        return;
    // Order 1 (kYZX) picks the row {1, 2, 0}: y is rotated first, then z, then x.
    for (const uint8_t axis : kAxes[order])
    {
        if (axis == 0)
            m.rotateX(angles.x);
        else if (axis == 1)
            m.rotateY(angles.y);
        else
            m.rotateZ(angles.z);
    }
}

mivoTransformNode::mivoTransformNode(const std::string& name, mivoNodeContainer* container)
    : mivoDagNode(name, container)
{
    registerNodeType(kMivoTransformNodeId);
}

mivoTransformNode::~mivoTransformNode()
{
    unregisterNodeType(kMivoTransformNodeId);
}

mivoDependencyNode* mivoTransformNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTransformNode(name, container);
}

void mivoTransformNode::initializeAttributes()
{
    mivoStatus status;
    s_t = createVectorBlueprint("t", 0.0f, 0.0f, 0.0f);
    s_r = createVectorBlueprint("r", 0.0f, 0.0f, 0.0f);
    s_ra = createVectorBlueprint("ra", 0.0f, 0.0f, 0.0f);
    s_ro = createIntBlueprint("ro", kXYZ);
    s_rp = createVectorBlueprint("rp", 0.0f, 0.0f, 0.0f);
    s_rpt = createVectorBlueprint("rpt", 0.0f, 0.0f, 0.0f);
    s_s = createVectorBlueprint("s", 1.0f, 1.0f, 1.0f);
    s_sh = createCompoundBlueprint("sh");
    for (const char* shear : {"shxy", "shxz", "shyz"})
        s_sh->addChild(status, createFloatBlueprint(shear, 0.0f));
    s_sp = createVectorBlueprint("sp", 0.0f, 0.0f, 0.0f);
    s_spt = createVectorBlueprint("spt", 0.0f, 0.0f, 0.0f);
    for (mivoAttributeBlueprint* blueprint : {s_t, s_r, s_ra, s_ro, s_rp, s_rpt, s_s, s_sh, s_sp, s_spt})
    {
        addAttribute(status, blueprint);
        // s_m is not created in this function, so it must exist already when these relations are
        // declared.
        attributeAffects(status, blueprint, s_m);
    }
}

void mivoTransformNode::releaseAttributes() {}

mivoVector4 mivoTransformNode::vectorValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoVector4 value(0.0f, 0.0f, 0.0f, 1.0f);
    mivoStatus status;
    mivoAttributeHandle(this, blueprint).getVector(status, value);
    return value;
}

mivoMatrix mivoTransformNode::localMatrix() const
{
    const mivoVector4 scale = vectorValue(s_s);
    const mivoVector4 rotateAxis = vectorValue(s_ra);
    const mivoVector4 rotatePivotValue = vectorValue(s_rp);
    mivoMatrix m;

    // Skipped at unit scale, which also leaves "spt" out. Otherwise x = 3 with a pivot of 2 and a
    // scale of 3 goes to 1, then 3, then 5, before "spt" is added.
    if (std::fabs(scale.x - 1.0f) > kUnitTolerance || std::fabs(scale.y - 1.0f) > kUnitTolerance ||
        std::fabs(scale.z - 1.0f) > kUnitTolerance)
    {
        const mivoVector4 scalePivotValue = vectorValue(s_sp);
        m.translate(-scalePivotValue.x, -scalePivotValue.y, -scalePivotValue.z);
        m.scale(scale);
        m.translate(scalePivotValue);
        m.translate(vectorValue(s_spt));
    }
    // The pivot moves run without any rotation too: they then cancel out, and only "rpt" and "t"
    // remain.
    m.translate(-rotatePivotValue.x, -rotatePivotValue.y, -rotatePivotValue.z);
    if (std::fabs(rotateAxis.x) > kUnitTolerance || std::fabs(rotateAxis.y) > kUnitTolerance ||
        std::fabs(rotateAxis.z) > kUnitTolerance)
    {
        // The axis rotation is fixed to x, y, z whatever "ro" says, and comes before "r".
        m.rotateX(rotateAxis.x);
        m.rotateY(rotateAxis.y);
        m.rotateZ(rotateAxis.z);
    }
    appendRotation(m, vectorValue(s_r), rotationOrder());
    m.translate(rotatePivotValue);
    m.translate(vectorValue(s_rpt));
    m.translate(vectorValue(s_t));
    return m;
}

void mivoTransformNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() != s_m)
    {
        mivoDagNode::compute(status, attribute);
        return;
    }
    attribute.setMatrix(status, localMatrix());
    status.set(mivoStatus::kSuccess);
}

int32_t mivoTransformNode::rotationOrder() const
{
    int32_t order = kXYZ;
    mivoStatus status;
    mivoAttributeHandle(this, s_ro).getInt(status, order);
    return order;
}

mivoVector4 mivoTransformNode::pivot(const mivoAttributeBlueprint* blueprint, int space)
{
    mivoVector4 point = vectorValue(blueprint);
    point.w = 1.0f;
    if (space == kObjectSpace)
        return point;
    if (space == kWorldSpace)
    {
        // A node without a path has no world matrix to go through, so the stored point is returned
        // unchanged.
        mivoDagPath* first = dagPath();
        return first ? first->worldMatrix().transformVector(point) : point;
    }
    return mivoVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

mivoVector4 mivoTransformNode::rotatePivot(int space)
{
    return pivot(s_rp, space);
}

mivoVector4 mivoTransformNode::scalePivot(int space)
{
    return pivot(s_sp, space);
}

void mivoTransformNode::setRotation(mivoStatus& status, float x, float y, float z, int32_t order)
{
    const mivoAttributeHandle rotation(this, s_r);
    const float angles[] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        rotation.child(i).setFloat(status, angles[i]);
        rotation.child(i).propagateDirty();
    }
    const mivoAttributeHandle orderHandle(this, s_ro);
    orderHandle.setInt(status, order);
    orderHandle.propagateDirty();
}

void mivoTransformNode::setWorldRotation(mivoStatus& status, const mivoQuaternion& rotation)
{
    mivoMatrix local;
    mivoAttributeHandle(this, s_m).getMatrix(status, local);
    mivoDagPath* first = dagPath();
    const mivoMatrix parent = first ? first->parentWorldMatrix() : mivoMatrix::identity;
    const mivoVector4 pivotPoint = vectorValue(s_rp);

    // World is local times parent, so the given rotation is appended after the node's present
    // world matrix, and multiplying by the parent's inverse brings the result back to local space.
    mivoMatrix m = local.multiply(parent);
    m.translate(-pivotPoint.x, -pivotPoint.y, -pivotPoint.z);
    m.postMultiply(rotation.toMatrix());
    m.translate(pivotPoint);
    m.postMultiply(parent.inverse());

    // Only angles are read from m: the translation it picked up is dropped and "t" keeps its
    // value.
    mivoVector4 angles(0.0f, 0.0f, 0.0f, 1.0f);
    m.getRotation(angles, kXYZ);
    setRotation(status, angles.x, angles.y, angles.z, rotationOrder());
}
