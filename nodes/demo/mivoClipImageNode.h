#pragma once

#include "nodes/post/mivoScreenQuadNode.h"

#include <cstdint>
#include <string>

// "mivoClipImage": one screen-filling quad blended over what its scene drew
// before it, through the node's shader "sp" ("shaders/clipImage.cg"). "us",
// "vs", "ue", "ve" choose the texture coordinates at the quad's edges; the
// program receives "col", "aimg", "diss", "alph", "dslv", "dslvp" (1 /
// "dslvl") and "dv" through its parameter bindings. "wd" non-zero keeps the
// depth test and writes and builds the fragment program with WRITE_DEPTH.
// Main thread only.
class mivoClipImageNode : public mivoScreenQuadNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 30;

    mivoClipImageNode(const std::string& name, mivoNodeContainer* container);
    ~mivoClipImageNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void drawLocator(mivoDagPath* path) override;

    // The quad of vertex format 17: four texture coordinates, then four
    // positions, each x, y, z, w.
    static void buildQuad(float us, float vs, float ue, float ve, float quad[32]);

    static inline mivoAttributeBlueprint* s_color = nullptr;
    static inline mivoAttributeBlueprint* s_image = nullptr;
    static inline mivoAttributeBlueprint* s_dissolveImage = nullptr;
    static inline mivoAttributeBlueprint* s_alpha = nullptr;
    static inline mivoAttributeBlueprint* s_dissolve = nullptr;
    static inline mivoAttributeBlueprint* s_dissolveLevel = nullptr;
    static inline mivoAttributeBlueprint* s_dissolvePower = nullptr;
    static inline mivoAttributeBlueprint* s_uStart = nullptr;
    static inline mivoAttributeBlueprint* s_vStart = nullptr;
    static inline mivoAttributeBlueprint* s_uEnd = nullptr;
    static inline mivoAttributeBlueprint* s_vEnd = nullptr;
    static inline mivoAttributeBlueprint* s_writeDepth = nullptr;
    static inline mivoAttributeBlueprint* s_dissolveValue = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;
};
