/*
 * Checks how vertex and index streams move their data from a system copy or a cache file to the
 * GPU. A test locks a stream, writes or reads elements, unlocks it and binds it; the bind takes a
 * buffer from the renderer's pool and uploads when the data is dirty. The renderer is a recording
 * one, so its fake buffers show what was uploaded, how often, and which draws were issued. An MD5
 * digest of the raw bytes ties the parts together: it names the cache file and is the key by which
 * buffers are shared. Pool, memory buffer manager and log are shared within a test, which is why
 * several tests purge or clear them and scope their streams.
 */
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
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Members are destroyed in reverse order, so the renderer goes before the app that points at it.
// TearDown therefore has to detach the renderer first, and the pool reference has to be declared
// after the renderer it is read from.
class mivoStreamsTest : public mivoTestFixture
{
protected:
    void SetUp() override { app.setRenderer(&renderer); }
    void TearDown() override { app.setRenderer(nullptr); }

    // Writes consecutive floats, four to an element, so float i of the stream holds start + i.
    // With count 3 and start 1 the twelve floats run from 1 to 12. The unlock leaves the stream
    // dirty, so the next bind uploads.
    static void fill(mivoVertexStream& stream, int32_t count, float start)
    {
        float* data = stream.lock(count, true);
        for (int32_t i = 0; i < 4 * count; ++i)
            data[i] = start + static_cast<float>(i);
        stream.unlock();
    }

    // The cast is unchecked and holds because the buffers come from the recording renderer. A
    // stream without a buffer gives null, so tests assert on the result before reading through it.
    static mivoFakeVertexBuffer* fake(const mivoVertexStream& stream)
    {
        return static_cast<mivoFakeVertexBuffer*>(stream.gpuBuffer());
    }

    // A ".mbo" cache file as the authoring side writes it; its digest.
    static mivoDigest writeMemoryBuffer(const std::vector<float>& floats)
    {
        mivoDigest digest;
        md5Digest(floats.data(), static_cast<int>(floats.size() * 4), digest);
        // The string is built with an explicit length because the raw floats contain zero bytes,
        // which would end a C string early. The digest in the file name must cover exactly these
        // bytes, since a stream is given nothing but the digest to find its file.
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
    // Compares addresses, not text: the stream has to refer to the one interned string rather than
    // hold an equal copy.
    EXPECT_EQ(&stream.name(), mivoVertexStream::internName("position")) << "names are interned";
    fill(stream, 100, 0.0f);
    // Asks for fewer elements than the 100 already there. The count drops to 50 while the block
    // stays, so float 399, the last of element 99, can still be read although it lies past the
    // count.
    const float* before = stream.lock(50, false);
    EXPECT_EQ(stream.capacity(), 100);
    EXPECT_EQ(stream.count(), 50);
    EXPECT_EQ(before[4 * 99 + 3], 399.0f) << "growing keeps the content; shrinking keeps the block";
    stream.unlock();

    mivoDigest expected;
    // Reads through the pointer after the unlock, which relies on the block staying in place. 50
    // elements of 16 bytes make the 800 bytes expected below.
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
    // 150 elements exceed the capacity of 100, so this lock has to grow the block. The old content
    // must be carried over up to the capacity, not just up to the count of 50, or element 99 would
    // be lost.
    const float* grown = stream.lock(kGrown, false);
    EXPECT_EQ(grown[4 * 99 + 3], 399.0f);
    // Copies elements 100 to 149, the 200 floats that the growth added.
    const std::vector<float> added(grown + 4 * 100, grown + 4 * kGrown);
    EXPECT_EQ(added, std::vector<float>(4 * 50, 0.0f));
    stream.unlock();
}

TEST_F(mivoStreamsTest, BindingTwiceUploadsOnceAndAnUnlockUploadsAgain)
{
    // A storage kind and whether a stream of that kind still has its system copy once the data has
    // been uploaded.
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
        // Float 11 is the last of three elements filled from 1, hence 12.
        EXPECT_EQ(buffer->contents[11], 12.0f);
        EXPECT_EQ(stream.hasSystemCopy(), c.keepsCopy);
        EXPECT_FALSE(stream.isDirty());

        ASSERT_TRUE(stream.bind(&varying).ok());
        EXPECT_EQ(fake(stream), buffer);
        EXPECT_EQ(buffer->fills, 1) << "a clean stream is not uploaded again";
        EXPECT_TRUE(stream.unbind(&varying).ok());

        // New data makes the stream dirty again. The buffer is fetched afresh after the bind
        // instead of being compared with the earlier one, because changed data may end up in a
        // different buffer.
        fill(stream, 3, 100.0f);
        ASSERT_TRUE(stream.bind(&varying).ok());
        ASSERT_NE(fake(stream), nullptr);
        EXPECT_EQ(fake(stream)->contents[0], 100.0f);
        // Holds if the stream gives up its use of the old buffer when it takes one for the new
        // data; a leaked use would show up as a higher count.
        EXPECT_EQ(fake(stream)->useCount(), 1);
    }
    // The streams ended with their loop pass, so their buffers are no longer in use here.
    pool.purgeUnused();
}

