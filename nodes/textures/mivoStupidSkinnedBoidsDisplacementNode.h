#pragma once

#include "nodes/textures/mivoBoidsDisplacementNode.h"

#include <cstdint>
#include <string>

// The boids displacement for boids that are animated skinned meshes
// ("mivoStupidSkinnedBoidsDisplacement"). Besides the path (rows 0 to 3, as
// for mivoStupidBoidsDisplacementNode) its float texture holds the skeletal
// animation of the mesh on "ig", baked at 24 frames per second: column m of
// the 8 rows of bone b holds the transposed skinning matrix (rows 4 + 8b to
// 7 + 8b) and its inverse (rows 8 + 8b to 11 + 8b) at time m / 24 seconds.
// The texture is W = max("nof", path resolution) texels wide and 8 B + 4
// rows high. Each boid reads the frame of its own animation phase (advanced
// by "aoff") and faces its direction of travel. A bake without a mesh
// leaves the node without a texture (and its texels empty).
class mivoStupidSkinnedBoidsDisplacementNode : public mivoBoidsDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 18;
    // Frames per second of the baked animation.
    static constexpr int32_t kFramesPerSecond = 24;
    // The most texels of the baked texture ("nof" columns, or the path's
    // resolution, by 8 rows a bone plus 4): floats held once by the node and
    // once by the software renderer, 32 bytes a texel, so 256 MB at the
    // cap. The bake steps the scene's time once a column (9 us in the
    // production's harbour: 150 ms for the driver's widest 16384 columns,
    // which the production's one-bone fish may have).
    static constexpr int64_t kMaxBakedTexels = int64_t(8) << 20;

    mivoStupidSkinnedBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container);
    ~mivoStupidSkinnedBoidsDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "texattr" bakes the path and the animation; the scene's time is
    // stepped through the frames and set back.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "skinnedBoidsTextureWidth" (W), "skinnedBoidsTextureWidthRatio"
    // ("nof" / W, 0 before a bake) and "skinnedBoidsTextureHeight" (H);
    // other names: 1.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    // "vertexWorldPos", "normal" and the boid's frame "stupidBoidsData".
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    int32_t textureWidth() const { return m_width; }
    int32_t textureHeight() const { return m_height; }

    static inline mivoBoidsPlugs s_plugs;
    static inline mivoAttributeBlueprint* s_inputMesh = nullptr;
    static inline mivoAttributeBlueprint* s_frames = nullptr;
    static inline mivoAttributeBlueprint* s_animationOffset = nullptr;

private:
    void bake();
    // The sampler of "texattr", declared as one even while there is no
    // texture to decide its type by.
    std::string samplerName(mivoShadingProgramContainer* vertex) const;
    void emitSkinning(mivoShadingProgramContainer* vertex, const std::string& sampler, bool normal);

    int32_t m_height = 0;
    int32_t m_width = 0;
};
