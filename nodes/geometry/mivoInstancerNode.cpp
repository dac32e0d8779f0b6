/*
 * Draws a subtree many times by moving its children from matrix to matrix, and derives those
 * matrices from the vertices of a mesh. Reading "instt" drives the work: it leads to compute,
 * which in the geometry subclass rebuilds m_instances and the own box. boundingBox and
 * drawInstances both make that read before they use the results. Drawing overwrites the "m"
 * attribute of the children for a while, so it saves their matrices first and restores them last.
 */
#include "nodes/geometry/mivoInstancerNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoNativeMeshNode.h"
#include "render/mivoVertexStream.h"

#include <algorithm>

namespace
{
void setLocalMatrix(mivoDagNode* node, const mivoMatrix& matrix)
{
    mivoStatus status;
    const mivoAttributeHandle m(node, mivoDagNode::s_m);
    m.setMatrix(status, matrix);
    // Whatever depends on "m" has to be marked out of date, or the child would be drawn with the
    // matrix of the previous instance.
    m.propagateDirty();
}

// The stored elements of a stream of the source mesh; null when it is
// missing or its data is gone (logged).
const float* readElements(mivoMesh* mesh, const char* name)
{
    mivoVertexStream* stream = mesh->findVertexStream(name);
    const void* data = nullptr;
    if (stream == nullptr || !mivoNativeMeshNode::readStream(stream, data))
        return nullptr;
    return static_cast<const float*>(data);
}
} // namespace

mivoInstancerNode::mivoInstancerNode(const std::string& name, mivoNodeContainer* container)
    : mivoTransformNode(name, container)
{
    // Paired with the unregister call in the destructor. A subclass object runs this constructor
    // too, so it registers both classes.
    registerNodeType<mivoInstancerNode>();
}

mivoInstancerNode::~mivoInstancerNode()
{
    unregisterNodeType<mivoInstancerNode>();
}

void mivoInstancerNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_instances = attributes.add(createIntBlueprint("instt", 0), mivoTypeAttributes::kOutput);
}

void mivoInstancerNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_instances)
    {
        mivoTransformNode::compute(status, plug);
        return;
    }
    // The value is a mere trigger and carries no data. This class has no source for the list and
    // leaves m_instances as it is.
    plug.setInt(status, 0);
    status.set(mivoStatus::kSuccess);
}

void mivoInstancerNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (isHiddenBox(path, box))
        return;
    int32_t trigger = 0;
    mivoStatus readStatus;
    // Has to come before ownBox(), because the read may rebuild the list and the box along with
    // it.
    mivoAttributeHandle(this, s_instances).getInt(readStatus, trigger);
    mivoDagPath* parent = path->parent();
    path->boundingBox() = parent != nullptr ? ownBox().transformed(parent->worldMatrix()) : ownBox();
    box = path->boundingBox();
}

void mivoInstancerNode::drawInstances(mivoDagPath* path, bool culled)
{
    int32_t trigger = 0;
    mivoStatus status;
    mivoAttributeHandle(this, s_instances).getInt(status, trigger);

    const mivoDagPaths& children = *path->children();
    // The own matrices are saved before the first write, and each instance starts from them rather
    // than from the last result: a child at x = 1 under instances moved by 10 and 20 lands at 11
    // and 21, not 31.
    std::vector<mivoMatrix> own(children.size());
    for (size_t c = 0; c < children.size(); ++c)
        mivoAttributeHandle(children[c]->node(), s_m).getMatrix(status, own[c]);

    for (const mivoMatrix& instance : m_instances)
    {
        // Leaves the loop with a break, not a return, so that the children still get their own
        // matrices back below.
        if (mivoEngineServices::isQuitRequested())
            break;
        for (size_t c = 0; c < children.size(); ++c)
        {
            mivoDagPath* child = children[c];
            setLocalMatrix(child->node(), own[c].multiply(instance));
            mivoBoundingBox box;
            mivoStatus boxStatus;
            // The child has just moved, so its box is worked out again before the visit. The local
            // copy of the box is not used afterwards.
            child->node()->boundingBox(boxStatus, child, box);
            if (culled)
                child->visit(mivoFrustum::kPartlyInside, 0);
            else
                child->visitAll();
        }
    }
    // Without instances no child matrix was changed, so there is nothing to restore and no reason
    // to mark the children dirty.
    if (m_instances.empty())
        return;
    for (size_t c = 0; c < children.size(); ++c)
        setLocalMatrix(children[c]->node(), own[c]);
}

mivoGeometryInstancerNode::mivoGeometryInstancerNode(const std::string& name, mivoNodeContainer* container)
    : mivoInstancerNode(name, container)
{
    registerNodeType<mivoGeometryInstancerNode>();
}

mivoGeometryInstancerNode::~mivoGeometryInstancerNode()
{
    unregisterNodeType<mivoGeometryInstancerNode>();
}

