#pragma once

#include <array>
#include <cstdint>

class mivoTextureHolder;

// What a draw renders into: texture holders in attachment order (null
// entries allowed), a cube-map face (0 none, 1..6 for +X, -X, +Y, -Y, +Z, -Z)
// and whether any holder is multisampled. A holder whose texture has a depth
// format is the depth target, every other one the next colour target. A set
// without a target is the default frame buffer.
struct mivoRenderTargetSet
{
    mivoRenderTargetSet() = default;
    mivoRenderTargetSet(mivoTextureHolder* target0, mivoTextureHolder* target1, mivoTextureHolder* target2,
                        int32_t face);
    // Three colour places and a depth place.
    mivoRenderTargetSet(mivoTextureHolder* color0, mivoTextureHolder* color1, mivoTextureHolder* color2,
                        mivoTextureHolder* depth);

    std::array<mivoTextureHolder*, 4> targets{};
    int32_t cubeFace = 0;
    bool multisample = false;

    bool isDefaultFramebuffer() const
    {
        for (const mivoTextureHolder* target : targets)
            if (target)
                return false;
        return true;
    }
};
