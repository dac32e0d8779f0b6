#pragma once

class mivoNodeTypeList;

// The post-processing effects, in registration order.
void registerPostNodeTypes(mivoNodeTypeList& types);
