#pragma once

#include "core/mivoMatrix.h"
#include "nodes/geometry/mivoNativeMeshNode.h"

#include <cstdint>

class mivoMesh;

// Bakes one copy of the input mesh "inm" at every vertex of the instancing
// geometry "iig" into one output mesh ("mivoInstancingSurface"): G copies of
// V vertices and I indices, copy j at vertices j·V onward, turned by
// instanceFrame and moved to the vertex (placed by the world matrix of the
// instancing geometry's node). "cull" drops copies outside the current view
// or outside the open distance band ("mind", "maxd") along the view
// direction; "sort" orders the remaining copies back to front (2) or front
// to back (any other non-zero value). Both only rewrite "triangles" and its
// draw range. The input meshes are read, never changed; a stream whose data
// is no longer in memory fails the build.
class mivoInstancingSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 0x3c;

    mivoInstancingSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoInstancingSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // The frame of copy j during a build: with the instancing geometry's
    // "normal" and "tangent", b = n × t, n and t (normalised) become the
    // first three columns C of m's 3 × 3 part; n := transpose(C) and
    // m := inverse(C), so an input point v lands at v.x·b + v.y·n + v.z·t.
    // Without both streams (or outside a build) m and n stay as they are.
    virtual void instanceFrame(mivoMatrix& m, mivoMatrix& n, int32_t j);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_instancingGeometry = nullptr;
    static inline mivoAttributeBlueprint* s_sort = nullptr;
    static inline mivoAttributeBlueprint* s_cull = nullptr;
    static inline mivoAttributeBlueprint* s_minDistance = nullptr;
    static inline mivoAttributeBlueprint* s_maxDistance = nullptr;

private:
    // What one build reads; cleared at its start and its end.
    struct BuildInput
    {
        int32_t vertices = 0;
        int32_t indices = 0;
        int32_t instances = 0;
        const uint32_t* triangles = nullptr;
        const float* position = nullptr;
        const float* normal = nullptr;
        const float* tangent = nullptr;
        const float* texCoord0 = nullptr;
        const float* texCoord1 = nullptr;
        const float* instancePosition = nullptr;
        const float* instanceNormal = nullptr;
        const float* instanceTangent = nullptr;
    };

    // The streams of both inputs, found before any of them is read.
    struct InputStreams
    {
        mivoIndexStream* triangles = nullptr;
        mivoVertexStream* position = nullptr;
        mivoVertexStream* normal = nullptr;
        mivoVertexStream* tangent = nullptr;
        mivoVertexStream* texCoord0 = nullptr;
        mivoVertexStream* texCoord1 = nullptr;
        mivoVertexStream* instancePosition = nullptr;
        mivoVertexStream* instanceNormal = nullptr;
        mivoVertexStream* instanceTangent = nullptr;
        mivoMatrix world = mivoMatrix::identity;
    };

    void build(mivoStatus& status, mivoAttributeHandle plug);
    // The checks of both inputs, in order; false stops the build with the
    // status set (success for a missing input, which empties the output).
    bool findInputs(mivoStatus& status, mivoMesh& output, InputStreams& streams);
    // Fills m_input; false when a stream's data is no longer in memory.
    bool readInputs(const InputStreams& streams);
    // Drops copies and reorders the rest in `triangles`; the index count to draw.
    int64_t sortAndCull(const float* positions, uint32_t* triangles);

    BuildInput m_input;
};
