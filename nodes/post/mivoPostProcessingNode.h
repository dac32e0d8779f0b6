#pragma once

#include "graph/mivoLocatorNode.h"
#include "nodes/post/mivoPPEffectFactory.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class mivoPPEffect;
class mivoRenderer;
class mivoShader;
class mivoTextureHolder;

// The post-processing chain ("mivoPostProcessing"): a locator whose draw runs
// the effects named in "eft" as full-screen passes over the texture on "st",
// alternating between two swap textures shared by every such node, and then
// a last stage ("lastPass", from "shaders/postProcessingLastStage.cg") that
// writes the chain's output, through the colour matrix "cmpm" and the
// combine mode "cbt", into the render texture of "mivoDefaultColorTexture".
// "st" is a writable input: connect a texture output to it; unconnected, the
// node has no input and draws nothing. Changing the chain's names dirties
// "cea", whose computation (pulled by the next draw) rebuilds the chain.
// Main thread only.
class mivoPostProcessingNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 23;
    // The name of the last stage's shader, and so of its description.
    static constexpr const char* kLastStageShaderName = "lastPass";
    // The largest size factor of a pass ("szp"): the output is clamped to
    // the input's region, so no picture needs more.
    static constexpr int64_t kMaxSizeFactor = int64_t(1) << 24;

    // A picture region: x, y, width, height as fractions of the texture.
    using Region = std::array<float, 4>;
    // A viewport in pixels: x, y, width, height.
    using Viewport = std::array<int32_t, 4>;

    mivoPostProcessingNode(const std::string& name, mivoNodeContainer* container);
    ~mivoPostProcessingNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Attributes, the swap textures and the effect factory table, for the first node.
    void initializeAttributes() override;
    void releaseAttributes() override;
    // "st": the own input; "cst": the chain's current source (swap texture 0
    // before any draw); other names go to the base.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;
    // "texelKernel" goes to the first effect whose fragment program asks;
    // "lastPassSampler" is the draw's; any other to the base.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    // Runs the chain.
    void drawLocator(mivoDagPath* path) override;
    // Runs the chain, but not while a light renders its shadow map: a
    // depth-only view holds no picture to work on.
    void draw(mivoDagPath* path) override;

    // The output region of a pass: the source region r scaled by the size
    // factors, centred in the input region a and never larger than it.
    static Region outputRegion(const Region& a, const Region& r, float sx, float sy);
    // The viewport of a region on a width x height target: products truncated
    // toward zero, the size one pixel larger for a chain pass.
    static Viewport viewport(const Region& o, int32_t width, int32_t height, bool chainPass);
    // The COMBINE_OUTPUT define line for a combine type, with its newline.
    static std::string combineOutputLine(int32_t combineType);

    const std::vector<std::unique_ptr<mivoPPEffect>>& effects() const { return m_effects; }
    const std::vector<std::string>& colorOperations() const { return m_colorOperations; }
    mivoShader* lastPassShader() const { return m_lastPass; }
    // The class-wide swap textures (null while no node of the type exists) and effect factories.
    static mivoTextureHolder* swapTexture(int32_t i) { return i == 0 || i == 1 ? s_swap[i] : nullptr; }
    static const std::map<std::string, mivoPPEffectFactory>& effectFactories() { return s_factories; }

    static inline mivoAttributeBlueprint* s_rebuild = nullptr;
    static inline mivoAttributeBlueprint* s_colorMatrix = nullptr;
    static inline mivoAttributeBlueprint* s_combineType = nullptr;
    static inline mivoAttributeBlueprint* s_fop = nullptr;
    static inline mivoAttributeBlueprint* s_sop = nullptr;
    static inline mivoAttributeBlueprint* s_rop = nullptr;
    static inline mivoAttributeBlueprint* s_effectNames = nullptr;
    static inline mivoAttributeBlueprint* s_effectParameters = nullptr;
    static inline mivoAttributeBlueprint* s_colorNames = nullptr;
    static inline mivoAttributeBlueprint* s_colorParameters = nullptr;
    static inline mivoAttributeBlueprint* s_sizeFactors = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_secondInput = nullptr;
    static inline mivoAttributeBlueprint* s_currentSource = nullptr;

private:
    void buildEffectChain();
    // The effect a pass-0 program belongs to (its own, or one the shader
    // cache's authoring makes for the effect's file name); null when none.
    mivoPPEffect* effectOfProgram(const mivoShadingProgramContainer* program) const;
    // True for a pass-0 program of the last stage, its own or an authored one.
    bool isLastStageProgram(const mivoShadingProgramContainer* program) const;
    void computeColorMatrix();
    void runEffectChain();
    // The last stage of a draw into the default colour texture.
    void runLastStage(mivoRenderer& renderer, const Region& input);
    // The texture the combine mode "cbt" reads besides the chain's output
    // ("st" or "sst"); null when it reads none.
    mivoTextureHolder* combinedTexture() const;
    // Element i of a float2 or float3 array, children read into out (which
    // keeps its values where the element has fewer children).
    void readElement(const mivoAttributeBlueprint* array, int32_t i, float* out, int32_t n) const;

    mivoShader* m_lastPass = nullptr;
    std::vector<std::unique_ptr<mivoPPEffect>> m_effects;
    std::vector<std::string> m_colorOperations;
    mivoTextureHolder* m_currentSource = nullptr;
    mivoTextureHolder* m_currentTarget = nullptr;
    mivoTextureHolder* m_input = nullptr;

    static inline std::array<mivoTextureHolder*, 2> s_swap{};
    static inline std::map<std::string, mivoPPEffectFactory> s_factories;
};
