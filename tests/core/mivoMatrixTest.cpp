/*
 * Exercises the 4x4 matrix through its builders, products, inverses, decompositions and
 * projections, and then compares a quaternion's matrix with an axis rotation. Elements are stored
 * row by row, element (row, col) at m[4 * row + col], and points are row vectors, so the
 * translation sits in m[12] to m[14]. Most tests build a matrix from a default one, apply one
 * operation and compare the result with a hand-worked table or with the same result reached by
 * another route. Inputs whose arithmetic is exact in float are compared without a tolerance, while
 * results that depend on sines, cosines or square roots mostly get a small one.
 */
#include "core/mivoMatrix.h"

#include "core/mivoQuaternion.h"
#include "tests/support/mivoMathExpect.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace
{
using MatrixTest = mivoTestFixture;

// The float nearest to a quarter turn is not exactly pi / 2, so its cosine is a tiny nonzero
// number. That is why the quarter-turn cases below compare with a tolerance even though their
// expected vectors are whole numbers.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Fills the elements with 1 to 16 in storage order. All are different and nonzero, so a swapped
// index, a skipped element or a transposed result changes at least one compared value. The rows
// are linearly dependent, so this matrix has no inverse and is not used for the inverse tests.
mivoMatrix counting()
{
    mivoMatrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = static_cast<float>(i + 1);
    return out;
}

TEST(MatrixProductTest, IdentityIsNeutralAndSelfProductSquares)
{
    const mivoMatrix r = counting();
    expectMatrixEq(mivoMatrix::identity.multiply(r), r);
    expectMatrixEq(r.multiply(mivoMatrix::identity), r);

    // Small integers keep every product exact, so the square is known exactly.
    mivoMatrix expected;
    // The reference product sums row times column in integers: element (0, 0) is 1*1 + 2*5 + 3*9 +
    // 4*13 = 90, and the largest, element (3, 3), is 600.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (4 * row + k + 1) * (4 * k + col + 1);
            expected.m[4 * row + col] = static_cast<float>(sum);
        }
    // The matrix is both operand and destination here. The product must be finished before any
    // element is overwritten, or later sums would read new values instead of the old ones.
    mivoMatrix squared = r;
    squared.postMultiply(squared);
    expectMatrixEq(squared, expected);
    expectMatrixEq(r.multiply(r), expected);
    expectMatrixEq(r.transposed().transposed(), r);
    // Transposing twice would also pass if transposed() did nothing, so one element is checked
    // directly: m[1] of the transpose must be 5, the old m[4].
    EXPECT_EQ(r.transposed().m[1], r.m[4]);
}

// Builders append on the right: with row vectors the later operation acts last.
TEST(MatrixProductTest, BuildersActInCallOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(mivoMatrix&)> build;
        mivoVector4 in;
        mivoVector4 expected;
    };
    const Case cases[] = {
        {"translate then rotateZ",
         [](mivoMatrix& m)
         {
             // The origin first moves to (1, 0, 0), and the quarter turn then carries it round to
             // (0, 1, 0).
             m.translate(1, 0, 0);
             m.rotateZ(kHalfPi);
         },
         {0, 0, 0, 1},
         {0, 1, 0, 1}},
        {"rotateZ then translate",
         [](mivoMatrix& m)
         {
             // In the opposite order the turn leaves the origin where it is, and only the move
             // shows, giving (1, 0, 0).
             m.rotateZ(kHalfPi);
             m.translate(1, 0, 0);
         },
         {0, 0, 0, 1},
         {1, 0, 0, 1}},
        {"scale then translate",
         [](mivoMatrix& m)
         {
             // The scale acts before the move: 1*2 + 1 = 3, 1*3 + 2 = 5 and 1*4 + 3 = 7. The other
             // order would scale the offsets as well.
             m.scale(2, 3, 4);
             m.translate(1, 2, 3);
         },
         {1, 1, 1, 1},
         {3, 5, 7, 1}},
        {"rotateX turns y into z", [](mivoMatrix& m) { m.rotateX(kHalfPi); }, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"rotateY turns z into x", [](mivoMatrix& m) { m.rotateY(kHalfPi); }, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"rotateZ turns x into y", [](mivoMatrix& m) { m.rotateZ(kHalfPi); }, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"rotate about a long axis", [](mivoMatrix& m) { m.rotate(kHalfPi, 0, 0, 5); }, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"rotate about the diagonal cycles the axes",
         [](mivoMatrix& m) { m.rotate(2.0f * std::numbers::pi_v<float> / 3.0f, 1, 1, 1); },
         {1, 0, 0, 1},
         {0, 1, 0, 1}},
        {"a direction ignores translation", [](mivoMatrix& m) { m.translate(5, 6, 7); }, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The expected vectors hold only if a default-constructed matrix is the identity, since
        // the builders append to whatever is already there.
        mivoMatrix m;
        c.build(m);
        expectVectorNear(m.transformVector(c.in), c.expected, 1e-5f);
    }
}