TEST_F(mivoStreamsTest, BuffersAreSharedByDigestAndLentByKindNameAndCount)
{
    // Held by pointers so that the test can destroy the streams midway and watch the use counts
    // and the pool react.
    auto first = std::make_unique<mivoVertexStream>("position", eMivoStorageDigestKeyed, 0);
    auto second = std::make_unique<mivoVertexStream>("other", eMivoStorageDigestKeyed, 0);
    fill(*first, 4, 0.0f);
    fill(*second, 4, 0.0f);
    first->bind(&varying);
    second->bind(&varying);
    // The stream names differ on purpose: for digest-keyed storage the data decides the sharing,
    // not the name.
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
    // The buffer outlives its stream because the pool owns it, so this pointer may still be read
    // after the reset.
    EXPECT_EQ(lent->useCount(), 0);
    EXPECT_FALSE(lent->inUse());
    mivoVertexStream smaller("texCoord0", eMivoStorageOwned, 0);
    // Bound while the 120-element buffer is free. A pool that accepted any buffer large enough
    // would hand that one out for these 100 elements; the match has to be on the exact count.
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
    // The two left are the reused 120-element buffer and the 100-element one, both still held by
    // live streams.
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
        // The file's 12 floats make three elements of four.
        const float* data = stream.lock(3, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(stream.count(), 3);
        EXPECT_EQ(data[11], 11.0f);
        // The data lives in the manager's shared memory buffer, so the stream reports no copy of
        // its own.
        EXPECT_FALSE(stream.hasSystemCopy());
        // Four elements need 64 bytes and the file holds 48, so the lock returns null and logs the
        // reason.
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
            // The second bind finds the buffer by digest, so the two streams cause one upload
            // between them.
            EXPECT_EQ(fake(stream)->fills, 1);
        }
        // The inner stream is gone by now and has dropped its reference, leaving the outer one's.
        mivoMemoryBuffer* buffer = manager.findStaticBuffer(digest);
        EXPECT_NE(buffer, nullptr) << "the stream still using the buffer keeps it registered";
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->data(), nullptr) << "the GPU holds the data: the system copy is gone";
        EXPECT_EQ(stream.lock(3, false)[5], 5.0f) << "and is read from the file again on demand";
        // Drops the data that the lock above read back in. The memory buffer object itself stays
        // registered, so the pointer to it remains usable.
        stream.releaseSystemCopy();
        EXPECT_EQ(buffer->data(), nullptr);
    }
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr) << "the last stream gives its buffer back";
    EXPECT_EQ(manager.staticBufferCount(), 0u);

    // Without its file the stream falls back to a copy of its own.
    mivoVertexStream missing("position", eMivoStorageMemoryBuffer, 0);
    // No file was written under this digest.
    missing.setDigest(md5DigestOfString("nothing"));
    ASSERT_NE(missing.lock(2, true), nullptr);
    // The opposite of the file-backed case above: the data now sits in the stream itself.
    EXPECT_TRUE(missing.hasSystemCopy());
}

