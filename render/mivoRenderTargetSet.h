#pragma once

#include <array>
#include <cstdint>

class mivoTextureHolder;

// What a draw renders into: up to three texture holders in attachment order
// (null entries allowed), a cube-map face (0 none, 1..6 for +X, -X, +Y, -Y,
// +Z, -Z) and whether any holder is multisampled. A set without a target is
// the default frame buffer.
struct mivoRenderTargetSet
{
    std::array<mivoTextureHolder*, 3> targets{};
    int32_t cubeFace = 0;
    bool multisample = false;

    bool isDefaultFramebuffer() const { return !targets[0] && !targets[1] && !targets[2]; }
};
