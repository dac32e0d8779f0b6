#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>

class mivoTextureHolder;

// A marble-like colour made in the fragment program ("mivoProceduralMarble"):
// five octaves of a 3D noise volume, sampled at the object-space position
// scaled by "ss0".."ss4" and weighted by "sw0".."sw4", are summed, offset by
// "clo" and looked up in the colour ramp connected into a child of "clt", or
// shown as a grey level without a ramp. The noise volume is one 3D texture
// shared by every marble node, bound through "ntr": loaded when the first
// marble node is made, released with the last. Nothing is computed on the
// CPU. Main thread only.
class mivoProceduralMarbleNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 88;
    static constexpr int32_t kOctaves = 5;

    mivoProceduralMarbleNode(const std::string& name, mivoNodeContainer* container);
    ~mivoProceduralMarbleNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Every plug, "os" included, is left to the base: nothing is computed.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Declares the attributes, adds the renderer requirement "3Dtextures" and
    // loads the noise volume with the renderer's context current.
    void initializeAttributes() override;
    // Releases the noise volume and removes the requirement.
    void releaseAttributes() override;
    // The shared noise volume for "ntr"; the base's answer for other names.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "os": the octave sum and the ramp lookup. It cannot be a single
    // expression: with the inline flag an error is logged and nothing emitted.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // The noise volume's image key: the digest text of "mivoNoiseVolume.dds".
    static std::string noiseVolumeKey();
    // The shared holder of the noise volume; null while it is not loaded.
    static mivoTextureHolder* noiseVolume() { return s_noiseVolume; }
    // (Re)loads the noise volume from the image manager as a repeating,
    // mip-mapped 3D texture, asked for by the node of that name; logs
    // "cannot find noise volume image: " and the key, and fails, when there
    // is no such image. A picture the texture refuses is named with the node.
    static mivoStatus loadNoiseVolume(const std::string& nodeName);
    // Deletes the shared holder and gives the image's reference back.
    static void releaseNoiseVolume();

    static inline mivoAttributeBlueprint* s_output = nullptr;
    static inline mivoAttributeBlueprint* s_noiseTexture = nullptr;
    static inline mivoAttributeBlueprint* s_colorRamp = nullptr;
    static inline mivoAttributeBlueprint* s_scales[kOctaves] = {};
    static inline mivoAttributeBlueprint* s_weights[kOctaves] = {};
    static inline mivoAttributeBlueprint* s_colorOffset = nullptr;

private:
    static inline mivoTextureHolder* s_noiseVolume = nullptr;
    // True while the shared holder's image reference is held.
    static inline bool s_holdsNoiseImage = false;
};
