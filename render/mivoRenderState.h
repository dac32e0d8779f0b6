#pragma once

#include "core/mivoMatrix.h"

#include <cstdint>
#include <string>

// The state a draw applies. Every code is the OpenGL enumeration value
// itself, so the OpenGL back-end passes the fields through unchanged. Copied
// whole between the current state, the saved states and the last-applied copy.
struct mivoRenderState
{
    // Bits of a rendering mask: which buffers a render-target slot writes.
    static constexpr int32_t kMaskDepth = 1;
    static constexpr int32_t kMaskRed = 2;
    static constexpr int32_t kMaskGreen = 4;
    static constexpr int32_t kMaskBlue = 8;
    static constexpr int32_t kMaskAlpha = 16;
    static constexpr int32_t kMaskColor = 30;
    static constexpr int32_t kMaskAll = 31;
    // -1 in a comparison or blend-factor field turns that test or blending off.
    static constexpr int32_t kOff = -1;
    static constexpr int32_t kClockwise = 1;
    static constexpr int32_t kCounterClockwise = 2;

    mivoMatrix projection;
    mivoMatrix modelView;
    int32_t viewportX = 0;
    int32_t viewportY = 0;
    int32_t viewportWidth = 100;
    int32_t viewportHeight = 100;
    int32_t depthFunction = 515; // less or equal
    // Only slot 0 reaches the API.
    int32_t renderingMask[4] = {kMaskAll, kMaskAll, kMaskAll, kMaskAll};
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t blendEquation = 32774; // add
    int32_t srcBlendFactor = kOff;
    int32_t destBlendFactor = kOff;
    // Applied only when both magnitudes exceed 0.0001.
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;
    int32_t faceOrientation = kCounterClockwise;
    bool cullFace = true;
    int32_t alphaFunction = kOff;
    float alphaReference = 0.01f;

    // The state as the lines dumpRenderState logs.
    std::string text() const;
    // Logs text() as one info message.
    void dumpRenderState() const;

    static const char* depthFunctionName(int32_t code);
    static const char* renderingMaskName(int32_t mask);
    static const char* blendFactorName(int32_t code);
};
