#pragma once

#include "nodes/textures/mivoTextureNode.h"

#include <optional>

class mivoShader;
class mivoTexture;

// A texture resampled from another through per-pixel coordinate expressions
// ("mivo2DDeformationTexture"). The scene writes the mapping as Cg
// expressions ("xes", "yes", "res", "aes", "wes", and the resampling
// coordinates "ues", "ves") over five free parameters "t0" to "t4"; the
// node's three-pass shader "sp" carries them. Computing "os" draws pass 2,
// which resamples "itex" into the node's RGBA8 target; with "uf" on, passes 0
// and 1 first draw into a feedback target shared by every node of the type
// ("citex"), reading the node's previous result ("ftex"), and pass 2
// resamples that instead. Both targets are kept from frame to frame, so the
// feedback reads the node's last result. While the scene's time stands still
// (a pause, a halted scrub) and no input changes, the picture stays as it is:
// the feedback takes one step per moment of time, not per drawn frame.
// Main thread only.
class mivo2DDeformationTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 35;
    // The most texels of the picture ("texw" x "texh"): 2048 x 2048. A texel
    // costs its own target and the shared feedback target, each with its mip
    // chain (about 14 bytes in all, the software renderer holding them in
    // the process), and three full passes and two mip builds a frame: at the
    // cap the picture adds about 60 MB and 130 ms a frame, as much as a
    // whole frame of the production; at 4096 x 4096 it would take 235 MB and
    // 770 ms.
    static constexpr int64_t kMaxTargetTexels = int64_t(2048) * 2048;

    mivo2DDeformationTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo2DDeformationTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    mivoAttributeHandle frameRedrawInput() override { return attribute(s_width); }
    void initializeAttributes() override;
    void releaseAttributes() override;
    // "citex": the shared feedback holder; "ftex": the node's own holder.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    // Pass 2's fragment program learns which texture it resamples:
    // FEEDBACK_TEXTURE names "citex" with the feedback on, else "itex".
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    // Pass 2's statements of the expressions; "texCoord0" brings all of them,
    // then replaces texCoord0 by the resampling coordinates.
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    mivoShader* shader() const { return m_shader; }
    // The feedback holder of the type; null while no node of it exists.
    static mivoTextureHolder* feedbackHolder() { return s_feedback; }

    static inline mivoAttributeBlueprint* s_shader = nullptr;
    static inline mivoAttributeBlueprint* s_height = nullptr;
    static inline mivoAttributeBlueprint* s_width = nullptr;
    static inline mivoAttributeBlueprint* s_xExpression = nullptr;
    static inline mivoAttributeBlueprint* s_yExpression = nullptr;
    static inline mivoAttributeBlueprint* s_rExpression = nullptr;
    static inline mivoAttributeBlueprint* s_aExpression = nullptr;
    static inline mivoAttributeBlueprint* s_uExpression = nullptr;
    static inline mivoAttributeBlueprint* s_vExpression = nullptr;
    static inline mivoAttributeBlueprint* s_wExpression = nullptr;
    static inline mivoAttributeBlueprint* s_inputTexture = nullptr;
    static inline mivoAttributeBlueprint* s_feedbackTexture = nullptr;
    static inline mivoAttributeBlueprint* s_useFeedback = nullptr;
    static inline mivoAttributeBlueprint* s_ownTexture = nullptr;
    static inline mivoAttributeBlueprint* s_feedbackColor = nullptr;
    static inline mivoAttributeBlueprint* s_feedbackSize = nullptr;
    static inline mivoAttributeBlueprint* s_feedbackAmount = nullptr;
    static inline mivoAttributeBlueprint* s_parameters[5] = {};

private:
    // What the picture is drawn from: the scene's time, the size, the
    // feedback switch, the parameters and colours the passes read, the
    // shader and the target. Equal inputs draw nothing again.
    struct PictureInputs
    {
        float time = 0.0f;
        int32_t width = 0;
        int32_t height = 0;
        int32_t feedback = 0;
        float values[14] = {};
        int32_t shaderLoads = 0;
        const mivoTexture* target = nullptr;
        bool operator==(const PictureInputs&) const = default;
    };

    void loadShader();
    void computePicture();
    PictureInputs pictureInputs(int32_t width, int32_t height) const;
    // Binds the pass, draws the quad (texture coordinates, then positions)
    // and unbinds.
    void drawPass(int32_t pass, const float* quad);
    std::string stringValue(const mivoAttributeBlueprint* blueprint) const;

    mivoShader* m_shader = nullptr;
    int32_t m_shaderLoads = 0;
    // The inputs of the picture in the target; none before the first.
    std::optional<PictureInputs> m_drawn;

    static inline mivoTextureHolder* s_feedback = nullptr;
};
