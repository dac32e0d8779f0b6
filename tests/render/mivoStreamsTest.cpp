#include "render/mivoGPUBuffersPool.h"
#include "render/mivoIndexStream.h"
#include "render/mivoMemoryBuffer.h"
#include "render/mivoMemoryBufferManager.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
class mivoStreamsTest : public mivoTestFixture
{
protected:
    void SetUp() override { app.setRenderer(&renderer); }
    void TearDown() override { app.setRenderer(nullptr); }

    static void fill(mivoVertexStream& stream, int32_t count, float start)
    {
        float* data = stream.lock(count, true);
        for (int32_t i = 0; i < 4 * count; ++i)
            data[i] = start + static_cast<float>(i);
        stream.unlock();
    }

    static mivoFakeVertexBuffer* fake(const mivoVertexStream& stream)
    {
        return static_cast<mivoFakeVertexBuffer*>(stream.gpuBuffer());
    }

    // A ".mbo" cache file as the authoring side writes it; its digest.
    static mivoDigest writeMemoryBuffer(const std::vector<float>& floats)
    {
        mivoDigest digest;
        md5Digest(floats.data(), static_cast<int>(floats.size() * 4), digest);
        writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
                  std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * 4));
        return digest;
    }

    mivoTestApp app;
    mivoRecordingRenderer renderer;
    mivoGPUBuffersPool& pool = *renderer.gpuBuffersPool();
    mivoShaderVaryingParameter varying{"position"};
};

TEST_F(mivoStreamsTest, LockingGrowsTheCopyAndDigestsTheElementsInUse)
{
    mivoVertexStream stream("position", eMivoStorageDigestKeyed, 0);
    EXPECT_EQ(stream.nameHash(), nameHash("position"));
    EXPECT_EQ(&stream.name(), mivoVertexStream::internName("position")) << "names are interned";
    fill(stream, 100, 0.0f);
    const float* before = stream.lock(50, false);
    EXPECT_EQ(stream.capacity(), 100);
    EXPECT_EQ(stream.count(), 50);
    EXPECT_EQ(before[4 * 99 + 3], 399.0f) << "growing keeps the content; shrinking keeps the block";
    stream.unlock();

    mivoDigest expected;
    md5Digest(before, 50 * 16, expected);
    EXPECT_EQ(stream.digest(), expected) << "the digest covers the 50 elements in use, not the capacity";
    EXPECT_EQ(stream.byteSize(), 800u);

    // The elements a lock adds are zero, whatever the allocator hands over:
    // a block of the grown copy's size, freed full of ones, is likely the one.
    constexpr int32_t kGrown = 150;
    void* used = std::malloc(kGrown * 16);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xff, kGrown * 16);
    std::free(used);
    const float* grown = stream.lock(kGrown, false);
    EXPECT_EQ(grown[4 * 99 + 3], 399.0f);
    const std::vector<float> added(grown + 4 * 100, grown + 4 * kGrown);
    EXPECT_EQ(added, std::vector<float>(4 * 50, 0.0f));
    stream.unlock();
}

TEST_F(mivoStreamsTest, BindingTwiceUploadsOnceAndAnUnlockUploadsAgain)
{
    struct Case
    {
        int32_t kind;
        bool keepsCopy;
    };
    for (const Case& c :
         {Case{eMivoStorageOwned, true}, Case{eMivoStorageDigestKeyed, false}, Case{eMivoStorageTransient, false}})
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        mivoVertexStream stream("normal", c.kind, 0);
        fill(stream, 3, 1.0f);
        EXPECT_TRUE(stream.isDirty());
        ASSERT_TRUE(stream.bind(&varying).ok());
        mivoFakeVertexBuffer* buffer = fake(stream);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->fills, 1);
        EXPECT_EQ(buffer->contents[11], 12.0f);
        EXPECT_EQ(stream.hasSystemCopy(), c.keepsCopy);
        EXPECT_FALSE(stream.isDirty());

        ASSERT_TRUE(stream.bind(&varying).ok());
        EXPECT_EQ(fake(stream), buffer);
        EXPECT_EQ(buffer->fills, 1) << "a clean stream is not uploaded again";
        EXPECT_TRUE(stream.unbind(&varying).ok());

        fill(stream, 3, 100.0f);
        ASSERT_TRUE(stream.bind(&varying).ok());
        ASSERT_NE(fake(stream), nullptr);
        EXPECT_EQ(fake(stream)->contents[0], 100.0f);
        EXPECT_EQ(fake(stream)->useCount(), 1);
    }
    pool.purgeUnused();
}

TEST_F(mivoStreamsTest, BuffersAreSharedByDigestAndLentByKindNameAndCount)
{
    auto first = std::make_unique<mivoVertexStream>("position", eMivoStorageDigestKeyed, 0);
    auto second = std::make_unique<mivoVertexStream>("other", eMivoStorageDigestKeyed, 0);
    fill(*first, 4, 0.0f);
    fill(*second, 4, 0.0f);
    first->bind(&varying);
    second->bind(&varying);
    EXPECT_EQ(first->gpuBuffer(), second->gpuBuffer()) << "equal data shares one named buffer";
    EXPECT_EQ(first->gpuBuffer()->useCount(), 2);
    EXPECT_EQ(fake(*first)->fills, 1);

    // A lent buffer goes back to the pool with its stream and serves the next
    // stream of the same kind, name and count, but not one of another count.
    auto owned = std::make_unique<mivoVertexStream>("texCoord0", eMivoStorageOwned, 0);
    fill(*owned, 120, 0.0f);
    owned->bind(&varying);
    mivoVertexBuffer* lent = owned->gpuBuffer();
    owned.reset();
    EXPECT_EQ(lent->useCount(), 0);
    EXPECT_FALSE(lent->inUse());
    mivoVertexStream smaller("texCoord0", eMivoStorageOwned, 0);
    fill(smaller, 100, 0.0f);
    smaller.bind(&varying);
    EXPECT_NE(smaller.gpuBuffer(), lent);
    mivoVertexStream same("texCoord0", eMivoStorageOwned, 0);
    fill(same, 120, 5.0f);
    same.bind(&varying);
    EXPECT_EQ(same.gpuBuffer(), lent);
    EXPECT_EQ(fake(same)->contents[0], 5.0f);

    first.reset();
    second.reset();
    pool.purgeUnused();
    EXPECT_EQ(pool.namedVertexBuffers().size(), 0u);
    EXPECT_EQ(pool.anonymousVertexBuffers().size(), 2u);
}

