/*
 * Checks memory buffers against real files in a test directory and a manager taken from the test
 * application. A static buffer is known by the MD5 digest of its bytes, which also names its cache
 * file, so the digest is enough to find it in the manager or load it from disk. loadStaticBuffer
 * reads the file and acquireStaticBuffer takes bytes from the caller, and both fill the same
 * counted registry. Dynamic buffers have no digest name and are lent by size and in-use flag.
 */
#include "render/mivoMemoryBuffer.h"

#include "app/mivoPreviewPipeline.h"
#include "core/mivoErrorCode.h"
#include "render/mivoMemoryBufferManager.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
class mivoMemoryBufferFiles : public mivoTestFixture
{
protected:
    static mivoDigest digestOf(const std::string& bytes)
    {
        mivoDigest digest;
        md5Digest(bytes.data(), static_cast<int>(bytes.size()), digest);
        return digest;
    }

    static std::string pathOf(const mivoDigest& digest)
    {
        return "mivo/memoryBuffers/" + digest.toHexString() + ".mbo";
    }

    static std::string bytesOf(const mivoMemoryBuffer& buffer)
    {
        // The explicit length keeps zero bytes, which would otherwise end the string early.
        return std::string(static_cast<const char*>(buffer.data()), static_cast<size_t>(buffer.size()));
    }

    // The cache file of a buffer with these bytes, written as the authoring side would.
    static mivoDigest writeCacheFile(const std::string& bytes)
    {
        const mivoDigest digest = digestOf(bytes);
        writeFile(pathOf(digest), bytes);
        return digest;
    }

    mivoTestApp app;
    // Refers into app, so app has to be declared before it: members are initialised in the order
    // of their declaration.
    mivoMemoryBufferManager& manager = app.pipeline()->memoryBufferManager();
};

TEST_F(mivoMemoryBufferFiles, SavedBytesLoadBackUnderTheirDigestName)
{
    // The length is given because of the zero byte: 6 + 1 + 4 + 2 = 13, where a plain C string
    // would end after 6.
    const std::string bytes("vertex\0data\r\n", 13);
    const mivoDigest digest = digestOf(bytes);
    // Created up front, so that the missing file after the first save is due to the dirty flag and
    // not to a missing directory.
    std::filesystem::create_directories("mivo/memoryBuffers");

    mivoMemoryBuffer clean(bytes.data(), static_cast<int32_t>(bytes.size()), digest);
    EXPECT_EQ(clean.hexName(), digest.toHexString());
    clean.save();
    EXPECT_FALSE(std::filesystem::exists(pathOf(digest))) << "a buffer that is not dirty writes nothing";

    clean.setDirty(true);
    clean.save();
    EXPECT_EQ(readFile(pathOf(digest)), bytes);
    // Saving does not clear the flag. It registers the file under its path with a leading "./",
    // which pathOf leaves out.
    EXPECT_TRUE(clean.isDirty());
    const auto& registered = app.pipeline()->cacheFiles(0);
    ASSERT_EQ(registered.count("./mivo/memoryBuffers/" + digest.toHexString() + ".mbo"), 1u);
    EXPECT_EQ(registered.at("./mivo/memoryBuffers/" + digest.toHexString() + ".mbo"), 1);

    mivoMemoryBuffer loaded;
    ASSERT_TRUE(loaded.load(digest).ok());
    EXPECT_EQ(bytesOf(loaded), bytes);
    EXPECT_TRUE(loaded.digest() == digest);
    EXPECT_FALSE(loaded.isReleased());

    // Saving a buffer whose data went to the GPU keeps its file.
    loaded.releaseData();
    // Marked dirty so that only the released data can hold back the write.
    loaded.setDirty(true);
    loaded.save();
    EXPECT_EQ(readFile(pathOf(digest)), bytes);
}

TEST_F(mivoMemoryBufferFiles, EmptyAndMissingFiles)
{
    const mivoDigest empty = writeCacheFile("");
    mivoMemoryBuffer buffer;
    ASSERT_TRUE(buffer.load(empty).ok());
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_NE(buffer.data(), nullptr) << "a loaded buffer holds data even when it is empty";

    EXPECT_TRUE(buffer.load(digestOf("never written")).failed());
    // A failed load drops the earlier contents but takes over the new digest, so the buffer still
    // names the file it could not read.
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.hexName(), digestOf("never written").toHexString());
}

// A buffer file past its bound is refused before any of it is read, with an
// error naming the file (sparse: only its first bytes are written).
TEST_F(mivoMemoryBufferFiles, AFilePastItsBoundIsRefusedUnread)
{
    constexpr uint32_t kBound = mivoMemoryBuffer::kMaxFileBytes;
    const mivoDigest digest = writeCacheFile("vertex data");
    // One byte past the bound is the smallest size refused. The cast makes the addition 64 bits
    // wide.
    std::filesystem::resize_file(pathOf(digest), uint64_t(kBound) + 1);
    mivoMemoryBuffer buffer;
    EXPECT_TRUE(buffer.load(digest).failed());
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(manager.loadStaticBuffer(digest), nullptr);
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr);
    // Two errors, one from the direct load and one from the manager's; looking a buffer up does
    // not try the file.
    EXPECT_EQ(logCount("ERROR: memory buffer " + buffer.filePath() + " refused: its " + std::to_string(kBound + 1u) +
                       " bytes pass the " + std::to_string(kBound) + " bytes a memory buffer may have<br>"),
              2)
        << logText();
}

