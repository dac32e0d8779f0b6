/*
 * Keeps a scene mesh and, when it is skinned, a deformed copy that is recomputed on demand. Asking
 * for the output mesh pulls the deformed attribute, whose compute copies the input, applies the
 * bone matrices and refreshes the node's box; drawing, collecting and box queries go through that
 * same request. The deformed streams are also noted in two lists shared by all mesh nodes, so that
 * their data can be freed together once the frame has used it. Those lists do not own the streams,
 * so a node takes its own out when it is destroyed.
 */
#include "graph/mivoMeshNode.h"

#include "core/mivoMatrix.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoSkinClusterNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <limits>

namespace
{
// The streams deformed this frame, whose system copies the frame's
// housekeeping frees.
std::vector<mivoVertexStream*>& sharedVertexStreams()
{
    // Built on the first call, so the list exists whichever code asks for it first.
    static std::vector<mivoVertexStream*> s_streams;
    return s_streams;
}

std::vector<mivoIndexStream*>& sharedIndexStreams()
{
    static std::vector<mivoIndexStream*> s_streams;
    return s_streams;
}

MIVO_STATIC_OBJECT(s_vertexStreams, kMivoStaticMeshNodeVertexStreams, [] { sharedVertexStreams(); });
MIVO_STATIC_OBJECT(s_indexStreams, kMivoStaticMeshNodeIndexStreams, [] { sharedIndexStreams(); });

// The status is dropped: the pointer starts as null, and callers test that instead.
mivoMesh* meshOf(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    mivoMesh* mesh = nullptr;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getMesh(status, mesh);
    return mesh;
}

// The attribute's mesh as it stands, without evaluating it.
mivoMesh& storedMesh(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    // The cast is unchecked, so the blueprint must be that of a mesh attribute.
    return static_cast<mivoMeshAttribute*>(mivoAttributeHandle(node, blueprint).attribute())->mesh();
}

// Removes every occurrence, not just the first, since a stream is listed once more each time its
// mesh is computed.
template <class Stream> void forget(std::vector<Stream*>& list, const std::vector<Stream*>& streams)
{
    std::erase_if(list, [&](Stream* s) { return std::find(streams.begin(), streams.end(), s) != streams.end(); });
}
} // namespace

mivoMeshNode::mivoMeshNode(const std::string& name, mivoNodeContainer* container) : mivoDagNode(name, container)
{
    registerNodeType(kMivoMeshNodeId);
}

mivoMeshNode::~mivoMeshNode()
{
    // The deformed mesh's streams go with this node: the shared lists must
    // not keep them until the frame ends.
    mivoMesh& deformed = storedMesh(this, s_deformedMesh);
    forget(sharedVertexStreams(), deformed.vertexStreams());
    for (const std::vector<mivoIndexStream*>& set : deformed.indexStreamSets())
        forget(sharedIndexStreams(), set);
    unregisterNodeType(kMivoMeshNodeId);
}

mivoDependencyNode* mivoMeshNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMeshNode(name, container);
}

void mivoMeshNode::initializeAttributes()
{
    mivoStatus status;
    s_mesh = createMeshBlueprint("o");
    s_deformedMesh = createMeshBlueprint("od");
    s_deformedMesh->setStorable(status, false);
    s_deformedMesh->setWritable(status, false);
    s_skinInput = createIntBlueprint("i", 0);
    s_skinInput->setStorable(status, false);

    addAttribute(status, s_mesh);
    addAttribute(status, s_deformedMesh);
    addAttribute(status, s_skinInput);
    // A change to "o" or "i" reaches "od", and through it s_iog, so whatever hangs on the shape's
    // output learns of a moved joint too.
    attributeAffects(status, s_mesh, s_iog);
    attributeAffects(status, s_mesh, s_deformedMesh);
    attributeAffects(status, s_skinInput, s_deformedMesh);
    attributeAffects(status, s_deformedMesh, s_iog);
}

void mivoMeshNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() == s_deformedMesh)
        computeDeformedMesh(status, attribute);
    else
        mivoDagNode::compute(status, attribute);
}

