/*
 * Bakes one copy of an input mesh at each vertex of a second mesh into a single output mesh.
 * compute calls build, which finds both sources, checks the size of the product, reads the streams
 * into m_input and writes vertices and indices copy after copy. sortAndCull then works on the
 * finished positions and may rewrite the front of the index buffer, and the draw range is set to
 * the number of indices it returns. m_input holds pointers into the streams of other nodes, so it
 * is filled and cleared within one compute.
 */
#include "nodes/geometry/mivoInstancingSurfaceNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/materials/mivoDepthSort.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The order is shared with optionalInput, optional and optionalOutput in build: slot 0 is the
// tangent, which gets turned, and slots 1 and 2 are texture coordinates, which are copied.
constexpr const char* kOptionalStreams[] = {"tangent", "texCoord0", "texCoord1"};

// The mesh on the source of the plug, or null.
mivoMesh* sourceMesh(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint,
                     mivoAttributeHandle* sourceOut = nullptr)
{
    const mivoAttributeHandle source = mivoAttributeHandle(node, blueprint).source();
    // Handed out before the null tests, so the caller can look at the source node even when no
    // mesh comes back.
    if (sourceOut != nullptr)
        *sourceOut = source;
    if (source.isNull())
        return nullptr;
    mivoMesh* mesh = nullptr;
    mivoStatus status;
    source.getMesh(status, mesh);
    return mesh;
}

// The elements of a vertex stream of another node's mesh, for reading. Null
// when the stream is missing or holds fewer than `needed` elements; `gone`
// is set when its data is no longer in memory (logged by readStream).
const float* readElements(mivoVertexStream* stream, int32_t needed, bool& gone)
{
    const void* data = nullptr;
    // A missing or short stream gives null without setting gone: the caller treats it as absent,
    // while lost data makes the whole build fail.
    if (stream == nullptr || stream->count() < needed)
        return nullptr;
    if (!mivoNativeMeshNode::readStream(stream, data))
        gone = true;
    return static_cast<const float*>(data);
}

mivoVector4 element(const float* data, int64_t i)
{
    const float* e = data + 4 * i;
    return mivoVector4(e[0], e[1], e[2], e[3]);
}

void store(float* data, int64_t i, const mivoVector4& v)
{
    float* e = data + 4 * i;
    e[0] = v.x;
    e[1] = v.y;
    e[2] = v.z;
    e[3] = v.w;
}
} // namespace

mivoInstancingSurfaceNode::mivoInstancingSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoInstancingSurfaceNode>();
}

mivoInstancingSurfaceNode::~mivoInstancingSurfaceNode()
{
    unregisterNodeType<mivoInstancingSurfaceNode>();
}

mivoDependencyNode* mivoInstancingSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoInstancingSurfaceNode(name, container);
}

void mivoInstancingSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_input = attributes.add(createMeshBlueprint("inm"), mivoTypeAttributes::kNotStorable);
    s_instancingGeometry = attributes.add(createMeshBlueprint("iig"), mivoTypeAttributes::kNotStorable);
    s_sort = attributes.add(createIntBlueprint("sort", 0));
    s_cull = attributes.add(createIntBlueprint("cull", 0));
    s_minDistance = attributes.add(createFloatBlueprint("mind", 0.0f));
    s_maxDistance = attributes.add(createFloatBlueprint("maxd", 0.0f));
    // A change of one of these inputs makes the output mesh out of date, so the sort and cull
    // settings also lead to a full rebuild.
    for (mivoAttributeBlueprint* input : {s_input, s_instancingGeometry, s_sort, s_cull, s_minDistance, s_maxDistance})
        attributes.affects(input, s_output);
}

void mivoInstancingSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    build(status, plug);
    // Drops the pointers into the source meshes, which are good only while build runs. It is done
    // here so that the early returns of build are covered too.
    m_input = BuildInput();
}

