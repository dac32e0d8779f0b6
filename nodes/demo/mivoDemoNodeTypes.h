#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>

class mivoNodeTypeList;

// The timeline-control node's type id, which the frame looks its nodes up
// by; it moves into mivoTimeLineControlNode as its kTypeId with the class.
constexpr int32_t kMivoTimeLineControlTypeId = kMivoEngineTypeIdBase + 75;

// The demo flow and the player interface, in registration order.
void registerDemoNodeTypes(mivoNodeTypeList& types);
