#pragma once

#include "nodes/textures/mivoTextureNode.h"

class mivoShader;

// A texture resampled from another through per-pixel coordinate expressions
// ("mivo2DDeformationTexture"). The scene writes the mapping as Cg
// expressions ("xes", "yes", "res", "aes", "wes", and the resampling
// coordinates "ues", "ves") over five free parameters "t0" to "t4"; the
// node's three-pass shader "sp" carries them. Computing "os" draws pass 2,
// which resamples "itex" into the node's RGBA8 target; with "uf" on, passes 0
// and 1 first draw into a feedback target shared by every node of the type
// ("citex"), reading the node's previous result ("ftex"), and pass 2
// resamples that instead. The feedback holds from frame to frame because the
// texture pool hands each request of a frame the texture the same request
// had the frame before. Main thread only.
class mivo2DDeformationTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 35;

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
    void loadShader();
    void computePicture();
    // Binds the pass, draws the quad (texture coordinates, then positions)
    // and unbinds.
    void drawPass(int32_t pass, const float* quad);
    std::string stringValue(const mivoAttributeBlueprint* blueprint) const;

    mivoShader* m_shader = nullptr;

    static inline mivoTextureHolder* s_feedback = nullptr;
};
