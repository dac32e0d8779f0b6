#include "nodes/materials/mivoMaterialNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "nodes/materials/mivoNativeShaderNode.h"
#include "nodes/materials/mivoParticleShaderNode.h"

void registerMaterialNodeTypes(mivoNodeTypeList& types)
{
    types.addAbstract("mivoLight", kMivoEngineTypeIdBase + 13);
    types.add<mivoNativeShaderNode>("mivoNativeShader");
    types.addUnbuilt("mivoFurShader", kMivoEngineTypeIdBase + 21);
    types.add<mivoParticleShaderNode>("mivoParticleShader");
    types.add<mivoBlitterObjectShaderNode>("mivoBlitterObjectShader");
    types.add<mivoCloudShaderNode>("mivoCloudShader");
    types.addUnbuilt("mivoPointLight", kMivoEngineTypeIdBase + 15);
    types.addUnbuilt("mivoSphericalAmbientLight", kMivoEngineTypeIdBase + 63);
    types.addUnbuilt("mivoDirectionalLight", kMivoEngineTypeIdBase + 16);
    types.addUnbuilt("mivoUberLight", kMivoEngineTypeIdBase + 17);
}
