/*
 * Provides what processor-built geometry nodes share: attributes, the held output mesh, stream
 * helpers, random particle values, bounds and drawing. A build readies the mesh, lets the subclass
 * fill its streams, then reads "ppp", which sizes the particle streams by the finished "position"
 * stream. Drawing, listing and bounds go through outputMesh first, so they work on an evaluated
 * mesh. A connection callback sets m_shadingDirty, and the next draw that has a mesh acts on it
 * and clears it.
 */
#include "nodes/geometry/mivoNativeMeshNode.h"

#include "core/mivoLog.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cmath>

namespace
{
// pi / 180: takes the "mma" range from degrees to the radians kept in "particleData", so 10
// becomes about 0.1745.
constexpr float kMeshDegreesToRadians = 0.017453292f;

// Reads one component of a range by its own name, such as "mma0" for the first value of "mma". The
// status is not handed on to the caller.
float readFloat(mivoDependencyNode* node, const char* name)
{
    float value = 0.0f;
    mivoStatus status;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// The corner of a fixed cell of the 4 x 4 texture atlas.
void fixedAtlasCell(int32_t cell, float& s, float& t)
{
    // Dividing by 4 leaves the column in the fraction and the row in the whole part: cell 6 gives
    // 1.5, so s = 0.5 and t = 1 / 4 = 0.25. Cells 0 to 15 give corners from 0 to 0.75.
    const float q = static_cast<float>(cell) / 4.0f;
    const float whole = std::trunc(q);
    s = q - whole;
    t = whole / 4.0f;
}

// The centre of a random cell along one atlas axis.
float randomAtlasCell(mivoRandom& random)
{
    // Truncation picks the cell, the offset its middle: a drawn 2.7 becomes 2, then 2 * 0.25 +
    // 0.125 = 0.625.
    return std::trunc(random.uniform(0.0f, 4.0f)) * 0.25f + 0.125f;
}
} // namespace

mivoNativeMeshNode::mivoNativeMeshNode(const std::string& name, mivoNodeContainer* container)
    : mivoLocatorNode(name, container)
{
    registerNodeType<mivoNativeMeshNode>();
}

mivoNativeMeshNode::~mivoNativeMeshNode()
{
    unregisterNodeType<mivoNativeMeshNode>();
}

void mivoNativeMeshNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes;
    mivoTypeAttributes attributes;
    s_output = attributes.add(createMeshBlueprint("o"), Flags::kOutput);
    s_particleParameters = attributes.add(createIntBlueprint("ppp", 0), Flags::kOutput);
    s_particleSeed = attributes.add(createIntBlueprint("ps", 0));
    s_generateParticleData = attributes.add(createIntBlueprint("gpd", 0));
    s_generateParticleColor = attributes.add(createIntBlueprint("gpc", 0));
    s_angleRange = attributes.add(createFloat2Blueprint("mma", -10.0f, 10.0f));
    s_secondRange = attributes.add(createFloat2Blueprint("mmc", 1.0f, 2.0f));
    s_sizeRange = attributes.add(createFloat2Blueprint("mms", 0.5f, 1.0f));
    s_alphaRange = attributes.add(createFloat2Blueprint("mml", 0.7f, 1.0f));
    s_colorCell = attributes.add(createIntBlueprint("ctex", 0));
    s_randomColorCell = attributes.add(createIntBlueprint("gctex", 0));
    s_secondColorCell = attributes.add(createIntBlueprint("cc", 0));
    s_randomSecondColorCell = attributes.add(createIntBlueprint("gcc", 0));

    // The dependencies form one chain, inputs to "ppp" to "o" to "iog", so a new seed also puts
    // the mesh out of date. A new particle input needs a place in this list, or changing it would
    // not refresh the streams.
    for (mivoAttributeBlueprint* input :
         {s_particleSeed, s_generateParticleData, s_generateParticleColor, s_angleRange, s_secondRange, s_sizeRange,
          s_alphaRange, s_colorCell, s_randomColorCell, s_secondColorCell, s_randomSecondColorCell})
        attributes.affects(input, s_particleParameters);
    attributes.affects(s_particleParameters, s_output);
    attributes.affects(s_output, s_iog);

    s_groupsCallback = mivoAttributeMessage::addConnectedCallback(s_iog, &onNativeMeshGroupsConnected, nullptr);
}

// The null test and the reset make a second call do nothing.
void mivoNativeMeshNode::releaseAttributes()
{
    if (s_groupsCallback == nullptr)
        return;
    mivoStatus status;
    mivoMessage::removeCallback(status, s_groupsCallback);
    s_groupsCallback = nullptr;
}

