#include "nodes/materials/mivoMaterialNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/materials/mivoNativeShaderNode.h"

void registerMaterialNodeTypes(mivoNodeTypeList& types)
{
    types.addAbstract("mivoLight", kMivoEngineTypeIdBase + 13);
    types.add<mivoNativeShaderNode>("mivoNativeShader");
    types.addUnbuilt("mivoFurShader", kMivoEngineTypeIdBase + 21);
    types.addUnbuilt("mivoParticleShader", kMivoEngineTypeIdBase + 7);
    types.addUnbuilt("mivoBlitterObjectShader", kMivoEngineTypeIdBase + 27);
    types.addUnbuilt("mivoCloudShader", kMivoEngineTypeIdBase + 8);
    types.addUnbuilt("mivoPointLight", kMivoEngineTypeIdBase + 15);
    types.addUnbuilt("mivoSphericalAmbientLight", kMivoEngineTypeIdBase + 63);
    types.addUnbuilt("mivoDirectionalLight", kMivoEngineTypeIdBase + 16);
    types.addUnbuilt("mivoUberLight", kMivoEngineTypeIdBase + 17);
}
