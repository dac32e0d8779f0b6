/*
 * Tests for the image manager's cache, reference counting, rebuilding and clean-up. The fixture
 * registers two loaders, one that refuses and one that builds from a table, and the tests then
 * drive a local manager through getImage and releaseImage. Requests and releases use the short
 * name, while the cache, the name sets and the loaders work with the prefixed key. Results are
 * read from the reference counts, the number of live test images, the loader call list and the
 * log. The loaders and the table are static, so they are shared by every manager a test creates.
 */
#include "media/mivoImageManager.h"

#include "media/mivoImage.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestImageLoaders.h"

#include <gtest/gtest.h>

namespace
{
const std::string kName = "0123456789abcdef0123456789abcdef";
const std::string kKey = "mivo/texturesWIN32/" + kName;

class mivoImageManagerTest : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        // This static member keeps its value between tests, and the purge test sets it to true, so
        // it has to be reset here.
        keepAtZero = false;
        // Loaders belong to the class and not to a manager. Without clearing them, each test would
        // add two more to those of the test before.
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(mivoTestImageLoaders::refusing);
        mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
        // The lambda captures nothing and reads keepAtZero when an image is built, so a test can
        // still change the flag after SetUp, as long as it does so before its first request.
        mivoTestImageLoaders::table()[kKey] = [](const std::string& path)
        { return new mivoCountedTestImage(path, keepAtZero); };
    }

    static inline bool keepAtZero = false;
};

TEST_F(mivoImageManagerTest, MissTriesTheLoadersInOrderWithTheKey)
{
    mivoImageManager manager;
    mivoImage* image = manager.getImage(kName, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name(), kKey);
    EXPECT_EQ(image->refCount(), 1);
    // Both loaders receive the full key, and the second is asked because the first gave no image.
    EXPECT_EQ(mivoTestImageLoaders::calls(), (std::vector<std::string>{"refusing:" + kKey, "table:" + kKey}));
    EXPECT_EQ(manager.packListNames().count(kKey), 1u);
    EXPECT_TRUE(manager.otherNames().empty());

    // A hit returns the same object without calling a loader, so the list stays at two calls. The
    // flag still counts on a hit: false puts the key in the other set too.
    EXPECT_EQ(manager.getImage(kName, false), image);
    EXPECT_EQ(manager.otherNames().count(kKey), 1u);
    EXPECT_EQ(mivoTestImageLoaders::calls().size(), 2u);
    manager.releaseImage(kName);
    manager.releaseImage(kName);
}

TEST_F(mivoImageManagerTest, UnknownNameGivesNullAndRecordsNothing)
{
    mivoImageManager manager;
    EXPECT_EQ(manager.getImage("missing", true), nullptr);
    // A failed load leaves no cache entry behind.
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_TRUE(manager.packListNames().empty());
}

TEST_F(mivoImageManagerTest, ReferencesCountPerRequestAndTheLastReleaseDeletes)
{
    mivoImageManager manager;
    mivoImage* image = manager.getImage(kName, false);
    ASSERT_EQ(manager.getImage(kName, false), image);
    EXPECT_EQ(image->refCount(), 2);

    // Releasing a name that was never requested must leave other images' counts alone.
    manager.releaseImage("never requested");
    EXPECT_EQ(image->refCount(), 2);

    manager.releaseImage(kName);
    EXPECT_EQ(manager.cachedImage(kKey), image);
    EXPECT_EQ(image->refCount(), 1);

    manager.releaseImage(kName);
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    // The entry is already gone here, so one release too many has to pass without effect.
    manager.releaseImage(kName);
}

TEST_F(mivoImageManagerTest, ModifiedImageIsRebuiltAndKeepsItsReferences)
{
    mivoImageManager manager;
    mivoImage* first = manager.getImage(kName, false);
    manager.getImage(kName, false);
    first->markModified();

    mivoImage* rebuilt = manager.getImage(kName, false);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    // Two references carried over from the first image plus one for this request make 3.
    EXPECT_EQ(rebuilt->refCount(), 3);
    EXPECT_EQ(manager.cachedImage(kKey), rebuilt);
    // Holders of the replaced object may still use it.
    EXPECT_EQ(mivoCountedTestImage::alive(), 2);
    EXPECT_EQ(first->name(), kKey);

    rebuilt->markModified();
    mivoTestImageLoaders::table().clear();
    // When no loader can rebuild a modified image, the request gives null and the stale entry
    // leaves the cache.
    EXPECT_EQ(manager.getImage(kName, false), nullptr);
    EXPECT_EQ(manager.cachedCount(), 0u);
}

TEST_F(mivoImageManagerTest, PurgeDeletesOnlyImagesWithoutReferences)
{
    keepAtZero = true;
    mivoImageManager manager;
    mivoImage* unused = manager.getImage(kName, false);
    mivoTestImageLoaders::table()["mivo/texturesWIN32/other"] = [](const std::string& path)
    { return new mivoCountedTestImage(path); };
    ASSERT_NE(manager.getImage("other", false), nullptr);

    // Releasing on the image itself bypasses the manager, so the entry stays cached with a count
    // of 0, which is the state purgeUnused looks for.
    unused->release();
    ASSERT_EQ(unused->refCount(), 0);
    manager.purgeUnused();
    EXPECT_EQ(manager.cachedImage(kKey), nullptr);
    EXPECT_NE(manager.cachedImage("mivo/texturesWIN32/other"), nullptr);
    EXPECT_EQ(mivoCountedTestImage::alive(), 1);
    manager.releaseImage("other");
}

