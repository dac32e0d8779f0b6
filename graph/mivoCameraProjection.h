#pragma once

#include <cstddef>
#include <cstdint>

// The camera's projection arithmetic as pure functions of its attribute
// values, so that the tables of cases can be checked without a scene.
namespace mivoCameraProjection
{
// A left, right, bottom, top, near, far box as the renderer's frustum and
// orthographic multiplications take it.
struct Box
{
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
};

struct Viewport
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The film-fit attribute "ff" when it is not 0; automatic fit (0) is
// horizontal (1) for a wide frame and vertical (2) otherwise.
int32_t filmFit(int32_t fitAttribute, int32_t width, int32_t height);
// 1 for an orthographic camera, else the film aperture's width over its
// height, a height too close to 0 counting as 1.
float aspectRatio(bool orthographic, float horizontalAperture, float verticalAperture);
// The share of the target that is rendered: the "pw" fraction, shrunk while
// the camera shakes.
float renderedFraction(float shakeAmount, float portionWidth);
// A size times the rendered fraction, truncated toward zero; NaN gives 0 and
// a product beyond the int range the nearer end of it.
int32_t renderedSize(int32_t size, float fraction);
// The letterboxed viewport for a target of width x height.
Viewport viewport(int32_t width, int32_t height, float fraction, int32_t fitAttribute, float aspect);
// The perspective frustum for a rendered size of width x height.
Box perspective(float focalLength, float horizontalAperture, float verticalAperture, int32_t fitAttribute,
                int32_t width, int32_t height, float nearClip, float farClip);
// The orthographic box of the width "ow" for a rendered size of width x height.
Box orthographic(float orthographicWidth, int32_t fitAttribute, int32_t width, int32_t height, float nearClip,
                 float farClip);

// Which texel of a noise picture n texels wide the shake reads at the given
// frame counter and phase; always in 0 .. n - 1 (0 for an empty picture),
// whatever the phase.
int32_t shakeTexel(int32_t counter, int32_t noiseWidth, float phase);
} // namespace mivoCameraProjection
