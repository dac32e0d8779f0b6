/*
 * Enters the material and light node classes in the caller's type list, each under the string that
 * names its type. It creates no nodes; the order of the calls is the registration order the header
 * promises, so moving a line changes that order.
 */
#include "nodes/materials/mivoMaterialNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "nodes/materials/mivoDirectionalLightNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "nodes/materials/mivoNativeShaderNode.h"
#include "nodes/materials/mivoParticleShaderNode.h"
#include "nodes/materials/mivoPointLightNode.h"
#include "nodes/materials/mivoSphericalAmbientLightNode.h"
#include "nodes/materials/mivoUberLightNode.h"

void registerMaterialNodeTypes(mivoNodeTypeList& types)
{
    // The only class entered with addAbstract, and it goes in ahead of the concrete lights.
    types.addAbstract<mivoLightNode>("mivoLight");
    types.add<mivoNativeShaderNode>("mivoNativeShader");
    types.add<mivoFurShaderNode>("mivoFurShader");
    types.add<mivoParticleShaderNode>("mivoParticleShader");
    types.add<mivoBlitterObjectShaderNode>("mivoBlitterObjectShader");
    types.add<mivoCloudShaderNode>("mivoCloudShader");
    types.add<mivoPointLightNode>("mivoPointLight");
    types.add<mivoSphericalAmbientLightNode>("mivoSphericalAmbientLight");
    types.add<mivoDirectionalLightNode>("mivoDirectionalLight");
    types.add<mivoUberLightNode>("mivoUberLight");
}
