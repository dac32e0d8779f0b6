/*
 * Builds a tube mesh by placing circles at points sampled along a path and joining neighbouring
 * circles with triangles. The output plug leads from compute to computeOutput, which checks the
 * grid size, refits the path, caches its values per column and then fills the vertex streams and
 * the index stream. The column caches are shared state: precomputeColumns must have run for the
 * current column count before tunnelPoint or tunnelFrame is called. The curves in turn must be
 * fitted before the caches are filled, or the tube follows the previous path.
 */
#include "nodes/geometry/mivoTunnelSurfaceNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <cmath>

namespace
{
// Converts u, which counts turns, to radians: u 0.25 is a quarter circle.
constexpr float kTurn = 3.1415927f * 2.0f;

// Takes w from the argument and ignores v.w, because sums and scalings of vectors leave no
// dependable w. Points are stored with 1, directions and texture coordinates with 0.
void store(float* element, const mivoVector4& v, float w)
{
    element[0] = v.x;
    element[1] = v.y;
    element[2] = v.z;
    element[3] = w;
}
} // namespace

mivoTunnelSurfaceNode::mivoTunnelSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container),
      m_path({mivoVector4(0.0f, 1.0f, 0.0f, 0.0f), mivoVector4(0.0f, 0.0f, 1.0f, 0.0f)})
{
    registerNodeType<mivoTunnelSurfaceNode>();
}

mivoTunnelSurfaceNode::~mivoTunnelSurfaceNode()
{
    unregisterNodeType<mivoTunnelSurfaceNode>();
}

mivoDependencyNode* mivoTunnelSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTunnelSurfaceNode(name, container);
}

void mivoTunnelSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_uStart = attributes.add(createFloatBlueprint("us", 0.0f));
    s_vStart = attributes.add(createFloatBlueprint("vs", 0.0f));
    s_uEnd = attributes.add(createFloatBlueprint("ue", 1.0f));
    s_vEnd = attributes.add(createFloatBlueprint("ve", 1.0f));
    s_uTextureScale = attributes.add(createFloatBlueprint("uts", 1.0f));
    s_vTextureScale = attributes.add(createFloatBlueprint("vts", 1.0f));
    s_rows = attributes.add(createIntBlueprint("ud", 20));
    s_columns = attributes.add(createIntBlueprint("vd", 20));
    s_radiusScale = attributes.add(createFloatBlueprint("s", 1.0f));
    s_normalizeUVs = attributes.add(createIntBlueprint("nuvs", 0));
    // Only the connection on this attribute matters: fitTunnelPath asks for its source node and
    // the integer itself is not read here.
    s_pathSet = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    // An input missing from this list would not be declared as affecting the output, so a new
    // attribute that shapes the tube belongs here too.
    for (mivoAttributeBlueprint* input : {s_uStart, s_vStart, s_uEnd, s_vEnd, s_uTextureScale, s_vTextureScale, s_rows,
                                          s_columns, s_radiusScale, s_normalizeUVs, s_pathSet})
        attributes.affects(input, s_output);
}

void mivoTunnelSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else
        mivoNativeMeshNode::compute(status, plug);
}

void mivoTunnelSurfaceNode::fitTunnelPath()
{
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_pathSet).source();
    // With nothing connected a null set is passed on. The three path functions below then test
    // each curve for themselves and use a fixed value for one that is not fitted.
    m_path.fit(source.isNull() ? nullptr : source.node(), name());
}

mivoVector4 mivoTunnelSurfaceNode::pathPosition(float t)
{
    // Curve 0 holds positions. The fallback puts t on the z axis, so the default range gives a
    // straight tube from z 0 to z 1.
    return m_path.fitted(0) ? m_path.value(0, t) : mivoVector4(0.0f, 0.0f, t, 1.0f);
}

mivoVector4 mivoTunnelSurfaceNode::pathFirstAxis(float t)
{
    // Curve 1 holds the axis that tunnelPoint weights with the sine; y stands in for it.
    return m_path.fitted(1) ? m_path.value(1, t) : mivoVector4(0.0f, 1.0f, 0.0f, 0.0f);
}

mivoVector4 mivoTunnelSurfaceNode::pathSecondAxis(float t)
{
    // Curve 2 holds the axis weighted with the cosine; x stands in for it, so the fallback circle
    // lies in the xy plane, across the path.
    return m_path.fitted(2) ? m_path.value(2, t) : mivoVector4(1.0f, 0.0f, 0.0f, 0.0f);
}