void mivoInstancingSurfaceNode::instanceFrame(mivoMatrix& m, mivoMatrix& n, int32_t j)
{
    // Leaves m and n as they came in. build starts both as identity, so without instance normals
    // or tangents the copies are placed but not turned.
    if (m_input.instanceNormal == nullptr || m_input.instanceTangent == nullptr || j < 0 || j >= m_input.instances)
        return;
    const mivoVector4 normal = element(m_input.instanceNormal, j).normalized();
    const mivoVector4 tangent = element(m_input.instanceTangent, j).normalized();
    // Normal (0, 1, 0) with tangent (0, 0, 1) gives the binormal (1, 0, 0), so c is the identity
    // and such a copy keeps its orientation.
    const mivoVector4 binormal = normal.cross(tangent).normalized();
    mivoMatrix c = m;
    const mivoVector4* columns[3] = {&binormal, &normal, &tangent};
    // Writes all nine entries of the 3 x 3 part, one vector to a column, so no rotation of the
    // previous copy survives in c.
    for (int k = 0; k < 3; ++k)
    {
        c.m[k] = columns[k]->x;
        c.m[4 + k] = columns[k]->y;
        c.m[8 + k] = columns[k]->z;
    }
    // n is the transpose of c and m its inverse, which makes n the inverse transpose of m, the
    // matrix that directions such as normals need. For a perpendicular normal and tangent the two
    // are equal.
    n = c.transposed();
    m = c.inverse();
}

bool mivoInstancingSurfaceNode::findInputs(mivoStatus& status, mivoMesh& output, InputStreams& streams)
{
    mivoMesh* input = sourceMesh(this, s_input);
    // A missing mesh, or one without index streams, counts as an unfinished setup: the output is
    // emptied and the status is success. A mesh that lacks a required buffer is a failure instead,
    // and the output streams are left in place. The same split applies to the instancing geometry
    // below.
    if (input == nullptr)
    {
        output.deleteStreams();
        logWarning("please select inputMesh!");
        status.set(mivoStatus::kSuccess);
        return false;
    }
    if (!input->hasIndexStreams())
    {
        // The input belongs to the node upstream: only this node's output goes.
        logError("internal error in input mesh: no surfaces");
        output.deleteStreams();
        status.set(mivoStatus::kSuccess);
        return false;
    }
    streams.triangles = findIndexStream(input->firstIndexStreamSet(), "triangles");
    if (streams.triangles == nullptr)
    {
        logError("internal error in input mesh: no \"triangles\" buffer");
        status.set(mivoStatus::kFailure);
        return false;
    }
    streams.position = input->findVertexStream("position");
    if (streams.position == nullptr)
    {
        logError("internal error in tentacle mesh: no \"position\" buffer");
        status.set(mivoStatus::kFailure);
        return false;
    }
    // These four may be null. readElements turns that into a null pointer, which build handles
    // stream by stream.
    streams.normal = input->findVertexStream("normal");
    streams.tangent = input->findVertexStream("tangent");
    streams.texCoord0 = input->findVertexStream("texCoord0");
    streams.texCoord1 = input->findVertexStream("texCoord1");

    mivoAttributeHandle source;
    mivoMesh* geometry = sourceMesh(this, s_instancingGeometry, &source);
    // A supplier without a DAG path places the copies in this node's space.
    if (!source.isNull() && source.node() != nullptr)
        if (mivoDagPath* path = source.node()->dagPath())
            streams.world = path->worldMatrix();
    if (geometry == nullptr)
    {
        output.deleteStreams();
        logWarning("please select input Instancing Geometry!");
        status.set(mivoStatus::kSuccess);
        return false;
    }
    if (!geometry->hasIndexStreams())
    {
        logError("internal error in input Instancing Geometry: no surfaces");
        output.deleteStreams();
        status.set(mivoStatus::kSuccess);
        return false;
    }
    streams.instancePosition = geometry->findVertexStream("position");
    if (streams.instancePosition == nullptr)
    {
        logError("internal error in instancing geometry: no \"position\" buffer");
        status.set(mivoStatus::kFailure);
        return false;
    }
    streams.instanceNormal = geometry->findVertexStream("normal");
    streams.instanceTangent = geometry->findVertexStream("tangent");
    return true;
}

