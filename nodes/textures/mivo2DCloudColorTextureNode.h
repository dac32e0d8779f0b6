#pragma once

#include "nodes/textures/mivoTextureNode.h"

#include <cstdint>
#include <vector>

// A 16 x 16 palette texture of sixteen flat 4 x 4 cells
// ("mivo2DCloudColorTexture"): cell n (row n / 4, column n % 4, rows from
// the first stored one) shows the colour "cl00".."cl15". The node owns its
// RGB8 picture, named uniquely, and rewrites it at every computation. Main
// thread only.
class mivo2DCloudColorTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 28;
    static constexpr int32_t kColors = 16;
    static constexpr uint32_t kSize = 16;

    mivo2DCloudColorTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo2DCloudColorTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "os" refills the picture from the colours and hands it to the holder.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "os": the untiled 2D lookup.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // The picture's bytes from the colours as they are now: 16 rows of 16
    // RGB texels.
    void fillTexels(std::vector<uint8_t>& texels) const;
    mivoImage* image() const { return m_image; }

    static inline mivoAttributeBlueprint* s_colors[kColors] = {};

private:
    mivoImage* m_image;
};
