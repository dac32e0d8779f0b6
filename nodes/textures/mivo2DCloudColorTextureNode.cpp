/*
 * Paints sixteen colour attributes as flat square cells into a small RGB picture and serves it as
 * a 2D texture. When the output plug is computed, fillTexels builds all the bytes anew, the node's
 * own picture takes them, and the sampler state is set after that. generateOutputCode emits only
 * the lookup, so a colour change alters texels and not shader text.
 */
#include "nodes/textures/mivo2DCloudColorTextureNode.h"

#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cstdio>

mivo2DCloudColorTextureNode::mivo2DCloudColorTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivo2DCloudColorTextureNode>();
    m_image = new mivoImage(internalImageName("cloudColor"), kSize, kSize, 1, 3, UNCOMPRESSED_BYTES, false, 1);
}

mivo2DCloudColorTextureNode::~mivo2DCloudColorTextureNode()
{
    m_image->release();
    unregisterNodeType<mivo2DCloudColorTextureNode>();
}

mivoDependencyNode* mivo2DCloudColorTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo2DCloudColorTextureNode(name, container);
}

void mivo2DCloudColorTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    for (int32_t n = 0; n < kColors; ++n)
    {
        char colorName[16];
        // The precision in "%.2d" pads to two digits, so the names run from "cl00" to "cl15"; a
        // plain "%d" would give "cl0" and change the attribute's name.
        std::snprintf(colorName, sizeof colorName, "cl%.2d", n);
        s_colors[n] = attributes.add(createColorBlueprint(colorName, 1.0f, 1.0f, 1.0f));
        attributes.affects(s_colors[n], s_output);
    }
}

void mivo2DCloudColorTextureNode::fillTexels(std::vector<uint8_t>& texels) const
{
    // The zeros only size the buffer: sixteen cells of 4 x 4 cover all 256 texels, so each is
    // overwritten below.
    texels.assign(static_cast<size_t>(kSize) * kSize * 3, 0);
    for (int32_t n = 0; n < kColors; ++n)
    {
        mivoStatus status;
        mivoVector4 color;
        attribute(s_colors[n]).getVector(status, color);
        const uint8_t bytes[3] = {channelByte(color.x), channelByte(color.y), channelByte(color.z)};
        // Colour 6 has row0 = 4 and column0 = 8, so it fills rows 4 to 7 and columns 8 to 11; its
        // first byte is at (4 * 16 + 8) * 3 = 216. The 4 in the division is cells per row, the 4
        // in front is texels per cell.
        const uint32_t row0 = 4 * static_cast<uint32_t>(n / 4);
        const uint32_t column0 = 4 * static_cast<uint32_t>(n % 4);
        for (uint32_t row = row0; row < row0 + 4; ++row)
            for (uint32_t column = column0; column < column0 + 4; ++column)
                std::copy(bytes, bytes + 3, &texels[(row * kSize + column) * 3]);
    }
}

void mivo2DCloudColorTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    std::vector<uint8_t> texels;
    fillTexels(texels);
    rewriteOwnPicture(status, m_image, kSize, kSize, texels);
    copySamplerWords(true, false, false);
    // Without "cm" the picture has one level: a mipmapped filter would
    // sample it as black.
    fitMinificationToLevels(m_image);
    status.set(mivoStatus::kSuccess);
}

void mivo2DCloudColorTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                     mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    emit2DSampling(status, plug, program, inlineFlag, false);
    status.set(mivoStatus::kSuccess);
}
