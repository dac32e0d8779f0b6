#pragma once

#include "nodes/textures/mivoTextureNode.h"

#include <cstdint>
#include <vector>

// A 256 x 1 ramp through five colours ("mivo1DRampTexture"): "cl5" at u = 0,
// "cl4", "cl3" and "cl2" at texels 64, 128 and 192, "cl1" at the last
// texel, linear between. The node owns its RGB8 picture, named uniquely,
// and rewrites it at every computation. Main thread only.
class mivo1DRampTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 9;
    static constexpr int32_t kColors = 5;
    static constexpr uint32_t kTexels = 256;

    mivo1DRampTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo1DRampTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "os" refills the ramp from the colours and hands it to the holder.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "os": the untiled 2D lookup.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // The ramp's bytes from the colours as they are now: 256 RGB texels.
    void fillTexels(std::vector<uint8_t>& texels) const;
    mivoImage* image() const { return m_image; }

    // "cl1" to "cl5".
    static inline mivoAttributeBlueprint* s_colors[kColors] = {};

private:
    mivoImage* m_image;
};
