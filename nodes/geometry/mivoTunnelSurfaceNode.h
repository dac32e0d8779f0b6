#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoPathCurves.h"

#include <cstdint>
#include <vector>

// A tube ("mivoTunnelSurface"): a circle of radius "s" swept along a smooth
// path through the members of the set on "pcnr" (their positions, their y
// axes as the first and their z axes as the second cross axis), sampled on
// "ud" rows around the circle (u from "us" to "ue", in turns) by "vd"
// columns along the path (t from "vs" to "ve"). Without a set the tube runs
// along the z axis from 0 to 1. Triangles ("triangles", mode 4) with
// transient "position", "normal", "tangent" and "texCoord0" streams; row r
// and column c is element r * vd + c. Fewer than two rows or columns, or
// more than kMaxVertices vertices, give an empty mesh with a warning.
class mivoTunnelSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 59;
    // The tube is built anew every frame its path moves, each vertex from
    // the path's curves: 2^15 vertices add half the tunnel's frame to it,
    // 2^16 more than three times it.
    static constexpr int64_t kMaxVertices = int64_t(1) << 15;

    mivoTunnelSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTunnelSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // Refits the path curves from the set on "pcnr".
    void fitTunnelPath();
    mivoVector4 pathPosition(float t);
    mivoVector4 pathFirstAxis(float t);
    mivoVector4 pathSecondAxis(float t);
    // The path values of `columns` columns from t0 in steps of dt, and the
    // same a little further along (0.0001 sV), the axes times `radiusScale`.
    void precomputeColumns(float t0, int32_t columns, float dt, float sV, float radiusScale);
    // The point at u turns around column c (of the offset columns when set).
    mivoVector4 tunnelPoint(float u, int32_t column, bool offset) const;
    // The normal and tangent of the point p at u on column c, from its
    // neighbours around the circle (towards sU) and along the path.
    void tunnelFrame(mivoVector4& normal, mivoVector4& tangent, const mivoVector4& p, float u, int32_t column,
                     float sU) const;

    mivoPathCurves& path() { return m_path; }

    static inline mivoAttributeBlueprint* s_uStart = nullptr;
    static inline mivoAttributeBlueprint* s_vStart = nullptr;
    static inline mivoAttributeBlueprint* s_uEnd = nullptr;
    static inline mivoAttributeBlueprint* s_vEnd = nullptr;
    static inline mivoAttributeBlueprint* s_uTextureScale = nullptr;
    static inline mivoAttributeBlueprint* s_vTextureScale = nullptr;
    static inline mivoAttributeBlueprint* s_rows = nullptr;
    static inline mivoAttributeBlueprint* s_columns = nullptr;
    static inline mivoAttributeBlueprint* s_radiusScale = nullptr;
    static inline mivoAttributeBlueprint* s_normalizeUVs = nullptr;
    static inline mivoAttributeBlueprint* s_pathSet = nullptr;

private:
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);

    mivoPathCurves m_path;
    std::vector<mivoVector4> m_positions, m_firstAxes, m_secondAxes;
    std::vector<mivoVector4> m_offsetPositions, m_offsetFirstAxes, m_offsetSecondAxes;
};
