#pragma once

#include "nodes/materials/mivoParticleShaderNode.h"

#include <cstdint>
#include <string>

class mivoTextureHolder;

// The particle material that draws every particle as a sphere impostor
// ("mivoBlitterObjectShader"): each camera-facing quad shows a disc whose
// pixels carry the normal of a unit sphere (the normal sprite "btex") inside
// a soft outline (the alpha sprite "batex"). Its code hands the fragment
// program the sphere in view space ("sphereProperties": centre, radius),
// the surface point ("worldPos"), the sprite normal turned by "ivs", the
// particle's phase and rate ("sparkling") and the projection
// ("mivoProjection"). It draws into the current targets. The two sprites
// are shared by every instance: made with the first, deleted with the last.
// Main thread only.
class mivoBlitterObjectShaderNode : public mivoParticleShaderNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 27;
    static constexpr int32_t kSpriteSize = 256;

    mivoBlitterObjectShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoBlitterObjectShaderNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // The two attributes, then the two sprites.
    void initializeAttributes() override;
    void releaseAttributes() override;
    // The normal sprite for "btex", the alpha sprite for "batex".
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // The fragment program's "mivoProjection" is the renderer's projection.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;

    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    // The colour shader's declarations; the depth shader keeps the surface shader's.
    void declareVaryings(mivoShadingProgramContainer* program) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    // Pixel (row, column) of the sprites: the unit-sphere normal mapped to
    // 0 .. 255 (127 grey outside the disc) and the coverage.
    static void spritePixel(int32_t row, int32_t column, uint8_t normal[3], uint8_t& alpha);
    static mivoTextureHolder* spriteTexture() { return s_spriteTexture; }
    static mivoTextureHolder* spriteAlphaTexture() { return s_spriteAlphaTexture; }

    static inline mivoAttributeBlueprint* s_spriteNormal = nullptr;
    static inline mivoAttributeBlueprint* s_spriteAlpha = nullptr;

private:
    static void buildSprites();

    static inline mivoTextureHolder* s_spriteTexture = nullptr;
    static inline mivoTextureHolder* s_spriteAlphaTexture = nullptr;
};
