/*
 * Checks the camera's projection maths as plain functions of numbers, without a node or scene.
 * Film fit and aspect ratio feed the viewport, which letterboxes the film inside a target, and the
 * perspective and orthographic boxes, which have to agree with that letterboxing. Most tests run a
 * table of inputs and expected results. Sizes and shake texels are also driven with NaN,
 * infinities and huge values, since they end up as integers.
 */
#include "graph/mivoCameraProjection.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace mivoCameraProjection;

TEST(CameraProjection, FilmFitAndAspectRatio)
{
    // Fit 0 picks by frame shape: wider than high gives 1, anything else 2, the square included.
    // Other values pass through unchanged.
    EXPECT_EQ(filmFit(0, 1280, 720), 1);
    EXPECT_EQ(filmFit(0, 720, 1280), 2);
    EXPECT_EQ(filmFit(0, 512, 512), 2);
    EXPECT_EQ(filmFit(1, 720, 1280), 1);
    EXPECT_EQ(filmFit(3, 1280, 720), 3);

    EXPECT_FLOAT_EQ(aspectRatio(false, 3.6f, 2.4f), 1.5f);
    EXPECT_FLOAT_EQ(aspectRatio(true, 3.6f, 2.4f), 1.0f);
    EXPECT_FLOAT_EQ(aspectRatio(false, 3.6f, 0.0f), 3.6f);
    // A tiny aperture counts as zero; dividing by it would give a ratio of 3.6 million.
    EXPECT_FLOAT_EQ(aspectRatio(false, 3.6f, 0.000001f), 3.6f);
}

