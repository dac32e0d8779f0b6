#pragma once

class mivoNodeTypeList;

// The textures and the displacements, in registration order.
void registerTextureNodeTypes(mivoNodeTypeList& types);
