#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>

class mivoNodeTypeList;

// The demo flow and the player interface, in registration order.
void registerDemoNodeTypes(mivoNodeTypeList& types);
