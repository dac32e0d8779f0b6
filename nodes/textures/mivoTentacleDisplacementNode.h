#pragma once

#include "graph/mivoNodeReference.h"
#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <string>

class mivoTextureHolder;

// Bends straight tentacle meshes along curved tentacles in the vertex
// program ("mivoTentacleDisplacement"). A tentacle surface publishes, through
// its "tattr" texture, 32 frames along its tentacle (row 0 the centre,
// rows 1 to 3 the normal, tangent and binormal axes); this node's "dattr"
// gives the texture of the surface drawn last (the surface shader names it
// before each draw), or a 1 x 1 zero texture before any and once that
// surface is gone, which puts every vertex on the object's origin. The mesh carries the position along the
// tentacle in y (0 to 1) and its cross-section in x and z.
class mivoTentacleDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 90;
    // Frames along a tentacle, one per texel of a row.
    static constexpr int32_t kFrames = 32;

    // Makes the placeholder texture with the renderer's context current.
    mivoTentacleDisplacementNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the holder.
    ~mivoTentacleDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // For "dattr": the "tattr" texture of the tentacle surface, or the
    // placeholder; null for any other name.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "vertexWorldPos", "normal" and the frame lookup "displacementData".
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    // The tentacle surface whose frames the next draw reads (not owned; a
    // surface destroyed since reads as none, so "dattr" falls back to the
    // placeholder).
    void setTentacleNode(mivoDependencyNode* tentacle) { m_tentacle = mivoNodeReference(tentacle); }
    mivoDependencyNode* tentacleNode() const { return m_tentacle.get(); }
    void setDrawnSurface(mivoDependencyNode* surface) override { setTentacleNode(surface); }

    static inline mivoAttributeBlueprint* s_frames = nullptr;

private:
    mivoTextureHolder* m_holder = nullptr;
    mivoNodeReference m_tentacle;
};