// Fills "od" from "o". The streams are made the first time and reused later. Without an input
// mesh, both the output and the status stay as they came in.
void mivoMeshNode::computeDeformedMesh(mivoStatus& status, mivoAttributeHandle output)
{
    mivoMesh* in = meshOf(this, s_mesh);
    mivoMesh* out = &static_cast<mivoMeshAttribute*>(output.attribute())->mesh();
    if (in == nullptr)
        return;
    if (!out->hasIndexStreams())
        out->clear(true);
    if (out->findVertexStream("position") == nullptr)
    {
        for (const char* name : {"position", "normal", "texCoord0"})
            out->vertexStreams().push_back(new mivoVertexStream(name, eMivoStorageOwned, 0));
        out->firstIndexStreamSet().push_back(new mivoIndexStream("triangles", eMivoStorageOwned, 0));
    }
    // Runs on each compute, so a mesh computed twice between two releases is listed twice.
    for (const char* name : {"position", "normal", "texCoord0"})
        if (mivoVertexStream* stream = out->findVertexStream(name))
            sharedVertexStreams().push_back(stream);
    if (mivoIndexStream* triangles = findIndexStream(out->firstIndexStreamSet(), "triangles"))
        sharedIndexStreams().push_back(triangles);

    // Copying afresh each time makes the skinning start from the undeformed points; applied to the
    // last result, the deformation would add up from frame to frame.
    out->copyFrom(*in, true);

    if (!mivoAttributeHandle(this, s_skinInput).source().isNull())
    {
        std::vector<mivoMatrix> bones;
        collectSkinMatrices(bones);
        out->applySkinning(bones);

        // The corners start inside out so that the first point replaces both. Points (1, 2, 3) and
        // (-1, 5, 0) end as low (-1, 2, 0) and high (1, 5, 3).
        constexpr float kLargest = std::numeric_limits<float>::max();
        mivoVector4 low(kLargest, kLargest, kLargest, 1.0f);
        mivoVector4 high(-kLargest, -kLargest, -kLargest, 1.0f);
        if (mivoVertexStream* position = out->findVertexStream("position"))
        {
            const int32_t count = position->count();
            const float* points = position->lock(count, false);
            // Positions are four floats apart and the fourth is not read: point 2 starts at float
            // 8. A null lock ends the loop before its first step.
            for (int32_t i = 0; i < count && points != nullptr; ++i)
            {
                low.set(std::min(low.x, points[4 * i]), std::min(low.y, points[4 * i + 1]),
                        std::min(low.z, points[4 * i + 2]), 1.0f);
                high.set(std::max(high.x, points[4 * i]), std::max(high.y, points[4 * i + 1]),
                         std::max(high.z, points[4 * i + 2]), 1.0f);
            }
        }
        // Only a mesh with a source on "i" gets a new box here; otherwise the node's box stays as
        // it was.
        setOwnBox(mivoBoundingBox(low, high));
    }
    out->invalidateShaderData();
    status.set(mivoStatus::kSuccess);
}

// The mesh's own skinned flag decides, not the connection: a skinned mesh with nothing on "i"
// still gives "od", which is then a plain copy.
mivoMesh* mivoMeshNode::outputMesh()
{
    mivoMesh* mesh = meshOf(this, s_mesh);
    if (mesh != nullptr && mesh->isSkinned())
        mesh = meshOf(this, s_deformedMesh);
    return mesh;
}

void mivoMeshNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (isHiddenBox(path, box))
        return;
    // Called for its side effect, the result is not needed: for a skinned mesh it brings "od" up
    // to date, which sets the own box. It must therefore come before ownBox() is read.
    outputMesh();
    // The box is also stored in the path. A path without a parent takes it untransformed.
    path->boundingBox() = path->parent() != nullptr ? ownBox().transformed(path->parent()->worldMatrix()) : ownBox();
    box = path->boundingBox();
}

void mivoMeshNode::draw(mivoDagPath* path)
{
    if (mivoMesh* mesh = outputMesh())
        mesh->draw(path);
}

void mivoMeshNode::collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths)
{
    // Both lists grow together or not at all, so an index in one fits the other.
    if (mivoMesh* mesh = outputMesh())
    {
        meshes.push_back(mesh);
        paths.push_back(path);
    }
}

void mivoMeshNode::collectSkinMatrices(std::vector<mivoMatrix>& matrices)
{
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_skinInput).source();
    mivoDependencyNode* cluster = source.isNull() ? nullptr : source.node();
    // The type test is what makes the static_cast below valid. With another kind of source, the
    // caller's list is left as it is.
    if (cluster == nullptr || !cluster->isOfType(kMivoSkinClusterNodeId))
        return;
    static_cast<mivoSkinClusterNode*>(cluster)->collectBoneMatrices(matrices);
}

mivoVertexStream* mivoMeshNode::findVertexStream(const std::vector<mivoVertexStream*>& streams, const std::string& name)
{
    for (mivoVertexStream* stream : streams)
        if (stream->name() == name)
            return stream;
    return nullptr;
}

mivoIndexStream* mivoMeshNode::findIndexStream(const std::vector<mivoIndexStream*>& streams, const std::string& name)
{
    for (mivoIndexStream* stream : streams)
        if (stream->name() == name)
            return stream;
    return nullptr;
}

// Only the data goes; the stream objects stay with their meshes and are listed again at the next
// compute. Clearing the lists keeps the next call from going over the same streams.
void mivoMeshNode::releaseSharedStreams()
{
    for (mivoVertexStream* stream : sharedVertexStreams())
        stream->freeData();
    for (mivoIndexStream* stream : sharedIndexStreams())
        stream->freeData();
    sharedVertexStreams().clear();
    sharedIndexStreams().clear();
}
