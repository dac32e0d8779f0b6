/*
 * Finds the stored picture for a file name, in the application's variant when that is asked for,
 * and hands it to the node's texture holder. compute builds the name with variantSuffix and
 * variantName, turns it into a digest key, probes for a file under that key and falls back to the
 * plain name. The image gets its mip levels before the holder makes a texture from it, and the
 * minification filter is fitted last, to the levels there are.
 */
#include "nodes/textures/mivo2DFileTextureNode.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoStdioFile.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

mivo2DFileTextureNode::mivo2DFileTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivo2DFileTextureNode>();
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // setImage gives the holder its first texture here, so the renderer's context is made current
    // around it. Without a renderer the call still runs and only the context switch is left out.
    if (renderer)
        renderer->makeCurrent();
    mivoStatus status;
    m_holder->setImage(status, nullptr, eMivoTexture2D, eMivoSourceImage);
    if (renderer)
        renderer->restoreContext();
}

mivo2DFileTextureNode::~mivo2DFileTextureNode()
{
    unregisterNodeType<mivo2DFileTextureNode>();
}

mivoDependencyNode* mivo2DFileTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo2DFileTextureNode(name, container);
}

void mivo2DFileTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_fileName = attributes.add(createStringBlueprint("fn", ""));
    s_packList = attributes.add(createIntBlueprint("etdds", 1));
    s_localised = attributes.add(createIntBlueprint("lt", 0));
    for (mivoAttributeBlueprint* input : {s_fileName, s_packList, s_localised})
        attributes.affects(input, s_output);
}

std::string mivo2DFileTextureNode::variantSuffix(int32_t variant)
{
    static const char* const suffixes[] = {"", "_j", "_f", "_g", "_i", "_s", "_p", "_d"};
    // Variant 3 reads suffixes[2], "_f". Numbers outside 1 to 8 never index the table and give an
    // empty suffix, which leads compute to the plain name.
    return variant >= 1 && variant <= 8 ? suffixes[variant - 1] : "";
}

std::string mivo2DFileTextureNode::variantName(const std::string& fileName, const std::string& suffix)
{
    // Only the last dot counts: "wall.old.tga" with "_f" becomes "wall.old_f.tga", and "wall"
    // becomes "wall_f".
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return fileName + suffix;
    return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

void mivo2DFileTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    std::string fileName;
    mivoStatus read;
    attribute(s_fileName).getString(read, fileName);

    std::string suffix;
    const mivoEngineServices* services = mivoEngineServices::instance();
    if (intValue(s_localised) != 0 && services)
        suffix = variantSuffix(services->variant());

    // Stays null for an empty file name; the mip steps are then skipped and setImage gets null, as
    // in the constructor.
    mivoImage* image = nullptr;
    std::string shownName;
    if (!fileName.empty())
    {
        // The variant's own picture when one is stored, else the plain one.
        shownName = variantName(fileName, suffix);
        std::string key = md5DigestOfString(shownName).toHexString();
        // Opened only to learn whether the file exists, and closed unread. With an empty suffix
        // both names are equal, so the fallback yields the same key and holdImage is asked for it
        // even when nothing is stored.
        mivoStdioFile* file = stdioOpen(("mivo/texturesWIN32/" + key).c_str(), "r");
        if (file)
            stdioClose(file);
        else
        {
            shownName = fileName;
            key = md5DigestOfString(fileName).toHexString();
        }
        image = holdImage(key, intValue(s_packList) != 0, shownName);
    }
    else
        holdImage(std::string(), false);

    const mivoImageRequester requester{shownName, name()};
    if (image)
        image->keepFirstSlice(describeImageRequest(image->name(), requester));
    // Has to come before setImage: the first holder frees the pixels the levels are made from.
    if (image && intValue(s_createMipmaps) != 0)
        image->createMipmaps(describeImageRequest(image->name(), requester));
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceImage, requester);
    copySamplerWords(true, false, true);
    // The texture of a picture is shared by name and made from its pixels by
    // its first holder, which then frees them: one that wants mip levels may
    // get a texture made without (and cannot make them itself).
    fitMinificationToLevels(image);
    status.set(mivoStatus::kSuccess);
}

void mivo2DFileTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                               mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    const int32_t source = intValue(s_coordinateSource);
    emit2DSampling(status, plug, program, inlineFlag, source == 0 || source == 1);
    status.set(mivoStatus::kSuccess);
}
