#pragma once

class mivoNodeTypeList;

// The procedural geometry, in registration order.
void registerGeometryNodeTypes(mivoNodeTypeList& types);