TEST_F(mivoMemoryBufferFiles, StaticBuffersLoadOnceAndAgainAfterRelease)
{
    const mivoDigest digest = writeCacheFile("first contents");
    mivoMemoryBuffer* buffer = manager.loadStaticBuffer(digest);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytesOf(*buffer), "first contents");
    EXPECT_EQ(buffer->refCount(), 1);

    // While it holds data the file is not read again.
    writeFile(pathOf(digest), "other contents");
    EXPECT_EQ(manager.loadStaticBuffer(digest), buffer);
    EXPECT_EQ(bytesOf(*buffer), "first contents");
    EXPECT_EQ(manager.staticBufferCount(), 1u);
    // Loading a registered buffer again adds no reference, unlike acquiring it.
    EXPECT_EQ(buffer->refCount(), 1);

    buffer->releaseData();
    EXPECT_TRUE(buffer->isReleased());
    EXPECT_EQ(buffer->data(), nullptr);
    // The same object is filled again, so pointers to it stay good across a release. The changed
    // text proves that the file was read anew.
    EXPECT_EQ(manager.loadStaticBuffer(digest), buffer);
    EXPECT_EQ(bytesOf(*buffer), "other contents");
    EXPECT_FALSE(buffer->isReleased());

    // A registered buffer whose file went away stays registered without data.
    buffer->releaseData();
    std::filesystem::remove(pathOf(digest));
    EXPECT_EQ(manager.loadStaticBuffer(digest), nullptr);
    EXPECT_EQ(manager.findStaticBuffer(digest), buffer);

    // An unknown digest without a file registers nothing.
    EXPECT_EQ(manager.loadStaticBuffer(digestOf("missing")), nullptr);
    EXPECT_EQ(manager.findStaticBuffer(digestOf("missing")), nullptr);
    EXPECT_EQ(manager.staticBufferCount(), 1u);
}

TEST_F(mivoMemoryBufferFiles, AcquiredBuffersAreCountedAndSaved)
{
    const std::string bytes = "indices";
    const mivoDigest digest = digestOf(bytes);
    // Without bytes an unknown digest gives null. Once the digest is registered, as below, null
    // bytes are enough and the call adds a reference.
    EXPECT_EQ(manager.acquireStaticBuffer(digest, nullptr, 0), nullptr);

    mivoMemoryBuffer* buffer = manager.acquireStaticBuffer(digest, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(manager.acquireStaticBuffer(digest, nullptr, 0), buffer);
    EXPECT_EQ(buffer->refCount(), 2);

    const mivoDigest otherDigest = digestOf("other");
    mivoMemoryBuffer* other = manager.acquireStaticBuffer(otherDigest, "other", 5);
    buffer->setDirty(true);
    std::filesystem::create_directories("mivo/memoryBuffers");
    // Only buffer is dirty, so other gets no file.
    manager.saveStaticBuffers();
    EXPECT_EQ(readFile(pathOf(digest)), bytes);
    EXPECT_FALSE(std::filesystem::exists(pathOf(otherDigest)));

    // The count goes from 2 to 1 and the buffer stays registered; the next release brings it to 0
    // and removes it. A third release finds nothing and leaves other alone.
    manager.releaseStaticBuffer(digest);
    EXPECT_EQ(manager.findStaticBuffer(digest), buffer);
    EXPECT_EQ(buffer->refCount(), 1);
    manager.releaseStaticBuffer(digest);
    EXPECT_EQ(manager.findStaticBuffer(digest), nullptr);
    manager.releaseStaticBuffer(digest);
    EXPECT_EQ(manager.findStaticBuffer(otherDigest), other);
}

TEST_F(mivoMemoryBufferFiles, DynamicBuffersAreLentByExactSize)
{
    mivoMemoryBuffer* a = manager.createDynamicBuffer(64);
    mivoMemoryBuffer* b = manager.createDynamicBuffer(64);
    manager.createDynamicBuffer(128);
    EXPECT_EQ(a->size(), 64);
    EXPECT_EQ(a->hexName(), "");

    a->setInUse(true);
    EXPECT_EQ(manager.findFreeDynamicBuffer(64), b);
    b->setInUse(true);
    EXPECT_EQ(manager.findFreeDynamicBuffer(64), nullptr);
    // The free buffer of 128 bytes is not lent for 32: a larger one does not do.
    EXPECT_EQ(manager.findFreeDynamicBuffer(32), nullptr);
    a->setInUse(false);
    EXPECT_EQ(manager.findFreeDynamicBuffer(64), a);
}

TEST_F(mivoMemoryBufferFiles, LeftoverBuffersAreReportedAndDeleted)
{
    manager.acquireStaticBuffer(digestOf("a"), "a", 1);
    mivoMemoryBuffer* shared = manager.acquireStaticBuffer(digestOf("b"), "b", 1);
    shared->addRef();
    manager.createDynamicBuffer(16);

    // Reports go by buffer and not by reference: shared has two references but is reported once,
    // which with the first buffer makes 2.
    manager.releaseAll();
    EXPECT_EQ(logCount("a static mesh buffer has not been deleted!"), 2);
    EXPECT_EQ(logCount("a dynamic mesh buffer has not been deleted!"), 1);
    EXPECT_EQ(manager.staticBufferCount(), 0u);
    EXPECT_EQ(manager.dynamicBufferCount(), 0u);
    // Deleting shared while it is still referenced must not raise this error.
    EXPECT_EQ(errorCount(eMivoDeletingReferedObject), 0);
}
} // namespace
