/*
 * Exercises the in-memory cache file system through the client files it hands out. A writer's
 * content is under its path once the writer is released, and a reader keeps what was there when it
 * was opened. The tests therefore depend on the order of opening, publishing and releasing, and
 * they release each client they open.
 */
#include "core/mivoCacheFileSystem.h"

#include "core/mivoErrorCode.h"
#include "tests/support/mivoFileReading.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
using CacheTest = mivoTestFixture;

// Write mode starts from nothing, so this replaces earlier content: "new" over "old bytes" reads
// back as "new".
void publish(mivoCacheFileSystem& cache, const char* path, const std::string& bytes)
{
    mivoCacheClientFile* writer = cache.openClient(path, kMivoFileWrite);
    writer->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    writer->release();
}

std::string readShared(mivoCacheFileSystem& cache, const char* path)
{
    mivoCacheClientFile* reader = cache.openClient(path, kMivoFileRead);
    std::string bytes = mivoReadAll(*reader, 5);
    reader->release();
    return bytes;
}

TEST_F(CacheTest, PublishedContentIsShared)
{
    mivoCacheFileSystemMEM cache;
    publish(cache, "./x", "abc");
    mivoCacheClientFile* reader = cache.openClient("./x", kMivoFileRead);
    EXPECT_EQ(reader->size(), 3u);
    EXPECT_STREQ(reader->path(), "./x");
    EXPECT_EQ(mivoReadAll(*reader, 5), "abc");
    // A reader refuses the write with a count of 0 and one logged error; the shared content stays
    // "abc", as the last check shows.
    EXPECT_EQ(reader->write("d", 1), 0u);
    EXPECT_EQ(errorCount(eMivoCantWriteFile), 1);
    reader->setReadPosition(1);
    char buffer[8];
    // From position 1 only "bc" is left, so asking for 8 bytes returns 2.
    EXPECT_EQ(reader->read(buffer, 8), 2u);
    reader->release();
    EXPECT_EQ(readShared(cache, "./x"), "abc");
}

TEST_F(CacheTest, ReadersKeepTheContentTheyOpened)
{
    mivoCacheFileSystemMEM cache;
    publish(cache, "./x", "old bytes");
    mivoCacheClientFile* oldReader = cache.openClient("./x", kMivoFileRead);
    publish(cache, "./x", "new");
    EXPECT_EQ(mivoReadAll(*oldReader, 5), "old bytes");
    EXPECT_EQ(readShared(cache, "./x"), "new");

    // Clearing the cache forgets the path; an open reader still reads.
    cache.clear();
    // The earlier read reached the end, so without this rewind nothing would be left to read.
    oldReader->setReadPosition(0);
    EXPECT_EQ(mivoReadAll(*oldReader, 5), "old bytes");
    oldReader->release();
    EXPECT_EQ(readShared(cache, "./x"), "");
}

TEST_F(CacheTest, UnpublishedPathIsEmpty)
{
    mivoCacheFileSystemMEM cache;
    mivoCacheClientFile* reader = cache.openClient("./y", kMivoFileRead);
    EXPECT_EQ(reader->size(), 0u);
    char byte;
    EXPECT_EQ(reader->read(&byte, 1), 0u);
    // Opening an absent path still yields a client to release, and logs nothing.
    reader->release();
    EXPECT_EQ(logText(), "");
}

TEST_F(CacheTest, RefusedModesPublishNothing)
{
    mivoCacheFileSystemMEM cache;
    publish(cache, "./x", "kept");
    for (int32_t mode : {int32_t(kMivoFileAppend), 5, -1})
    {
        mivoCacheClientFile* client = cache.openClient("./x", mode);
        EXPECT_STREQ(client->path(), "/");
        EXPECT_EQ(client->size(), 0u);
        client->write("lost", 4);
        client->release();
    }
    EXPECT_EQ(errorCount(eMivoBadCacheClientFileMode), 3);
    EXPECT_EQ(readShared(cache, "./x"), "kept");
}

TEST_F(CacheTest, PrivateCopiesPublishTheirWholeContent)
{
    mivoCacheFileSystemMEM cache;
    const std::string big(40000, 'q');
    publish(cache, "./x", big);

    // Mode 4: half read, nothing written, still published whole.
    mivoCacheClientFile* copy = cache.openClient("./x", kMivoFileReadWrite);
    char buffer[20000];
    EXPECT_EQ(copy->read(buffer, sizeof buffer), sizeof buffer);
    copy->release();
    EXPECT_EQ(readShared(cache, "./x"), big);

    // Mode 3 appends to the copy; mode 0 starts empty.
    mivoCacheClientFile* append = cache.openClient("./x", kMivoFileReadAppend);
    // No position is set first, yet the byte lands after the 40000 copied ones.
    append->write("!", 1);
    append->release();
    EXPECT_EQ(readShared(cache, "./x"), big + "!");
    publish(cache, "./x", "fresh");
    EXPECT_EQ(readShared(cache, "./x"), "fresh");
    EXPECT_EQ(logText(), "");
}
} // namespace
