#include "nodes/textures/mivoTextureNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/textures/mivo2DDeformationTextureNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "nodes/textures/mivoProceduralBloodNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "nodes/textures/mivoTextureNode.h"

void registerTextureNodeTypes(mivoNodeTypeList& types)
{
    types.addAbstract<mivoTextureNode>("mivoTexture");
    types.addAbstract<mivoDisplacementNode>("mivoDisplacement");
    types.add<mivo2DRenderableTextureNode>("mivo2DRenderableTexture");
    types.addUnbuilt("mivo1DRampTexture", kMivoEngineTypeIdBase + 9);
    types.addUnbuilt("mivo2DFileTexture", kMivoEngineTypeIdBase + 3);
    types.addUnbuilt("mivo2DCloudColorTexture", kMivoEngineTypeIdBase + 28);
    types.add<mivo2DDeformationTextureNode>("mivo2DDeformationTexture");
    types.add<mivo2DTreeTextureNode>("mivo2DTreeTexture");
    types.addUnbuilt("mivoCubeMapFileTexture", kMivoEngineTypeIdBase + 4);
    types.addUnbuilt("mivoCubeMapCrossTexture", kMivoEngineTypeIdBase + 22);
    types.addUnbuilt("mivoTextureMixer", kMivoEngineTypeIdBase + 62);
    types.add<mivoProceduralMarbleNode>("mivoProceduralMarble");
    types.add<mivoProceduralBloodNode>("mivoProceduralBlood");
    types.addUnbuilt("mivoOneAxisDisplacement", kMivoEngineTypeIdBase + 84);
    types.addUnbuilt("mivoStupidBoidsDisplacement", kMivoEngineTypeIdBase + 85);
    types.addUnbuilt("mivoStupidSkinnedBoidsDisplacement", kMivoEngineTypeIdBase + 18);
    types.addUnbuilt("mivoBulbDisplacement", kMivoEngineTypeIdBase + 87);
    types.addUnbuilt("mivoTentacleDisplacement", kMivoEngineTypeIdBase + 90);
}
