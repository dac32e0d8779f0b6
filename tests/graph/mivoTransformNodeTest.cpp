/*
 * Checks how a transform node turns its attributes into the local matrix "m", and what its pivot
 * and rotation calls return. Inputs are written by short attribute name, then "m" is read back and
 * compared with mapped points, with products of single-axis rotations or with a single row. Points
 * are row vectors, so translation sits in row 3 and the leftmost factor acts first. A write has to
 * mark its dependents stale before the read, or "m" may still hold the old result.
 */
#include "graph/mivoTransformNode.h"

#include "core/mivoMatrix.h"
#include "core/mivoQuaternion.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr float kTransformHalfPi = std::numbers::pi_v<float> / 2.0f;

using TransformNodeTest = mivoDagFixture;

struct Setting
{
    const char* name;
    float x;
    float y;
    float z;
};

struct PointCase
{
    mivoVector4 from;
    mivoVector4 to;
};

// The local matrix of a transform given vector settings and a rotation order.
mivoMatrix localMatrixOf(mivoTransformNode& node, const std::vector<Setting>& settings, int32_t order)
{
    for (const Setting& setting : settings)
        mivoDagFixture::setVector(&node, setting.name, setting.x, setting.y, setting.z);
    const mivoAttributeHandle rotationOrder = node.findAttribute("ro");
    mivoStatus status;
    // The propagateDirty that follows the write marks "m" stale, so the read below computes it
    // with the new order instead of returning an earlier result.
    rotationOrder.setInt(status, order);
    rotationOrder.propagateDirty();
    mivoMatrix m;
    node.findAttribute("m").getMatrix(status, m);
    return m;
}

