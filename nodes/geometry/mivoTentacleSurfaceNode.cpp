/*
 * Turns a template mesh into a unit-sized copy and samples a path into a small float texture of
 * frames for bending it. Evaluating "nmsh" leaves the copy in m_normalised, taken from a
 * process-wide cache or made by the node itself; evaluating "o" pulls "nmsh" first and then copies
 * its streams into the output mesh. Evaluating "tattr" fits the path curves at a shifted scene
 * time and writes position, normal, tangent and binormal rows from them. The cache holds weak
 * pointers, so the nodes' shared pointers alone decide how long a shared copy lives.
 */
#include "nodes/geometry/mivoTentacleSurfaceNode.h"

#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoMesh.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexStream.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Normalised templates by the digest of everything that makes them
// (templateKey). An entry goes with the last tentacle holding its mesh.
std::map<mivoDigest, std::weak_ptr<mivoMesh>>& meshCache()
{
    static std::map<mivoDigest, std::weak_ptr<mivoMesh>> cache;
    return cache;
}

// A shared normalised mesh that leaves the cache as it is deleted.
std::shared_ptr<mivoMesh> newCachedMesh(const mivoDigest& key)
{
    // The deleter runs once the last shared pointer is gone, when this mesh's own cache entry has
    // expired. The expired() test matters if the key was given a new mesh in the meantime: that
    // entry is still live and must stay.
    return std::shared_ptr<mivoMesh>(new mivoMesh,
                                     [key](mivoMesh* mesh)
                                     {
                                         const auto found = meshCache().find(key);
                                         if (found != meshCache().end() && found->second.expired())
                                             meshCache().erase(found);
                                         delete mesh;
                                     });
}

// Tells tentacle textures apart in the texture pool, which keys them by name.
int32_t s_nextInstance = 0;

mivoIndexStream* findTriangles(mivoMesh& mesh)
{
    if (!mesh.hasIndexStreams())
        return nullptr;
    // Just the first index stream set is searched; a stream named "triangles" in a later set is
    // not found.
    for (mivoIndexStream* stream : mesh.firstIndexStreamSet())
        if (stream->name() == "triangles")
            return stream;
    return nullptr;
}

// A stream another node built whose data is no longer in memory (given up
// after its upload) cannot be copied.
bool lostData(const mivoDataStream* stream)
{
    // An empty stream has nothing to lose, and a memory buffer counts as readable even without a
    // system copy.
    return stream->count() > 0 && !stream->hasSystemCopy() && stream->storageKind() != eMivoStorageMemoryBuffer;
}

// `lost` must come in empty, since the result is read from it. With several lost streams it ends
// up naming the last one found, index streams after vertex streams.
bool copyable(mivoMesh& mesh, std::string& lost)
{
    for (const mivoVertexStream* stream : mesh.vertexStreams())
        if (lostData(stream))
            lost = stream->name();
    for (const std::vector<mivoIndexStream*>& set : mesh.indexStreamSets())
        for (const mivoIndexStream* stream : set)
            if (lostData(stream))
                lost = stream->name();
    return lost.empty();
}

// The identity of a stream's content: the digest for streams named by it
// (memory buffers, and digest-keyed streams whose copy is gone), the MD5 of
// the copy otherwise. False when the content is no longer in memory.
bool contentDigest(mivoDataStream& stream, mivoDigest& digest)
{
    const int32_t kind = stream.storageKind();
    if (kind == eMivoStorageMemoryBuffer || (kind == eMivoStorageDigestKeyed && !stream.hasSystemCopy()))
    {
        digest.assign(stream.digest());
        return true;
    }
    // Past this point the MD5 needs the bytes themselves, so a filled stream without its copy has
    // no identity to give.
    if (stream.count() > 0 && !stream.hasSystemCopy())
        return false;
    const void* data = nullptr;
    if (!mivoNativeMeshNode::readStream(&stream, data))
        return false;
    md5Digest(data, static_cast<int>(stream.byteSize()), digest);
    return true;
}

