/*
 * Turns camera attribute values and a target size into the rectangle of pixels to draw in and the
 * box to project with. The size is first shrunk by the rendered fraction, then the film fit picks
 * the side that stays full while the other may be boxed. The viewport and the projection boxes
 * must agree on when the frame is boxed, or the picture stretches. No state is kept: the shake too
 * finds its noise texel from its arguments alone.
 */
#include "graph/mivoCameraProjection.h"

#include <cmath>
#include <cstdint>

namespace mivoCameraProjection
{
namespace
{
// Millimetres of focal length per inch of film aperture.
constexpr float kInchesPerMillimetre = 0.03937f;

// Toward zero, as a cast does, for every float: NaN gives 0 and a value
// beyond the int range the nearer end of it (a cast of those is undefined).
int32_t truncated(float value)
{
    if (!(value == value))
        return 0;
    // INT32_MAX itself has no exact float; 2 to the 31st does, and is the first value too large to
    // cast.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

int32_t renderedSize(int32_t size, float fraction)
{
    return truncated(static_cast<float>(size) * fraction);
}

int32_t filmFit(int32_t fitAttribute, int32_t width, int32_t height)
{
    if (fitAttribute != 0)
        return fitAttribute;
    return width > height ? 1 : 2;
}

float aspectRatio(bool orthographic, float horizontalAperture, float verticalAperture)
{
    if (orthographic)
        return 1.0f;
    if (std::fabs(verticalAperture) < 0.00001f)
        verticalAperture = 1.0f;
    return horizontalAperture / verticalAperture;
}

float renderedFraction(float shakeAmount, float portionWidth)
{
    // A shake of 0.5 with a portion of 1 leaves 1 - 0.45 = 0.55 of each side.
    return (1.0f - 0.9f * std::fabs(shakeAmount)) * portionWidth;
}

Viewport viewport(int32_t width, int32_t height, float fraction, int32_t fitAttribute, float aspect)
{
    const int32_t w = renderedSize(width, fraction);
    const int32_t h = renderedSize(height, fraction);
    const int32_t fit = filmFit(fitAttribute, w, h);
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    // Film wider than the frame leaves bars above and below: 1920 x 1080 with aspect 2 gives a
    // height of 960, starting at y = 60.
    if (fit == 1 && aspect > ratio)
    {
        const int32_t boxed = truncated(static_cast<float>(w) / aspect);
        return {0, (h - boxed) / 2, w, boxed};
    }
    if (fit != 1 && aspect < ratio)
    {
        const int32_t boxed = truncated(aspect * static_cast<float>(h));
        return {(w - boxed) / 2, 0, boxed, h};
    }
    return {0, 0, w, h};
}

Box perspective(float focalLength, float horizontalAperture, float verticalAperture, int32_t fitAttribute,
                int32_t width, int32_t height, float nearClip, float farClip)
{
    const float aspect = aspectRatio(false, horizontalAperture, verticalAperture);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float ratio = w / h;
    Box box;
    box.nearClip = nearClip;
    box.farClip = farClip;
    if (filmFit(fitAttribute, width, height) == 1)
    {
        const float t = std::tan(std::atan((horizontalAperture * 0.5f) / (focalLength * kInchesPerMillimetre)));
        box.left = -nearClip * t;
        box.right = nearClip * t;
        // A boxed viewport has the film's shape, so the height follows the aspect; otherwise the
        // whole frame is drawn and its own h / w applies.
        box.top = aspect > ratio ? nearClip * t / aspect : nearClip * t * h / w;
        box.bottom = -box.top;
    }
    else
    {
        const float t = std::tan(std::atan((verticalAperture * 0.5f) / (focalLength * kInchesPerMillimetre)));
        box.bottom = -nearClip * t;
        box.top = nearClip * t;
        box.right = aspect < ratio ? nearClip * t * aspect : nearClip * t * w / h;
        box.left = -box.right;
    }
    return box;
}

Box orthographic(float orthographicWidth, int32_t fitAttribute, int32_t width, int32_t height, float nearClip,
                 float farClip)
{
    const float half = orthographicWidth / 2.0f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float ratio = w / h;
    Box box{-half, half, -half, half, nearClip, farClip};
    if (filmFit(fitAttribute, width, height) == 1)
    {
        // A forced horizontal fit on a tall frame keeps the square box, because the viewport, with
        // an orthographic aspect of 1, is then square too. Otherwise a width of 10 on 2000 x 1000
        // gives a top of 2.5.
        if (!(ratio < 1.0f))
        {
            box.bottom = -half * h / w;
            box.top = half * h / w;
        }
    }
    else if (!(ratio > 1.0f))
    {
        box.left = -half * ratio;
        box.right = half * ratio;
    }
    return box;
}

int32_t shakeTexel(int32_t counter, int32_t noiseWidth, float phase)
{
    if (noiseWidth <= 0)
        return 0;
    const float n = static_cast<float>(noiseWidth);
    // The wobble stays within -5 and 5, so the divisor below lies in 25 to 35 and cannot be zero.
    const int32_t wobble = truncated(std::sin(static_cast<float>(counter) / n * 3.1415927f) * 5.0f);
    // The phase comes from other nodes' attributes: a negative or huge one
    // must still land inside the picture.
    float scaled = n * phase;
    if (!(scaled == scaled))
        scaled = 0.0f;
    // Bounded before the cast, which is undefined for a float beyond the integer's range.
    scaled = std::fmax(-1.0e9f, std::fmin(1.0e9f, scaled));
    const int64_t first = static_cast<int64_t>(scaled);
    const int64_t step = counter % (wobble + 30);
    const int64_t index = (first + step) % noiseWidth;
    // The remainder takes the dividend's sign: in a picture 256 wide, an index of -2 wraps to 254.
    return static_cast<int32_t>(index < 0 ? index + noiseWidth : index);
}
} // namespace mivoCameraProjection
