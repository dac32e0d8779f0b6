#pragma once

#include <cstdint>
#include <span>

class mivoDependencyNode;
class mivoPPEffect;

// Makes a new effect of one row for the owning post-processing node and the
// element of "eft" it is made from.
using mivoPPEffectFactory = mivoPPEffect* (*)(mivoDependencyNode* owner, int32_t index);

struct mivoPPEffectRow
{
    // The name a scene writes in "eft", matched exactly.
    const char* name;
    mivoPPEffectFactory factory;
};

// The effects a post-processing chain can hold, in registration order.
std::span<const mivoPPEffectRow> mivoPPEffectRows();