// One digest of all the normalised copy of `mesh` is made from: the names,
// element sizes, counts and contents of its vertex streams and of the index
// streams of each set with their draw ranges, and the skinning flag. False
// when a stream's content is no longer in memory.
bool templateKey(mivoMesh& mesh, mivoDigest& key)
{
    // The description is a plain run of bytes in memory order. That is enough for a key that lives
    // no longer than the process, but it makes the key depend on the order of streams and sets.
    std::string description;
    const auto append = [&](const void* bytes, size_t size)
    { description.append(static_cast<const char*>(bytes), size); };
    const auto appendInt = [&](int32_t value) { append(&value, sizeof value); };
    const auto appendStream = [&](mivoDataStream& stream)
    {
        mivoDigest content;
        if (!contentDigest(stream, content))
            return false;
        // The length goes before the name so that the name's end is unambiguous: without it, the
        // last letters of a name could be taken for the fields that follow.
        appendInt(static_cast<int32_t>(stream.name().size()));
        append(stream.name().data(), stream.name().size());
        appendInt(stream.elementBytes());
        appendInt(stream.count());
        append(content.bytes, sizeof content.bytes);
        return true;
    };
    for (mivoVertexStream* stream : mesh.vertexStreams())
        if (!appendStream(*stream))
            return false;
    for (const std::vector<mivoIndexStream*>& set : mesh.indexStreamSets())
    {
        // The set size marks where each set starts, so three index streams split as 2 + 1 and as 1
        // + 2 give different keys.
        appendInt(static_cast<int32_t>(set.size()));
        for (mivoIndexStream* stream : set)
        {
            if (!appendStream(*stream))
                return false;
            int32_t range[3] = {0, 0, 0};
            stream->drawRange(range[0], range[1], range[2]);
            append(range, sizeof range);
        }
    }
    appendInt(mesh.isSkinned() ? 1 : 0);
    md5Digest(description.data(), static_cast<int>(description.size()), key);
    return true;
}

// x and z into -0.5 .. 0.5 and y into 0 .. 0.99999 over the box of the
// positions; an axis without extent goes to the middle (0 for y).
void normalise(mivoVertexStream& positions)
{
    const int32_t count = positions.count();
    float* p = positions.lock(count, true);
    if (p == nullptr)
        return;
    // Starting from the largest float values, inverted, lets the first vertex set both limits
    // whatever its sign.
    float low[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float high[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], p[4 * i + c]);
            high[c] = std::max(high[c], p[4 * i + c]);
        }
    const float size[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    for (int32_t i = 0; i < count; ++i)
    {
        // Positions are four floats apart and the fourth is left as it was. For x from 2 to 6, the
        // values 2, 4 and 6 become -0.5, 0 and 0.5; for y from 10 to 30, the value 20 becomes
        // about 0.499995 and 30 becomes 0.99999.
        float* v = p + 4 * i;
        v[0] = size[0] > 0.0f ? (v[0] - low[0]) / size[0] - 0.5f : 0.0f;
        v[1] = size[1] > 0.0f ? (v[1] - low[1]) / size[1] * 0.99999f : 0.0f;
        v[2] = size[2] > 0.0f ? (v[2] - low[2]) / size[2] - 0.5f : 0.0f;
    }
    positions.unlock();
}

// Fills `to` with `count` elements of `from`, or with zeros when the source cannot be read. The
// byte count of the copy comes from `from`, so both streams need the same element size. `to` is
// left locked: the caller has to unlock it.
void copyElements(mivoDataStream& to, mivoDataStream& from, int32_t count)
{
    const void* source = nullptr;
    void* destination = to.lockBytes(count, true);
    if (mivoNativeMeshNode::readStream(&from, source) && source != nullptr && destination != nullptr)
        std::memcpy(destination, source, static_cast<size_t>(count) * static_cast<size_t>(from.elementBytes()));
    else if (destination != nullptr)
        std::memset(destination, 0, static_cast<size_t>(count) * static_cast<size_t>(to.elementBytes()));
}

void setTexel(float* texels, int32_t row, int32_t i, const mivoVector4& v)
{
    // Rows lie one after another, kSamples texels of four floats each: row 2, sample 5 starts at
    // float 4 * (2 * 32 + 5) = 276.
    float* at = texels + 4 * (row * mivoTentacleSurfaceNode::kSamples + i);
    at[0] = v.x;
    at[1] = v.y;
    at[2] = v.z;
    at[3] = 0.0f;
}
} // namespace

