#pragma once

#include "nodes/textures/mivoTextureNode.h"

// A picture file shown as a 2D texture ("mivo2DFileTexture"). The file named
// by "fn" is asked of the image manager by the digest text of its name; with
// "lt" set, the name first carries the suffix of the application's variant
// ("_f" before the last "."), falling back to the plain name when no such
// file is stored. "etdds" picks the pack list the image is recorded in.
// Until a picture is found the holder shows a 1 x 1 zero texture. Main
// thread only.
class mivo2DFileTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 3;

    // Gives the holder its 1 x 1 zero texture at once.
    mivo2DFileTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo2DFileTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "os" loads the picture, gives it mip levels when "cm" is set and hands
    // it to the holder with the sampler words.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "os": the 2D lookup, tiled by "ts" and "tt" for "tct" 0 and 1.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // The file-name suffix of a variant number; empty for 1 and for numbers
    // without one.
    static std::string variantSuffix(int32_t variant);
    // The name with the suffix before its last ".", or at its end.
    static std::string variantName(const std::string& fileName, const std::string& suffix);

    static inline mivoAttributeBlueprint* s_fileName = nullptr;
    static inline mivoAttributeBlueprint* s_packList = nullptr;
    static inline mivoAttributeBlueprint* s_localised = nullptr;
};
