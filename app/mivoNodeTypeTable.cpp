/*
 * Gathers the node types of all engine families into one list and registers or unregisters them
 * with the preview pipeline, together with the image and sound loaders. The built-in types take
 * the same path from their own rows. Registering and unregistering walk the same rows, so each
 * type is taken out the way it was put in.
 */
#include "app/mivoNodeTypeTable.h"

#include "app/mivoPreviewPipeline.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFile.h"
#include "media/mivoSoundFileManager.h"
#include "nodes/demo/mivoDemoNodeTypes.h"
#include "nodes/geometry/mivoGeometryNodeTypes.h"
#include "nodes/materials/mivoMaterialNodeTypes.h"
#include "nodes/post/mivoPostNodeTypes.h"
#include "nodes/textures/mivoTextureNodeTypes.h"

namespace
{
mivoNodeTypeList makeEngineNodeTypes()
{
    mivoNodeTypeList types;
    registerMaterialNodeTypes(types);
    registerGeometryNodeTypes(types);
    registerTextureNodeTypes(types);
    registerPostNodeTypes(types);
    registerDemoNodeTypes(types);
    return types;
}

void registerRows(mivoPreviewPipeline& pipeline, std::span<const mivoNodeTypeRow> rows)
{
    for (const mivoNodeTypeRow& row : rows)
    {
        // A row without a creator describes a type that cannot be instantiated, so it is
        // registered by id and name alone.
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
        // Must make the same choice as registerRows, or a type would be removed through the wrong
        // call.
        if (row.creator)
            pipeline.unregisterType(row.typeId, row.name);
        else
            pipeline.unregisterAbstractType(row.typeId, row.name);
    }
}
} // namespace

const mivoNodeTypeList& engineNodeTypes()
{
    // Built on the first call and kept until the program ends, so the spans engineNodeTypeRows()
    // hands out stay valid between registering and unregistering.
    static const mivoNodeTypeList types = makeEngineNodeTypes();
    return types;
}

void mivoPreviewPipeline::registerBuiltinNodeTypes()
{
    registerRows(*this, builtinNodeTypeRows());
}

void mivoPreviewPipeline::unregisterBuiltinNodeTypes()
{
    unregisterRows(*this, builtinNodeTypeRows());
}

void mivoPreviewPipeline::registerEngineNodeTypes()
{
    registerRows(*this, engineNodeTypeRows());
    registerImageLoaders(); // DDS, JPEG, PNG, HDR, TGA, BMP, in this order
    mivoSoundFileManager::registerLoader(createSoundBankFile);
    mivoSoundFileManager::registerLoader(createWAVSoundFile);
    mivoSoundFileManager::registerLoader(createMP3SoundFile);
}

void mivoPreviewPipeline::unregisterEngineNodeTypes()
{
    unregisterRows(*this, engineNodeTypeRows());
    // The loaders are not tied to rows, so they are cleared as a whole rather than one by one.
    mivoImageManager::clearLoaders();
    mivoSoundFileManager::clearLoaders();
}
