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

namespace
{
using MeshTest = mivoTestFixture;

TEST_F(MeshTest, CopiesOfMemoryBufferStreamsAreDigestKeyedAndWhole)
{
    mivoTestApp app;
    mivoMemoryBufferManager& buffers = app.pipeline()->memoryBufferManager();
    float elements[20];
    for (int i = 0; i < 20; ++i)
        elements[i] = static_cast<float>(i);
    mivoDigest digest;
    md5Digest(elements, sizeof(elements), digest);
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
    EXPECT_EQ(buffers.staticBufferCount(), 0u);
    buffers.releaseAll();
    EXPECT_EQ(logCount("mesh buffer has not been deleted!"), 0);
}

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

    float* p = mesh.findVertexStream("position")->lock(1, true);
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 1;
    mesh.findVertexStream("normal")->lock(1, true);
    EXPECT_TRUE(mesh.applySkinning({lift}).ok());
    EXPECT_EQ(mesh.findVertexStream("position")->lock(1, false)[1], 2.0f) << "no weights0: no deformation";
}
} // namespace