TEST_F(mivoStreamsTest, IndexStreamsDrawTheirRangeAndInstances)
{
    struct Name
    {
        const char* name;
        int32_t mode;
    };
    // The last entry has no mode of its own and gives 0, the same value as points, so a caller
    // can't tell an unknown name from points by the result.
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
        // Six indices from the first one on, for three instances. The plain draw further down
        // records the range once, as start 0, count 6 and mode 4.
        triangles.setInstancedRange(0, 6, mivoIndexStream::kTriangles, 3, 0);
        EXPECT_TRUE(triangles.draw().ok()) << "nothing to draw before the first bind";
        ASSERT_TRUE(triangles.bind().ok());
        auto* buffer = static_cast<mivoFakeIndexBuffer*>(triangles.gpuBuffer());
        EXPECT_EQ(buffer->contents, indices);
        ASSERT_TRUE(triangles.draw().ok());
        EXPECT_EQ(buffer->draws.back(), (std::array<int32_t, 3>{0, 6, 4}));

        mivoVertexStream offsets("offset", eMivoStorageOwned, 0);
        // Three instances with two elements apiece use all six elements.
        fill(offsets, 6, 0.0f);
        offsets.setInstancing(3, 2);
        mivoShaderVaryingParameter offsetInput("offset");
        // One instanced stream against an empty list of parameters: the call fails and logs
        // instead of drawing.
        EXPECT_TRUE(triangles.drawInstanced({&offsets}, {}).failed());
        EXPECT_EQ(logCount("number of instanced buffers and instanced attributes don't match!"), 1);
        // Removes the plain draw recorded earlier, so that the size below counts the instanced
        // draws alone.
        buffer->draws.clear();
        ASSERT_TRUE(triangles.drawInstanced({&offsets}, {&offsetInput}).ok());
        EXPECT_EQ(buffer->draws.size(), 3u);
        // Instance 2 begins at element 4, which is byte 64. The parameter keeps the offset of the
        // last instance after the call.
        EXPECT_EQ(offsetInput.byteOffset(), 2 * 2 * 16) << "the last instance starts 2 x 2 elements in";
        // The test never binds the offsets itself: drawInstanced does so, and uploads once for all
        // three instances.
        EXPECT_EQ(fake(offsets)->fills, 1);
    }
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr) << "an index stream releases its memory buffer";
    pool.purgeUnused();
}