// The disconnect flag goes unread, because making and breaking a connection both call for a new
// assignment of shading groups.
void mivoNativeMeshNode::onNativeMeshGroupsConnected(mivoAttributeHandle attribute, bool isSourceSide, bool, void*)
{
    if (!isSourceSide || attribute.isNull())
        return;
    mivoDependencyNode* node = attribute.node();
    // The type test has to precede the cast: "iog" is not declared by this class, so the node may
    // be of another type.
    if (node != nullptr && node->isOfType(kTypeId))
        static_cast<mivoNativeMeshNode*>(node)->m_shadingDirty = true;
}

void mivoNativeMeshNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else if (plug.blueprint() == s_particleParameters)
        computeParticleStreams(status);
    else
        mivoDagNode::compute(status, plug);
}

// The cast is unchecked, so the plug must be an "o" plug. Nothing is evaluated, which lets a build
// call this while "o" is itself being computed.
mivoMesh& mivoNativeMeshNode::heldMesh(mivoAttributeHandle plug)
{
    return static_cast<mivoMeshAttribute*>(plug.attribute())->mesh();
}

// The storage kind counts only for a new stream; an existing one keeps the kind it has. The mesh
// lists pointers, so a returned stream stays valid when later calls append more.
mivoVertexStream* mivoNativeMeshNode::vertexStream(mivoMesh& mesh, const char* name, int32_t storageKind)
{
    if (mivoVertexStream* stream = mesh.findVertexStream(name))
        return stream;
    mesh.vertexStreams().push_back(new mivoVertexStream(name, storageKind, 0));
    return mesh.vertexStreams().back();
}

mivoIndexStream* mivoNativeMeshNode::indexStream(mivoMesh& mesh, const char* name, int32_t storageKind)
{
    std::vector<mivoIndexStream*>& set = mesh.firstIndexStreamSet();
    if (mivoIndexStream* stream = findIndexStream(set, name))
        return stream;
    set.push_back(new mivoIndexStream(name, storageKind, 0));
    return set.back();
}

void mivoNativeMeshNode::removeVertexStream(mivoMesh& mesh, const std::string& name)
{
    std::vector<mivoVertexStream*>& streams = mesh.vertexStreams();
    const auto found =
        std::find_if(streams.begin(), streams.end(), [&](mivoVertexStream* s) { return s->name() == name; });
    if (found == streams.end())
        return;
    // The list holds plain pointers, so erasing alone would leak the stream. Pointers to it
    // fetched earlier dangle from here on.
    delete *found;
    streams.erase(found);
}

// A true result does not promise a usable pointer, since an empty stream gives null; callers must
// bound their loops by the stream's count.
bool mivoNativeMeshNode::readStream(mivoDataStream* stream, const void*& data)
{
    data = nullptr;
    if (stream->count() <= 0)
        return true;
    // The order of the tests matters: loadMemoryBuffer runs only when there is no system copy and
    // the storage kind is the memory buffer.
    const bool stored = stream->hasSystemCopy() ||
                        (stream->storageKind() == eMivoStorageMemoryBuffer && stream->loadMemoryBuffer() != nullptr);
    if (!stored)
    {
        logError("the data of stream \"" + stream->name() + "\" is no longer in memory");
        return false;
    }
    data = stream->lockBytes(stream->count(), stream->isWritten());
    return data != nullptr;
}

void mivoNativeMeshNode::finishBuild(mivoAttributeHandle plug, bool storeMesh)
{
    int32_t particles = 0;
    mivoStatus status;
    // The value is dropped; the read is made so that computeParticleStreams runs. It follows the
    // last change of the vertex count and precedes setMesh, so the mesh is announced with its
    // particle streams filled.
    mivoAttributeHandle(this, s_particleParameters).getInt(status, particles);
    if (storeMesh)
        plug.setMesh(status, &heldMesh(plug));
}

void mivoNativeMeshNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    // Only "position" is tested and the pair is added together. A subclass that wants another
    // storage kind creates both streams before it calls this.
    if (mesh.findVertexStream("position") == nullptr)
    {
        mesh.vertexStreams().push_back(new mivoVertexStream("position", eMivoStorageOwned, 0));
        mesh.vertexStreams().push_back(new mivoVertexStream("normal", eMivoStorageOwned, 0));
    }
    mesh.invalidateShaderData();
    status.set(mivoStatus::kSuccess);
}

