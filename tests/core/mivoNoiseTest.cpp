#include "core/mivoNoise.h"

#include "core/mivoRandom.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
TEST(RandomTest, SequenceFromSeedZero)
{
    mivoRandom random(0);
    EXPECT_EQ(random.next(), 374441u);
    EXPECT_EQ(random.next(), 106772u);
    EXPECT_EQ(random.next(), 1558718u);
    EXPECT_EQ(random.maximum(), 1770874u);

    random.setSeed(0);
    EXPECT_EQ(random.next(), 374441u);
    EXPECT_EQ(random.seed(), 0u);
}

TEST(RandomTest, SameSeedSameSequence)
{
    mivoRandom a(12345);
    mivoRandom b(12345);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.next(), b.next()) << i;
}

TEST(RandomTest, SeedsAtOrAboveTheModulusStillStayBelowIt)
{
    for (uint32_t seed : {1770875u, 1770876u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        mivoRandom random(seed);
        // The first product wraps in 32 bits, as the sequence defines it.
        EXPECT_EQ(random.next(), (2416u * seed + 374441u) % 1770875u) << seed;
        for (int i = 0; i < 100; ++i)
            EXPECT_LT(random.next(), 1770875u) << seed;
    }
}

TEST(RandomTest, RangesFollowTheState)
{
    mivoRandom ones(0);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ones.nextInt(1), 0u);

    mivoRandom random(0);
    EXPECT_EQ(random.nextInt(1000), 374441u % 1000u);

    // state * (x * scale), with x * scale formed in double from the floats.
    const double scale = double(1.0f / 1770874.0f);
    mivoRandom floats(0);
    EXPECT_EQ(floats.nextFloat(2.0f), float(374441.0 * (2.0 * scale)));
    EXPECT_EQ(floats.uniform(-1.0f, 3.0f), float(-1.0 + 106772.0 * (4.0 * scale)));
}

TEST(RandomTest, TopOfTheRangeIsReachable)
{
    // The state before 1770874 in this sequence; the next step reaches it.
    mivoRandom random(0);
    uint32_t before = 0;
    for (uint32_t state = 0; state < 1770875u; ++state)
        if ((2416u * state + 374441u) % 1770875u == 1770874u)
        {
            before = state;
            break;
        }
    random.setSeed(before);
    EXPECT_NEAR(random.nextFloat(5.0f), 5.0f, 1e-6f);
    random.setSeed(before);
    EXPECT_NEAR(random.uniform(2.0f, 7.0f), 7.0f, 1e-6f);
}

TEST(NoiseTest, PermutationIsFixedAndRepeated)
{
    buildNoisePermutation();
    const uint8_t* p = noisePermutation();
    int seen[256] = {};
    for (int k = 0; k < 256; ++k)
    {
        ++seen[p[k]];
        EXPECT_EQ(p[256 + k], p[k]) << k;
    }
    for (int value = 0; value < 256; ++value)
        EXPECT_EQ(seen[value], 1) << value;
    // The shuffle draws 41, 18467, 6334 first, which fixes these entries.
    const uint8_t first[8] = {226, 174, 34, 215, 180, 150, 125, 70};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(p[k], first[k]) << k;
}

TEST(NoiseTest, GradientTable)
{
    const float x = 1.0f, y = 10.0f, z = 100.0f;
    const float expected[16] = {x + y, -x + y, x - y, -x - y, x + z, -x + z, x - z, -x - z,
                                y + z, -y + z, y - z, -y - z, x + y, -x + y, y - z, -y - z};
    for (int h = 0; h < 16; ++h)
        EXPECT_EQ(noiseGradient(h, x, y, z), expected[h]) << h;
    EXPECT_EQ(noiseGradient(16, x, y, z), 0.0f);
    EXPECT_EQ(noiseGradient(-1, x, y, z), 0.0f);
}

