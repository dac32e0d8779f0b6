#pragma once

#include "nodes/post/mivoScreenSpacePassNode.h"

#include <array>
#include <string>
#include <vector>

class mivoImage;

// "mivoDepthOfField": blurs "st" by the depth in "sdt". Each draw first makes
// a blurred half-size copy of "st" (a downsample pass and "nodsi" separable
// Gaussian iterations of the class's static shader
// "shaders/depthOfFieldDownSample.cg", exposed as "dwns"), then runs "nop"
// times pass 0 into the swap texture and pass 1 back into "st". The program
// samples around each pixel at the kernel's offsets ("texelKernel"), taken
// from a 19 x 19 kernel image named by "kfn" (nine of its marked pixels)
// or else the eight neighbours of a ring, rotated by "kr" and scaled by
// "krs" * 0.01 texels. Main thread only.
class mivoDepthOfFieldNode : public mivoScreenSpacePassNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 77;
    static constexpr int32_t kKernelImageSize = 19;
    static constexpr int32_t kImageSamples = 9;
    static constexpr int32_t kGaussianTaps = 6;
    // The most iterations "nop" and "nodsi" run (a larger count is clamped
    // to its cap; one of 0 or below runs none), each two passes
    // over the frame (the passes) or its half-size copy (the blur rounds);
    // they cost no memory. The caps are where one frame of the production's
    // quay at 1280 x 720 on software OpenGL reaches about 2 s (0.34 s with
    // the production's 1 of each, on a loaded machine): 64 passes took 2.0 s
    // (16 took 1.0 s, 256 took 3 s and held the start 36 s), 256 blur rounds
    // 2.0 s (16 took 0.5 s).
    static constexpr int32_t kMaxPasses = 64;
    static constexpr int32_t kMaxBlurRounds = 256;

    mivoDepthOfFieldNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDepthOfFieldNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    std::string shaderFile() const override { return "shaders/depthOfField.cg"; }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    void drawLocator(mivoDagPath* path) override;

    // The half-size blurred copy of "st".
    void downsample();
    // "nop" clamped to kMaxPasses and "nodsi" to kMaxBlurRounds.
    int32_t passCount() const;
    int32_t blurRoundCount() const;

    // The kernel's offsets (x, y per sample) and the key of the kernel image held.
    const std::vector<float>& kernel() const { return m_kernel; }
    int32_t sampleCount() const { return m_sampleCount; }
    const std::string& kernelKey() const { return m_kernelKey; }
    // The kernel rotated by "kr" and scaled into texels of the swap texture.
    std::vector<float> scaledKernel() const;
    // The taps of one blur direction for a target of that many texels
    // across: offset along the direction (divided by the size), 0, weight.
    static std::array<float, kGaussianTaps * 3> gaussianTaps(bool horizontal, int32_t size);

    static mivoTextureHolder* swapTexture() { return s_swap; }
    static mivoTextureHolder* downsampleTexture(int32_t i) { return s_downsample[i == 0 ? 0 : 1]; }
    static mivoShader* downsampleShader() { return s_downsampleShader; }

    static inline mivoAttributeBlueprint* s_passes = nullptr;
    static inline mivoAttributeBlueprint* s_downsampleIterations = nullptr;
    static inline mivoAttributeBlueprint* s_kernelRadiusScale = nullptr;
    static inline mivoAttributeBlueprint* s_kernelRotation = nullptr;
    static inline mivoAttributeBlueprint* s_kernelFileName = nullptr;
    static inline mivoAttributeBlueprint* s_kernelOutput = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_depth = nullptr;
    static inline mivoAttributeBlueprint* s_swapOutput = nullptr;
    static inline mivoAttributeBlueprint* s_downsampleOutput = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;

private:
    // Why a picture cannot be read as a kernel (its size, its layout), or
    // empty when it can: 19 x 19 texels of 3 components, a byte each.
    static std::string kernelRefusal(const mivoImage& image);
    void loadKernel();
    void useRing();
    void releaseKernelImage();
    void downsamplePass(mivoRenderer& renderer, int32_t pass, mivoTextureHolder* source, mivoTextureHolder* target,
                        const float* taps, const float* quad);

    mivoImage* m_kernelImage = nullptr;
    std::string m_kernelKey;
    int32_t m_sampleCount = 0;
    std::vector<float> m_kernel;

    static inline mivoTextureHolder* s_swap = nullptr;
    static inline std::array<mivoTextureHolder*, 2> s_downsample{};
    static inline mivoShader* s_downsampleShader = nullptr;
};
