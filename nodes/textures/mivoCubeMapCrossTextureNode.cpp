/*
 * Turns a single cross-shaped picture into a cube map and writes the shader code that samples it.
 * compute fetches the picture, converts it in place if it does not have six faces yet, and hands
 * it to the holder; it also notes in m_hdr whether the pixels are RGBE. generateOutputCode reads
 * that flag, so its text depends on the picture the last compute found.
 */
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "media/mivoImageRefusal.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <ostream>

mivoCubeMapCrossTextureNode::mivoCubeMapCrossTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivoCubeMapCrossTextureNode>();
}

mivoCubeMapCrossTextureNode::~mivoCubeMapCrossTextureNode()
{
    unregisterNodeType<mivoCubeMapCrossTextureNode>();
}

mivoDependencyNode* mivoCubeMapCrossTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCubeMapCrossTextureNode(name, container);
}

void mivoCubeMapCrossTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_fileName = attributes.add(createStringBlueprint("fn", ""));
    // s_output is not created here, so it has to exist before this runs. The requirement added
    // below is taken back by releaseAttributes.
    attributes.affects(s_fileName, s_output);
    addRequirement("cubeMap");
}

void mivoCubeMapCrossTextureNode::releaseAttributes()
{
    removeRequirement("cubeMap");
}

void mivoCubeMapCrossTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    std::string fileName;
    mivoStatus read;
    attribute(s_fileName).getString(read, fileName);
    mivoImage* image =
        holdImage(fileName.empty() ? std::string() : md5DigestOfString(fileName).toHexString(), false, fileName);
    const mivoImageRequester requester{fileName, name()};
    if (image)
    {
        // The image manager's copy is converted once; a later node on the
        // same picture finds six faces. A refused cross stays as it is, and
        // the holder shows its placeholder instead.
        const std::string picture = describeImageRequest(image->name(), requester);
        if (image->faceCount() != 6)
            image->keepFirstSlice(picture);
        // The test order matters: six faces skip the conversion, and mip levels are made only once
        // there are six, never from a refused cross.
        if (image->faceCount() == 6 || image->crossToCubeMap(picture).ok())
            image->createMipmaps(picture);
        // Set only when an image was found, so a failed lookup keeps the previous flag.
        m_hdr = image->typeName() == "HDR" ? 1 : 0;
    }
    m_holder->setImage(status, image, eMivoTextureCubeMap, eMivoSourceImage, requester);
    copySamplerWords(true, true, false);
    status.set(mivoStatus::kSuccess);
}

void mivoCubeMapCrossTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                     mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string value = program->newTemporary("float4");
    std::string code = value + "=" + sampleCubeCode(program) + ";\n";
    if (m_hdr)
    {
        // Alpha holds the shared exponent biased by 128.
        const std::string exponent = program->newTemporary("float");
        // Sampling gives the exponent byte divided by 255, hence the factor: a byte of 129 gives
        // exponent 1 and doubles the colour, 127 halves it. The result's fourth component is 0, as
        // alpha carried the exponent.
        code += exponent + "=" + value + ".w*255.0-128.0;\n";
        code += value + "=float4(" + value + ".xyz*exp2(" + exponent + "),0.0);\n";
    }
    if (inlineFlag)
        logError("cannot be calculated inline");
    program->codeStream() << code;
    plug.assignExpression(status, value, program);
    status.set(mivoStatus::kSuccess);
}
