/*
 * Checks what a mesh does with its streams: copying them, giving their memory buffers back when
 * the owning node goes, and moving positions by bone matrices. The tests build streams by hand,
 * push them into a mesh and look at the result through lock, the buffer manager and the log. A
 * memory-buffer-backed stream is tied to its bytes by their MD5 digest. Each test creates the
 * mivoTestApp first, so that it is destroyed last, after the meshes and nodes.
 */
#include "graph/mivoMesh.h"

#include "core/mivoDigest.h"
#include "core/mivoMatrix.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using MeshTest = mivoTestFixture;

TEST_F(MeshTest, CopiesOfMemoryBufferStreamsAreDigestKeyedAndWhole)
{
    mivoTestApp app;
    mivoMemoryBufferManager& buffers = app.pipeline()->memoryBufferManager();
    // Twenty floats are 5 elements of four floats, 80 bytes, so the memcmp below covers the whole
    // buffer and not just the 2 elements the stream declares.
    float elements[20];
    for (int i = 0; i < 20; ++i)
        elements[i] = static_cast<float>(i);
    mivoDigest digest;
    md5Digest(elements, sizeof(elements), digest);
    // The test takes a reference of its own here and gives it back at its end, which keeps the
    // buffer findable by digest after the copy has taken its data.
    ASSERT_NE(buffers.acquireStaticBuffer(digest, elements, sizeof(elements)), nullptr);

    mivoMesh loaded;
    // The scene file says 2 elements; the buffer holds 5, and a lock counts 5.
    auto* position = new mivoVertexStream("position", eMivoStorageMemoryBuffer, 0);
    position->setCount(2);
    position->setDigest(digest);
    loaded.vertexStreams().push_back(position);
    auto* points = new mivoIndexStream("points", eMivoStorageOwned, 0);
    points->lock(3, true);
    points->unlock();
    points->setDrawRange(1, 3, mivoIndexStream::kPoints);
    points->setVertexCount(2);
    points->setOrigin("mesh shape.o of scene script s.pa line 3");
    loaded.firstIndexStreamSet().push_back(points);
    loaded.setSkinned(true);

    mivoMesh copy;
    EXPECT_TRUE(copy.copyFrom(loaded, false).ok());
    mivoVertexStream* copied = copy.findVertexStream("position");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->storageKind(), eMivoStorageDigestKeyed);
    ASSERT_EQ(copied->count(), 5);
    EXPECT_EQ(std::memcmp(copied->lock(5, false), elements, sizeof(elements)), 0);
    EXPECT_EQ(copied->digest(), digest);
    EXPECT_EQ(buffers.findStaticBuffer(digest)->data(), nullptr) << "the copy holds the data now";
    int32_t first = 0, end = 0, mode = -1;
    copy.firstIndexStreamSet().at(0)->drawRange(first, end, mode);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(mode, mivoIndexStream::kPoints);
    // The copy (the deformed output of a skinned mesh) holds the indices of
    // the loaded mesh: they are checked against its vertex count, and named
    // with its origin.
    EXPECT_EQ(copy.firstIndexStreamSet().at(0)->vertexCount(), 2);
    EXPECT_EQ(copy.firstIndexStreamSet().at(0)->origin(), "mesh shape.o of scene script s.pa line 3");
    EXPECT_TRUE(copy.isSkinned());
    buffers.releaseStaticBuffer(digest);
}

// Nodes leave their attributes in the pools, but a mesh node's mesh goes with
// the node: its memory-buffer-backed streams give their buffers back, so that
// unloading a scene leaves none registered for the teardown to report.
TEST_F(MeshTest, ADeletedMeshNodeGivesBackItsMemoryBuffers)
{
    mivoTestApp app;
    mivoMemoryBufferManager& buffers = app.pipeline()->memoryBufferManager();
    const float elements[8] = {0, 1, 2, 1, 3, 4, 5, 1};
    mivoDigest digest;
    md5Digest(elements, sizeof(elements), digest);
    // The file is named by the digest of its content, which is how the locks below find it: the
    // test registers no buffer beforehand.
    writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
              std::string(reinterpret_cast<const char*>(elements), sizeof(elements)));

    mivoNodeContainer scene;
    auto* node = new mivoMeshNode("shape", &scene);
    node->setId(1);
    scene.add(node);
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);
    ASSERT_NE(mesh, nullptr);
    // Both streams carry the same digest, so they share one buffer with two references. Were just
    // one given back on deletion, the count would fall from 2 to 1 and the buffer would stay
    // registered.
    for (const char* name : {"position", "normal"})
    {
        auto* stream = new mivoVertexStream(name, eMivoStorageMemoryBuffer, 0);
        stream->setDigest(digest);
        mesh->vertexStreams().push_back(stream);
        ASSERT_NE(stream->lock(2, false), nullptr);
    }
    ASSERT_NE(buffers.findStaticBuffer(digest), nullptr);
    EXPECT_EQ(buffers.findStaticBuffer(digest)->refCount(), 2) << "one reference per stream";

    scene.clear();
    // Counted before releaseAll, so that the streams alone must have brought the number to zero.
    EXPECT_EQ(buffers.staticBufferCount(), 0u);
    buffers.releaseAll();
    EXPECT_EQ(logCount("mesh buffer has not been deleted!"), 0);
}