TEST(MatrixProductTest, AxisRotationMatchesElementaryRotations)
{
    // Starting from a full matrix instead of the identity makes the comparison cover what each
    // builder does to every row, the translation row included.
    mivoMatrix start = counting();
    start.m[15] = 1.0f;
    for (float angle : {0.3f, -1.2f, 2.5f, kHalfPi})
    {
        SCOPED_TRACE(angle);
        mivoMatrix elementary = start, general = start;
        elementary.rotateX(angle);
        general.rotate(angle, 1, 0, 0);
        expectMatrixEq(general, elementary);
        // Both matrices go back to the same start, so each axis is compared on its own and
        // rounding from the previous turn does not carry over.
        elementary = general = start;
        elementary.rotateY(angle);
        general.rotate(angle, 0, 1, 0);
        expectMatrixEq(general, elementary);
        elementary = general = start;
        elementary.rotateZ(angle);
        general.rotate(angle, 0, 0, 1);
        expectMatrixEq(general, elementary);
    }
}

// The inputs use powers of two and permutations, so each inverse can be written down exactly and
// compared without a tolerance.
TEST(MatrixInverseTest, WorkedInversesAreExact)
{
    struct Case
    {
        const char* name;
        mivoMatrix matrix;
        mivoMatrix expected;
    };
    mivoMatrix scaledMoved;
    scaledMoved.scale(2, 4, 8);
    scaledMoved.translate(1, 2, 3);
    mivoMatrix undo;
    // Undoing takes the inverse steps in reverse order: (1, 1, 1) goes to (2, 4, 8) and then (3,
    // 6, 11), and here back to (2, 4, 8) and (1, 1, 1).
    undo.translate(-1, -2, -3);
    undo.scale(0.5f, 0.25f, 0.125f);
    // Two of these have a zero in the top left corner but are still invertible, so elimination has
    // to exchange rows before it can divide. The permutation's inverse is its transpose. The zero
    // matrix has no inverse, and the fixed answer for it is the identity.
    const Case cases[] = {
        {"scale then translate", scaledMoved, undo},
        {"rows exchanged by pivoting", matrixFromElements({0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}),
         matrixFromElements({0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1})},
        {"cyclic permutation", matrixFromElements({0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
         matrixFromElements({0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0})},
        {"zero matrix leaves the identity", matrixFromElements({}), mivoMatrix::identity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectMatrixEq(c.matrix.inverse(), c.expected);
        mivoMatrix inPlace = c.matrix;
        inPlace.invert();
        expectMatrixEq(inPlace, c.expected);
    }
}

TEST(MatrixInverseTest, InverseOfRotationScaleTranslationUndoesIt)
{
    mivoMatrix m;
    m.rotate(0.7f, 1, 2, 3);
    m.scale(2, 0.5f, 3);
    m.translate(4, -5, 6);
    // Kept to show that inverse() leaves its own matrix alone, unlike invert(), which replaces it.
    const mivoMatrix original = m;

    const mivoMatrix inv = m.inverse();
    expectMatrixEq(m, original);
    // The product is checked on both sides, because rounding affects the two orders differently.
    expectMatrixNear(inv.multiply(m), mivoMatrix::identity, 1e-5f);
    expectMatrixNear(m.multiply(inv), mivoMatrix::identity, 1e-5f);

    m.invert();
    expectMatrixEq(m, inv);
}

// Scaling comes first, so each of the first three rows is a rotation row times its own factor.
// getRotation must divide those factors out and ignore the translation to get back the angles
// applied in the order x, y, z.
TEST_F(MatrixTest, RotationOrderZeroRecoversTheAngles)
{
    struct Case
    {
        float x, y, z;
        mivoVector4 scale;
    };
    // The y angles stay inside a quarter turn either way, since beyond it another triple of angles
    // describes the same rotation. The case scaled by -2 on all axes has a negative determinant,
    // so the sign must be taken out with the scale or the angles would come out wrong.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, {1, 1, 1, 1}},     {0.5f, 0.0f, 0.0f, {1, 1, 1, 1}},
        {0.0f, -0.7f, 0.0f, {1, 1, 1, 1}},    {0.0f, 0.0f, 1.4f, {1, 1, 1, 1}},
        {0.3f, -0.4f, 0.5f, {1, 1, 1, 1}},    {-1.5f, 1.5f, -1.5f, {1, 1, 1, 1}},
        {1.2f, 0.9f, -0.2f, {2, 3, 0.5f, 1}}, {-0.6f, 0.25f, 1.1f, {-2, -2, -2, 1}},
        {0.1f, -1.3f, 0.8f, {10, 10, 10, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        mivoMatrix m;
        m.scale(c.scale);
        m.rotateX(c.x);
        m.rotateY(c.y);
        m.rotateZ(c.z);
        m.translate(7, 8, 9);
        // The preset values show that x, y and z are really written, even for the zero angles, and
        // that w is left alone.
        mivoVector4 angles(9, 9, 9, 42);
        m.getRotation(angles, 0);
        expectVectorNear(angles, {c.x, c.y, c.z, 42}, 1e-5f);
        // The comparison above would accept a w that moved by less than its tolerance, so w is
        // checked exactly as well.
        EXPECT_EQ(angles.w, 42.0f);
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(MatrixTest, OtherRotationOrdersAreLoggedAndWriteNothing)
{
    mivoMatrix m;
    m.rotateX(0.3f);
    m.rotateY(0.2f);
    const int orders[] = {1, 2, 3, 4, 5, 6, -1};
    for (int order : orders)
    {
        SCOPED_TRACE(order);
        // Distinct presets and a zero tolerance reveal any component written before the order was
        // refused.
        mivoVector4 angles(1, 2, 3, 4);
        m.getRotation(angles, order);
        expectVectorNear(angles, {1, 2, 3, 4}, 0.0f);
    }
    // One report each: the first written, the others counted.
    const std::string report = "mivoEngine v2.8 ERROR: retrieving rotation for different rotation order currently not "
                               "supported<br>\n";
    EXPECT_EQ(logCount(report), 7);
    EXPECT_EQ(logLines().size(), 2u) << logText();
}

TEST(MatrixDecompositionTest, ScaleFollowsOrthogonalisationAndHandedness)
{
    struct Case
    {
        const char* name;
        mivoMatrix matrix;
        mivoVector4 expected;
        float tolerance;
    };
    mivoMatrix scaled;
    scaled.scale(2, 3, 4);
    // A mirror along x equals a mirror along all three axes followed by a half turn about x. The
    // matrix alone cannot tell the two apart, so the sign goes to all three factors.
    mivoMatrix mirrored;
    mirrored.scale(-1, 1, 1);
    mivoMatrix turned;
    turned.scale(2, 3, 4);
    turned.rotate(1.1f, 1, -1, 2);
    turned.translate(5, 6, 7);
    // Row 1 leans along x: only its part orthogonal to row 0 is its scale.
    const mivoMatrix sheared = matrixFromElements({1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    // In the sheared case row 1 is (1, 1, 0). Taking away its part along row 0 leaves (0, 1, 0)
    // with length 1, not the square root of 2 that the whole row would give.
    const Case cases[] = {
        {"scale", scaled, {2, 3, 4, 99}, 0.0f},
        {"negative determinant negates all three", mirrored, {-1, -1, -1, 99}, 0.0f},
        {"rotated and moved", turned, {2, 3, 4, 99}, 2e-6f},
        {"sheared", sheared, {1, 1, 2, 99}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoVector4 scale(0, 0, 0, 99);
        c.matrix.getScale(scale);
        expectVectorNear(scale, c.expected, c.tolerance);
    }
}

TEST(MatrixDecompositionTest, OrthonormalizedKeepsOnlyTheRotation)
{
    mivoMatrix rotation;
    rotation.rotate(0.9f, 2, 1, -1);
    mivoMatrix m;
    m.scale(2, 3, 4);
    m.postMultiply(rotation);
    m.translate(5, 6, 7);
    // A nonzero value in the last column checks that the result resets that column instead of
    // copying it.
    m.m[3] = 0.5f;

    const mivoMatrix o = m.orthonormalized();
    expectMatrixNear(o, rotation, 2e-6f);
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(o.m[i], 0.0f) << i;
    EXPECT_EQ(o.m[15], 1.0f);

    // Each row loses its parts along the rows before it: (1, 1, 0) becomes (0, 1, 0), and (1, 2,
    // 2) becomes (0, 0, 2). Scaled to unit length, the three rows are the axes.
    const mivoMatrix sheared = matrixFromElements({3, 0, 0, 0, 1, 1, 0, 0, 1, 2, 2, 0, 0, 0, 0, 1});
    expectMatrixEq(sheared.orthonormalized(), mivoMatrix::identity);
}

TEST(MatrixProjectionTest, ElementTables)
{
    struct Case
    {
        const char* name;
        std::function<void(mivoMatrix&)> build;
        float expected[16];
    };
    // For the wide frustum the x factor is 2 * 0.5 / 8 = 0.125 and the y factor 2 * 0.5 / 4 =
    // 0.25. The -1 in m[11] puts -z into w for the perspective divide. For the last ortho case, y
    // spans -1 to 3, which gives a factor of 2 / 4 and an offset of -(3 - 1) / 4 = -0.5.
    const Case cases[] = {
        {"centred frustum",
         [](mivoMatrix& m) { m.setFrustum(-1, 1, -1, 1, 1, 100); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0}},
        {"off-centre frustum",
         [](mivoMatrix& m) { m.setFrustum(0, 2, 0, 2, 1, 100); },
         {1, 0, 0, 0, 0, 1, 0, 0, 1, 1, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0}},
        {"wide frustum",
         [](mivoMatrix& m) { m.setFrustum(-4, 4, -2, 2, 0.5f, 10); },
         {0.125f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -10.5f / 9.5f, -1, 0, 0, -10.0f / 9.5f, 0}},
        {"ortho",
         [](mivoMatrix& m) { m.setOrtho(0, 2, 0, 2, -1, 1); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}},
        {"ortho with depth",
         [](mivoMatrix& m) { m.setOrtho(-4, 4, -1, 3, 1, 11); },
         {0.25f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, 0, -0.5f, -1.2f, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoMatrix m = counting(); // every element is overwritten
        c.build(m);
        expectMatrixEq(m, matrixFromElements(c.expected));
    }
}

// The near and far planes land on depth -1 and 1 after the divide by w.
TEST(MatrixProjectionTest, FrustumMapsNearAndFarToClipDepth)
{
    mivoMatrix m;
    m.setFrustum(-1, 1, -1, 1, 1, 100);
    // The near point gets w = 1 and z = 101/99 - 200/99 = -1. The far point gets w = 100 and z =
    // 10100/99 - 200/99 = 100, which the divide turns into 1.
    const mivoVector4 nearPoint = m.transformVector({0.5f, -1, -1, 1});
    const mivoVector4 farPoint = m.transformVector({0, 100, -100, 1});
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-6f);
    EXPECT_NEAR(nearPoint.x / nearPoint.w, 0.5f, 1e-6f);
    EXPECT_NEAR(nearPoint.y / nearPoint.w, -1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.y / farPoint.w, 1.0f, 1e-6f);
}

TEST(MatrixElementsTest, DiffersRowAndTranslation)
{
    const mivoMatrix a = counting();
    mivoMatrix b = a;
    EXPECT_FALSE(a.differs(b));
    b.m[9] = -0.0f;
    EXPECT_TRUE(a.differs(b));

    // NaN is unequal to itself, so a matrix holding one differs even from its own copy. Together
    // with the negative zero below, this fixes a comparison by float value, which a comparison of
    // bytes would fail both times.
    mivoMatrix withNan = a;
    withNan.m[5] = std::numeric_limits<float>::quiet_NaN();
    const mivoMatrix copy = withNan;
    EXPECT_TRUE(withNan.differs(copy));

    mivoMatrix zero = matrixFromElements({});
    zero.m[0] = -0.0f;
    EXPECT_FALSE(zero.differs(matrixFromElements({})));

    expectVectorNear(a.row(2), {9, 10, 11, 12}, 0.0f);
    mivoMatrix t = a;
    // The fourth component, 77, is ignored: m[15] keeps its 16.
    t.setTranslation({-1, -2, -3, 77});
    expectMatrixEq(t, matrixFromElements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, -2, -3, 16}));
    mivoMatrix assigned;
    assigned.assign(a);
    expectMatrixEq(assigned, a);
}

TEST(QuaternionMatrixTest, MatchesAxisRotation)
{
    struct Case
    {
        float angle, x, y, z;
    };
    const Case cases[] = {{0.4f, 1, 0, 0}, {-1.3f, 0, 1, 0}, {2.2f, 0, 0, 1}, {0.9f, 1, 2, 3}, {3.0f, -2, 1, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        // A unit quaternion holds the axis times the sine of half the angle, with the cosine of
        // half the angle in w. Dividing by the axis length here allows axes of any nonzero length
        // in the cases.
        const float s = std::sin(c.angle / 2.0f) / len;
        // Scaled by 3: toMatrix normalises first.
        const mivoQuaternion q(3 * c.x * s, 3 * c.y * s, 3 * c.z * s, 3 * std::cos(c.angle / 2.0f));
        mivoMatrix expected;
        expected.rotate(c.angle, c.x, c.y, c.z);
        expectMatrixNear(q.toMatrix(), expected, 2e-6f);
    }

    // Half a turn about z, and a zero quaternion, are exact.
    expectMatrixEq(mivoQuaternion(0, 0, 1, 0).toMatrix(),
                   matrixFromElements({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // A zero quaternion has no length to divide by and yields the identity instead of NaN
    // elements.
    expectMatrixEq(mivoQuaternion(0, 0, 0, 0).toMatrix(), mivoMatrix::identity);
    expectMatrixEq(mivoQuaternion(0, 0, 0, 2).toMatrix(), mivoMatrix::identity);
}
} // namespace
