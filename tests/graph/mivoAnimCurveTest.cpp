/*
 * Checks keyframe curves from tangent computation through evaluation to the binary form. Each test
 * lists its keys as KeySpec, and build turns them into a curve; evaluate then interpolates between
 * keys, with Hermite segments on plain curves and Bezier segments on weighted ones, or applies the
 * infinity modes outside the key range. A curve remembers its last key and segment between calls,
 * so one test compares a long-used curve with fresh ones. The last tests write a curve, read it
 * back and offer damaged data.
 */
#include "graph/mivoAnimCurve.h"

#include "graph/mivoBinaryCursor.h"
#include "tests/support/mivoGraphFixture.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <tuple>
#include <vector>

namespace
{
struct KeySpec
{
    float time;
    float value;
    // As the tangent table below labels them, 1 is a fixed direction, 2 linear, 3 flat, 4 smooth,
    // 5 step and 8 clamped. Fixed types need the directions that follow; the computed types work
    // them out from the keys.
    int inType;
    int outType;
    float inX = 0.0f;
    float inY = 0.0f;
    float outX = 0.0f;
    float outY = 0.0f;
};

void build(mivoAnimCurve& curve, const std::vector<KeySpec>& keys, bool weighted = false)
{
    // Weighting comes before computeTangents because it changes the result: a backward fixed
    // tangent becomes (0, 1) on a weighted curve and kSteepUp on a plain one.
    curve.setWeighted(weighted);
    curve.resizeKeys(static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // The key constructor takes the tangents before the types, the other way round from
        // KeySpec.
        const KeySpec& spec = keys[i];
        *curve.key(static_cast<int>(i)) = mivoAnimCurveKey(spec.time, spec.value, spec.inX, spec.inY, spec.outX,
                                                           spec.outY, spec.inType, spec.outType);
    }
    curve.computeTangents();
}

struct Direction
{
    float x;
    float y;
};

Direction unit(float x, float y)
{
    // The vector must not be zero; the missing tangents of step keys are therefore written out as
    // {0, 0} instead of going through here.
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

// The direction a vertical tangent is stored with.
const Direction kSteepUp = unit(0.0001f, 572.9578f);

// The expected types are listed apart from those in keys, because computing the tangents may
// replace a type by another one.
struct TangentCase
{
    const char* name;
    std::vector<KeySpec> keys;
    bool weighted;
    // Per key: in-type, out-type, in direction, out direction.
    std::vector<std::tuple<int, int, Direction, Direction>> expected;
};

// Keys at (0, 0), (1, 2), (3, 1).
std::vector<KeySpec> threeKeys(int inType, int outType)
{
    // The two segments have slopes 2 and -1/2, and the line across both has slope 1/3.
    return {{0, 0, inType, outType}, {1, 2, inType, outType}, {3, 1, inType, outType}};
}
} // namespace

class AnimCurveTest : public mivoGraphFixture
{
};

TEST_F(AnimCurveTest, TangentTypesGiveTheirDirections)
{
    const Direction flat{1, 0};
    const Direction none{0, 0};
    const Direction up = unit(1, 2);
    const Direction down = unit(2, -1);
    const Direction through = unit(3, 1); // slope of the line from (0, 0) to (3, 1)
    // The outer sides of the end keys have no neighbour: linear leaves them flat, while smooth
    // gives both sides the direction of the one segment there is. In the clamped row, keys 1 and 2
    // differ by only 0.04 in value and turn flat, type 3; the end keys turn smooth, type 4, with
    // slopes 2 and 5 - 2.04 = 2.96.
    const TangentCase cases[] = {
        {"linear", threeKeys(2, 2), false, {{2, 2, flat, up}, {2, 2, up, down}, {2, 2, down, flat}}},
        {"flat", threeKeys(3, 3), false, {{3, 3, flat, flat}, {3, 3, flat, flat}, {3, 3, flat, flat}}},
        {"smooth", threeKeys(4, 4), false, {{4, 4, up, up}, {4, 4, through, through}, {4, 4, down, down}}},
        {"step", threeKeys(5, 5), false, {{5, 5, none, none}, {5, 5, none, none}, {5, 5, none, none}}},
        // 6 and 7 become smooth but keep the linear direction, unless the
        // other side asked for the smooth one.
        {"6 and 7", threeKeys(6, 7), false, {{4, 4, flat, up}, {4, 4, up, down}, {4, 4, down, flat}}},
        {"6 beside smooth", threeKeys(6, 4), false, {{4, 4, up, up}, {4, 4, through, through}, {4, 4, down, down}}},
        {"clamped",
         {{0, 0, 8, 8}, {1, 2, 8, 8}, {2, 2.04f, 8, 8}, {3, 5, 8, 8}},
         false,
         {{4, 4, up, up}, {3, 3, flat, flat}, {3, 3, flat, flat}, {4, 4, unit(1, 2.96f), unit(1, 2.96f)}}},
        {"single smooth key", {{2, 7, 4, 4}}, false, {{4, 4, flat, flat}}},
        {"single flat key", {{2, 7, 3, 3}}, false, {{3, 3, none, none}}},
        // Fixed directions are kept; a backward one is cut to vertical.
        {"fixed",
         {{0, 0, 1, 0, 1, 1, -1, 1}, {1, 1, 9, 15, 0, -3, 2, 0}},
         false,
         {{1, 0, unit(1, 1), kSteepUp}, {9, 15, Direction{kSteepUp.x, -kSteepUp.y}, flat}}},
        {"weighted vertical", {{0, 0, 1, 1, 0, 1, -1, 1}}, true, {{1, 1, {0, 1}, {0, 1}}}},
    };
    for (const TangentCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoAnimCurve curve;
        build(curve, test.keys, test.weighted);
        ASSERT_EQ(curve.keyCount(), static_cast<int>(test.expected.size()));
        for (int i = 0; i < curve.keyCount(); ++i)
        {
            SCOPED_TRACE(i);
            const auto& [inType, outType, in, out] = test.expected[i];
            const mivoAnimCurveKey& key = *curve.key(i);
            // The types are checked along with the directions, since 6, 7 and 8 do not survive the
            // computation.
            EXPECT_EQ(key.inTangentType(), inType);
            EXPECT_EQ(key.outTangentType(), outType);
            float x;
            float y;
            key.inTangent(x, y);
            EXPECT_NEAR(x, in.x, 2e-6f);
            EXPECT_NEAR(y, in.y, 2e-6f);
            key.outTangent(x, y);
            EXPECT_NEAR(x, out.x, 2e-6f);
            EXPECT_NEAR(y, out.y, 2e-6f);
        }
    }
}

TEST_F(AnimCurveTest, SmoothKeyBetweenCloseNeighboursIsSteep)
{
    mivoAnimCurve curve;
    // The neighbours of key 1 are 0.00005 apart and fall by 1, a real slope of -20000, so a
    // tangent that followed it would point down.
    build(curve, {{0, 0, 4, 4}, {0.00002f, 1, 4, 4}, {0.00005f, -1, 4, 4}});
    float x;
    float y;
    curve.key(1)->outTangent(x, y);
    // Neighbours closer than 1e-4 in time give the stand-in slope 5729578,
    // whatever the sign of the real one: a tangent pointing straight up.
    EXPECT_LT(x, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

TEST_F(AnimCurveTest, StaticCurvesAreFound)
{
    mivoAnimCurve flatCurve;
    // The last value is off by 0.000005, which still counts as no change.
    build(flatCurve, {{0, 3, 3, 3}, {1, 3, 3, 3}, {4, 3.000005f, 3, 3}});
    EXPECT_TRUE(flatCurve.isStatic());
    // Halfway between the last two keys an interpolated value would be about 3.0000025; the exact
    // 3 shows that a static curve answers with a key value.
    EXPECT_EQ(flatCurve.evaluate(2.5f), 3.0f);

    mivoAnimCurve sloped;
    // Both keys have the value 3, but the first leaves with slope 1, so the curve bulges between
    // them and is not static.
    build(sloped, {{0, 3, 1, 1, 1, 0, 1, 1}, {1, 3, 3, 3}});
    EXPECT_FALSE(sloped.isStatic());

    mivoAnimCurve moving;
    build(moving, {{0, 3, 3, 3}, {1, 3.1f, 3, 3}});
    EXPECT_FALSE(moving.isStatic());
}

TEST_F(AnimCurveTest, HermiteSegmentsMatchReferenceValues)
{
    mivoAnimCurve curve;
    // At 0.5 the mean of 0 and 2 is 1, and the end slopes add (2 - 1/3) / 8, giving 1.2083333. The
    // second segment is 2 long, so its slopes count double: at 2.0 the result is 1.5 + 2 (1/3 +
    // 1/2) / 8 = 1.7083333.
    build(curve, threeKeys(4, 4));
    // Cubic Hermite with end slopes 2 and 1/3 on [0, 1], 1/3 and -1/2 on [1, 3].
    const std::pair<float, float> table[] = {
        {0.0f, 0.0f},      {0.25f, 0.578125f}, {0.5f, 1.2083333f}, {0.75f, 1.734375f}, {1.0f, 2.0f},
        {1.5f, 1.984375f}, {2.0f, 1.7083333f}, {2.9f, 1.0539583f}, {3.0f, 1.0f},
    };
    for (const auto& [x, value] : table)
        EXPECT_NEAR(curve.evaluate(x), value, 2e-6f) << "x = " << x;
}

// A vertical end of a Hermite segment has no finite slope: it takes the
// stand-in 729577.9375 (S). Keys at times 2 and 3, values 0 and 1, the
// other end flat: with t the time past 2, the cubic is
// (S - 2) t^3 + (3 - 2S) t^2 + S t for a vertical start and
// (S - 2) t^3 + (3 - S) t^2 for a vertical end. The float arithmetic is
// within 0.01 of them, which holds S to within 0.2.
TEST_F(AnimCurveTest, AVerticalHermiteEndTakesTheStandInSlope)
{
    constexpr double kS = 729577.9375;
    const struct
    {
        const char* name;
        std::vector<KeySpec> keys;
        // For the vertical start at t = 1/4, the terms in S are (1 - 8 + 16) / 64 = 9/64, and the
        // rest is -2/64 + 3/16 = 0.15625, together about 102597.
        double atQuarter;
        double atHalf;
    } cases[] = {
        {"vertical start", {{2, 0, 3, 1, 0, 0, 0, 1}, {3, 1, 3, 3}}, kS * 9 / 64 + 0.15625, kS / 8 + 0.5},
        {"vertical end", {{2, 0, 3, 3}, {3, 1, 1, 3, 0, 1}}, -kS * 3 / 64 + 0.15625, -kS / 8 + 0.5},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoAnimCurve curve;
        build(curve, test.keys);
        // Floats near 102597 are 1/128 apart, so 0.02 leaves room for just a few rounding steps.
        EXPECT_NEAR(curve.evaluate(2.25f), test.atQuarter, 0.02);
        EXPECT_NEAR(curve.evaluate(2.5f), test.atHalf, 0.02);
        // At the key itself the huge slope must cancel out and leave the exact value.
        EXPECT_EQ(curve.evaluate(3.0f), 1.0f);
    }
}

TEST_F(AnimCurveTest, BezierSegmentsMatchReferenceValues)
{
    struct BezierCase
    {
        const char* name;
        std::vector<KeySpec> keys;
        std::vector<std::pair<float, float>> table;
    };
    // The first row is 3x^2 - 2x^3, so 0.25 gives 0.1875 - 0.03125 = 0.15625. In the other two
    // rows time is not linear in the curve parameter, so the value depends on finding the right
    // parameter first.
    const BezierCase cases[] = {
        // Flat ends a third of the way in: the time curve is linear.
        {"smoothstep", {{0, 0, 3, 3}, {1, 1, 3, 3}}, {{0.25f, 0.15625f}, {0.5f, 0.5f}, {1.0f, 1.0f}}},
        {"solved for time",
         {{0, 0, 1, 1, 0, 0, 1, 2}, {2, 1, 1, 1, 1, 0, 0, 0}},
         {{0.1f, 0.11557784f}, {0.5f, 0.3856371f}, {1.0f, 0.64483948f}, {1.5f, 0.86015354f}, {1.9f, 0.98738655f}}},
        // A segment shorter than its handles: the inner time controls are
        // pulled back until the time curve is monotonic.
        {"constrained",
         {{0, 0, 1, 1, 0, 0, 1, 1}, {0.2f, 1, 1, 1, 1, 1, 0, 0}},
         {{0.02f, 0.022099213f},
          {0.05f, 0.065406771f},
          {0.1f, 0.1936751f},
          {0.15f, 0.89956759f},
          {0.19f, 0.98880806f}}},
    };
    for (const BezierCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoAnimCurve curve;
        // The last argument makes the curve weighted, which is what selects Bezier segments.
        build(curve, test.keys, true);
        // Finding the parameter for a given time costs some precision, so the tolerance is ten
        // times that of the Hermite table.
        for (const auto& [x, value] : test.table)
            EXPECT_NEAR(curve.evaluate(x), value, 2e-5f) << "x = " << x;
    }
}

TEST_F(AnimCurveTest, StepHoldsUntilTheNextKey)
{
    mivoAnimCurve curve;
    // The first key leaves with type 5 and the second with type 2, so holding must end at time 2
    // and a sloping segment must start there.
    build(curve, {{0, 1, 2, 5}, {2, 4, 2, 2}, {3, 0, 2, 2}});
    EXPECT_EQ(curve.evaluate(0.0f), 1.0f);
    EXPECT_EQ(curve.evaluate(1.999f), 1.0f);
    // At exactly 2 the new key already counts.
    EXPECT_EQ(curve.evaluate(2.0f), 4.0f);
    EXPECT_NE(curve.evaluate(2.5f), 4.0f);
}

TEST_F(AnimCurveTest, EvaluationOrderDoesNotChangeValues)
{
    // The cached key and segment must give what a fresh curve gives,
    // walking forward, backward, and jumping.
    const std::vector<KeySpec> keys = {{0, 0, 4, 4},  {1, 2, 2, 2}, {2, 2, 5, 5},
                                       {3, -1, 4, 4}, {5, 1, 3, 3}, {6, 0, 4, 4}};
    std::vector<float> times;
    // Steps of 1/8 are exact in binary, so the walk includes 6.5. It starts and ends half a unit
    // outside the keys, to pass through the ranges before the first and after the last one as
    // well.
    for (float x = -0.5f; x <= 6.5f; x += 0.125f)
        times.push_back(x);
    // The step of 0.375 meets the segments at other places than the forward walk did.
    for (float x = 6.5f; x >= -0.5f; x -= 0.375f)
        times.push_back(x);
    for (const float x : {5.5f, 0.5f, 3.0f, 2.9f, 3.1f, 1.0f, 6.0f, 0.0f})
        times.push_back(x);

    for (const bool weighted : {false, true})
    {
        // This one curve lives through the whole list of times, while the one it is compared with
        // is rebuilt for each time and has nothing cached.
        mivoAnimCurve walked;
        build(walked, keys, weighted);
        for (const float x : times)
        {
            mivoAnimCurve fresh;
            build(fresh, keys, weighted);
            // The comparison is exact: a remembered segment must yield the very floats a new one
            // does.
            EXPECT_EQ(walked.evaluate(x), fresh.evaluate(x)) << "x = " << x << " weighted " << weighted;
        }
    }
}

TEST_F(AnimCurveTest, InfinityModes)
{
    // First key (1, 1), last key (5, 3): range 4, quarter 1.
    const std::vector<KeySpec> keys = {{1, 1, 4, 4}, {2, 2.5f, 4, 4}, {5, 3, 2, 1, 0, 0, 2, 1}};
    // The modes are set after the keys, and each curve starts from the same three keys, so
    // differences come from the modes alone.
    const auto curveWith = [&](mivoAnimCurve& curve, int pre, int post)
    {
        build(curve, keys);
        curve.setPreInfinity(pre);
        curve.setPostInfinity(post);
    };

    mivoAnimCurve reference;
    curveWith(reference, kMivoInfinityConstant, kMivoInfinityConstant);
    EXPECT_EQ(reference.evaluate(-10.0f), 1.0f);
    EXPECT_EQ(reference.evaluate(10.0f), 3.0f);
    // Time 2 is a quarter into the range from 1 to 5, and time 4 is a quarter before its end; the
    // repeating modes below are all checked against these two values.
    const float atQuarter = reference.evaluate(2.0f);
    const float beforeLastQuarter = reference.evaluate(4.0f);

    mivoAnimCurve cycle;
    curveWith(cycle, kMivoInfinityCycle, kMivoInfinityCycle);
    // 6 is one past the end and maps to 1 + 1 = 2. 14 is 13 past the first key, three whole ranges
    // and 1, so it maps to 2 as well; 0 and -8 both map to 4.
    EXPECT_NEAR(cycle.evaluate(6.0f), atQuarter, 1e-6f);
    EXPECT_NEAR(cycle.evaluate(14.0f), atQuarter, 1e-6f);
    EXPECT_NEAR(cycle.evaluate(0.0f), beforeLastQuarter, 1e-6f);
    EXPECT_NEAR(cycle.evaluate(-8.0f), beforeLastQuarter, 1e-6f);

    mivoAnimCurve offset;
    curveWith(offset, kMivoInfinityCycleWithOffset, kMivoInfinityCycleWithOffset);
    // Each whole range shifts the value by the rise from first to last key, 3 - 1 = 2. Time 10
    // lies two ranges on and gets 4, and time 0 lies one range back and gets -2.
    EXPECT_NEAR(offset.evaluate(6.0f), atQuarter + 2.0f, 1e-6f);
    EXPECT_NEAR(offset.evaluate(10.0f), atQuarter + 4.0f, 1e-5f);
    EXPECT_NEAR(offset.evaluate(0.0f), beforeLastQuarter - 2.0f, 1e-6f);

    mivoAnimCurve oscillate;
    curveWith(oscillate, kMivoInfinityOscillate, kMivoInfinityOscillate);
    // Odd repeats run backward: 6 is reflected at 5 to 4. Time 10 lies in the second repeat, which
    // runs forward again, and maps to 2. Before the first key, 0 is reflected at 1 to 2.
    EXPECT_NEAR(oscillate.evaluate(6.0f), beforeLastQuarter, 1e-6f);
    EXPECT_NEAR(oscillate.evaluate(10.0f), atQuarter, 1e-6f);
    EXPECT_NEAR(oscillate.evaluate(0.0f), atQuarter, 1e-6f);
    EXPECT_NEAR(oscillate.evaluate(-4.0f), beforeLastQuarter, 1e-6f);

    // Linear: along the end tangents, the smooth (1, 1.5) before the first
    // key and the fixed (2, 1) after the last.
    mivoAnimCurve linear;
    curveWith(linear, kMivoInfinityLinear, kMivoInfinityLinear);
    // Two before the first key at slope 1.5 gives -2; six past the last at slope 0.5 gives 6.
    EXPECT_NEAR(linear.evaluate(-1.0f), 1.0f - 2.0f * 1.5f, 1e-5f);
    EXPECT_NEAR(linear.evaluate(11.0f), 3.0f + 6.0f * 0.5f, 1e-5f);
}

TEST_F(AnimCurveTest, SmallCurves)
{
    mivoAnimCurve empty;
    // A curve without keys has the value 0.
    EXPECT_EQ(empty.evaluate(1.0f), 0.0f);

    mivoAnimCurve one;
    build(one, {{2, 7, 4, 4}});
    for (const float x : {-5.0f, 2.0f, 9.0f})
        EXPECT_EQ(one.evaluate(x), 7.0f);
    // The range from first to last key has length zero here, so there is nothing to repeat or to
    // divide by, and the modes must not matter.
    one.setPostInfinity(kMivoInfinityCycleWithOffset);
    one.setPreInfinity(kMivoInfinityLinear);
    EXPECT_EQ(one.evaluate(-5.0f), 7.0f);
    EXPECT_EQ(one.evaluate(9.0f), 7.0f);
}

TEST_F(AnimCurveTest, UnknownInfinityModesEndWithoutRecursion)
{
    // Mode 2 (and any unknown code) evaluates at the offset into the range
    // itself, which may lie before the first key again.
    mivoAnimCurve curve;
    build(curve, {{10, 1, 3, 3}, {15, 2, 3, 3}});
    curve.setPreInfinity(2);
    curve.setPostInfinity(2);
    // 20 is two whole ranges of 5 past the first key, so the offset is 0. Time 0 lies before the
    // key at 10, where the other mode would apply in turn; the first key's value ends it.
    EXPECT_EQ(curve.evaluate(20.0f), 1.0f);
    EXPECT_EQ(curve.evaluate(-3.0f), 1.0f);
    curve.setPreInfinity(kMivoInfinityCycle);
    // Past the end mode 2 still holds: 21 gives offset 1, which lies before the first key. Cycling
    // then takes it one or more ranges on to 11.
    EXPECT_NEAR(curve.evaluate(21.0f), curve.evaluate(11.0f), 1e-6f);
}

TEST_F(AnimCurveTest, RecomputeSmoothTangentsFollowsMovedKeys)
{
    mivoAnimCurve curve;
    build(curve, threeKeys(4, 2));
    // Moving a key by itself leaves its neighbours' tangents as they were; the next call has to
    // bring the smooth ones up to date.
    curve.key(2)->setValue(5.0f);
    curve.recomputeSmoothTangents();
    float x;
    float y;
    curve.key(1)->inTangent(x, y);
    // The neighbours of key 1 are now (0, 0) and (3, 5).
    const Direction expected = unit(1, 5.0f / 3.0f);
    EXPECT_NEAR(x, expected.x, 1e-6f);
    EXPECT_NEAR(y, expected.y, 1e-6f);
    // Linear tangents are not recomputed.
    curve.key(1)->outTangent(x, y);
    // The line to the moved key would have direction (2, 3), but the old (2, -1) stays.
    EXPECT_NEAR(x, unit(2, -1).x, 1e-6f);
    EXPECT_NEAR(y, unit(2, -1).y, 1e-6f);
}

TEST_F(AnimCurveTest, BinaryFormRoundTrip)
{
    mivoAnimCurve curve;
    build(curve, {{0, 0, 4, 8}, {1, 2, 2, 5}, {2.5f, -1, 1, 1, 1, 3, 2, -1}, {4, 0.5f, 3, 3}}, true);
    curve.setPreInfinity(kMivoInfinityOscillate);
    curve.setPostInfinity(kMivoInfinityCycleWithOffset);

    std::ostringstream file;
    curve.write(file);
    const std::string bytes = file.str();
    // The header is four 32-bit integers: the two infinity modes, the weighted flag and the key
    // count. A key takes 32 bytes, six floats followed by two integers for the types.
    ASSERT_EQ(bytes.size(), 16u + 32u * 4u);
    int32_t header[4];
    std::memcpy(header, bytes.data(), sizeof(header));
    EXPECT_EQ(header[0], kMivoInfinityOscillate);
    EXPECT_EQ(header[1], kMivoInfinityCycleWithOffset);
    EXPECT_EQ(header[2], 1);
    EXPECT_EQ(header[3], 4);
    float second[6];
    int32_t secondTypes[2];
    // The second key starts at 16 + 32, and its types follow 24 bytes later, after the six floats.
    // Copying out avoids reading numbers at addresses that may not be aligned for them.
    std::memcpy(second, bytes.data() + 16 + 32, sizeof(second));
    std::memcpy(secondTypes, bytes.data() + 16 + 32 + 24, sizeof(secondTypes));
    EXPECT_EQ(second[0], 1.0f);
    EXPECT_EQ(second[1], 2.0f);
    EXPECT_EQ(second[4], 0.0f); // step: no out-tangent
    EXPECT_EQ(second[5], 0.0f);
    EXPECT_EQ(secondTypes[0], 2);
    EXPECT_EQ(secondTypes[1], 5);

    mivoBinaryCursor cursor(bytes.data(), bytes.size());
    mivoAnimCurve copy;
    ASSERT_TRUE(copy.read(cursor));
    // Nothing may be left over, or the next reader of a longer file would start in the wrong
    // place.
    EXPECT_EQ(cursor.remaining(), 0u);
    EXPECT_TRUE(copy.isWeighted());
    EXPECT_EQ(copy.preInfinity(), kMivoInfinityOscillate);
    EXPECT_EQ(copy.postInfinity(), kMivoInfinityCycleWithOffset);
    ASSERT_EQ(copy.keyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const mivoAnimCurveKey& a = *curve.key(i);
        const mivoAnimCurveKey& b = *copy.key(i);
        EXPECT_EQ(a.time(), b.time());
        EXPECT_EQ(a.value(), b.value());
        EXPECT_EQ(a.inTangentType(), b.inTangentType());
        EXPECT_EQ(a.outTangentType(), b.outTangentType());
        float ax;
        float ay;
        float bx;
        float by;
        a.inTangent(ax, ay);
        b.inTangent(bx, by);
        // Times and values must come back exactly, while the directions may differ by rounding.
        EXPECT_NEAR(ax, bx, 1e-6f);
        EXPECT_NEAR(ay, by, 1e-6f);
        a.outTangent(ax, ay);
        b.outTangent(bx, by);
        EXPECT_NEAR(ax, bx, 1e-6f);
        EXPECT_NEAR(ay, by, 1e-6f);
    }
    // The times -3 and 9 lie outside the keys, so the infinity modes that were read back are used
    // as well.
    for (const float x : {-3.0f, 0.5f, 1.7f, 3.3f, 9.0f})
        EXPECT_NEAR(copy.evaluate(x), curve.evaluate(x), 1e-5f) << "x = " << x;
}

TEST_F(AnimCurveTest, KeyCountsThatDoNotFitAreRefused)
{
    mivoAnimCurve curve;
    build(curve, {{0, 0, 2, 2}, {1, 1, 2, 2}, {2, 0, 2, 2}});
    std::ostringstream file;
    curve.write(file);
    const std::string whole = file.str();

    // The count is the fourth header integer, at byte 12; the rest of the data stays valid.
    const auto withCount = [&](int32_t count)
    {
        std::string bytes = whole;
        std::memcpy(bytes.data() + 12, &count, sizeof(count));
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The first row drops a single byte, which leaves the third key incomplete. With the huge
    // count the keys would need about 68 billion bytes, more than 32 bits can express, so the size
    // has to be compared without overflow and before room is made for the keys.
    const Case cases[] = {
        {"one key short", whole.substr(0, whole.size() - 1)},
        {"header only", whole.substr(0, 16)},
        {"half a header", whole.substr(0, 7)},
        {"negative count", withCount(-1)},
        {"huge count", withCount(0x7FFFFFFF)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        clearLog();
        mivoAnimCurve read;
        // One key is put in beforehand, so that a count of 0 afterwards proves the refused read
        // emptied the curve.
        build(read, {{5, 5, 2, 2}});
        mivoBinaryCursor cursor(test.bytes.data(), test.bytes.size());
        EXPECT_FALSE(read.read(cursor));
        EXPECT_EQ(read.keyCount(), 0);
        // The cursor is run to its end, so a later reader finds no data instead of starting in the
        // middle of a broken curve.
        EXPECT_EQ(cursor.remaining(), 0u);
        const std::vector<std::string> errors = errorLines();
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 tests whether the line begins with this word.
        EXPECT_EQ(errors.back().rfind("parseError", 0), 0u) << errors.back();
        // The emptied curve can still be evaluated, and gives 0 like one that had no keys to start
        // with.
        EXPECT_EQ(read.evaluate(1.0f), 0.0f);
    }

    // A count that fits leaves what follows for the next reader.
    const std::string followed = whole + "tail";
    mivoBinaryCursor cursor(followed.data(), followed.size());
    mivoAnimCurve read;
    EXPECT_TRUE(read.read(cursor));
    EXPECT_EQ(read.keyCount(), 3);
    EXPECT_EQ(cursor.remaining(), 4u);
}
