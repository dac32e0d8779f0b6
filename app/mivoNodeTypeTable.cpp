#include "app/mivoNodeTypeTable.h"

#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPoseNode.h"
#include "graph/mivoGeometryFilterNode.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoRenderLayerNode.h"
#include "graph/mivoSkinClusterNode.h"
#include "graph/mivoTimeNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoUnitConversionNode.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFile.h"
#include "media/mivoSoundFileManager.h"
#include "nodes/textures/mivo2DRenderableTextureNode.h"

// A row whose class is not part of the engine yet names that class; it gets
// the class's creator when the class is added.

namespace
{
constexpr int32_t kEngine = kMivoEngineTypeIdBase;

// "locator" makes a plain DAG node, not a locator node.
const mivoNodeTypeRow s_builtinRows[] = {
    {"dependNode", kMivoDependencyNodeId, true, nullptr},       // abstract: mivoDependencyNode
    {"surfaceShader", kMivoSurfaceShaderNodeId, true, nullptr}, // abstract: mivoSurfaceShaderNode
    {"animCurve", kMivoAnimCurveNodeId, true, nullptr},         // abstract: mivoAnimCurveNode
    {"dagNode", kMivoDagNodeId, false, &mivoDagNode::creator},
    {"transform", kMivoTransformNodeId, false, &mivoTransformNode::creator},
    {"camera", kMivoCameraNodeId, false, &mivoCameraNode::creator},
    {"animCurveTL", kMivoAnimCurveNodeTLId, false, &mivoAnimCurveNodeTL::creator},
    {"animCurveTA", kMivoAnimCurveNodeTAId, false, &mivoAnimCurveNodeTA::creator},
    {"animCurveTU", kMivoAnimCurveNodeTUId, false, &mivoAnimCurveNodeTU::creator},
    {"animCurveTT", kMivoAnimCurveNodeTTId, false, &mivoAnimCurveNodeTT::creator},
    {"mesh", kMivoMeshNodeId, false, &mivoMeshNode::creator},
    {"shadingEngine", kMivoShadingEngineNodeId, false, &mivoShadingEngineNode::creator},
    {"renderLayer", kMivoRenderLayerNodeId, false, &mivoRenderLayerNode::creator},
    {"renderLayerManager", kMivoRenderLayerManagerNodeId, false, &mivoRenderLayerManagerNode::creator},
    {"time", kMivoTimeNodeId, false, &mivoTimeNode::creator},
    {"objectSet", kMivoObjectSetNodeId, false, &mivoObjectSetNode::creator},
    {"locator", kMivoLocatorNodeId, false, &mivoDagNode::creator},
    {"joint", kMivoJointNodeId, false, &mivoJointNode::creator},
    {"geometryFilter", kMivoGeometryFilterNodeId, false, &mivoGeometryFilterNode::creator},
    {"timeToUnitConversion", kMivoTimeToUnitConversionNodeId, false, &mivoTimeToUnitConversionNode::creator},
    {"unitConversion", kMivoUnitConversionNodeId, false, &mivoUnitConversionNode::creator},
    {"unitToTimeConversion", kMivoUnitToTimeConversionNodeId, false, &mivoUnitToTimeConversionNode::creator},
    {"dagPose", kMivoDagPoseNodeId, false, &mivoDagPoseNode::creator},
    {"skinCluster", kMivoSkinClusterNodeId, false, &mivoSkinClusterNode::creator},
};

// Script names are the class names without "Node"; "mivoInstancer",
// "mivoNativeMesh" and "mivoMetaObject" make plain transform and DAG nodes.
const mivoNodeTypeRow s_engineRows[] = {
    {"mivoLight", kEngine + 13, true, nullptr},                           // abstract: mivoLightNode
    {"mivoTexture", kEngine + 2, true, nullptr},                          // abstract: mivoTextureNode
    {"mivoDisplacement", kEngine + 83, true, nullptr},                    // abstract: mivoDisplacementNode
    {"mivoController", kEngine + 0, false, nullptr},                      // mivoControllerNode
    {"mivoRumble", kEngine + 71, false, nullptr},                         // mivoRumbleNode
    {"mivoExpression", kEngine + 1, false, nullptr},                      // mivoExpressionNode
    {"mivoNativeShader", kEngine + 65, false, nullptr},                   // mivoNativeShaderNode
    {"mivo2DRenderableTexture", kEngine + 48, false, &mivo2DRenderableTextureNode::creator},
    {"mivoFurShader", kEngine + 21, false, nullptr},                      // mivoFurShaderNode
    {"mivoParticleShader", kEngine + 7, false, nullptr},                  // mivoParticleShaderNode
    {"mivoBlitterObjectShader", kEngine + 27, false, nullptr},            // mivoBlitterObjectShaderNode
    {"mivoCloudShader", kEngine + 8, false, nullptr},                     // mivoCloudShaderNode
    {"mivo1DRampTexture", kEngine + 9, false, nullptr},                   // mivo1DRampTextureNode
    {"mivo2DFileTexture", kEngine + 3, false, nullptr},                   // mivo2DFileTextureNode
    {"mivo2DCloudColorTexture", kEngine + 28, false, nullptr},            // mivo2DCloudColorTextureNode
    {"mivo2DDeformationTexture", kEngine + 35, false, nullptr},           // mivo2DDeformationTextureNode
    {"mivo2DTreeTexture", kEngine + 81, false, nullptr},                  // mivo2DTreeTextureNode
    {"mivoCubeMapFileTexture", kEngine + 4, false, nullptr},              // mivoCubeMapFileTextureNode
    {"mivoCubeMapCrossTexture", kEngine + 22, false, nullptr},            // mivoCubeMapCrossTextureNode
    {"mivoTextureMixer", kEngine + 62, false, nullptr},                   // mivoTextureMixerNode
    {"mivoProceduralMarble", kEngine + 88, false, nullptr},               // mivoProceduralMarbleNode
    {"mivoProceduralBlood", kEngine + 89, false, nullptr},                // mivoProceduralBloodNode
    {"mivoPostProcessing", kEngine + 23, false, nullptr},                 // mivoPostProcessingNode
    {"mivoOneAxisDisplacement", kEngine + 84, false, nullptr},            // mivoOneAxisDisplacementNode
    {"mivoStupidBoidsDisplacement", kEngine + 85, false, nullptr},        // mivoStupidBoidsDisplacementNode
    {"mivoStupidSkinnedBoidsDisplacement", kEngine + 18, false, nullptr}, // mivoStupidSkinnedBoidsDisplacementNode
    {"mivoBulbDisplacement", kEngine + 87, false, nullptr},               // mivoBulbDisplacementNode
    {"mivoTentacleDisplacement", kEngine + 90, false, nullptr},           // mivoTentacleDisplacementNode
    {"mivoClipImage", kEngine + 30, false, nullptr},                      // mivoClipImageNode
    {"mivoHint", kEngine + 69, false, nullptr},                           // mivoHintNode
    {"mivoTimeLineDisplay", kEngine + 70, false, nullptr},                // mivoTimeLineDisplayNode
    {"mivoDisplayCredit", kEngine + 73, false, nullptr},                  // mivoDisplayCreditNode
    {"mivoMenu", kEngine + 74, false, nullptr},                           // mivoMenuNode
    {"mivoKuwaharaFilter", kEngine + 58, false, nullptr},                 // mivoKuwaharaFilterNode
    {"mivoDepthOfField", kEngine + 77, false, nullptr},                   // mivoDepthOfFieldNode
    {"mivoMotionBlur", kEngine + 79, false, nullptr},                     // mivoMotionBlurNode
    {"mivoSSAO", kEngine + 78, false, nullptr},                           // mivoSSAONode
    {"mivoScreenSpaceVolumetricLight", kEngine + 86, false, nullptr},     // mivoScreenSpaceVolumetricLightNode
    {"mivoParticleEngine", kEngine + 14, false, nullptr},                 // mivoParticleEngineNode
    {"mivoInstancer", kEngine + 19, false, &mivoTransformNode::creator},
    {"mivoGeometryInstancer", kEngine + 38, false, nullptr},     // mivoGeometryInstancerNode
    {"mivoCreditNotifier", kEngine + 72, false, nullptr},        // mivoCreditNotifierNode
    {"mivoPointLight", kEngine + 15, false, nullptr},            // mivoPointLightNode
    {"mivoSphericalAmbientLight", kEngine + 63, false, nullptr}, // mivoSphericalAmbientLightNode
    {"mivoDirectionalLight", kEngine + 16, false, nullptr},      // mivoDirectionalLightNode
    {"mivoUberLight", kEngine + 17, false, nullptr},             // mivoUberLightNode
    {"mivoNativeMesh", kEngine + 5, false, &mivoDagNode::creator},
    {"mivoDifferentialSurface", kEngine + 6, false, nullptr}, // mivoDifferentialSurfaceNode
    {"mivoCloudSurface", kEngine + 10, false, nullptr},       // mivoCloudSurfaceNode
    {"mivoSphereFlakeSurface", kEngine + 37, false, nullptr}, // mivoSphereFlakeSurfaceNode
    {"mivoTentacleSurface", kEngine + 57, false, nullptr},    // mivoTentacleSurfaceNode
    {"mivoTunnelSurface", kEngine + 59, false, nullptr},      // mivoTunnelSurfaceNode
    {"mivoRibbonsSurface", kEngine + 54, false, nullptr},     // mivoRibbonsSurfaceNode
    {"mivoAttractorsSurface", kEngine + 80, false, nullptr},  // mivoAttractorsSurfaceNode
    {"mivoInstancingSurface", kEngine + 60, false, nullptr},  // mivoInstancingSurfaceNode
    {"mivoStupidBoids", kEngine + 82, false, nullptr},        // mivoStupidBoidsNode
    {"mivoDLAGeometry", kEngine + 33, false, nullptr},        // mivoDLAGeometryNode
    {"mivoMetaballVolumizer", kEngine + 40, false, nullptr},  // mivoMetaballVolumizerNode
    {"mivoMetaObject", kEngine + 41, false, &mivoDagNode::creator},
    {"mivoMetaball", kEngine + 42, false, nullptr},        // mivoMetaballNode
    {"mivoMusicStream", kEngine + 53, false, nullptr},     // mivoMusicStreamNode
    {"mivoSceneEvent", kEngine + 68, false, nullptr},      // mivoSceneEventNode
    {"mivoTimeLineControl", kEngine + 75, false, nullptr}, // mivoTimeLineControlNode
    {"mivoTextSurface", kEngine + 76, false, nullptr},     // mivoTextSurfaceNode
};

void registerRows(mivoPreviewPipeline& pipeline, std::span<const mivoNodeTypeRow> rows)
{
    for (const mivoNodeTypeRow& row : rows)
    {
        if (row.creator)
            pipeline.registerType(row.typeId, row.name, row.creator);
        else
            pipeline.registerAbstractType(row.typeId, row.name);
    }
}

void unregisterRows(mivoPreviewPipeline& pipeline, std::span<const mivoNodeTypeRow> rows)
{
    for (const mivoNodeTypeRow& row : rows)
    {
        if (row.creator)
            pipeline.unregisterType(row.typeId, row.name);
        else
            pipeline.unregisterAbstractType(row.typeId, row.name);
    }
}
} // namespace

std::span<const mivoNodeTypeRow> builtinNodeTypeRows()
{
    return s_builtinRows;
}

std::span<const mivoNodeTypeRow> engineNodeTypeRows()
{
    return s_engineRows;
}

void mivoPreviewPipeline::registerBuiltinNodeTypes()
{
    registerRows(*this, s_builtinRows);
}

void mivoPreviewPipeline::unregisterBuiltinNodeTypes()
{
    unregisterRows(*this, s_builtinRows);
}

void mivoPreviewPipeline::registerEngineNodeTypes()
{
    registerRows(*this, s_engineRows);
    registerImageLoaders(); // DDS, JPEG, PNG, HDR, TGA, BMP, in this order
    mivoSoundFileManager::registerLoader(createSoundBankFile);
    mivoSoundFileManager::registerLoader(createWAVSoundFile);
    mivoSoundFileManager::registerLoader(createMP3SoundFile);
}

void mivoPreviewPipeline::unregisterEngineNodeTypes()
{
    unregisterRows(*this, s_engineRows);
    mivoImageManager::clearLoaders();
    mivoSoundFileManager::clearLoaders();
}