// The path depends on the column alone, so it is evaluated here once per column and not once per
// vertex: at the default 20 by 20, 400 vertices share 20 columns. The offset copies serve
// tunnelFrame as neighbours along the path.
void mivoTunnelSurfaceNode::precomputeColumns(float t0, int32_t columns, float dt, float sV, float radiusScale)
{
    for (std::vector<mivoVector4>* column :
         {&m_positions, &m_firstAxes, &m_secondAxes, &m_offsetPositions, &m_offsetFirstAxes, &m_offsetSecondAxes})
        if (column->size() != static_cast<size_t>(columns))
            column->resize(static_cast<size_t>(columns));
    float t = t0;
    // The offset follows the sign of the step, so the neighbour lies ahead in the direction of
    // travel even when "vs" is greater than "ve".
    float t1 = t0 + sV * 0.0001f;
    for (int32_t c = 0; c < columns; ++c)
    {
        m_positions[c] = pathPosition(t);
        m_firstAxes[c] = pathFirstAxis(t) * radiusScale;
        m_secondAxes[c] = pathSecondAxis(t) * radiusScale;
        m_offsetPositions[c] = pathPosition(t1);
        m_offsetFirstAxes[c] = pathFirstAxis(t1) * radiusScale;
        m_offsetSecondAxes[c] = pathSecondAxis(t1) * radiusScale;
        // Computed by repeated addition just as computeOutput steps its own t, so the texture
        // coordinate of a column belongs to the same t as its position.
        t += dt;
        t1 += dt;
    }
}

mivoVector4 mivoTunnelSurfaceNode::tunnelPoint(float u, int32_t column, bool offset) const
{
    const float a = u * kTurn;
    const std::vector<mivoVector4>& positions = offset ? m_offsetPositions : m_positions;
    const std::vector<mivoVector4>& first = offset ? m_offsetFirstAxes : m_firstAxes;
    const std::vector<mivoVector4>& second = offset ? m_offsetSecondAxes : m_secondAxes;
    // u 0 lies on the second axis and u 0.25 on the first. The column is not range checked; it
    // must be below the count given to precomputeColumns.
    return positions[column] + second[column] * std::cos(a) + first[column] * std::sin(a);
}

void mivoTunnelSurfaceNode::tunnelFrame(mivoVector4& normal, mivoVector4& tangent, const mivoVector4& p, float u,
                                        int32_t column, float sU) const
{
    // Both directions are finite differences from p. On the fallback path at u 0 with positive
    // steps, around is +y and along is +z, so their cross product is -x: the normal points into
    // the tube.
    const mivoVector4 around = (tunnelPoint(u + sU * 0.0001f, column, false) - p).normalized();
    const mivoVector4 along = (tunnelPoint(u, column, true) - p).normalized();
    normal = along.cross(around);
    normal.w = 0.0f;
    tangent = around;
    tangent.w = 0.0f;
}

void mivoTunnelSurfaceNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    // Fewer than two rows or columns, or more vertices than a mesh may hold
    // (counted in 64 bits), leave the tunnel empty with a warning.
    int32_t rows = mivoIntValue(this, s_rows);
    int32_t columns = mivoIntValue(this, s_columns);
    // The product is taken in 64 bits, since two counts that each pass could still be too many
    // together: 181 x 181 is 32761 and fits, 200 x 200 is 40000 and does not. Once this has
    // passed, the 32-bit product further down cannot overflow.
    if (!withinLimit("ud", int64_t(rows), kMaxVertices, 2) || !withinLimit("vd", int64_t(columns), kMaxVertices, 2) ||
        !withinLimit("ud x vd", int64_t(rows) * int64_t(columns), kMaxVertices))
        rows = columns = 0;

    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    mivoVertexStream* positionStream = vertexStream(mesh, "position", eMivoStorageTransient);
    mivoVertexStream* normalStream = vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoNativeMeshNode::compute(status, plug);
    mivoVertexStream* texCoordStream = vertexStream(mesh, "texCoord0", eMivoStorageTransient);
    mivoVertexStream* tangentStream = vertexStream(mesh, "tangent", eMivoStorageTransient);
    mivoIndexStream* triangleStream = indexStream(mesh, "triangles", eMivoStorageTransient);

    const float uStart = mivoFloatValue(this, s_uStart), uEnd = mivoFloatValue(this, s_uEnd);
    const float vStart = mivoFloatValue(this, s_vStart), vEnd = mivoFloatValue(this, s_vEnd);
    const bool normalizeUVs = mivoIntValue(this, s_normalizeUVs) != 0;
    const float uScale = mivoFloatValue(this, s_uTextureScale), vScale = mivoFloatValue(this, s_vTextureScale);
    const float fU = 1.0f / (uEnd - uStart) * uScale;
    const float fV = 1.0f / (vEnd - vStart) * vScale;
    // Both ends get a row, so 20 rows make 19 steps. Over a full turn the first and last rows
    // coincide in space but keep separate vertices, which lets the texture coordinate differ
    // across the seam.
    const float du = rows > 1 ? (uEnd - uStart) / static_cast<float>(rows - 1) : 0.0f;
    const float dt = columns > 1 ? (vEnd - vStart) / static_cast<float>(columns - 1) : 0.0f;
    // A zero step counts as positive, so the neighbour used for the tangent is never p itself by
    // way of a zero sign.
    const float sU = du < 0.0f ? -1.0f : 1.0f;
    const float sV = dt < 0.0f ? -1.0f : 1.0f;

    fitTunnelPath();
    precomputeColumns(vStart, columns, dt, sV, mivoFloatValue(this, s_radiusScale));

    const int32_t vertices = rows * columns;
    // Six indices per grid cell, 6 x 19 x 19 = 2166 at the defaults. The test matters for an empty
    // grid, where 6 x -1 x -1 would ask for 6 indices.
    const int32_t indexCount = rows > 1 ? 6 * (rows - 1) * (columns - 1) : 0;
    float* positions = positionStream->lock(vertices, true);
    float* normals = normalStream->lock(vertices, true);
    float* tangents = tangentStream->lock(vertices, true);
    float* texCoords = texCoordStream->lock(vertices, true);
    uint32_t* indices = triangleStream->lock(indexCount, true);
    const bool locked = positions && normals && tangents && texCoords && indices;
    mivoMeshBounds bounds;
    int32_t written = 0;
    if (locked && vertices > 0)
    {
        float u = uStart;
        for (int32_t r = 0; r < rows; ++r, u += du)
        {
            float t = vStart;
            for (int32_t c = 0; c < columns; ++c, t += dt)
            {
                // Four floats per element: row 2, column 3 of 20 columns is element 43 and starts
                // at float 172.
                const size_t e = 4 * (static_cast<size_t>(r) * columns + c);
                const mivoVector4 p = tunnelPoint(u, c, false);
                mivoVector4 normal, tangent;
                tunnelFrame(normal, tangent, p, u, c, sU);
                bounds.add(p.x, p.y, p.z);
                store(positions + e, p, 1.0f);
                store(normals + e, normal, 0.0f);
                store(tangents + e, tangent, 0.0f);
                float tu = u * uScale, tv = t * vScale;
                if (normalizeUVs)
                {
                    tu *= fU;
                    tv *= fV;
                }
                store(texCoords + e, mivoVector4(tu, tv, 0.0f, 0.0f), 0.0f);
            }
        }
        uint32_t* at = indices;
        for (int32_t r = 0; r + 1 < rows; ++r)
            for (int32_t c = 0; c + 1 < columns; ++c)
            {
                const uint32_t i = static_cast<uint32_t>(r * columns + c);
                const uint32_t next = static_cast<uint32_t>(columns);
                // With 20 columns the first cell gives 0, 1, 21 and 0, 21, 20. This winding runs
                // along the path and then around it, the same order as the cross product in
                // tunnelFrame, so faces and normals agree.
                const uint32_t triangles[6] = {i, i + 1, i + next + 1, i, i + next + 1, i + next};
                for (uint32_t v : triangles)
                    *at++ = v;
            }
        written = indexCount;
        setOwnBox(bounds.box());
    }
    else
        setOwnBox(mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    // The count is still 0 if the grid was refused or a lock failed, so a partly locked mesh draws
    // nothing.
    triangleStream->setDrawRange(0, written, 4);
    positionStream->unlock();
    normalStream->unlock();
    tangentStream->unlock();
    texCoordStream->unlock();
    triangleStream->unlock();
    finishBuild(plug, true);
    status.set(mivoStatus::kSuccess);
}