// Indices that come from data are looked at once per upload, before they go
// up: one naming a vertex past the count is refused, named once with the
// stream's origin, and the stream draws nothing until its data changes.
// Indices a node computes (no vertex count) go up unread.
TEST_F(mivoStreamsTest, IndicesFromDataAreCheckedBeforeTheyGoUp)
{
    struct Case
    {
        const char* what;
        int32_t kind;
        // The number of vertices the indices may refer to. Zero is a real count that rules out
        // every index, while -1 turns the check off.
        int32_t vertices;
        std::vector<uint32_t> indices;
        const char* named; // the error, or null when the indices are drawn
    };
    const char* const origin = ", mesh m.o of scene script s.pa line 2";
    // Valid indices run from 0 to the vertex count minus one. The first two cases share their
    // indices, whose largest is 3: that passes with 4 vertices and is refused with 3.
    const std::vector<Case> cases{
        {"within, from a file", eMivoStorageMemoryBuffer, 4, {0, 1, 2, 2, 1, 3}, nullptr},
        {"one past, from a file", eMivoStorageMemoryBuffer, 3, {0, 1, 2, 2, 1, 3}, "names vertex 3 of 3 vertices"},
        {"far past, from a file",
         eMivoStorageMemoryBuffer,
         1248,
         {0, 1000000, 2},
         "names vertex 1000000 of 1248 vertices"},
        {"past, a digest-keyed copy", eMivoStorageDigestKeyed, 2, {0, 1, 2}, "names vertex 2 of 2 vertices"},
        {"past, an owned copy", eMivoStorageOwned, 2, {0, 1, 7}, "names vertex 7 of 2 vertices"},
        {"no vertices", eMivoStorageMemoryBuffer, 0, {0}, "names vertex 0 of 0 vertices"},
        {"unchecked, computed by a node", eMivoStorageOwned, -1, {0, 1, 7}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        // Cases with equal indices have equal digests. A named buffer left from the case before
        // could be shared, which would hide whether this case uploads anything.
        pool.purgeUnused();
        ASSERT_TRUE(pool.namedIndexBuffers().empty());
        // A baseline, so that the check after a refusal shows that no anonymous buffer was added,
        // whatever the pool already held.
        const size_t lent = pool.anonymousIndexBuffers().size();
        const int32_t count = static_cast<int32_t>(c.indices.size());
        mivoIndexStream stream("triangles", c.kind, 0);
        stream.setOrigin("mesh m.o of scene script s.pa line 2");
        stream.setVertexCount(c.vertices);
        // A file-backed stream gets a digest and a count and reads the indices itself when bound;
        // the other kinds are written through a lock.
        if (c.kind == eMivoStorageMemoryBuffer)
        {
            mivoDigest digest;
            md5Digest(c.indices.data(), count * 4, digest);
            writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
                      std::string(reinterpret_cast<const char*>(c.indices.data()), c.indices.size() * 4));
            stream.setDigest(digest);
            stream.setCount(count);
        }
        else
        {
            std::memcpy(stream.lock(count, true), c.indices.data(), c.indices.size() * 4);
            stream.unlock();
        }
        stream.setDrawRange(0, count, mivoIndexStream::kTriangles);
        // The second bind has to give the same answer as the first without logging again, which
        // the comparison with a single log line below confirms.
        for (int bind = 0; bind < 2; ++bind)
        {
            EXPECT_EQ(stream.bind().ok(), c.named == nullptr);
            EXPECT_EQ(stream.isRefused(), c.named != nullptr);
        }
        if (c.named != nullptr)
        {
            EXPECT_EQ(stream.gpuBuffer(), nullptr);
            EXPECT_TRUE(pool.namedIndexBuffers().empty()) << "no buffer took the indices";
            EXPECT_EQ(pool.anonymousIndexBuffers().size(), lent);
            EXPECT_EQ(logLinesWithoutLocalReads(),
                      std::vector<std::string>{"ERROR: index out of range: stream triangles " + std::string(c.named) +
                                               " and is not drawn" + origin});
            // Drawing a refused stream succeeds and does nothing, so the refusal is reported by
            // the bind, not by the draw.
            EXPECT_TRUE(stream.draw().ok());
            continue;
        }
        ASSERT_NE(stream.gpuBuffer(), nullptr);
        EXPECT_EQ(static_cast<mivoFakeIndexBuffer*>(stream.gpuBuffer())->contents, c.indices);
        EXPECT_TRUE(logLinesWithoutLocalReads().empty()) << logText();
    }
}

// A named buffer is shared by digest without its indices being read again:
// each stream compares them with its own vertex count. Data that changes is
// looked at again.
TEST_F(mivoStreamsTest, SharedIndicesAreCheckedForEachStreamAndChangedOnesAgain)
{
    const std::vector<uint32_t> indices{0, 1, 2, 2, 1, 3};
    mivoIndexStream wide("triangles", eMivoStorageDigestKeyed, 0);
    mivoIndexStream narrow("triangles", eMivoStorageDigestKeyed, 0);
    // Both streams get the same bytes and so the same digest; what sets them apart is the vertex
    // count given below.
    for (mivoIndexStream* stream : {&wide, &narrow})
    {
        std::memcpy(stream->lock(6, true), indices.data(), 24);
        stream->unlock();
    }
    wide.setVertexCount(4);
    narrow.setVertexCount(3);
    // The wide stream goes first so that its buffer is already in the pool when the narrow one
    // binds. The narrow one must then be refused although it has nothing to upload.
    ASSERT_TRUE(wide.bind().ok());
    auto* shared = static_cast<mivoFakeIndexBuffer*>(wide.gpuBuffer());
    EXPECT_FALSE(narrow.bind().ok());
    EXPECT_EQ(shared->fills, 1);
    EXPECT_EQ(shared->useCount(), 1) << "the refused stream holds no use";
    EXPECT_EQ(logCount("index out of range: stream triangles names vertex 3 of 3 vertices and is not drawn"), 1);

    // Writes just the last index and relies on the lock handing back the other five. The largest
    // index is then 2, which fits 3 vertices.
    uint32_t* changed = narrow.lock(6, true);
    changed[5] = 0;
    narrow.unlock();
    ASSERT_TRUE(narrow.bind().ok());
    EXPECT_FALSE(narrow.isRefused());
    // The changed index gives a new digest, so the narrow stream no longer matches the shared
    // buffer.
    EXPECT_NE(narrow.gpuBuffer(), wide.gpuBuffer());
    pool.purgeUnused();
}

