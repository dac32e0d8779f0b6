#pragma once

class mivoNodeTypeList;

// The materials and lights, in registration order.
void registerMaterialNodeTypes(mivoNodeTypeList& types);
