#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoPathCurves.h"
#include "nodes/geometry/mivoTwisterTask.h"

#include <cstdint>
#include <memory>
#include <string>

class mivoTextureHolder;

// A tentacle ("mivoTentacleSurface"): the template mesh on "inm" normalised
// so that its length runs along y from 0 to 0.99999 and its cross-section
// lies within -0.5 to 0.5 in x and z ("o"), and the tentacle texture of
// "tattr": 32 frames along a smooth path through the members of the set on
// "pcnr" (read at the scene time plus "to"), from curve time "mind" to
// "maxd", as a 32 x 4 float texture (rows: position, normal axis, tangent,
// binormal axis; the axes "tentw" times the length of the members' y axis).
// The mesh is bent in the vertex program by a tentacle displacement that
// reads "tattr" of the surface drawn.
//
// Templates whose "position" is a memory buffer share one normalised copy
// per content (every stream, index set and draw range) through a
// process-wide cache, which lets a copy go with the last tentacle holding
// it; any other template is copied into the node's own mesh at each
// evaluation of "nmsh". Main thread only.
class mivoTentacleSurfaceNode : public mivoNativeMeshNode, public mivoTwisterTask
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 57;
    static constexpr int32_t kSamples = 32;
    static constexpr int32_t kRows = 4;

    mivoTentacleSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTentacleSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    // "nmsh" normalises the template, "o" copies it into the output, "tattr"
    // rebuilds the tentacle texture; other plugs go to the base.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // The tentacle texture for "tattr" once "tattr" was evaluated; null
    // otherwise.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;

    // Refits the path curves with the scene time shifted by `timeOffset`
    // (when it exceeds 0.0001), which is restored afterwards.
    void fitTentacleCurves(float timeOffset);
    mivoVector4 tentaclePosition(float t);
    mivoVector4 tentacleUp(float t);
    // The 32 x 4 texels of four floats of the tentacle texture for the
    // current curves.
    void fillTentacleTexels(float* texels, float minimum, float maximum, float width);

    const mivoMesh* normalisedMesh() const { return m_normalised; }
    bool ownsNormalisedMesh() const { return m_ownMesh; }
    const std::string& textureName() const { return m_textureName; }
    mivoPathCurves& path() { return m_path; }

    // The normalised meshes shared now.
    static size_t cachedMeshCount();

    static inline mivoAttributeBlueprint* s_template = nullptr;
    static inline mivoAttributeBlueprint* s_normalise = nullptr;
    static inline mivoAttributeBlueprint* s_pathSet = nullptr;
    static inline mivoAttributeBlueprint* s_minimum = nullptr;
    static inline mivoAttributeBlueprint* s_maximum = nullptr;
    static inline mivoAttributeBlueprint* s_width = nullptr;
    static inline mivoAttributeBlueprint* s_timeOffset = nullptr;
    static inline mivoAttributeBlueprint* s_texture = nullptr;

private:
    void computeNormalisedMesh(mivoStatus& status);
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);
    void computeTexture(mivoStatus& status);

    // The shared mesh, or the node's own (m_ownMesh), or none.
    mivoMesh* m_normalised = nullptr;
    std::shared_ptr<mivoMesh> m_sharedMesh;
    bool m_ownMesh = false;
    mivoAttributeHandle m_rememberedInput;
    mivoPathCurves m_path;
    mivoTextureHolder* m_texture = nullptr;
    std::string m_textureName;
};