mivoTentacleSurfaceNode::mivoTentacleSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container), m_path({mivoVector4(0.0f, 1.0f, 0.0f, 0.0f)}),
      m_textureName("/internalImages/tentacleSurface" + std::to_string(s_nextInstance++))
{
    registerNodeType<mivoTentacleSurfaceNode>();
    // Bent in the vertex program: the box of the mesh says nothing about
    // where it is drawn, so it is never culled.
    mivoBoundingBox unbounded;
    unbounded.bounded = 0;
    setOwnBox(unbounded);
}

mivoTentacleSurfaceNode::~mivoTentacleSurfaceNode()
{
    // m_normalised may point into the shared mesh, which m_sharedMesh gives back by itself, so it
    // is deleted by hand just when the node owns it.
    delete m_texture;
    if (m_ownMesh)
        delete m_normalised;
    unregisterNodeType<mivoTentacleSurfaceNode>();
}

mivoDependencyNode* mivoTentacleSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTentacleSurfaceNode(name, container);
}

size_t mivoTentacleSurfaceNode::cachedMeshCount()
{
    return meshCache().size();
}

void mivoTentacleSurfaceNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes;
    mivoTypeAttributes attributes;
    s_template = attributes.add(createMeshBlueprint("inm"), Flags::kNotStorable);
    s_normalise = attributes.add(createMeshBlueprint("nmsh"), Flags::kOutput);
    s_pathSet = attributes.add(createIntBlueprint("pcnr", 0), Flags::kNotStorable);
    s_minimum = attributes.add(createFloatBlueprint("mind", 0.0f));
    s_maximum = attributes.add(createFloatBlueprint("maxd", 0.0f));
    s_width = attributes.add(createFloatBlueprint("tentw", 0.0f));
    s_timeOffset = attributes.add(createFloatBlueprint("to", 0.0f));
    mivoAttributeBlueprint* texture = createCompoundBlueprint("tattr");
    for (const char* channel : {"tattrr", "tattrg", "tattrb", "tattra"})
        attributes.addChild(texture, createFloatBlueprint(channel, 0.0f));
    s_texture = attributes.add(texture, Flags::kOutput);

    // A change of "inm" reaches "o" and "tattr" by way of "nmsh". The path set "pcnr" is tied to
    // "tattr" alone, so moving the path does not dirty the mesh.
    for (mivoAttributeBlueprint* input : {s_minimum, s_maximum, s_width, s_timeOffset})
        attributes.affects(input, s_output);
    attributes.affects(s_template, s_normalise);
    attributes.affects(s_normalise, s_output);
    for (mivoAttributeBlueprint* input : {s_minimum, s_maximum, s_width, s_pathSet, s_timeOffset, s_normalise})
        attributes.affects(input, s_texture);
}

void mivoTentacleSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_normalise)
        computeNormalisedMesh(status);
    else if (plug.blueprint() == s_output)
        computeOutput(status, plug);
    else if (plug.blueprint() == s_texture)
        computeTexture(status);
    else
        mivoNativeMeshNode::compute(status, plug);
}

mivoTextureHolder* mivoTentacleSurfaceNode::textureForAttribute(const std::string& name)
{
    return name == "tattr" ? m_texture : nullptr;
}