// No mesh, or one without vertex streams, counts as success with nothing to do. Streams without
// "position" are a failure, because the particle count is taken from there.
void mivoNativeMeshNode::computeParticleStreams(mivoStatus& status)
{
    status.set(mivoStatus::kSuccess);
    mivoMesh* mesh = outputMesh();
    if (mesh == nullptr || !mesh->hasVertexStreams())
        return;
    mivoVertexStream* position = mesh->findVertexStream("position");
    if (position == nullptr)
    {
        logInfo("there is no position buffer!");
        status.set(mivoStatus::kFailure);
        return;
    }
    const int32_t count = position->count();
    const bool fillData = mivoIntValue(this, s_generateParticleData) != 0;
    const bool fillColor = mivoIntValue(this, s_generateParticleColor) != 0;
    // A stream is created and locked only when its switch is on; one from an earlier build is
    // otherwise left untouched. With both off nothing gets locked, so the return below leaves no
    // lock open.
    mivoVertexStream* dataStream = fillData ? vertexStream(*mesh, "particleData", eMivoStorageOwned) : nullptr;
    mivoVertexStream* colorStream = fillColor ? vertexStream(*mesh, "particleColor", eMivoStorageOwned) : nullptr;
    float* data = dataStream ? dataStream->lock(count, true) : nullptr;
    float* color = colorStream ? colorStream->lock(count, true) : nullptr;
    if (!fillData && !fillColor)
        return;

    const float angle0 = readFloat(this, "mma0");
    const float angle1 = readFloat(this, "mma1");
    const float second0 = readFloat(this, "mmc0");
    const float second1 = readFloat(this, "mmc1");
    const float size0 = readFloat(this, "mms0");
    const float size1 = readFloat(this, "mms1");
    const float alpha0 = readFloat(this, "mml0");
    const float alpha1 = readFloat(this, "mml1");
    // One generator serves both streams, vertex by vertex. With both streams and both random cells
    // on, a vertex takes eight values, so switching "gpd" off also changes the colour cells that a
    // given seed yields.
    mivoRandom random(static_cast<uint32_t>(mivoIntValue(this, s_particleSeed)));
    const bool randomFirstCell = mivoIntValue(this, s_randomColorCell) != 0;
    const bool randomSecondCell = mivoIntValue(this, s_randomSecondColorCell) != 0;
    float s1 = 0.0f, t1 = 0.0f, s2 = 0.0f, t2 = 0.0f;
    fixedAtlasCell(mivoIntValue(this, s_colorCell), s1, t1);
    fixedAtlasCell(mivoIntValue(this, s_secondColorCell), s2, t2);

    for (int32_t i = 0; i < count; ++i)
    {
        if (data != nullptr)
        {
            float* element = data + 4 * i;
            element[0] = random.uniform(angle0, angle1) * kMeshDegreesToRadians;
            element[1] = random.uniform(second0, second1);
            element[2] = random.uniform(size0, size1);
            element[3] = random.uniform(alpha0, alpha1);
        }
        if (color != nullptr)
        {
            float* element = color + 4 * i;
            if (randomFirstCell)
            {
                element[0] = randomAtlasCell(random);
                element[1] = randomAtlasCell(random);
            }
            else
            {
                element[0] = s1;
                element[1] = t1;
            }
            if (randomSecondCell)
            {
                element[2] = randomAtlasCell(random);
                element[3] = randomAtlasCell(random);
            }
            else
            {
                element[2] = s2;
                element[3] = t2;
            }
        }
    }
    // The test is on the stream and not on the data pointer, so a lock that returned null is still
    // matched by an unlock.
    if (dataStream != nullptr)
        dataStream->unlock();
    if (colorStream != nullptr)
        colorStream->unlock();
}

mivoMesh* mivoNativeMeshNode::outputMesh()
{
    mivoMesh* mesh = nullptr;
    mivoStatus status;
    mivoAttributeHandle(this, s_output).getMesh(status, mesh);
    return mesh;
}

void mivoNativeMeshNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (isHiddenBox(path, box))
        return;
    // Called for its side effect: a build sets the node's own box, so ownBox must be read after
    // it.
    outputMesh();
    mivoDagPath* parent = path->parent();
    path->boundingBox() =
        parent != nullptr && ownBox().bounded ? ownBox().transformed(parent->worldMatrix()) : ownBox();
    box = path->boundingBox();
}

void mivoNativeMeshNode::collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes,
                                       std::vector<mivoDagPath*>& paths)
{
    if (mivoMesh* mesh = outputMesh())
    {
        meshes.push_back(mesh);
        paths.push_back(path);
    }
}

void mivoNativeMeshNode::drawLocator(mivoDagPath* path)
{
    mivoMesh* mesh = outputMesh();
    if (mesh == nullptr)
        return;
    // The return above leaves the flag set while there is no mesh, so a changed connection is not
    // lost but applied at the first draw that has one.
    if (m_shadingDirty)
    {
        mesh->assignShadingGroups(mivoAttributeHandle(this, s_iog));
        m_shadingDirty = false;
    }
    mesh->draw(path);
}

// The inverted start makes the first point set both corners: x = 2 gives min(3.4e38, 2) = 2 and
// max(-3.4e38, 2) = 2.
void mivoMeshBounds::add(float x, float y, float z)
{
    minimum.set(std::min(minimum.x, x), std::min(minimum.y, y), std::min(minimum.z, z), 1.0f);
    maximum.set(std::max(maximum.x, x), std::max(maximum.y, y), std::max(maximum.z, z), 1.0f);
}

// With no point added, the corners go into the box still inverted, minimum above maximum.
mivoBoundingBox mivoMeshBounds::box() const
{
    return mivoBoundingBox(minimum, maximum);
}
