/*
 * Blends five colour attributes into one row of 256 RGB texels and serves it as a 2D texture. A
 * request for the output plug makes compute read the colours through fillTexels, write the bytes
 * into the picture the node holds from constructor to destructor, and then set the sampler state.
 * The shader side is separate: generateOutputCode only emits the lookup and never touches the
 * texels.
 */
#include "nodes/textures/mivo1DRampTextureNode.h"

#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>

mivo1DRampTextureNode::mivo1DRampTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivo1DRampTextureNode>();
    m_image = new mivoImage(internalImageName("ramp"), kTexels, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
}

mivo1DRampTextureNode::~mivo1DRampTextureNode()
{
    m_image->release();
    unregisterNodeType<mivo1DRampTextureNode>();
}

mivoDependencyNode* mivo1DRampTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo1DRampTextureNode(name, container);
}

void mivo1DRampTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    // The defaults fall from white at "cl1" to black at "cl5", so an untouched ramp runs from
    // black at u = 0 to white at u = 1.
    const float grey[kColors] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (int32_t i = 0; i < kColors; ++i)
    {
        s_colors[i] = attributes.add(createColorBlueprint("cl" + std::to_string(i + 1), grey[i], grey[i], grey[i]));
        attributes.affects(s_colors[i], s_output);
    }
}

void mivo1DRampTextureNode::fillTexels(std::vector<uint8_t>& texels) const
{
    // c[1] to c[5] are "cl1" to "cl5".
    mivoVector4 c[kColors + 1];
    for (int32_t i = 0; i < kColors; ++i)
    {
        mivoStatus status;
        attribute(s_colors[i]).getVector(status, c[i + 1]);
    }
    texels.assign(static_cast<size_t>(kTexels) * 3, 0);
    for (uint32_t x = 0; x < kTexels; ++x)
    {
        double rgb[3] = {c[1].x, c[1].y, c[1].z};
        // The last texel skips the blend: 255 / 64 is about 3.98, which would leave a trace of
        // "cl2" in it.
        if (x < kTexels - 1)
        {
            // Texel 96 gives s = 1.5, k = 1 and f = 0.5, halfway between c[4] and c[3]; with the
            // default greys that is 0.375. As x is at most 254 here, k stays within 0 to 3 and
            // both indices within 1 to 5.
            const double s = static_cast<double>(x) / 64.0;
            const int32_t k = static_cast<int32_t>(s);
            const double f = s - k;
            const mivoVector4& upper = c[4 - k];
            const mivoVector4& lower = c[5 - k];
            rgb[0] = upper.x * f + lower.x * (1.0 - f);
            rgb[1] = upper.y * f + lower.y * (1.0 - f);
            rgb[2] = upper.z * f + lower.z * (1.0 - f);
        }
        for (int channel = 0; channel < 3; ++channel)
            texels[x * 3 + channel] = channelByte(rgb[channel]);
    }
}

void mivo1DRampTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    std::vector<uint8_t> texels;
    fillTexels(texels);
    rewriteOwnPicture(status, m_image, kTexels, 1, texels);
    copySamplerWords(false, false, false);
    // Without "cm" the picture has one level: a mipmapped filter would
    // sample it as black.
    fitMinificationToLevels(m_image);
    status.set(mivoStatus::kSuccess);
}

void mivo1DRampTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                               mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    emit2DSampling(status, plug, program, inlineFlag, false);
    status.set(mivoStatus::kSuccess);
}