TEST_F(mivoImageManagerTest, DestructionReportsEveryImageLeft)
{
    mivoTestImageLoaders::table()["mivo/texturesWIN32/other"] = [](const std::string& path)
    { return new mivoCountedTestImage(path); };
    {
        // The inner scope destroys the manager with both references still out, so its messages are
        // in the log before the checks below.
        mivoImageManager manager;
        manager.getImage(kName, false);
        manager.getImage("other", true);
    }
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    const std::string log = logText();
    EXPECT_NE(log.find("ERROR: an image has not been deleted: " + kKey), std::string::npos);
    EXPECT_NE(log.find("ERROR: an image has not been deleted: mivo/texturesWIN32/other"), std::string::npos);
}

// A release names no object: whoever gives a reference back, an image that a
// rebuild replaced stays usable while any reference on its name is out, and
// goes with the last of them.
TEST_F(mivoImageManagerTest, AReplacedImageStaysWhileAnyReferenceOnItsNameIsOut)
{
    // Both passes make the same calls, since releaseImage takes only a name. The flag changes just
    // the trace text.
    for (const bool oldHolderFirst : {false, true})
    {
        SCOPED_TRACE(oldHolderFirst ? "the old image's holder lets go first" : "the new image's holder lets go first");
        mivoImageManager manager;
        mivoImage* old = manager.getImage(kName, false);
        old->markModified();
        mivoImage* rebuilt = manager.getImage(kName, false);
        ASSERT_NE(rebuilt, old);
        EXPECT_EQ(rebuilt->refCount(), 2);

        // The count on the name goes from 2 to 1, so neither image may go yet. The second release
        // brings it to 0 and both go together.
        manager.releaseImage(kName);
        ASSERT_EQ(mivoCountedTestImage::alive(), 2) << "a holder's image went while it may still be in use";
        EXPECT_EQ(old->name(), kKey);
        EXPECT_EQ(rebuilt->name(), kKey);
        EXPECT_EQ(manager.cachedImage(kKey), rebuilt);

        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 0);
        EXPECT_EQ(manager.cachedCount(), 0u);
    }

    // One holder that refreshes its image every frame: it asks again, then
    // gives back the reference it held before. The manager cannot tell that
    // release from another holder's, so the old images wait for the last.
    {
        mivoImageManager manager;
        mivoImage* image = manager.getImage(kName, false);
        for (int frame = 1; frame <= 3; ++frame)
        {
            image->markModified();
            mivoImage* fresh = manager.getImage(kName, false);
            manager.releaseImage(kName);
            // Each frame leaves one more replaced image waiting: 2 alive after frame 1, 4 after
            // frame 3. The count stays at 1, as one carried over plus one requested less one
            // released.
            EXPECT_EQ(mivoCountedTestImage::alive(), frame + 1);
            EXPECT_EQ(fresh->refCount(), 1);
            image = fresh;
        }
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    }

    // A reference taken straight on a replaced image is its taker's to give
    // back: the image outlives the last reference on its name.
    {
        mivoImageManager manager;
        mivoImage* old = manager.getImage(kName, false);
        old->markModified();
        manager.getImage(kName, false);
        // This raises only the old image's own count, so the two releases by name below cannot use
        // it up.
        old->addRef();
        manager.releaseImage(kName);
        manager.releaseImage(kName);
        EXPECT_EQ(manager.cachedCount(), 0u);
        ASSERT_EQ(mivoCountedTestImage::alive(), 1);
        EXPECT_EQ(old->refCount(), 1);
        old->release();
        EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    }
    EXPECT_EQ(logCount("an image has not been deleted"), 0);
}

TEST_F(mivoImageManagerTest, AnImageWhoseRebuildFailsGoesWithItsLastReference)
{
    {
        mivoImageManager manager;
        mivoImage* image = manager.getImage(kName, false);
        manager.getImage(kName, false);
        image->markModified();
        // Copied before the erase so that the same loader can be put back later.
        const auto loader = mivoTestImageLoaders::table()[kKey];
        mivoTestImageLoaders::table().erase(kKey);
        // The failed request adds no reference, so the two taken earlier are still the only ones
        // out.
        EXPECT_EQ(manager.getImage(kName, false), nullptr);
        EXPECT_EQ(manager.cachedCount(), 0u);
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);

        // Loaded again while one of the two references on the old image is
        // out: it counts on the new image as well, and the old one stays
        // until that last reference on the name comes back.
        mivoTestImageLoaders::table()[kKey] = loader;
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);
        mivoImage* again = manager.getImage(kName, false);
        // One reference left from the old image plus one for this request make 2.
        EXPECT_EQ(again->refCount(), 2);
        manager.releaseImage(kName);
        ASSERT_EQ(mivoCountedTestImage::alive(), 2);
        EXPECT_EQ(manager.cachedImage(kKey), again);
        EXPECT_EQ(again->refCount(), 1);
        EXPECT_EQ(image->name(), kKey);

        // Replaced images still held when the manager goes are reported.
        again->markModified();
        // This builds a third image, so the manager ends with two replaced images and one cached,
        // which gives the three reports counted below.
        manager.getImage(kName, false);
    }
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    EXPECT_EQ(logCount("ERROR: an image has not been deleted: " + kKey), 3);

    // With every reference given back, a failed rebuild leaves nothing.
    {
        mivoImageManager manager;
        mivoImage* image = manager.getImage(kName, false);
        image->markModified();
        mivoTestImageLoaders::table().erase(kKey);
        EXPECT_EQ(manager.getImage(kName, false), nullptr);
        // One release is enough, because the failed request took no reference.
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    }
    // The count covers the whole test, so a total still at 3 means the second manager reported
    // nothing.
    EXPECT_EQ(logCount("ERROR: an image has not been deleted: " + kKey), 3);
}
} // namespace
