#pragma once

#include "core/mivoVector4.h"
#include "graph/mivoDagNode.h"

class mivoQuaternion;

// A DAG node whose local matrix "m" is built, in the manner of Maya's
// transform, from (all storable and writable, all affecting "m"):
//   "s" scale about "sp" then moved by "spt" (only when not unit scale),
//   "ra" rotate axis, "r" rotation in the order "ro" about "rp", moved by
//   "rpt", and "t" translation; "sh" shear is kept and saved but unused.
// Script types "transform" and "mivoInstancer".
class mivoTransformNode : public mivoDagNode
{
public:
    // Rotation orders ("ro"): the product of the axis rotations, leftmost first.
    enum RotationOrder : int32_t
    {
        kXYZ = 0,
        kYZX = 1,
        kZXY = 2,
        kXZY = 3,
        kYXZ = 4,
        kZYX = 5,
    };
    // Spaces of the pivot queries.
    static constexpr int kObjectSpace = 1;
    static constexpr int kWorldSpace = 2;

    mivoTransformNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTransformNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    // The DAG level's callback stays while DAG nodes of other types live.
    void releaseAttributes() override;

    // The local matrix the attributes describe.
    mivoMatrix localMatrix() const;

    // ("rpx", "rpy", "rpz", 1) / ("spx", "spy", "spz", 1): as stored in
    // object space, through the first instance's world matrix in world
    // space, (0, 0, 0, 1) in any other space.
    mivoVector4 rotatePivot(int space);
    mivoVector4 scalePivot(int space);

    // Authoring: sets "r" and "ro" (and propagates).
    void setRotation(mivoStatus& status, float x, float y, float z, int32_t order);
    int32_t rotationOrder() const;
    // Authoring: sets "r" (order xyz) from a world-space rotation.
    void setWorldRotation(mivoStatus& status, const mivoQuaternion& rotation);

    static inline mivoAttributeBlueprint* s_t = nullptr;
    static inline mivoAttributeBlueprint* s_r = nullptr;
    static inline mivoAttributeBlueprint* s_ra = nullptr;
    static inline mivoAttributeBlueprint* s_ro = nullptr;
    static inline mivoAttributeBlueprint* s_rp = nullptr;
    static inline mivoAttributeBlueprint* s_rpt = nullptr;
    static inline mivoAttributeBlueprint* s_s = nullptr;
    static inline mivoAttributeBlueprint* s_sh = nullptr;
    static inline mivoAttributeBlueprint* s_sp = nullptr;
    static inline mivoAttributeBlueprint* s_spt = nullptr;

private:
    mivoVector4 vectorValue(const mivoAttributeBlueprint* blueprint) const;
    mivoVector4 pivot(const mivoAttributeBlueprint* blueprint, int space);
};

// Appends to m the rotation of angles (x, y, z) in the given "ro" order; any
// other order appends nothing.
void appendRotation(mivoMatrix& m, const mivoVector4& angles, int32_t order);