// Brings m_normalised up to date with the template: a cache hit is taken as it is, otherwise the
// template is copied and the copy normalised. The checks come first, so that a template without
// indices or positions fails before the mesh held now is touched.
void mivoTentacleSurfaceNode::computeNormalisedMesh(mivoStatus& status)
{
    status.set(mivoStatus::kSuccess);
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_template).source();
    mivoMesh* sourceMesh = nullptr;
    if (!source.isNull())
    {
        mivoStatus read;
        source.getMesh(read, sourceMesh);
    }
    // A missing template is a warning and leaves the status at success; m_normalised keeps
    // whatever it held.
    if (sourceMesh == nullptr)
    {
        logWarning("please select inputTentacle!");
        return;
    }
    mivoMesh& templateMesh = *sourceMesh;
    mivoVertexStream* templatePositions = templateMesh.findVertexStream("position");
    if (!templateMesh.hasIndexStreams())
    {
        logError("internal error in tentacle mesh: no surfaces");
        status.set(mivoStatus::kFailure);
        return;
    }
    if (templatePositions == nullptr)
    {
        logError("internal error in tentacle mesh: no \"position\" buffer");
        status.set(mivoStatus::kFailure);
        return;
    }

    // The shared mesh held until now goes at the end, unless the lookup
    // below finds it again.
    const std::shared_ptr<mivoMesh> previous = std::move(m_sharedMesh);
    // The pointer led into the shared mesh that `previous` will let go, so it is cleared before
    // any return below could leave it dangling. A mesh of the node's own stays and is refilled.
    if (!m_ownMesh)
        m_normalised = nullptr;
    // Only memory-buffer templates are shared; any other is copied into the
    // node's own mesh, every time, since its data may change.
    const bool shared = !m_ownMesh && templatePositions->storageKind() == eMivoStorageMemoryBuffer;
    mivoDigest key;
    // Without a key the mesh is still held through m_sharedMesh, but it is not entered in the
    // cache and no other tentacle can find it.
    const bool keyed = shared && templateKey(templateMesh, key);
    if (keyed)
    {
        const auto found = meshCache().find(key);
        if (found != meshCache().end())
            if (std::shared_ptr<mivoMesh> cached = found->second.lock())
            {
                // The cached mesh was normalised when it was made, so neither copying nor scaling
                // is repeated.
                m_sharedMesh = std::move(cached);
                m_normalised = m_sharedMesh.get();
                return;
            }
    }
    if (!shared)
        m_ownMesh = true;

    std::string lost;
    // Checked before anything is written, so a template with lost data does not leave the node's
    // own mesh half overwritten.
    if (!copyable(templateMesh, lost))
    {
        logError(name() + ": the data of the template's stream \"" + lost +
                 "\" is no longer in memory; the tentacle keeps its previous shape");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoMesh* made = nullptr;
    if (shared)
    {
        // A shared mesh has no owner: it outlives the node that made it.
        m_sharedMesh = keyed ? newCachedMesh(key) : std::make_shared<mivoMesh>();
        // Stored as a weak pointer; m_sharedMesh, set just before, is what keeps the new mesh
        // alive.
        if (keyed)
            meshCache()[key] = m_sharedMesh;
        made = m_sharedMesh.get();
    }
    else if (m_normalised == nullptr)
    {
        made = new mivoMesh;
        made->setOwner(this);
    }
    if (made != nullptr)
    {
        // Added just to a mesh made in this call: the node's own mesh is reused by later
        // evaluations and would otherwise collect duplicates.
        made->vertexStreams().push_back(new mivoVertexStream("position", eMivoStorageOwned, 0));
        made->vertexStreams().push_back(new mivoVertexStream("normal", eMivoStorageOwned, 0));
        m_normalised = made;
    }
    m_normalised->copyFrom(templateMesh, false);
    // Scaling works on the copy, so the template keeps its own size for other users.
    if (mivoVertexStream* positions = m_normalised->findVertexStream("position"))
        normalise(*positions);
    // An unshared template is read again at each evaluation and has to keep its copies, so just
    // the shared case gives them up, after the copy has been made.
    if (shared)
        templateMesh.releaseSystemCopies();
}

