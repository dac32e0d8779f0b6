#pragma once

#include "nodes/post/mivoScreenSpacePassNode.h"

#include <array>

// "mivoScreenSpaceVolumetricLight": light shafts in screen space. The node's
// own position, projected into the current view, is the light's point on
// the screen ("ScreenLightPos"); "nop" ping-pong iterations of passes 0
// (into the swap texture) and 1 (back into "st") are followed by pass 2,
// blended onto the target that was current when the node began drawing
// with the factors of "srcBlending" and "dstBlending". Main thread only.
class mivoScreenSpaceVolumetricLightNode : public mivoScreenSpacePassNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 86;
    // The most ping-pong iterations "nop" runs (a larger count is clamped to
    // it): each is two passes over the frame, and costs no memory. The cap is where one frame of the
    // production's lighthouse at 1280 x 720 on software OpenGL reaches about
    // 2 s (0.27 s with the default, on a loaded machine): 64 took 1.7 s (16
    // took 0.9 s), 256 more than 8 s.
    static constexpr int32_t kMaxIterations = 64;
    // The most samples along a ray "nos" gives the program (a larger count
    // is clamped to it): the program the
    // production's builder writes runs its loop that many times for every
    // pixel of every pass, unrolled, so the cost is the shipped program's: at
    // 128 a pass adds about 65 ms a frame, as the ambient occlusion's does;
    // at 1024 compiling the program held the player's start for six minutes.
    static constexpr int32_t kMaxSamples = 128;

    mivoScreenSpaceVolumetricLightNode(const std::string& name, mivoNodeContainer* container);
    ~mivoScreenSpaceVolumetricLightNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    std::string shaderFile() const override { return "shaders/ScreenSpaceVolumetricLight.cg"; }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    void drawLocator(mivoDagPath* path) override;

    // The OpenGL blend factor of a blend code 0 to 10; one for any other.
    static int32_t blendFactor(int32_t code);
    // "nos", clamped to kMaxSamples.
    int32_t sampleCount() const;
    // The texture coordinates of the node's origin in the current view;
    // (0.5, 0.5) without a view.
    std::array<float, 2> screenLightPosition() const;

    static mivoTextureHolder* swapTexture() { return s_swap; }

    static inline mivoAttributeBlueprint* s_samples = nullptr;
    static inline mivoAttributeBlueprint* s_passes = nullptr;
    static inline mivoAttributeBlueprint* s_density = nullptr;
    static inline mivoAttributeBlueprint* s_weight = nullptr;
    static inline mivoAttributeBlueprint* s_exposure = nullptr;
    static inline mivoAttributeBlueprint* s_decay = nullptr;
    static inline mivoAttributeBlueprint* s_lightColor = nullptr;
    static inline mivoAttributeBlueprint* s_sourceBlending = nullptr;
    static inline mivoAttributeBlueprint* s_destinationBlending = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_depth = nullptr;
    static inline mivoAttributeBlueprint* s_swapOutput = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;

private:
    static inline mivoTextureHolder* s_swap = nullptr;
};
