#include "nodes/post/mivoPostNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/post/mivoPostProcessingNode.h"

void registerPostNodeTypes(mivoNodeTypeList& types)
{
    types.add<mivoPostProcessingNode>("mivoPostProcessing");
    types.addUnbuilt("mivoKuwaharaFilter", kMivoEngineTypeIdBase + 58);
    types.addUnbuilt("mivoDepthOfField", kMivoEngineTypeIdBase + 77);
    types.addUnbuilt("mivoMotionBlur", kMivoEngineTypeIdBase + 79);
    types.addUnbuilt("mivoSSAO", kMivoEngineTypeIdBase + 78);
    types.addUnbuilt("mivoScreenSpaceVolumetricLight", kMivoEngineTypeIdBase + 86);
}