mivoDependencyNode* mivoGeometryInstancerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoGeometryInstancerNode(name, container);
}

void mivoGeometryInstancerNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_input = attributes.add(createMeshBlueprint("inm"), mivoTypeAttributes::kNotStorable);
    // A change of the input mesh makes "instt" out of date, so the next read of it rebuilds the
    // list.
    attributes.affects(s_input, s_instances);
}

void mivoGeometryInstancerNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_instances)
        rebuild(status, plug);
    else
        mivoInstancerNode::compute(status, plug);
}

void mivoGeometryInstancerNode::rebuild(mivoStatus& status, mivoAttributeHandle plug)
{
    status.set(mivoStatus::kSuccess);
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_input).source();
    // A missing connection is not an error: the instances of a former source are dropped and the
    // box shrinks to a point at the origin.
    if (source.isNull())
    {
        m_instances.clear();
        setOwnBox(mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
        return;
    }
    mivoMesh* mesh = nullptr;
    mivoStatus sourceStatus;
    source.getMesh(sourceStatus, mesh);
    mivoVertexStream* positionStream = mesh != nullptr ? mesh->findVertexStream("position") : nullptr;
    if (positionStream == nullptr)
    {
        logError("weird mesh in geometry instancer");
        status.set(mivoStatus::kFailure);
        return;
    }
    // One instance a vertex: a mesh of more vertices than the node keeps
    // matrices for places its first ones, with a warning, and the rest of it
    // is not read.
    const int32_t vertices = positionStream->count();
    const int32_t count = std::min(vertices, m_maxInstances);
    // With a limit of 100, a mesh of 150 vertices warns once and stays silent while it keeps 150.
    // Dropping to 80 resets m_cutFrom to 0, so a return to 150 warns again.
    if (vertices > count && vertices != m_cutFrom)
        logWarning(name() + " (" + typeName() + "): \"inm\" has " + std::to_string(vertices) +
                   " vertices, above the limit of " + std::to_string(m_maxInstances) + " instances; the first " +
                   std::to_string(count) + " are placed");
    m_cutFrom = vertices > count ? vertices : 0;
    const float* position = readElements(mesh, "position");
    // A null pointer is a failure only when there are vertices to place; the former list then
    // stays as it was.
    if (position == nullptr && count > 0)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const float* normal = readElements(mesh, "normal");
    const float* tangent = readElements(mesh, "tangent");
    const float* particles = readElements(mesh, "particleData");
    // Streams shorter than the positions are not used.
    const auto usable = [&](const char* name, const float* data)
    {
        mivoVertexStream* stream = mesh->findVertexStream(name);
        // The null test goes first: a non-null pointer means readElements found the stream, so its
        // count can be asked for. It has to reach only the capped count, not the full vertex
        // count.
        return data != nullptr && stream->count() >= count ? data : nullptr;
    };
    normal = usable("normal", normal);
    tangent = usable("tangent", tangent);
    particles = usable("particleData", particles);

    m_instances.assign(size_t(count), mivoMatrix::identity);
    mivoMeshBounds bounds;
    for (int32_t i = 0; i < count; ++i)
    {
        mivoMatrix& T = m_instances[size_t(i)];
        const float* p = position + 4 * i;
        if (particles != nullptr)
        {
            const float s = particles[4 * i + 2];
            T.scale(s, s, s);
        }
        if (normal != nullptr && tangent != nullptr)
        {
            const float* t = tangent + 4 * i;
            // The rows of B are the tangent, the inverted normal and their cross product. Tangent
            // (1, 0, 0) with normal (0, -1, 0) gives n = (0, 1, 0) and b = (0, 0, 1), the
            // identity. Nothing is normalised here, so the lengths of the stored vectors go into
            // the matrix.
            const float n[3] = {-normal[4 * i], -normal[4 * i + 1], -normal[4 * i + 2]};
            const float b[3] = {t[1] * n[2] - t[2] * n[1], t[2] * n[0] - t[0] * n[2], t[0] * n[1] - t[1] * n[0]};
            mivoMatrix B = mivoMatrix::identity;
            for (int k = 0; k < 3; ++k)
            {
                B.m[k] = t[k];
                B.m[4 + k] = n[k];
                B.m[8 + k] = b[k];
            }
            T = T.multiply(B);
        }
        // Comes last, after scale and turn, so the instance origin lands exactly on the vertex and
        // is not scaled or turned itself.
        T.translate(p[0], p[1], p[2]);
        bounds.add(p[0], p[1], p[2]);
    }
    // With a count of 0 no point was added to the bounds, so a box at the origin takes their
    // place.
    setOwnBox(count > 0 ? bounds.box()
                        : mivoBoundingBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    plug.setInt(status, 0);
    status.set(mivoStatus::kSuccess);
}
