#pragma once

#include "graph/mivoNodeTypeList.h"

// The standard scene types the scene exporter writes, in registration order;
// the preview pipeline registers them itself.
const mivoNodeTypeList& builtinNodeTypes();
inline std::span<const mivoNodeTypeRow> builtinNodeTypeRows()
{
    return builtinNodeTypes().rows();
}
