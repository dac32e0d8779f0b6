#pragma once

#include <string>

class mivoDependencyNode;

// Where a node's attribute stands, as the demo nodes' messages end:
// " (scene harbour, node cameraShake, attribute ie)"; a node outside any
// loaded scene is named without one. Names are written printable.
std::string mivoNodePlace(const mivoDependencyNode& node, const std::string& attribute);