bool mivoInstancingSurfaceNode::readInputs(const InputStreams& streams)
{
    m_input.indices = streams.triangles->count();
    m_input.vertices = streams.position->count();
    m_input.instances = streams.instancePosition->count();
    const void* indices = nullptr;
    // Each stream is read even after one has failed, so that every loss gets logged. gone gathers
    // the results and is tested once at the end.
    bool gone = !readStream(streams.triangles, indices);
    m_input.triangles = static_cast<const uint32_t*>(indices);
    m_input.position = readElements(streams.position, m_input.vertices, gone);
    m_input.normal = readElements(streams.normal, m_input.vertices, gone);
    m_input.tangent = readElements(streams.tangent, m_input.vertices, gone);
    m_input.texCoord0 = readElements(streams.texCoord0, m_input.vertices, gone);
    m_input.texCoord1 = readElements(streams.texCoord1, m_input.vertices, gone);
    m_input.instancePosition = readElements(streams.instancePosition, m_input.instances, gone);
    m_input.instanceNormal = readElements(streams.instanceNormal, m_input.instances, gone);
    m_input.instanceTangent = readElements(streams.instanceTangent, m_input.instances, gone);
    return !gone;
}

void mivoInstancingSurfaceNode::build(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    vertexStream(mesh, "position", eMivoStorageTransient);
    vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoNativeMeshNode::compute(status, plug);
    // Cleared before the first early return, so no pointer of an earlier build is around if the
    // inputs turn out to be missing.
    m_input = BuildInput();

    InputStreams streams;
    if (!findInputs(status, mesh, streams))
        return;
    // Held in 64 bits because the products can pass 32: 70000 copies of 70000 vertices make 4.9
    // billion. The limits are tested before the products are narrowed for the lock calls.
    const int64_t V = streams.position->count();
    const int64_t I = streams.triangles->count();
    const int64_t G = streams.instancePosition->count();
    // The baked mesh stays within what a mesh may hold; beyond, the build
    // fails with a warning, nothing read, and the mesh draws nothing.
    if (!withinLimit("iig x inm vertices", G * V, mivoLimits::kMaxVertices) ||
        !withinLimit("iig x inm indices", G * I, kMaxIndices))
    {
        // The stream is looked up, not created: a mesh that was never built has none, and then
        // there is no draw range to empty.
        if (mivoIndexStream* triangles = findIndexStream(mesh.firstIndexStreamSet(), "triangles"))
            triangles->setDrawRange(0, 0, mivoIndexStream::kTriangles);
        status.set(mivoStatus::kFailure);
        return;
    }
    if (!readInputs(streams))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const mivoMatrix& world = streams.world;

    const float* optionalInput[3] = {m_input.tangent, m_input.texCoord0, m_input.texCoord1};
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageTransient);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageTransient);
    float* positions = position->lock(static_cast<int32_t>(G * V), true);
    float* normals = normal->lock(static_cast<int32_t>(G * V), true);
    uint32_t* indices = triangles->lock(static_cast<int32_t>(G * I), true);
    mivoVertexStream* optional[3] = {};
    float* optionalOutput[3] = {};
    // A null pointer from a lock is accepted when there is nothing to store, so an empty source
    // mesh is a success and not a memory failure.
    bool locked = (positions != nullptr && normals != nullptr && indices != nullptr) || G * V == 0;
    for (int k = 0; k < 3; ++k)
    {
        // A stream the input no longer has would keep the last build's count.
        if (optionalInput[k] == nullptr)
        {
            removeVertexStream(mesh, kOptionalStreams[k]);
            continue;
        }
        optional[k] = vertexStream(mesh, kOptionalStreams[k], eMivoStorageTransient);
        optionalOutput[k] = optional[k]->lock(static_cast<int32_t>(G * V), true);
        locked = locked && (optionalOutput[k] != nullptr || G * V == 0);
    }

    int64_t drawn = 0;
    if (locked && G * V > 0)
    {
        mivoMeshBounds bounds;
        mivoMatrix m = mivoMatrix::identity;
        mivoMatrix n = mivoMatrix::identity;
        const mivoVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
        for (int64_t j = 0; j < G; ++j)
        {
            // Only the position goes through the world matrix of the supplier; the orientation
            // comes from instanceFrame.
            const mivoVector4 p = world.transformVector(element(m_input.instancePosition, j));
            instanceFrame(m, n, static_cast<int32_t>(j));
            for (int64_t i = 0; i < V; ++i)
            {
                mivoVector4 point = m.transformVector(element(m_input.position, i));
                // The vertex is turned about the origin of the copy first and moved afterwards, so
                // the turn does not affect where the copy stands.
                point.set(point.x + p.x, point.y + p.y, point.z + p.z, 1.0f);
                bounds.add(point.x, point.y, point.z);
                store(positions, j * V + i, point);
                // A mesh without normals still gets a filled normal stream, with the up direction
                // turned like the copy.
                const mivoVector4 direction = m_input.normal != nullptr ? element(m_input.normal, i) : up;
                store(normals, j * V + i, n.transformVector(direction).normalized());
                if (m_input.tangent != nullptr)
                    store(optionalOutput[0], j * V + i, n.transformVector(element(m_input.tangent, i)).normalized());
            }
            // Each copy has its own block of V vertices, so its indices shift by j * V: with 24
            // vertices, index 5 of copy 2 becomes 53.
            for (int64_t k = 0; k < I; ++k)
                indices[j * I + k] = m_input.triangles[k] + static_cast<uint32_t>(j * V);
            // Starts at 1 because the tangents in slot 0 were turned and stored in the vertex
            // loop. Texture coordinates do not depend on the placement and are copied as a block.
            for (int k = 1; k < 3; ++k)
                if (optionalInput[k] != nullptr)
                    std::memcpy(optionalOutput[k] + 4 * j * V, optionalInput[k], size_t(V) * 4 * sizeof(float));
        }
        // The box covers all copies, including those that sortAndCull leaves out of the draw
        // range.
        setOwnBox(bounds.box());
        // Has to run before the unlock calls below, since it reads the positions and rewrites the
        // indices through the locked pointers.
        drawn = sortAndCull(positions, indices);
    }
    else
        setOwnBox(mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    // After a failed lock drawn is still 0, so a half-filled mesh draws nothing.
    triangles->setDrawRange(0, static_cast<int32_t>(drawn), mivoIndexStream::kTriangles);

    triangles->unlock();
    position->unlock();
    normal->unlock();
    // Unlocking happens on success and failure alike, because some streams may have been locked
    // when another was not. Slots of absent streams are null and skipped.
    for (mivoVertexStream* stream : optional)
        if (stream != nullptr)
            stream->unlock();
    finishBuild(plug, true);
    if (!locked)
        logError(name() + ": no memory for " + std::to_string(G) + " copies");
    status.set(locked ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

int64_t mivoInstancingSurfaceNode::sortAndCull(const float* positions, uint32_t* triangles)
{
    const int64_t V = m_input.vertices;
    const int64_t I = m_input.indices;
    const uint32_t G = static_cast<uint32_t>(m_input.instances);
    const int32_t sort = mivoIntValue(this, s_sort);
    const bool cull = mivoIntValue(this, s_cull) != 0;
    // The indices written by build already list the copies in vertex order, so they are kept and
    // all of them are drawn.
    if (sort == 0 && !cull)
        return G * I;

    const float nearest = mivoFloatValue(this, s_minDistance);
    const float farthest = mivoFloatValue(this, s_maxDistance);
    mivoVector4 eye(0.0f, 0.0f, 0.0f, 1.0f);
    mivoVector4 direction(0.0f, 0.0f, 0.0f, 0.0f);
    mivoFrustum frustum;
    const mivoEngineServices* services = mivoEngineServices::instance();
    // Without services or a view, the eye stays at the origin, the direction starts as zero and
    // the frustum is a default one.
    if (const mivoView* view = services != nullptr ? services->currentView() : nullptr)
    {
        view->position(eye);
        view->viewDirection(direction);
        frustum = view->frustum();
    }
    direction.w = 0.0f;
    mivoDagPath* path = dagPath();
    const mivoMatrix parent = path != nullptr ? path->parentWorldMatrix() : mivoMatrix::identity;
    // The baked positions are in the space below the parent, so eye, direction and frustum are
    // brought there instead of moving every vertex to world space. The eye is a point and takes
    // the inverse; the direction serves as a plane normal in a dot product and takes the
    // transpose.
    eye = parent.inverse().transformVector(eye);
    direction = parent.transposed().transformVector(direction);
    direction.normalize();
    frustum = parent.transposed().transformFrustum(frustum);

    std::vector<uint32_t> order;
    // order lists the surviving copies, while depths and keys are indexed by copy number. scratch
    // is working space for the sort.
    std::vector<uint32_t> scratch(G);
    std::vector<float> depths(G);
    std::vector<uint16_t> keys(G);
    order.reserve(G);
    float minimum = std::numeric_limits<float>::max();
    float maximum = -std::numeric_limits<float>::max();
    for (uint32_t j = 0; j < G; ++j)
    {
        // The box is taken from the baked vertices, so it includes the turn and the position of
        // the copy.
        mivoMeshBounds box;
        for (int64_t i = 0; i < V; ++i)
        {
            const float* p = positions + 4 * (j * V + i);
            box.add(p[0], p[1], p[2]);
        }
        const mivoVector4 centre((box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
                                 (box.minimum.z + box.maximum.z) * 0.5f, 1.0f);
        const float depth =
            (centre.x - eye.x) * direction.x + (centre.y - eye.y) * direction.y + (centre.z - eye.z) * direction.z;
        // The range also takes in copies that are culled below, so the key of a surviving copy
        // does not depend on which others drop out.
        minimum = std::min(minimum, depth);
        maximum = std::max(maximum, depth);
        // A copy has to touch the frustum and have its centre strictly between "mind" and "maxd".
        // With both at their default of 0 no depth passes, so culling then removes every copy.
        if (cull && (frustum.classifyBox(box.box()) == mivoFrustum::kOutside || !(nearest < depth && depth < farthest)))
        {
            depths[j] = -1.0f;
            continue;
        }
        depths[j] = depth;
        order.push_back(j);
    }
    const uint32_t kept = static_cast<uint32_t>(order.size());

    if (sort != 0 && kept > 0)
    {
        // All copies at one depth share one key and keep their order.
        const float scale = maximum > minimum ? 1.0f / (maximum - minimum) : 0.0f;
        // Depths are spread over 16 bits with the nearest highest. In a range of 2 to 10, depth 2
        // gives 65535, depth 10 gives 0 and depth 4 gives 0.75 * 65535, or 49151.25, before
        // depthKeyBits.
        for (uint32_t j : order)
            keys[j] = maximum > minimum ? depthKeyBits((1.0f - (depths[j] - minimum) * scale) * 65535.0f) : 0;
        radixSortByDepth(order.data(), scratch.data(), keys.data(), depths.data(), 0, kept, 0);
    }

    for (uint32_t k = 0; k < kept; ++k)
    {
        // A sort value of 2 walks the order forwards, any other value backwards. Culling without
        // sorting takes the second way too: surviving copies 0, 2 and 5 are written as 5, 2, 0.
        const int64_t copy = sort == 2 ? order[k] : order[kept - 1 - k];
        // Reads the indices of the source mesh and not those already in the buffer, because
        // earlier rounds of this loop have overwritten its front.
        for (int64_t i = 0; i < I; ++i)
            triangles[k * I + i] = m_input.triangles[i] + static_cast<uint32_t>(copy * V);
    }
    // Three surviving copies of 36 indices return 108. What lies behind them in the buffer is left
    // over from build and stays outside the draw range.
    return int64_t(kept) * I;
}