TEST(CameraProjection, LetterboxedViewports)
{
    struct Case
    {
        int32_t width, height;
        float fraction;
        int32_t fit;
        float aspect;
        Viewport expected;
    };
    // Sizes are truncated and the remainder is split evenly. 1000 / 1.5 gives 666 rows, leaving
    // 334, so y is 167; under vertical fit 500 x 1.5 gives 750 columns, leaving 250, so x is 125.
    const Case cases[] = {
        // Wider film than frame under horizontal fit: bars above and below.
        {1000, 1000, 1.0f, 1, 1.5f, {0, 167, 1000, 666}},
        // A frame wider than the film fills the target.
        {2000, 1000, 1.0f, 1, 1.5f, {0, 0, 2000, 1000}},
        // "pw" 0.5 renders half the target.
        {1024, 512, 0.5f, 1, 1.5f, {0, 0, 512, 256}},
        // Vertical fit of a narrow film in a wide frame: bars left and right.
        {1000, 500, 1.0f, 2, 1.5f, {125, 0, 750, 500}},
        // Automatic fit of a tall frame is vertical: the film is not narrower.
        {500, 1000, 1.0f, 0, 1.5f, {0, 0, 500, 1000}},
        // No target renders nothing.
        {0, 0, 1.0f, 1, 1.5f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " fit " + std::to_string(c.fit));
        const Viewport v = viewport(c.width, c.height, c.fraction, c.fit, c.aspect);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
    // A first argument of 0 leaves the fraction alone, while -0.5 brings a full 1.0 down to 0.55.
    EXPECT_FLOAT_EQ(renderedFraction(0.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(renderedFraction(-0.5f, 1.0f), 0.55f);
}

TEST(CameraProjection, RenderedSizesOfAnyFraction)
{
    // Toward zero within the int range, its nearer end beyond it, 0 for NaN.
    struct Case
    {
        int32_t size;
        float fraction;
        int32_t expected;
    };
    // 1000 x -0.0019 is -1.9 and becomes -1, where rounding down would give -2. INT32_MAX turned
    // into a float rounds up to 2147483648, one past the range, so even a fraction of 1 needs the
    // clamp before the conversion.
    const Case cases[] = {
        {1024, 0.5f, 512},
        {1000, -0.0019f, -1},
        {1000, 1e30f, INT32_MAX},
        {1000, -1e30f, INT32_MIN},
        {1000, std::numeric_limits<float>::infinity(), INT32_MAX},
        {1000, std::numeric_limits<float>::quiet_NaN(), 0},
        {2147483647, 1.0f, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderedSize(c.size, c.fraction), c.expected) << c.size << " x " << c.fraction;
    // A NaN fraction gives a size of 0, and the viewport then stays at the origin with no extent.
    const Viewport none = viewport(1000, 1000, std::numeric_limits<float>::quiet_NaN(), 1, 1.5f);
    EXPECT_EQ((std::array{none.x, none.y, none.width, none.height}), (std::array{0, 0, 0, 0}));
}

TEST(CameraProjection, Projections)
{
    // About 1.306. Perspective edges are this times the near distance, so a near plane of 0.1 puts
    // the right edge at about 0.1306.
    const float t = 1.8f / (35.0f * 0.03937f); // half the default aperture over the focal length
    struct Case
    {
        const char* name;
        Box box;
        Box expected;
    };
    // The fitted axis keeps its full extent; the other shrinks with the frame but never grows past
    // the film or the given width. Orthographic width 10 at 1280 x 720 gives a top of 5 x 720 /
    // 1280 = 2.8125, while 720 x 1280 stays at 5 because the viewport adds bars instead.
    const Case cases[] = {
        {"perspective, film wider than frame",
         perspective(35, 3.6f, 2.4f, 1, 1000, 1000, 0.1f, 1000),
         {-0.1f * t, 0.1f * t, -0.1f * t / 1.5f, 0.1f * t / 1.5f, 0.1f, 1000}},
        {"perspective, frame wider than film",
         perspective(35, 3.6f, 2.4f, 1, 2000, 1000, 0.1f, 1000),
         {-0.1f * t, 0.1f * t, -0.05f * t, 0.05f * t, 0.1f, 1000}},
        {"perspective, vertical fit", perspective(35, 3.6f, 3.6f, 2, 2000, 1000, 1, 10), {-t, t, -t, t, 1, 10}},
        {"perspective, vertical fit of a tall frame",
         perspective(35, 3.6f, 3.6f, 2, 500, 1000, 1, 10),
         {-0.5f * t, 0.5f * t, -t, t, 1, 10}},
        {"orthographic, horizontal fit",
         orthographic(10, 1, 1280, 720, 0.1f, 1000),
         {-5, 5, -2.8125f, 2.8125f, 0.1f, 1000}},
        {"orthographic, horizontal fit of a tall frame",
         orthographic(10, 1, 720, 1280, 0.1f, 1000),
         {-5, 5, -5, 5, 0.1f, 1000}},
        {"orthographic, vertical fit", orthographic(10, 2, 1280, 720, 0.1f, 1000), {-5, 5, -5, 5, 0.1f, 1000}},
        {"orthographic, vertical fit of a tall frame",
         orthographic(8, 2, 500, 1000, 0.1f, 1000),
         {-2, 2, -4, 4, 0.1f, 1000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.box.left, c.expected.left, 1e-5f);
        EXPECT_NEAR(c.box.right, c.expected.right, 1e-5f);
        EXPECT_NEAR(c.box.bottom, c.expected.bottom, 1e-5f);
        EXPECT_NEAR(c.box.top, c.expected.top, 1e-5f);
        // Clip distances are passed through untouched, so they compare exactly, unlike the
        // computed edges.
        EXPECT_EQ(c.box.nearClip, c.expected.nearClip);
        EXPECT_EQ(c.box.farClip, c.expected.farClip);
    }
}

TEST(CameraProjection, ShakeTexelStaysInsideThePicture)
{
    // Counter 0, phase 0.5 of a 256-texel picture: texel 128.
    EXPECT_EQ(shakeTexel(0, 256, 0.5f), 128);
    // The counter steps along: 10 % (trunc(sin(10/256 pi) x 5) + 30) = 10.
    EXPECT_EQ(shakeTexel(10, 256, 0.5f), 138);
    // Negative, beyond the int range, infinite and NaN phases must all land inside the row. 0.999
    // starts at texel 255 of 256, so any step of the counter has to wrap.
    const float phases[] = {-0.75f,        -1.0e6f, 1.0e12f, -1.0e12f, 3.9f, std::numeric_limits<float>::infinity(),
                            std::nanf(""), 0.999f};
    for (const float phase : phases)
        for (const int32_t counter : {0, 1, 29, 1000, 123456})
            for (const int32_t width : {1, 3, 256})
            {
                const int32_t texel = shakeTexel(counter, width, phase);
                EXPECT_GE(texel, 0) << phase << " " << counter << " " << width;
                EXPECT_LT(texel, width) << phase << " " << counter << " " << width;
            }
    // A picture without width yields 0 instead of a remainder by zero; that index names no texel.
    EXPECT_EQ(shakeTexel(5, 0, 0.5f), 0);
}