// Covers two ways skinning has nothing to do, both of which must succeed: first streams without
// elements, then one vertex with no weights0 to move it.
TEST_F(MeshTest, SkinningWithoutSkinStreamsOrVerticesChangesNothing)
{
    mivoTestApp app;
    mivoMesh mesh;
    mesh.setSkinned(true);
    for (const char* name : {"position", "normal"})
        mesh.vertexStreams().push_back(new mivoVertexStream(name, eMivoStorageOwned, 0));
    mivoMatrix lift;
    lift.translate(0, 1, 0);
    EXPECT_TRUE(mesh.applySkinning({lift}).ok()) << "no vertices: nothing to divide";

    // The lift adds 1 to y, so a deformed vertex would read 3 where the check below wants the 2
    // written here.
    float* p = mesh.findVertexStream("position")->lock(1, true);
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 1;
    mesh.findVertexStream("normal")->lock(1, true);
    EXPECT_TRUE(mesh.applySkinning({lift}).ok());
    EXPECT_EQ(mesh.findVertexStream("position")->lock(1, false)[1], 2.0f) << "no weights0: no deformation";
}
// Skin streams shorter than "position": the vertices past their end have no
// influence and keep their place, and the skin key is the digest of those
// weights, whatever the streams' memory held past their end.
TEST_F(MeshTest, VerticesPastTheEndOfShortSkinStreamsKeepTheirPlace)
{
    constexpr int32_t kVertices = 3;
    struct Case
    {
        const char* what;
        int32_t filled;  // skin elements written: weight 1 on bone 0
        int32_t count;   // the skin streams' count after
        int32_t reached; // vertices the bone moves
    };
    // In the third row three elements are written and the count is then cut to 1, so weights of 1
    // may still lie past the end; they must count as 0. The last row has skin streams that are
    // present but empty, unlike the test above.
    const Case cases[] = {
        {"as long as the positions", kVertices, kVertices, kVertices},
        {"one element: the copy grows to be read", 1, 1, 1},
        {"one element, and elements written before past it", kVertices, 1, 1},
        {"empty", 0, 0, 0},
    };
    mivoTestApp app;
    mivoMatrix lift;
    lift.translate(0, 1, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        mivoMesh mesh;
        mesh.setSkinned(true);
        // Returns null for a count of 0 and leaves the stream empty; the fill loops then run zero
        // times and never touch the pointer.
        const auto stream = [&](const char* name, int32_t count)
        {
            auto* added = new mivoVertexStream(name, eMivoStorageOwned, 0);
            mesh.vertexStreams().push_back(added);
            return count > 0 ? added->lock(count, true) : nullptr;
        };
        float* positions = stream("position", kVertices);
        float* normals = stream("normal", kVertices);
        for (int32_t i = 0; i < kVertices; ++i)
        {
            const float position[4] = {float(i), 2.0f, 3.0f, 1.0f};
            const float normal[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            std::memcpy(positions + 4 * i, position, sizeof(position));
            std::memcpy(normals + 4 * i, normal, sizeof(normal));
        }
        float* weights = stream("weights0", c.filled);
        float* bones = stream("boneIndices0", c.filled);
        for (int32_t i = 0; i < c.filled; ++i)
        {
            // The whole weight sits on bone 0, the one matrix passed in; the other three slots
            // have weight 0 and index -1.
            const float weight[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            const float bone[4] = {0.0f, -1.0f, -1.0f, -1.0f};
            std::memcpy(weights + 4 * i, weight, sizeof(weight));
            std::memcpy(bones + 4 * i, bone, sizeof(bone));
        }
        mesh.findVertexStream("weights0")->setCount(c.count);
        mesh.findVertexStream("boneIndices0")->setCount(c.count);

        EXPECT_TRUE(mesh.applySkinning({lift}).ok());
        const float* skinned = mesh.findVertexStream("position")->lock(kVertices, false);
        // Four weights per vertex, 12 floats in all, zero past the reach: with one vertex reached
        // the digest is that of a single 1 followed by eleven zeros, so leftover memory would
        // change the key.
        std::vector<float> expectedWeights(size_t(kVertices) * 4, 0.0f);
        for (int32_t i = 0; i < kVertices; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(skinned[4 * i], float(i));
            EXPECT_EQ(skinned[4 * i + 1], i < c.reached ? 3.0f : 2.0f);
            EXPECT_EQ(skinned[4 * i + 2], 3.0f);
            if (i < c.reached)
                expectedWeights[size_t(i) * 4] = 1.0f;
        }
        mivoDigest key;
        md5Digest(expectedWeights.data(), int(expectedWeights.size() * sizeof(float)), key);
        EXPECT_EQ(mesh.skinKey(), key);
        EXPECT_EQ(mesh.skinValueCount(), kVertices * 4);
        // The text holds the vertex count as a literal 3, so it has to change with kVertices. With
        // every vertex reached the log must be empty.
        const std::vector<std::string> warned = {
            "WARNING: a mesh of no node: the skin streams \"weights0\" and \"boneIndices0\" reach " +
            std::to_string(c.reached) + " of the 3 vertices; the others have no influence from them"};
        EXPECT_EQ(logLines(), c.reached < kVertices ? warned : std::vector<std::string>{});
    }
}
} // namespace
