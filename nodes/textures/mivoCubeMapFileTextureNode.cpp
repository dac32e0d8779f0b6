/*
 * Samples a cube map whose faces come ready-made from one picture file. compute looks the picture
 * up by the MD5 digest of its file name, gives it to the holder and sets up the sampler;
 * generateOutputCode writes the lookup, either as a bare expression or through a temporary. The
 * pixels are not converted on the way.
 */
#include "nodes/textures/mivoCubeMapFileTextureNode.h"

#include "core/mivoDigest.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <ostream>

mivoCubeMapFileTextureNode::mivoCubeMapFileTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivoCubeMapFileTextureNode>();
}

mivoCubeMapFileTextureNode::~mivoCubeMapFileTextureNode()
{
    unregisterNodeType<mivoCubeMapFileTextureNode>();
}

mivoDependencyNode* mivoCubeMapFileTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCubeMapFileTextureNode(name, container);
}

void mivoCubeMapFileTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_fileName = attributes.add(createStringBlueprint("fn", ""));
    attributes.affects(s_fileName, s_output);
    addRequirement("cubeMap");
}

void mivoCubeMapFileTextureNode::releaseAttributes()
{
    // Counterpart of the requirement added in initializeAttributes; the two calls have to stay
    // paired.
    removeRequirement("cubeMap");
}

void mivoCubeMapFileTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    std::string fileName;
    mivoStatus read;
    attribute(s_fileName).getString(read, fileName);
    mivoImage* image =
        holdImage(fileName.empty() ? std::string() : md5DigestOfString(fileName).toHexString(), true, fileName);
    m_holder->setImage(status, image, eMivoTextureCubeMap, eMivoSourceImage, {fileName, name()});
    // The sampler words are copied before the minification filter is fitted to the picture, so the
    // fit works on the copied settings.
    copySamplerWords(true, true, false);
    // The node builds no mip levels: a picture stored without them is
    // sampled without.
    fitMinificationToLevels(image);
    status.set(mivoStatus::kSuccess);
}

void mivoCubeMapFileTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                    mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string lookup = sampleCubeCode(program);
    // Inline, the plug's expression is the lookup itself, so it is repeated wherever that
    // expression is used. Otherwise the lookup is written once and the plug names the temporary
    // holding its result.
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
        status.set(mivoStatus::kSuccess);
        return;
    }
    const std::string value = program->newTemporary("float4");
    program->codeStream() << value << "=" << lookup << ";\n";
    plug.assignExpression(status, value, program);
    status.set(mivoStatus::kSuccess);
}