TEST(NoiseTest, ZeroAtLatticePoints)
{
    for (const float p : {0.0f, 1.0f, -1.0f, 7.0f, -128.0f, 300.0f})
    {
        EXPECT_EQ(perlinNoise3(p, 2.0f * p, -p), 0.0f) << p;
    }
    EXPECT_EQ(perlinNoise3(1.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_EQ(perlinNoise3(-1.0f, -2.0f, -3.0f), 0.0f);
}

TEST(NoiseTest, WorkedValues)
{
    struct Case
    {
        float x, y, z;
        uint32_t bits;
    };
    // Bit patterns worked out independently from the noise definition in
    // single precision.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0x3ec00000},     {1.25f, 2.5f, 3.75f, 0x3e25c000},    {-0.3f, 0.7f, -1.9f, 0x3ea53057},
        {10.1f, -20.2f, 30.3f, 0x3ce3284c}, {255.5f, 256.5f, -0.5f, 0xbe000000}, {0.1f, 0.2f, 0.3f, 0x3e3e9951},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(perlinNoise3(c.x, c.y, c.z)), c.bits) << c.x << " " << c.y << " " << c.z;
    // Only the low 8 bits of the cell pick the hash.
    EXPECT_EQ(perlinNoise3(0.5f + 256.0f, 0.5f - 512.0f, 0.5f), perlinNoise3(0.5f, 0.5f, 0.5f));
}

TEST(NoiseTest, CoordinatesBeyondTheIntegersWrapOrGiveZero)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y, z;
        // The point of the first 256 cells the coordinates stand for; its
        // noise is the expected value. NaN: no point, the noise is 0.
        float wrappedX, wrappedY, wrappedZ;
    };
    // Floats of 2^31 and beyond are whole multiples of 256: cell 0.
    const Case cases[] = {
        {2147483648.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f}, {-2147483648.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f},
        {0.75f, 1e30f, 0.25f, 0.75f, 0.0f, 0.25f},       {0.75f, 0.5f, -1e30f, 0.75f, 0.5f, 0.0f},
        {0.75f, 0.5f, 3.0e9f + 0.5f, 0.75f, 0.5f, 0.0f}, {nan, 0.5f, 0.25f, nan, nan, nan},
        {0.75f, infinity, 0.25f, nan, nan, nan},         {0.75f, 0.5f, -infinity, nan, nan, nan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        const float expected = std::isnan(c.wrappedX) ? 0.0f : perlinNoise3(c.wrappedX, c.wrappedY, c.wrappedZ);
        EXPECT_EQ(perlinNoise3(c.x, c.y, c.z), expected);
        // Turbulence at frequency 1 with one octave is the noise's size.
        EXPECT_EQ(perlinTurbulence(c.x, c.y, c.z, 1.0f, 1), std::fabs(expected));
    }
    // Octaves whose frequency carries a coordinate past the float range add nothing.
    EXPECT_TRUE(std::isfinite(perlinTurbulence(1e30f, 0.5f, 0.25f, 1.0f, 200)));
}

TEST(NoiseTest, TurbulenceSumsOctaves)
{
    EXPECT_EQ(perlinTurbulence(0.3f, 0.6f, 0.9f, 1.0f, 0), 0.0f);
    EXPECT_EQ(perlinTurbulence(0.3f, 0.6f, 0.9f, 1.0f, -3), 0.0f);
    EXPECT_EQ(perlinTurbulence(0.3f, 0.6f, 0.9f, 2.0f, 1), std::fabs(perlinNoise3(0.6f, 1.2f, 1.8f)));
    EXPECT_EQ(std::bit_cast<uint32_t>(perlinTurbulence(0.3f, 0.6f, 0.9f, 1.0f, 4)), 0x3eeba9ccu);
    EXPECT_EQ(std::bit_cast<uint32_t>(perlinTurbulence(1.7f, -2.2f, 0.4f, 0.5f, 6)), 0x3e136235u);
}
} // namespace
