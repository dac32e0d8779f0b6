/*
 * Builds a mesh holding one copy of the input geometry plus random values per boid, with an index
 * range that draws the copy once for each boid. compute sends the output plug to build, which
 * checks the input, copies its streams, then draws the random values in a fixed order and repeats
 * them over each boid's block of elements. A missing input deletes the streams, unequal stream
 * lengths or a failed copy empty them, and a refused count keeps the geometry but draws nothing.
 * Streams locked while copying and filling are unlocked together near the end, before leftovers of
 * earlier builds are dropped.
 */
#include "nodes/geometry/mivoStupidBoidsNode.h"

#include "core/mivoLog.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The single-precision rounding of 2 pi, the same value as the default upper end of "mmta".
constexpr double kBoidsTwoPi = 6.2831855;
// The input streams copied when present, in the order of their flag bits.
const char* const kBoidsOptionalStreams[] = {"tangent", "texCoord0", "texCoord1", "weights0", "boneIndices0"};

// The status is dropped here and in boidsFloat, so a failed read is not reported to the caller.
int32_t readInt(mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    int32_t value = 0;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getInt(status, value);
    return value;
}

// Looks the attribute up by name, which also reaches single components such as "mmta0" or "rota2".
float boidsFloat(mivoDependencyNode* node, const char* name)
{
    float value = 0.0f;
    mivoStatus status;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// Copies count elements of the input stream into the output stream.
bool copyStream(mivoDataStream* from, mivoDataStream* to)
{
    const void* data = nullptr;
    if (!mivoNativeMeshNode::readStream(from, data))
        return false;
    // The target stays locked on return; build unlocks it once the index range is set.
    void* target = to->lockBytes(from->count(), true);
    if (from->count() > 0 && target != nullptr)
        std::memcpy(target, data, from->byteSize());
    // An empty source counts as copied even if the lock gave null; for any other source null means
    // failure.
    return target != nullptr || from->count() == 0;
}

// The flock of a refused input: every stream emptied, so that their counts
// agree, and nothing drawn.
void emptyBoidsFlock(mivoMesh& mesh)
{
    for (mivoVertexStream* stream : mesh.vertexStreams())
    {
        stream->lock(0, true);
        stream->unlock();
    }
    // The triangles may not exist yet, because build can refuse an input before it has created
    // that stream.
    if (mivoIndexStream* triangles = findIndexStream(mesh.firstIndexStreamSet(), "triangles"))
    {
        triangles->lock(0, true);
        triangles->setInstancedRange(0, 0, mivoIndexStream::kTriangles, 0, 0);
        triangles->unlock();
    }
}
} // namespace

mivoStupidBoidsNode::mivoStupidBoidsNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    // Balanced by the unregisterNodeType call in the destructor, once per instance.
    registerNodeType<mivoStupidBoidsNode>();
    mivoBoundingBox box;
    // The boids are moved by the programs that read the instanced streams, so a box around the
    // copied geometry need not enclose them.
    box.bounded = 0;
    setOwnBox(box);
}

mivoStupidBoidsNode::~mivoStupidBoidsNode()
{
    unregisterNodeType<mivoStupidBoidsNode>();
}

mivoDependencyNode* mivoStupidBoidsNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoStupidBoidsNode(name, container);
}

void mivoStupidBoidsNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_input = attributes.add(createMeshBlueprint("ig"), mivoTypeAttributes::kNotStorable);
    s_count = attributes.add(createIntBlueprint("nb", 10));
    s_offsetScale = attributes.add(createFloatBlueprint("ts", 0.1f));
    // build reads the two components as "mmta0" and "mmta1", and those of "rota" as "rota0" to
    // "rota2". Renaming either attribute means changing those strings too.
    s_angleRange = attributes.add(createFloat2Blueprint("mmta", 0.0f, 6.2831855f));
    s_distanceScale = attributes.add(createFloatBlueprint("rs", 1.0f));
    s_seed = attributes.add(createIntBlueprint("s", 0));
    s_noAngle = attributes.add(createIntBlueprint("dop", 0));
    s_fixedDistance = attributes.add(createIntBlueprint("dos", 0));
    s_rotationBuffer = attributes.add(createIntBlueprint("crbuff", 1));
    s_randomAxis = attributes.add(createIntBlueprint("ura", 1));
    s_axis = attributes.add(createFloat3Blueprint("rota", 1.0f, 0.0f, 0.0f));
    for (mivoAttributeBlueprint* input : {s_input, s_count, s_offsetScale, s_angleRange, s_distanceScale, s_seed,
                                          s_fixedDistance, s_noAngle, s_randomAxis, s_axis})
        attributes.affects(input, s_output);
}

void mivoStupidBoidsNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    build(status, plug);
}