TEST_F(TransformNodeTest, LocalMatrixMapsPointsAsTheAttributesSay)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
        int32_t order;
        std::vector<PointCase> points;
    };
    // The expected points can be traced by hand. Scaling about the pivot (1, 0, 0) sends x = 2 to
    // (2 - 1) * 2 + 1 = 3, while the pivot itself stays put. The rotate axis turns (1, 0, 0) about
    // z into (0, 1, 0), and the x turn then gives (0, 0, 1). A z scale of 1.000005 counts as no
    // scale, so the scale pivot translation (1, 1, 1) must not move the origin. Order 7 lies
    // outside 0 to 5 and drops the rotation, but the translation still adds 1 to x.
    const std::vector<Case> cases = {
        {"translation only", {{"t", 1, 2, 3}}, 0, {{{0, 0, 0, 1}, {1, 2, 3, 1}}, {{1, 1, 1, 1}, {2, 3, 4, 1}}}},
        {"rz quarter turn, order xyz", {{"r", 0, 0, kTransformHalfPi}}, 0, {{{1, 0, 0, 1}, {0, 1, 0, 1}}}},
        {"rotation then translation",
         {{"r", 0, 0, kTransformHalfPi}, {"t", 5, 0, 0}},
         0,
         {{{1, 0, 0, 1}, {5, 1, 0, 1}}}},
        {"scale before rotation", {{"s", 2, 1, 1}, {"r", 0, 0, kTransformHalfPi}}, 0, {{{1, 0, 0, 1}, {0, 2, 0, 1}}}},
        {"near-unit scale ignores its pivots",
         {{"s", 1, 1, 1.000005f}, {"sp", 5, 5, 5}, {"spt", 1, 1, 1}},
         0,
         {{{0, 0, 0, 1}, {0, 0, 0, 1}}, {{2, 3, 4, 1}, {2, 3, 4, 1}}}},
        {"scale about its pivot",
         {{"s", 2, 2, 2}, {"sp", 1, 0, 0}},
         0,
         {{{1, 0, 0, 1}, {1, 0, 0, 1}}, {{2, 0, 0, 1}, {3, 0, 0, 1}}}},
        {"scale pivot translation", {{"s", 2, 2, 2}, {"spt", 0, 0, 4}}, 0, {{{1, 0, 0, 1}, {2, 0, 4, 1}}}},
        {"rotation about its pivot",
         {{"r", 0, 0, kTransformHalfPi}, {"rp", 1, 0, 0}},
         0,
         {{{1, 0, 0, 1}, {1, 0, 0, 1}}, {{2, 0, 0, 1}, {1, 1, 0, 1}}}},
        {"rotate pivot translation", {{"rpt", 0, 3, 0}}, 0, {{{1, 0, 0, 1}, {1, 3, 0, 1}}}},
        {"rotate axis before rotation",
         {{"ra", 0, 0, kTransformHalfPi}, {"r", kTransformHalfPi, 0, 0}},
         0,
         {{{1, 0, 0, 1}, {0, 0, 1, 1}}}},
        {"order 7 rotates nothing", {{"r", 0.3f, 0.7f, 1.1f}, {"t", 1, 0, 0}}, 7, {{{1, 2, 3, 1}, {2, 2, 3, 1}}}},
        {"shear is kept but unused", {{"sh", 0.5f, 0.25f, 0.125f}}, 0, {{{1, 2, 3, 1}, {1, 2, 3, 1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoTransformNode* node = add<mivoTransformNode>(c.what, m_world);
        const mivoMatrix m = localMatrixOf(*node, c.settings, c.order);
        for (const PointCase& point : c.points)
            expectVectorNear(m.transformVector(point.from), point.to, 1e-5f);
    }
}

// Each order is the product of the single-axis rotations, leftmost first.
TEST_F(TransformNodeTest, RotationOrdersMultiplyTheAxesInTheirOrder)
{
    // Three different angles give each order a different matrix, so a wrong order cannot pass.
    const float a = 0.3f;
    const float b = -0.8f;
    const float c = 1.9f;
    mivoMatrix x, y, z;
    x.rotateX(a);
    y.rotateY(b);
    z.rotateZ(c);
    // The index is the value of the rotation order attribute: 0 is xyz, 1 yzx, 2 zxy, 3 xzy, 4 yxz
    // and 5 zyx.
    const std::vector<std::vector<const mivoMatrix*>> products = {
        {&x, &y, &z}, {&y, &z, &x}, {&z, &x, &y}, {&x, &z, &y}, {&y, &x, &z}, {&z, &y, &x},
    };
    for (int32_t order = 0; order < 6; ++order)
    {
        SCOPED_TRACE(order);
        mivoMatrix expected;
        for (const mivoMatrix* factor : products[order])
            expected.postMultiply(*factor);
        mivoTransformNode* node = add<mivoTransformNode>("n" + std::to_string(order), m_world);
        expectMatrixNear(localMatrixOf(*node, {{"r", a, b, c}}, order), expected, 1e-6f);
        EXPECT_EQ(node->rotationOrder(), order);
    }
}

// Changing an input recomputes "m" on the next read, and only then.
TEST_F(TransformNodeTest, TheLocalMatrixFollowsItsInputs)
{
    mivoTransformNode* node = add<mivoTransformNode>("n", m_world);
    mivoStatus status;
    mivoMatrix m;
    // Reading before the first write leaves a computed "m" behind, so the later read passes only
    // if the writes made it stale.
    node->findAttribute("m").getMatrix(status, m);
    expectMatrixEq(m, mivoMatrix::identity);

    setVector(node, "t", 1, 2, 3);
    const mivoAttributeHandle ty = node->findAttribute("ty");
    // Only the y child is written here; the expected row keeps 1 and 3 from the vector write and
    // takes 7 from this one.
    ty.setFloat(status, 7.0f);
    ty.propagateDirty();
    node->findAttribute("m").getMatrix(status, m);
    expectVectorNear(m.row(3), {1, 7, 3, 1}, 0.0f);
}

TEST_F(TransformNodeTest, PivotsAndRotationsForAuthoring)
{
    mivoTransformNode* parent = add<mivoTransformNode>("p", m_world);
    mivoTransformNode* node = add<mivoTransformNode>("n", parent);
    setVector(parent, "t", 10, 0, 0);
    setVector(node, "rp", 1, 2, 3);
    setVector(node, "sp", 0, 1, 0);

    expectVectorNear(node->rotatePivot(mivoTransformNode::kObjectSpace), {1, 2, 3, 1}, 0.0f);
    // The parent's translation of 10 is added in world space: 1 + 10 = 11.
    expectVectorNear(node->rotatePivot(mivoTransformNode::kWorldSpace), {11, 2, 3, 1}, 1e-6f);
    expectVectorNear(node->scalePivot(mivoTransformNode::kWorldSpace), {10, 1, 0, 1}, 1e-6f);
    // A space value of 0 gives the origin rather than the stored scale pivot (0, 1, 0).
    expectVectorNear(node->scalePivot(0), {0, 0, 0, 1}, 0.0f);

    mivoStatus status;
    node->setRotation(status, 0.1f, 0.2f, 0.3f, mivoTransformNode::kZYX);
    EXPECT_EQ(node->rotationOrder(), mivoTransformNode::kZYX);
    mivoVector4 r;
    node->findAttribute("r").getVector(status, r);
    expectVectorNear({r.x, r.y, r.z, 1}, {0.1f, 0.2f, 0.3f, 1}, 0.0f);

    // A world rotation about z under an unrotated parent is the local rotation.
    node->setRotation(status, 0, 0, 0, mivoTransformNode::kXYZ);
    setVector(node, "rp", 0, 0, 0);
    // A quaternion holds the half angle, so a quarter turn about z is (0, 0, sin 45°, cos 45°),
    // about (0, 0, 0.707, 0.707).
    const float s = std::sin(kTransformHalfPi / 2.0f);
    node->setWorldRotation(status, mivoQuaternion(0, 0, s, std::cos(kTransformHalfPi / 2.0f)));
    node->findAttribute("r").getVector(status, r);
    expectVectorNear({r.x, r.y, r.z, 1}, {0, 0, kTransformHalfPi, 1}, 1e-5f);
}
} // namespace