TEST_F(mivoStreamsTest, MemoryBufferBackedStreamsReadTheirCacheFile)
{
    const std::vector<float> floats{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const mivoDigest digest = writeMemoryBuffer(floats);
    mivoMemoryBufferManager& manager = app.pipeline()->memoryBufferManager();
    {
        mivoVertexStream stream("position", eMivoStorageMemoryBuffer, 0);
        stream.setDigest(digest);
        const float* data = stream.lock(3, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(stream.count(), 3);
        EXPECT_EQ(data[11], 11.0f);
        EXPECT_FALSE(stream.hasSystemCopy());
        EXPECT_EQ(stream.lock(4, false), nullptr);
        EXPECT_EQ(logCount("requesting size that is larger than memoryBuffer size"), 1);

        {
            mivoVertexStream sharing("normal", eMivoStorageMemoryBuffer, 0);
            sharing.setDigest(digest);
            ASSERT_TRUE(sharing.lock(3, false));
            ASSERT_NE(manager.findStaticBuffer(digest), nullptr);
            EXPECT_EQ(manager.findStaticBuffer(digest)->refCount(), 2) << "one reference per stream using it";
            ASSERT_TRUE(stream.bind(&varying).ok());
            ASSERT_TRUE(sharing.bind(&varying).ok());
            EXPECT_EQ(stream.gpuBuffer(), sharing.gpuBuffer());
            EXPECT_EQ(fake(stream)->contents, floats);
            EXPECT_EQ(fake(stream)->fills, 1);
        }
        mivoMemoryBuffer* buffer = manager.findStaticBuffer(digest);
        EXPECT_NE(buffer, nullptr) << "the stream still using the buffer keeps it registered";
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->data(), nullptr) << "the GPU holds the data: the system copy is gone";
        EXPECT_EQ(stream.lock(3, false)[5], 5.0f) << "and is read from the file again on demand";
        stream.releaseSystemCopy();
        EXPECT_EQ(buffer->data(), nullptr);
    }
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr) << "the last stream gives its buffer back";
    EXPECT_EQ(manager.staticBufferCount(), 0u);

    // Without its file the stream falls back to a copy of its own.
    mivoVertexStream missing("position", eMivoStorageMemoryBuffer, 0);
    missing.setDigest(md5DigestOfString("nothing"));
    ASSERT_NE(missing.lock(2, true), nullptr);
    EXPECT_TRUE(missing.hasSystemCopy());
}

TEST_F(mivoStreamsTest, IndexStreamsDrawTheirRangeAndInstances)
{
    struct Name
    {
        const char* name;
        int32_t mode;
    };
    for (const Name& n : {Name{"points", 0}, Name{"lines", 1}, Name{"triangles", 4}, Name{"quads", 7},
                          Name{"polygons", 9}, Name{"fans", 0}})
        EXPECT_EQ(mivoIndexStream::primitiveMode(n.name), n.mode) << n.name;

    const std::vector<uint32_t> indices{0, 1, 2, 2, 1, 3};
    mivoDigest digest;
    md5Digest(indices.data(), 24, digest);
    writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
              std::string(reinterpret_cast<const char*>(indices.data()), 24));
    mivoMemoryBufferManager& manager = app.pipeline()->memoryBufferManager();
    {
        mivoIndexStream triangles("triangles", eMivoStorageMemoryBuffer, 0);
        triangles.setDigest(digest);
        triangles.setInstancedRange(0, 6, mivoIndexStream::kTriangles, 3, 0);
        EXPECT_TRUE(triangles.draw().ok()) << "nothing to draw before the first bind";
        ASSERT_TRUE(triangles.bind().ok());
        auto* buffer = static_cast<mivoFakeIndexBuffer*>(triangles.gpuBuffer());
        EXPECT_EQ(buffer->contents, indices);
        ASSERT_TRUE(triangles.draw().ok());
        EXPECT_EQ(buffer->draws.back(), (std::array<int32_t, 3>{0, 6, 4}));

        mivoVertexStream offsets("offset", eMivoStorageOwned, 0);
        fill(offsets, 6, 0.0f);
        offsets.setInstancing(3, 2);
        mivoShaderVaryingParameter offsetInput("offset");
        EXPECT_TRUE(triangles.drawInstanced({&offsets}, {}).failed());
        EXPECT_EQ(logCount("number of instanced buffers and instanced attributes don't match!"), 1);
        buffer->draws.clear();
        ASSERT_TRUE(triangles.drawInstanced({&offsets}, {&offsetInput}).ok());
        EXPECT_EQ(buffer->draws.size(), 3u);
        EXPECT_EQ(offsetInput.byteOffset(), 2 * 2 * 16) << "the last instance starts 2 x 2 elements in";
        EXPECT_EQ(fake(offsets)->fills, 1);
    }
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr) << "an index stream releases its memory buffer";
    pool.purgeUnused();
}
} // namespace
