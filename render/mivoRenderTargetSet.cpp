/*
 * Builds target sets and works out once, at construction, whether any holder is multisampled;
 * changing `targets` later leaves that flag as it was.
 */
#include "render/mivoRenderTargetSet.h"

#include "render/mivoTextureHolder.h"

namespace
{
bool anyMultisample(const std::array<mivoTextureHolder*, 4>& targets)
{
    for (const mivoTextureHolder* target : targets)
        if (target && target->isMultisample())
            return true;
    return false;
}
} // namespace

// The fourth argument's type picks the constructor: an integer is a cube face, a pointer the depth
// place. `targets` is declared before `multisample`, so it is already filled when read.
mivoRenderTargetSet::mivoRenderTargetSet(mivoTextureHolder* target0, mivoTextureHolder* target1,
                                         mivoTextureHolder* target2, int32_t face)
    : targets{target0, target1, target2, nullptr}, cubeFace(face), multisample(anyMultisample(targets))
{
}

mivoRenderTargetSet::mivoRenderTargetSet(mivoTextureHolder* color0, mivoTextureHolder* color1,
                                         mivoTextureHolder* color2, mivoTextureHolder* depth)
    : targets{color0, color1, color2, depth}, multisample(anyMultisample(targets))
{
}
