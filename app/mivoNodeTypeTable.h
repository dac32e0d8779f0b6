#pragma once

#include "app/mivoPreviewPipeline.h"

#include <cstdint>
#include <span>

// One row of a node-type registration table: the type id (the class's own
// constant), the script type name, and whether nodes of the type are made by
// name. A creatable row whose class is not part of the engine yet has no
// creator and registers like an abstract one until its class is added.
struct mivoNodeTypeRow
{
    const char* name;
    int32_t typeId;
    bool isAbstract;
    mivoNodeCreator creator;
};

constexpr int32_t kMivoBuiltinTypeIdBase = 0x800000;
constexpr int32_t kMivoEngineTypeIdBase = 0x900000;

// The standard scene types, in registration order.
std::span<const mivoNodeTypeRow> builtinNodeTypeRows();
// The engine's own node types, in registration order.
std::span<const mivoNodeTypeRow> engineNodeTypeRows();
