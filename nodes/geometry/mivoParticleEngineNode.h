#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"

#include <vector>

class mivoDagPath;

// One world-space particle mesh from the meshes of a set ("mivoParticleEngine"):
// at every build the meshes under the members of the object set connected
// to "pcnr" are collected again, and each of their vertices becomes a point
// of "o", stream by stream by name: "position" by the mesh's world matrix,
// "normal" by the transposed inverse, other streams copied. A mesh without
// "particleData" or "particleColor" gets them generated (from the node's
// ranges, seeded 0, and its atlas cells); any other stream a mesh lacks is
// filled with zeros and a warning. Without a connection the mesh is empty.
// A mesh without "position", or whose data is no longer in memory, is left
// out and logged, as is one that would take the points beyond what a mesh
// may hold (mivoLimits::kMaxVertices). The node's own mesh is never
// collected by anyone.
class mivoParticleEngineNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 14;

    mivoParticleEngineNode(const std::string& name, mivoNodeContainer* container);
    ~mivoParticleEngineNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // The DAG node's: the meshes below the path, never the node's own.
    void collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths) override;

    const std::vector<mivoMesh*>& collectedMeshes() const { return m_collectedMeshes; }

    static inline mivoAttributeBlueprint* s_sources = nullptr;

private:
    void collect();
    void merge(mivoAttributeHandle plug);

    std::vector<mivoMesh*> m_collectedMeshes;
    std::vector<mivoDagPath*> m_collectedPaths;
};