// What a memory buffer's file cannot give its stream is named once per
// stream, with the stream's origin, however often the file is read again;
// the stream goes on with what can be used.
TEST_F(mivoStreamsTest, WhatAMemoryBufferFileCannotGiveIsNamedOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A file's content, the one log line it should cause, and what the stream can still read from
    // it.
    struct Case
    {
        const char* what;
        std::vector<float> floats; // the file's content; none: no file
        std::string tail;          // bytes after the floats
        std::string named;         // the line, with the digest's text as HEX
        int32_t count;             // elements the stream then holds
        std::vector<float> first;  // the first element read
    };
    const std::string origin = ", mesh m.o of scene script s.pa line 2";
    // In the second case 8 floats and 2 extra bytes make 34 bytes: two whole elements of 16 and 2
    // bytes over. In the third, floats 1, 6 and 7 are not finite, which gives 3 of 8, and float 1
    // lies in element 0, where it is read as 0 while its neighbours keep their values.
    const std::vector<Case> cases{
        {"no file",
         {},
         "",
         "ERROR: memory buffer not read: stream position, its memory buffer file ./mivo/memoryBuffers/HEX.mbo: its 2 "
         "elements are 0",
         2,
         {0, 0, 0, 0}},
        {"a partial element",
         {1, 2, 3, 4, 5, 6, 7, 8},
         "ab",
         "WARNING: memory buffer size is not a whole number of elements: stream position, its memory buffer HEX "
         "holds 34 bytes, elements of 16: the last 2 bytes are not read",
         2,
         {1, 2, 3, 4}},
        {"floats that are no numbers",
         {1, nan, 3, 4, 5, 6, inf, -inf},
         "",
         "WARNING: memory buffer holds floats that are no finite numbers: stream position, its memory buffer HEX, 3 "
         "of its 8 floats, the first in element 0: they are read as 0",
         2,
         {1, 0, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        std::string bytes(reinterpret_cast<const char*>(c.floats.data()), c.floats.size() * 4);
        bytes += c.tail;
        mivoDigest digest;
        md5Digest(bytes.data(), static_cast<int>(bytes.size()), digest);
        if (!c.floats.empty())
            writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo", bytes);
        mivoVertexStream stream("position", eMivoStorageMemoryBuffer, 0);
        stream.setOrigin("mesh m.o of scene script s.pa line 2");
        stream.setDigest(digest);
        stream.setCount(2);
        // Reading twice, with the copy released in between, sends the stream back to the file, so
        // a warning tied to the read rather than to the stream would appear twice.
        for (int read = 0; read < 2; ++read)
        {
            const float* data = stream.lock(2, false);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(stream.count(), c.count);
            EXPECT_EQ(std::vector<float>(data, data + 4), c.first);
            // The file is read again at the next lock.
            stream.releaseSystemCopy();
        }
        std::string named = c.named;
        // The digest depends on the bytes, so its text is put in here in place of the marker.
        named.replace(named.find("HEX"), 3, digest.toHexString());
        std::vector<std::string> lines = logLinesWithoutLocalReads();
        // The line about the file not being found is taken out wherever it occurs, as the test is
        // about the stream's own message. What remains must be exactly that one line, ending with
        // the origin.
        std::erase(lines, "ERROR: file not found: ./mivo/memoryBuffers/" + digest.toHexString() + ".mbo");
        EXPECT_EQ(lines, std::vector<std::string>{named + origin});
    }
}
} // namespace
