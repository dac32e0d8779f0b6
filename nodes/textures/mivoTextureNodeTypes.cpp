#include "nodes/textures/mivoTextureNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/textures/mivo2DDeformationTextureNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "nodes/textures/mivoBulbDisplacementNode.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "nodes/textures/mivoOneAxisDisplacementNode.h"
#include "nodes/textures/mivoProceduralBloodNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"
#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"
#include "nodes/textures/mivoTentacleDisplacementNode.h"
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
    types.add<mivoOneAxisDisplacementNode>("mivoOneAxisDisplacement");
    types.add<mivoStupidBoidsDisplacementNode>("mivoStupidBoidsDisplacement");
    types.add<mivoStupidSkinnedBoidsDisplacementNode>("mivoStupidSkinnedBoidsDisplacement");
    types.add<mivoBulbDisplacementNode>("mivoBulbDisplacement");
    types.add<mivoTentacleDisplacementNode>("mivoTentacleDisplacement");
}
