#pragma once

#include "nodes/post/mivoScreenSpacePassNode.h"

#include <array>

// "mivoKuwaharaFilter": a painterly Kuwahara filter of "st" (pass 0 into the
// swap texture with the nine taps of "texelKernel", pass 1 back into "st"),
// with a glitch overlay (pass 2 instead of pass 1) while the viewer's pause
// runs or "ag" is set: the camera shake, driven from "gb" plus the glitch
// accumulator's fill, splits the colour channels over the camera's noise.
// The accumulator is shared by every node of the type: each computation of
// "oagf" adds "accg", saturates at "gacct" and then decays by "gldr".
// Main thread only.
class mivoKuwaharaFilterNode : public mivoScreenSpacePassNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 58;
    // The highest position along the camera-shake noise the glitch reaches.
    static constexpr float kMaximumGlitchPosition = 0.92f;

    mivoKuwaharaFilterNode(const std::string& name, mivoNodeContainer* container);
    ~mivoKuwaharaFilterNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    std::string shaderFile() const override { return "shaders/kuwaharaFilter.cg"; }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    void drawLocator(mivoDagPath* path) override;

    // The nine taps: the centre, then its neighbours in ring order.
    std::array<float, 18> filterTaps() const;

    static float glitchAccumulator() { return s_accumulator; }
    static void resetGlitchAccumulator() { s_accumulator = 0.0f; }
    static void scaleGlitchAccumulator(float factor) { s_accumulator *= factor; }
    static mivoTextureHolder* swapTexture() { return s_swap; }

    static inline mivoAttributeBlueprint* s_kernelSize = nullptr;
    static inline mivoAttributeBlueprint* s_kernelType = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_swapOutput = nullptr;
    static inline mivoAttributeBlueprint* s_glitchBase = nullptr;
    static inline mivoAttributeBlueprint* s_glitchStrength = nullptr;
    static inline mivoAttributeBlueprint* s_alwaysGlitch = nullptr;
    static inline mivoAttributeBlueprint* s_trigger = nullptr;
    static inline mivoAttributeBlueprint* s_accumulation = nullptr;
    static inline mivoAttributeBlueprint* s_ceiling = nullptr;
    static inline mivoAttributeBlueprint* s_decay = nullptr;
    static inline mivoAttributeBlueprint* s_full = nullptr;
    static inline mivoAttributeBlueprint* s_shakeAmount = nullptr;
    static inline mivoAttributeBlueprint* s_fill = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;

private:
    static inline mivoTextureHolder* s_swap = nullptr;
    static inline float s_accumulator = 0.0f;
};