void mivoStupidBoidsNode::build(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    vertexStream(mesh, "position", eMivoStorageTransient);
    vertexStream(mesh, "normal", eMivoStorageTransient);
    // The base handles the same plug first. Each return below sets the status itself, so the
    // outcome of build is what the caller sees.
    mivoNativeMeshNode::compute(status, plug);

    mivoMesh* input = nullptr;
    const mivoAttributeHandle source = mivoAttributeHandle(this, s_input).source();
    // Without a connection input stays null and leaves by the same path as a source that delivers
    // no mesh.
    if (!source.isNull())
    {
        mivoStatus sourceStatus;
        source.getMesh(sourceStatus, input);
    }
    if (input == nullptr)
    {
        mesh.deleteStreams();
        logWarning("please select inputMesh!");
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (!input->hasIndexStreams())
    {
        // The input belongs to another node: it is reported, never emptied.
        logError("internal error in input mesh: no surfaces");
        status.set(mivoStatus::kSuccess);
        return;
    }
    // Triangles, positions and normals are required: if one is missing, the build ends with
    // kFailure before anything is copied.
    mivoIndexStream* inputTriangles = findIndexStream(input->firstIndexStreamSet(), "triangles");
    if (inputTriangles == nullptr)
    {
        logError("internal error in input mesh: no \"triangles\" buffer");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoVertexStream* inputPosition = input->findVertexStream("position");
    if (inputPosition == nullptr)
    {
        logError("internal error in input mesh: no \"position\" buffer");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoVertexStream* inputNormal = input->findVertexStream("normal");
    if (inputNormal == nullptr)
    {
        logError("internal error in input mesh: no \"normal\" buffer");
        status.set(mivoStatus::kFailure);
        return;
    }
    const int32_t indexCount = inputTriangles->count();
    const int32_t vertexCount = inputPosition->count();
    // Slot k belongs to name k of kBoidsOptionalStreams and stays null when the input lacks that
    // stream. The array of output streams further down uses the same index.
    mivoVertexStream* inputOptional[5] = {};
    for (int k = 0; k < 5; ++k)
        inputOptional[k] = input->findVertexStream(kBoidsOptionalStreams[k]);
    // Every stream copied holds as many elements as the positions, so that
    // no draw reads past the end of one: an input whose streams differ in
    // length is refused with a warning, and the flock is empty.
    for (mivoVertexStream* stream :
         {inputNormal, inputOptional[0], inputOptional[1], inputOptional[2], inputOptional[3], inputOptional[4]})
        if (stream != nullptr && stream->count() != vertexCount)
        {
            logWarning(name() + ": the input mesh's \"" + stream->name() + "\" holds " +
                       std::to_string(stream->count()) + " elements and its \"position\" " +
                       std::to_string(vertexCount) + "; refused");
            emptyBoidsFlock(mesh);
            status.set(mivoStatus::kFailure);
            return;
        }

    // No boids for 0; a negative count, more than kMaxBoids, or more per-boid
    // elements than a mesh may hold vertices, is refused with a warning.
    // Without boids the flock draws nothing: its index range is empty, so no
    // draw reads the empty per-boid streams.
    int32_t boids = readInt(this, s_count);
    // The product is formed in 64 bits because it can exceed 32: 16384 boids of 200000 vertices
    // would be 3276800000 elements. The second test runs only if the first one passed.
    if (!withinLimit("nb", int64_t(boids), kMaxBoids) ||
        !withinLimit("nb x vertices", int64_t(boids) * int64_t(vertexCount), mivoLimits::kMaxVertices))
        boids = 0;
    const int64_t elements = int64_t(boids) * int64_t(vertexCount);

    // Copy the geometry once.
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageTransient);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageTransient);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageTransient);
    // The chain stops at the first failed copy; the flock is emptied in that case, so the
    // remaining copies would be wasted.
    bool copied =
        copyStream(inputPosition, position) && copyStream(inputNormal, normal) && copyStream(inputTriangles, triangles);
    mivoVertexStream* optional[5] = {};
    for (int k = 0; k < 5; ++k)
        if (inputOptional[k] != nullptr)
        {
            optional[k] = vertexStream(mesh, kBoidsOptionalStreams[k], eMivoStorageTransient);
            // copyStream stands on the left so that it runs even after an earlier failure, while
            // copied still remembers that failure.
            copied = copyStream(inputOptional[k], optional[k]) && copied;
        }
    // A stream that could not be copied would keep an earlier build's data.
    if (!copied)
    {
        emptyBoidsFlock(mesh);
        status.set(mivoStatus::kFailure);
        return;
    }

    const double offsetScale = boidsFloat(this, "ts");
    const double angle0 = boidsFloat(this, "mmta0");
    const double angle1 = boidsFloat(this, "mmta1");
    const double distanceScale = boidsFloat(this, "rs");
    // A negative seed wraps to a large unsigned one, -1 becoming 4294967295. The same seed with
    // the same switches repeats the same flock.
    mivoCrtRandom random(static_cast<uint32_t>(readInt(this, s_seed)));

    mivoVertexStream* first = vertexStream(mesh, "boidsAttributes1", eMivoStorageTransient);
    // The element count has passed the "nb x vertices" limit above before it is narrowed to 32
    // bits.
    float* firstData = first->lock(static_cast<int32_t>(elements), true);
    first->setInstancing(boids, vertexCount);
    const bool rotations = readInt(this, s_rotationBuffer) != 0;
    mivoVertexStream* second = nullptr;
    float* secondData = nullptr;
    if (rotations)
    {
        second = vertexStream(mesh, "boidsAttributes2", eMivoStorageTransient);
        secondData = second->lock(static_cast<int32_t>(elements), true);
        second->setInstancing(boids, vertexCount);
    }

    // A null pointer is tolerated only with 0 elements, where the inner loop has no vertex to
    // write. Otherwise the fill is skipped, as the copies would go through that pointer.
    if (elements == 0 || (firstData != nullptr && (!rotations || secondData != nullptr)))
        for (int32_t b = 0; b < boids; ++b)
        {
            float a[4];
            float r[4];
            // The order of the draws is part of the result: the angle is drawn first although it
            // lands in a[1]. With "dop" set its draw is skipped, which shifts the values that
            // follow. For a range of 1 to 3, a draw of 0.25 gives the angle 1.5.
            a[1] = readInt(this, s_noAngle) != 0 ? 0.0f : float(angle0 + random.unit() * (angle1 - angle0));
            a[0] = float(random.unit() * offsetScale);
            a[2] = float(random.unit() * distanceScale);
            a[3] = float(random.unit());
            // Overwrites a value already drawn, so switching "dos" leaves the rest of the sequence
            // in place.
            if (readInt(this, s_fixedDistance) != 0)
                a[2] = float(distanceScale);
            if (rotations)
            {
                // A random axis takes three draws and is not normalised here; a fixed one takes
                // none, so "ura" also changes the boids that follow. With the default switches a
                // boid uses eight draws, four for a and four for r.
                if (readInt(this, s_randomAxis) != 0)
                    for (int k = 0; k < 3; ++k)
                        r[k] = float(2.0 * random.unit() - 1.0);
                else
                {
                    r[0] = boidsFloat(this, "rota0");
                    r[1] = boidsFloat(this, "rota1");
                    r[2] = boidsFloat(this, "rota2");
                }
                r[3] = float(random.unit() * kBoidsTwoPi);
            }
            for (int32_t v = 0; v < vertexCount; ++v)
            {
                // Boid b owns the elements from b * vertexCount on, four floats each. With 100
                // vertices, boid 2 and vertex 5 start at float 4 * 205 = 820.
                const size_t at = 4 * (size_t(b) * size_t(vertexCount) + size_t(v));
                std::memcpy(firstData + at, a, sizeof(a));
                if (rotations)
                    std::memcpy(secondData + at, r, sizeof(r));
            }
        }

    // Set while the triangles are still locked, the same order as in emptyBoidsFlock.
    triangles->setInstancedRange(0, boids > 0 ? indexCount : 0, mivoIndexStream::kTriangles, boids, indexCount);
    triangles->unlock();
    position->unlock();
    normal->unlock();
    first->unlock();
    if (second != nullptr)
        second->unlock();
    for (mivoVertexStream* stream : optional)
        if (stream != nullptr)
            stream->unlock();
    // A stream an earlier build left and this one did not write (an optional
    // stream the input no longer has, "boidsAttributes2" without "crbuff")
    // stays only while it still fits the flock.
    std::vector<std::string> unfit;
    for (mivoVertexStream* stream : mesh.vertexStreams())
    {
        const bool perBoid = stream->name() == "boidsAttributes1" || stream->name() == "boidsAttributes2";
        // The count alone would not do for per-boid streams: 10 boids of 100 vertices and 20 boids
        // of 50 both make 1000 elements, but with 100 and 50 per instance. The other streams need
        // one element per vertex.
        if (perBoid ? stream->count() != elements || stream->elementsPerInstance() != vertexCount
                    : stream->count() != vertexCount)
            unfit.push_back(stream->name());
    }
    // Names are gathered first and removed afterwards, because removing a stream inside the loop
    // above would change the list it walks.
    for (const std::string& stale : unfit)
        removeVertexStream(mesh, stale);
    // Comes last, when the streams are unlocked and those that remain fit the flock.
    finishBuild(plug, true);
    status.set(mivoStatus::kSuccess);
}
