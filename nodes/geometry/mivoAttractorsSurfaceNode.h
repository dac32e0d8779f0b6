#pragma once

#include "nodes/geometry/mivoHeavyPoint.h"
#include "nodes/geometry/mivoNativeMeshNode.h"

#include <vector>

// A tube swept along the flight of one heavy point ("mivoAttractorsSurface"):
// released at "hipos" with "hivel", the point flies "nseg" steps of
// "tstep" · 0.01 through the pull of the metaobjects of the object set
// feeding "pcnr", and a ring of "nppring" points of radius "rrad" is placed
// at each step. One point per ring draws a line strip, two a flat ribbon,
// three or more a closed tube with end caps. "firstseg" and "lastseg" pick,
// in percent of the path, the part drawn.
//
// "isim" sizes the owned streams and writes indices and texture
// coordinates; "recalcpos" flies the point and writes positions, normals and
// the box; "o" sets the drawn range. Counts below 1, more than
// kMaxRingPoints points per ring or a tube of more vertices than a mesh may
// hold (mivoLimits::kMaxVertices) give an empty mesh with a warning.
class mivoAttractorsSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 80;
    // OpenGL's line strip, drawn for one point per ring.
    static constexpr int32_t kLineStrip = 3;
    // Points per ring: far more than a round tube needs, few enough that the
    // default path of 200 rings stays a small mesh.
    static constexpr int32_t kMaxRingPoints = 1024;

    mivoAttractorsSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoAttractorsSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    int32_t vertexCount() const { return m_vertexCount; }
    int32_t indexCount() const { return m_indexCount; }
    int32_t indicesPerSegment() const { return m_indicesPerSegment; }
    // The first and end index of the part drawn, from "firstseg" and "lastseg".
    void drawRange(int32_t& first, int32_t& end);

    static inline mivoAttributeBlueprint* s_startPosition = nullptr;
    static inline mivoAttributeBlueprint* s_startVelocity = nullptr;
    static inline mivoAttributeBlueprint* s_up = nullptr;
    static inline mivoAttributeBlueprint* s_mass = nullptr;
    static inline mivoAttributeBlueprint* s_segments = nullptr;
    static inline mivoAttributeBlueprint* s_ringPoints = nullptr;
    static inline mivoAttributeBlueprint* s_radius = nullptr;
    static inline mivoAttributeBlueprint* s_attractorMass = nullptr;
    static inline mivoAttributeBlueprint* s_timeStep = nullptr;
    static inline mivoAttributeBlueprint* s_firstSegment = nullptr;
    static inline mivoAttributeBlueprint* s_lastSegment = nullptr;
    static inline mivoAttributeBlueprint* s_closeSeam = nullptr;
    static inline mivoAttributeBlueprint* s_simulate = nullptr;
    static inline mivoAttributeBlueprint* s_recalculate = nullptr;
    static inline mivoAttributeBlueprint* s_connection = nullptr;

private:
    void releaseSimulation();
    void computeSimulation(mivoStatus& status);
    void computePositions(mivoStatus& status);
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);
    // The output mesh with its four owned streams.
    mivoMesh& preparedMesh();
    void buildTubeIndices(uint32_t* indices, float* texCoords) const;
    void sweepTube(float* positions, float* normals, float dt);
    // Side, up and forward of the ring placed at c after prev.
    void ringFrame(const mivoVector4& prev, const mivoVector4& c, mivoVector4& side, mivoVector4& up,
                   mivoVector4& forward) const;
    void updateBounds(const float* positions);
    int32_t primitive() const;

    bool m_ready = false;
    mivoHeavyPoint m_point;
    std::vector<mivoAttractor> m_attractors;
    std::vector<float> m_sin;
    std::vector<float> m_cos;
    mivoVector4 m_startPosition;
    mivoVector4 m_startVelocity;
    mivoVector4 m_up;
    int32_t m_segments = 0;
    int32_t m_ringPoints = 0;
    int32_t m_ringVertices = 0;
    float m_radius = 0.0f;
    float m_attractorMass = 0.0f;
    float m_timeStep = 0.0f;
    int32_t m_indicesPerSegment = 0;
    int32_t m_indexCount = 0;
    int32_t m_vertexCount = 0;
    float m_alongScale = 1000.0f;
    float m_aroundScale = 1.0f;
};
