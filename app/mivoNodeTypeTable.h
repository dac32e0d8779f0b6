#pragma once

#include "graph/mivoBuiltinNodeTypes.h"
#include "graph/mivoNodeTypeList.h"

#include <span>

// The engine's own node types: every family of nodes/ registers its types
// through its one function, called here in a fixed order (materials,
// geometry, textures, post-processing, demo flow), each family's in its own
// order. The preview pipeline's registerEngineNodeTypes registers them.
const mivoNodeTypeList& engineNodeTypes();
inline std::span<const mivoNodeTypeRow> engineNodeTypeRows()
{
    return engineNodeTypes().rows();
}
