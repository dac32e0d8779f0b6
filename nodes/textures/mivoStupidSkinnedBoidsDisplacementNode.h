#pragma once

#include "core/mivoMatrix.h"
#include "nodes/textures/mivoBoidsPath.h"
#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoTextureHolder;

// The boids displacement for boids that are animated skinned meshes
// ("mivoStupidSkinnedBoidsDisplacement"). Besides the path (rows 0 to 3, as
// for mivoStupidBoidsDisplacementNode) its float texture holds the skeletal
// animation of the mesh on "ig", baked at 24 frames per second: column m of
// the 8 rows of bone b holds the transposed skinning matrix (rows 4 + 8b to
// 7 + 8b) and its inverse (rows 8 + 8b to 11 + 8b) at time m / 24 seconds.
// The texture is W = max("nof", path resolution) texels wide and 8 B + 4
// rows high. Each boid reads the frame of its own animation phase (advanced
// by "aoff") and faces its direction of travel.
class mivoStupidSkinnedBoidsDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 18;
    // Frames per second of the baked animation.
    static constexpr int32_t kFramesPerSecond = 24;

    mivoStupidSkinnedBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the holder.
    ~mivoStupidSkinnedBoidsDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "texattr" bakes the path and the animation; the scene's time is
    // stepped through the frames and set back.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // The baked texture's holder for "texattr": null before the first bake
    // and after one without a mesh.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "skinnedBoidsTextureWidth" (W), "skinnedBoidsTextureWidthRatio"
    // ("nof" / W, 0 before a bake) and "skinnedBoidsTextureHeight" (H);
    // other names: 1.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    // "vertexWorldPos", "normal" and the boid's frame "stupidBoidsData".
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    void buildPathCurves();
    mivoVector4 pathPoint(float u) { return m_path.point(u); }
    mivoVector4 pathUp(float u) { return m_path.up(u); }
    mivoVector4 pathForward(float u) { return m_path.forward(u); }
    int32_t textureWidth() const { return m_width; }
    int32_t textureHeight() const { return m_height; }
    // The texels of the last bake, row after row (empty without a mesh).
    const std::vector<float>& texels() const { return m_texels; }

    static inline mivoAttributeBlueprint* s_pathSet = nullptr;
    static inline mivoAttributeBlueprint* s_resolution = nullptr;
    static inline mivoAttributeBlueprint* s_wrap = nullptr;
    static inline mivoAttributeBlueprint* s_texture = nullptr;
    static inline mivoAttributeBlueprint* s_travel = nullptr;
    static inline mivoAttributeBlueprint* s_rotate = nullptr;
    static inline mivoAttributeBlueprint* s_scale = nullptr;
    static inline mivoAttributeBlueprint* s_rotationOffset = nullptr;
    static inline mivoAttributeBlueprint* s_turnLast = nullptr;
    static inline mivoAttributeBlueprint* s_inputMesh = nullptr;
    static inline mivoAttributeBlueprint* s_frames = nullptr;
    static inline mivoAttributeBlueprint* s_animationOffset = nullptr;

private:
    void bake();
    void dropTexture();
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    std::string parameterName(mivoShadingProgramContainer* vertex, const mivoAttributeBlueprint* blueprint) const;
    // The sampler of "texattr", declared as one even while there is no
    // texture to decide its type by.
    std::string samplerName(mivoShadingProgramContainer* vertex) const;
    void emitSkinning(mivoShadingProgramContainer* vertex, const std::string& sampler, bool normal);

    mivoBoidsPath m_path;
    mivoTextureHolder* m_holder = nullptr;
    int32_t m_height = 0;
    int32_t m_width = 0;
    std::vector<float> m_texels;
    std::string m_imageName;
};