// Copies the normalised streams into the output mesh. Stream kinds are chosen when the template
// plug changes; the data is copied then, and at each evaluation if the node owns its mesh.
void mivoTentacleSurfaceNode::computeOutput(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoMesh& mesh = heldMesh(plug);
    // Read for its effect, not its value: it evaluates "nmsh" when that is dirty, which sets
    // m_normalised. It has to come before the test below.
    mivoIntValue(this, s_normalise);
    const mivoAttributeHandle input = mivoAttributeHandle(this, s_template).source();
    if (m_normalised == nullptr || !m_normalised->hasIndexStreams())
    {
        if (!input.isNull())
        {
            const mivoAttributeHandle normalise(this, s_normalise);
            normalise.propagateDirty();
            mivoIntValue(this, s_normalise);
            mesh.deleteStreams();
            status.set(mivoStatus::kFailure);
            return;
        }
        // With nothing connected an empty output is a success. Forgetting the input makes the next
        // connection differ from it and so count as a rebuild.
        m_rememberedInput = mivoAttributeHandle();
        mesh.deleteStreams();
        status.set(mivoStatus::kSuccess);
        return;
    }

    const bool rebuild = !(input == m_rememberedInput);
    if (rebuild)
    {
        m_rememberedInput = input;
        if (!mesh.hasIndexStreams())
            mesh.clear(true);
        vertexStream(mesh, "position", eMivoStorageTransient);
        vertexStream(mesh, "normal", eMivoStorageTransient);
        mivoNativeMeshNode::compute(status, plug);
        // The node's own mesh is rewritten in place, while a shared one stands for fixed content,
        // so its streams can be keyed by digest.
        const int32_t kind = m_ownMesh ? eMivoStorageOwned : eMivoStorageDigestKeyed;
        vertexStream(mesh, "texCoord0", kind);
        indexStream(mesh, "triangles", kind);
    }

    mivoIndexStream* triangles = findTriangles(*m_normalised);
    mivoVertexStream* positions = m_normalised->findVertexStream("position");
    mivoVertexStream* normals = m_normalised->findVertexStream("normal");
    mivoVertexStream* texCoords = m_normalised->findVertexStream("texCoord0");
    // Names the first required stream that is absent. Texture coordinates are not required and are
    // filled with zeros below.
    const char* missing = triangles == nullptr   ? "triangles"
                          : positions == nullptr ? "position"
                          : normals == nullptr   ? "normal"
                                                 : nullptr;
    if (missing != nullptr)
    {
        logError(std::string("internal error in tentacle mesh: no \"") + missing + "\" buffer");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoFloatValue(this, s_timeOffset);

    mivoVertexStream* outPositions = mesh.findVertexStream("position");
    mivoVertexStream* outNormals = mesh.findVertexStream("normal");
    mivoVertexStream* outTexCoords = mesh.findVertexStream("texCoord0");
    mivoIndexStream* outTriangles = findTriangles(mesh);
    // On an unchanged input, a shared mesh needs no second copy, but the node's own may have been
    // refilled by the "nmsh" evaluation above.
    if ((rebuild || m_ownMesh) && outPositions && outNormals && outTexCoords && outTriangles)
    {
        const int32_t vertices = positions->count();
        const int32_t indices = triangles->count();
        copyElements(*outPositions, *positions, vertices);
        copyElements(*outNormals, *normals, vertices);
        // copyElements leaves its destination locked, hence the unlock calls for each output
        // stream in this block.
        outPositions->unlock();
        outNormals->unlock();
        // A template without texture coordinates leaves them zero.
        if (texCoords != nullptr)
            copyElements(*outTexCoords, *texCoords, vertices);
        else if (void* zero = outTexCoords->lockBytes(vertices, true))
            std::memset(zero, 0, static_cast<size_t>(vertices) * static_cast<size_t>(outTexCoords->elementBytes()));
        copyElements(*outTriangles, *triangles, indices);
        outTexCoords->unlock();
        outTriangles->setDrawRange(0, indices, 4);
        outTriangles->unlock();
    }
    finishBuild(plug, true);
    status.set(mivoStatus::kSuccess);
}

void mivoTentacleSurfaceNode::fitTentacleCurves(float timeOffset)
{
    mivoNodeContainer* scene = container();
    const float t0 = scene ? scene->time() : 0.0f;
    const bool shifted = scene != nullptr && std::fabs(timeOffset) > 0.0001f;
    // The fit has to happen between the two setTime calls, so that the path is read at the shifted
    // time: at scene time 2.0 with an offset of 0.5 it is fitted at 2.5, and the scene is then put
    // back to 2.0. A node without a container fits without a shift.
    if (shifted)
        scene->setTime(t0 + timeOffset);
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_pathSet).source();
    m_path.fit(source.isNull() ? nullptr : source.node(), name());
    if (shifted)
        scene->setTime(t0);
}

