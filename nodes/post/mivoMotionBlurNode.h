#pragma once

#include "nodes/post/mivoScreenSpacePassNode.h"

// "mivoMotionBlur": a two-pass blur of "st" through the engine's common
// uniforms: pass 0 into the swap texture, pass 1 back into "st" as one
// full quad and then again as a grid of 10 x 10 tiles under the same
// binding. No uniforms or defines of its own. Main thread only.
class mivoMotionBlurNode : public mivoScreenSpacePassNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 79;
    static constexpr int32_t kGridSize = 10;

    mivoMotionBlurNode(const std::string& name, mivoNodeContainer* container);
    ~mivoMotionBlurNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    std::string shaderFile() const override { return "shaders/motionBlur.cg"; }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void drawLocator(mivoDagPath* path) override;

    // Tile (i, j) of the grid: column i, row j, texture coordinates equal to the positions.
    static void gridTile(int32_t i, int32_t j, float quad[32]);

    static mivoTextureHolder* swapTexture() { return s_swap; }

    static inline mivoAttributeBlueprint* s_program = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_swapOutput = nullptr;

private:
    static inline mivoTextureHolder* s_swap = nullptr;
};
