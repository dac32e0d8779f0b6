#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>

// Blends up to eight input colours into one in the fragment program
// ("mivoTextureMixer"), typically the outputs of texture nodes. The connected
// inputs "it0".."it7" are layered in index order: the first sets the result
// scaled by its opacity, each later one is blended over it by its mode "bm"
// (0 mix, 1 multiply, 2 add, 3 subtract the result from the layer, 4 mix by
// the layer's alpha) and its opacity "o". Nothing is computed on the CPU.
// Main thread only.
class mivoTextureMixerNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 62;
    static constexpr int32_t kInputs = 8;

    mivoTextureMixerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTextureMixerNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Every plug is left to the base: nothing is computed.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "os": the layering statements. They cannot be a single expression:
    // with the inline flag an error is logged and nothing emitted.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // The statement that layers the code C with opacity O over the result R
    // by a blend mode; a mode outside 0 to 4 mixes as mode 0 does, and the
    // node warns of it when it writes the code.
    static std::string layerStatement(const std::string& result, const std::string& layer, const std::string& opacity,
                                      int32_t mode);
    static bool isBlendMode(int32_t mode);

    static inline mivoAttributeBlueprint* s_output = nullptr;
    static inline mivoAttributeBlueprint* s_inputs[kInputs] = {};
    static inline mivoAttributeBlueprint* s_modes[kInputs] = {};
    static inline mivoAttributeBlueprint* s_opacities[kInputs] = {};
};