mivoVector4 mivoTentacleSurfaceNode::tentaclePosition(float t)
{
    // Without a fitted position curve the path is a straight line along z: t = 0.5 gives (0, 0,
    // 0.5).
    return m_path.fitted(0) ? m_path.value(0, t) : mivoVector4(0.0f, 0.0f, t, 1.0f);
}

mivoVector4 mivoTentacleSurfaceNode::tentacleUp(float t)
{
    return m_path.fitted(1) ? m_path.value(1, t) : mivoVector4(0.0f, 1.0f, t, 1.0f);
}

// Walks the samples with a point carried from step to step, so each frame needs just one new
// position. From 0 to 1, for example, sample 3 stores the point at 3/31 that step 2 had fetched as
// its `next`, then fetches the one at 4/31 to get its direction.
void mivoTentacleSurfaceNode::fillTentacleTexels(float* texels, float minimum, float maximum, float width)
{
    const int32_t last = kSamples - 1;
    const float delta = 1.0f / static_cast<float>(last);
    mivoVector4 previous = tentaclePosition(minimum);
    for (int32_t i = 0; i < kSamples; ++i)
    {
        const float t = minimum + static_cast<float>(i) / static_cast<float>(last) * (maximum - minimum);
        setTexel(texels, 0, i, previous);
        mivoVector4 next;
        if (i < last)
            next = tentaclePosition(t + delta);
        else
        {
            // The last sample has no point ahead, so the difference is taken backwards: the
            // current point becomes `next` and one a step earlier becomes `previous`, which keeps
            // d pointing forward. Row 0 is written above because `previous` changes here.
            next = previous;
            previous = tentaclePosition(t - delta);
        }
        const mivoVector4 d = next - previous;
        const mivoVector4 up = tentacleUp(t);
        // Both cross axes get the same length, that of the up vector times the width: an up vector
        // of length 2 and a width of 0.5 make them 1 long.
        const float s = up.length() * width;
        // Two cross products make the axes perpendicular to the direction even when the up vector
        // leans along the path. With d along z and up along y, the binormal lies along x and the
        // normal along y again. The tangent row is stored at unit length.
        const mivoVector4 binormal = up.cross(d).normalized() * s;
        const mivoVector4 normal = d.cross(binormal).normalized() * s;
        setTexel(texels, 1, i, normal);
        setTexel(texels, 2, i, d.normalized());
        setTexel(texels, 3, i, binormal);
        previous = next;
    }
}

void mivoTentacleSurfaceNode::computeTexture(mivoStatus& status)
{
    // The curves must be fitted first, as fillTentacleTexels reads them through m_path.
    fitTentacleCurves(mivoFloatValue(this, s_timeOffset));
    const float width = mivoFloatValue(this, s_width);
    const float minimum = mivoFloatValue(this, s_minimum);
    const float maximum = mivoFloatValue(this, s_maximum);
    auto* image = new mivoImage(m_textureName, kSamples, kRows, 1, 4, UNCOMPRESSED_FLOAT32, false, 1);
    fillTentacleTexels(reinterpret_cast<float*>(image->levelData(0, 0)), minimum, maximum, width);
    // The holder is made once and given a new image each time, so a pointer handed out by
    // textureForAttribute stays good for the node's lifetime.
    if (m_texture == nullptr)
        m_texture = new mivoTextureHolder;
    mivoStatus set;
    m_texture->setImage(set, image, eMivoTexture2D, eMivoSourceImage);
    // Nearest sampling keeps the rows apart, since blending would mix positions with axes;
    // clamping holds reads beyond the ends at the first or last frame.
    m_texture->setSamplerState0(mivoSamplerState::kClampToEdge);
    m_texture->setSamplerState1(mivoSamplerState::kClampToEdge);
    m_texture->setSamplerState2(mivoSamplerState::kClampToEdge);
    m_texture->setSamplerState3(mivoSamplerState::kNearest);
    m_texture->setSamplerState4(mivoSamplerState::kNearest);
    // This function's own reference is dropped only after the holder has been given the image.
    image->release();
    status.set(mivoStatus::kSuccess);
}
