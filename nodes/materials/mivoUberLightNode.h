#pragma once

#include "nodes/materials/mivoLightNode.h"

#include <memory>
#include <vector>

class mivoTextureHolder;
class mivoView;

// The spot and projector light ("mivoUberLight"), the one light with a
// shadow map. It lights a cone of 90 degrees along its -Z axis with a
// circular falloff, can project the texture connected to "cs", decays with
// distance ("decr"), and shadows with a percentage-closer soft-shadow filter
// ("usm"): a 2D render-to-texture node fed by "olds" asks it to render pass
// 2, and the light draws the depth of the scene seen through its frustum
// ("ncp", "fcp"; "tpm" is that projection times the inverse world matrix)
// into that texture. The sample pattern is jittered by a 64^3 texture of
// random values shared by all uber lights ("rtex").
class mivoUberLightNode : public mivoLightNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 17;
    // Offsets in the programs' Poisson disc: the most samples a search or
    // filter takes (a larger "bs" or "fs" is clamped to it). The
    // production's beam with 32 and 32 (for 8 and 12) adds no time
    // measurable beside its frame and 15 MB.
    static constexpr int32_t kMaxSamples = 32;
    static constexpr int32_t kJitterSide = 64;

    mivoUberLightNode(const std::string& name, mivoNodeContainer* container);
    ~mivoUberLightNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "tpm"; every other plug goes to the light base.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Also makes the jitter texture (first uber light) ...
    void initializeAttributes() override;
    // ... which the last one deletes.
    void releaseAttributes() override;
    // The jitter texture for "rtex".
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // Passes 0 and 2 (the shadow map).
    bool rendersPass(int32_t pass) const override { return pass == 0 || pass == 2; }
    mivoView* renderTarget() override { return m_view.get(); }
    // Draws the depth of the scene from the light into the textures of the
    // render-to-texture nodes on "olds" (colour) and "ods" (depth), cleared
    // to "fcp". Without an "ods" target the renderer supplies the depth
    // buffer; without either target nothing is drawn.
    void renderView(mivoStatus& status, const std::string& name) override;
    // The contribution for "lcd"; every other plug goes to the generic generator.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void drawLocator(mivoDagPath*) override {}

    // The light's projection for near and far distances, times the view
    // matrix (row vectors: a world point times it gives light clip space).
    static mivoMatrix projection(const mivoMatrix& view, float nearClip, float farClip);
    // The jitter texels, 3 bytes each, x fastest, then y, then z: red and
    // green from the engine's generator seeded 0, blue 0.
    static std::vector<uint8_t> jitterTexels();
    static mivoTextureHolder* jitterTexture() { return s_jitterTexture; }

    static inline mivoAttributeBlueprint* s_decay = nullptr;
    static inline mivoAttributeBlueprint* s_projection = nullptr;
    static inline mivoAttributeBlueprint* s_nearClip = nullptr;
    static inline mivoAttributeBlueprint* s_farClip = nullptr;
    static inline mivoAttributeBlueprint* s_projectedColor = nullptr;
    static inline mivoAttributeBlueprint* s_projectedBlend = nullptr;
    static inline mivoAttributeBlueprint* s_useShadowMap = nullptr;
    static inline mivoAttributeBlueprint* s_shadowOutside = nullptr;
    static inline mivoAttributeBlueprint* s_shadowBias = nullptr;
    static inline mivoAttributeBlueprint* s_depthOutput = nullptr;
    static inline mivoAttributeBlueprint* s_shadowOutput = nullptr;
    static inline mivoAttributeBlueprint* s_renderLayer = nullptr;
    static inline mivoAttributeBlueprint* s_plainProjection = nullptr;
    static inline mivoAttributeBlueprint* s_blockerSamples = nullptr;
    static inline mivoAttributeBlueprint* s_filterSamples = nullptr;
    static inline mivoAttributeBlueprint* s_useJitter = nullptr;
    static inline mivoAttributeBlueprint* s_jitterScale = nullptr;
    static inline mivoAttributeBlueprint* s_searchSize = nullptr;
    static inline mivoAttributeBlueprint* s_jitterAttribute = nullptr;

private:
    // The texture of the "os" output of the node fed by one of the light's
    // outputs; null when nothing is connected.
    mivoTextureHolder* targetOf(const mivoAttributeBlueprint* output) const;
    // The render-to-texture node holding the shadow map, when the code uses one.
    mivoDependencyNode* shadowMapNode() const;
    void emitShadowTest(Contribution& contribution, mivoDependencyNode* map, const std::string& uv,
                        const std::string& depth, const std::string& clip, const std::string& spot);

    std::unique_ptr<mivoView> m_view;
    static inline mivoTextureHolder* s_jitterTexture = nullptr;
};
