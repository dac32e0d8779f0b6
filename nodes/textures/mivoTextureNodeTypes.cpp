/*
 * Enters the texture and displacement node classes in the type list, each under the name given
 * beside it. The two abstract bases go in first, then the concrete types. Each entry is a template
 * call on the node class, which is why the header of each one is included here.
 */
#include "nodes/textures/mivoTextureNodeTypes.h"

#include "graph/mivoNodeTypeList.h"
#include "nodes/textures/mivo1DRampTextureNode.h"
#include "nodes/textures/mivo2DCloudColorTextureNode.h"
#include "nodes/textures/mivo2DDeformationTextureNode.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"
#include "nodes/textures/mivo2DTreeTextureNode.h"
#include "nodes/textures/mivoBulbDisplacementNode.h"
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"
#include "nodes/textures/mivoCubeMapFileTextureNode.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "nodes/textures/mivoOneAxisDisplacementNode.h"
#include "nodes/textures/mivoProceduralBloodNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"
#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"
#include "nodes/textures/mivoTentacleDisplacementNode.h"
#include "nodes/textures/mivoTextureMixerNode.h"
#include "nodes/textures/mivoTextureNode.h"

void registerTextureNodeTypes(mivoNodeTypeList& types)
{
    // Abstract entries make a base known to the list without making it creatable by name.
    // mivoTextureNode leaves compute pure virtual, so no object of it could be built.
    types.addAbstract<mivoTextureNode>("mivoTexture");
    types.addAbstract<mivoDisplacementNode>("mivoDisplacement");
    types.add<mivo2DRenderableTextureNode>("mivo2DRenderableTexture");
    types.add<mivo1DRampTextureNode>("mivo1DRampTexture");
    types.add<mivo2DFileTextureNode>("mivo2DFileTexture");
    types.add<mivo2DCloudColorTextureNode>("mivo2DCloudColorTexture");
    types.add<mivo2DDeformationTextureNode>("mivo2DDeformationTexture");
    types.add<mivo2DTreeTextureNode>("mivo2DTreeTexture");
    types.add<mivoCubeMapFileTextureNode>("mivoCubeMapFileTexture");
    types.add<mivoCubeMapCrossTextureNode>("mivoCubeMapCrossTexture");
    // The mixer derives straight from mivoDependencyNode and not from mivoTextureNode: it has an
    // "os" output as the textures do, but no texture holder behind it.
    types.add<mivoTextureMixerNode>("mivoTextureMixer");
    types.add<mivoProceduralMarbleNode>("mivoProceduralMarble");
    types.add<mivoProceduralBloodNode>("mivoProceduralBlood");
    types.add<mivoOneAxisDisplacementNode>("mivoOneAxisDisplacement");
    types.add<mivoStupidBoidsDisplacementNode>("mivoStupidBoidsDisplacement");
    types.add<mivoStupidSkinnedBoidsDisplacementNode>("mivoStupidSkinnedBoidsDisplacement");
    types.add<mivoBulbDisplacementNode>("mivoBulbDisplacement");
    types.add<mivoTentacleDisplacementNode>("mivoTentacleDisplacement");
}
