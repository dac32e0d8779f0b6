#pragma once

#include "nodes/post/mivoScreenSpacePassNode.h"

#include <array>
#include <vector>

class mivoMatrix;

// "mivoSSAO": screen-space ambient occlusion from the depth texture "sdt",
// darkening "st": pass 0 into the swap texture, pass 1 back into "st". The
// program gets a kernel of sample vectors ("samples"), the view's
// view-projection ("projMatrix") and view-ray matrix ("invProjMatrix"), and
// reads a texture of random 2D rotations shared by every node of the type
// ("rtex"). Main thread only.
class mivoSSAONode : public mivoScreenSpacePassNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 78;
    // The kernel always begins with the six axis vectors.
    static constexpr int32_t kFixedSamples = 6;
    // The most samples the kernel and the programs take (a larger "nos" is
    // clamped to it). Every sample is a depth read for every pixel, and the
    // programs are unrolled by sample: at 128 the pass adds about 65 ms a
    // frame (half a frame of the production) and 20 MB; at 1024 compiling
    // its program alone held the player's start for minutes and 400 MB.
    static constexpr int32_t kMaxSamples = 128;

    mivoSSAONode(const std::string& name, mivoNodeContainer* container);
    ~mivoSSAONode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    std::string shaderFile() const override { return "shaders/SSAO.cg"; }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    void drawLocator(mivoDagPath* path) override;

    // The sample count the kernel and the program use: "nos", at least the
    // six axis vectors and at most kMaxSamples.
    int32_t sampleCount() const;
    // The kernel, x, y, z per sample.
    std::vector<float> sampleKernel() const;
    // The view-ray matrix of the current view; the identity without one.
    static mivoMatrix viewRayMatrix();
    // The random rotation texture's size for a quality setting.
    static std::array<int32_t, 2> rotationTextureSize(int32_t quality);
    // The pixels of the random rotation texture, four bytes each.
    static std::vector<uint8_t> rotationTexturePixels(int32_t width, int32_t height);

    static mivoTextureHolder* swapTexture() { return s_swap; }
    static mivoTextureHolder* rotationTexture() { return s_rotation; }

    static inline mivoAttributeBlueprint* s_samples = nullptr;
    static inline mivoAttributeBlueprint* s_kernelRadiusScale = nullptr;
    static inline mivoAttributeBlueprint* s_kernelRotation = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_depth = nullptr;
    static inline mivoAttributeBlueprint* s_rotationOutput = nullptr;
    static inline mivoAttributeBlueprint* s_swapOutput = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;
    static inline mivoAttributeBlueprint* s_randomRotation = nullptr;
    static inline mivoAttributeBlueprint* s_divisions = nullptr;

private:
    static inline mivoTextureHolder* s_swap = nullptr;
    static inline mivoTextureHolder* s_rotation = nullptr;
};
