#include "nodes/post/mivoPostNodeTypes.h"

#include "graph/mivoNodeTypeList.h"

void registerPostNodeTypes(mivoNodeTypeList& types)
{
    types.addUnbuilt("mivoPostProcessing", kMivoEngineTypeIdBase + 23);
    types.addUnbuilt("mivoKuwaharaFilter", kMivoEngineTypeIdBase + 58);
    types.addUnbuilt("mivoDepthOfField", kMivoEngineTypeIdBase + 77);
    types.addUnbuilt("mivoMotionBlur", kMivoEngineTypeIdBase + 79);
    types.addUnbuilt("mivoSSAO", kMivoEngineTypeIdBase + 78);
    types.addUnbuilt("mivoScreenSpaceVolumetricLight", kMivoEngineTypeIdBase + 86);
}
