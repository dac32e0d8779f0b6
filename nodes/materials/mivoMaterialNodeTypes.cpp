#include "nodes/materials/mivoMaterialNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/materials/mivoDirectionalLightNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "nodes/materials/mivoNativeShaderNode.h"
#include "nodes/materials/mivoPointLightNode.h"
#include "nodes/materials/mivoSphericalAmbientLightNode.h"
#include "nodes/materials/mivoUberLightNode.h"

void registerMaterialNodeTypes(mivoNodeTypeList& types)
{
    types.addAbstract<mivoLightNode>("mivoLight");
    types.add<mivoNativeShaderNode>("mivoNativeShader");
    types.add<mivoFurShaderNode>("mivoFurShader");
    types.addUnbuilt("mivoParticleShader", kMivoEngineTypeIdBase + 7);
    types.addUnbuilt("mivoBlitterObjectShader", kMivoEngineTypeIdBase + 27);
    types.addUnbuilt("mivoCloudShader", kMivoEngineTypeIdBase + 8);
    types.add<mivoPointLightNode>("mivoPointLight");
    types.add<mivoSphericalAmbientLightNode>("mivoSphericalAmbientLight");
    types.add<mivoDirectionalLightNode>("mivoDirectionalLight");
    types.add<mivoUberLightNode>("mivoUberLight");
}
