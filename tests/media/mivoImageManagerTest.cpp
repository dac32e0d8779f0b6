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
        keepAtZero = false;
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(mivoTestImageLoaders::refusing);
        mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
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
    EXPECT_EQ(mivoTestImageLoaders::calls(), (std::vector<std::string>{"refusing:" + kKey, "table:" + kKey}));
    EXPECT_EQ(manager.packListNames().count(kKey), 1u);
    EXPECT_TRUE(manager.otherNames().empty());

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
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_TRUE(manager.packListNames().empty());
}

TEST_F(mivoImageManagerTest, ReferencesCountPerRequestAndTheLastReleaseDeletes)
{
    mivoImageManager manager;
    mivoImage* image = manager.getImage(kName, false);
    ASSERT_EQ(manager.getImage(kName, false), image);
    EXPECT_EQ(image->refCount(), 2);

    manager.releaseImage("never requested");
    EXPECT_EQ(image->refCount(), 2);

    manager.releaseImage(kName);
    EXPECT_EQ(manager.cachedImage(kKey), image);
    EXPECT_EQ(image->refCount(), 1);

    manager.releaseImage(kName);
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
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
    EXPECT_EQ(rebuilt->refCount(), 3);
    EXPECT_EQ(manager.cachedImage(kKey), rebuilt);
    // Holders of the replaced object may still use it.
    EXPECT_EQ(mivoCountedTestImage::alive(), 2);
    EXPECT_EQ(first->name(), kKey);

    rebuilt->markModified();
    mivoTestImageLoaders::table().clear();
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
        mivoImageManager manager;
        manager.getImage(kName, false);
        manager.getImage("other", true);
    }
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    const std::string log = logText();
    EXPECT_NE(log.find("ERROR: an image has not been deleted: " + kKey), std::string::npos);
    EXPECT_NE(log.find("ERROR: an image has not been deleted: mivo/texturesWIN32/other"), std::string::npos);
}

TEST_F(mivoImageManagerTest, AReplacedImageGoesWhenItsHoldersGiveBackTheirReferences)
{
    mivoImageManager manager;
    // One holder that refreshes its image every frame: it asks again, then
    // gives back the reference it held on the old image.
    mivoImage* image = manager.getImage(kName, false);
    for (int frame = 0; frame < 5; ++frame)
    {
        image->markModified();
        mivoImage* fresh = manager.getImage(kName, false);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(mivoCountedTestImage::alive(), 2) << "the old image stays until its holder lets go";
        manager.releaseImage(kName);
        image = fresh;
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);
        EXPECT_EQ(image->refCount(), 1);
    }

    // Two holders of one image; the first refreshes it twice.
    mivoImage* second = manager.getImage(kName, false);
    ASSERT_EQ(second, image);
    image->markModified();
    mivoImage* fresh = manager.getImage(kName, false);
    fresh->markModified();
    mivoImage* fresher = manager.getImage(kName, false);
    EXPECT_EQ(fresher->refCount(), 4);
    EXPECT_EQ(mivoCountedTestImage::alive(), 3);
    // References go back oldest first: the two on the first image (still
    // usable until then), the one on the second, then the cached image's own.
    manager.releaseImage(kName);
    EXPECT_EQ(mivoCountedTestImage::alive(), 3);
    EXPECT_EQ(second->name(), kKey);
    const int aliveAfter[] = {2, 1, 0};
    for (const int alive : aliveAfter)
    {
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), alive);
        if (alive > 0)
        {
            EXPECT_EQ(fresher->refCount(), alive);
        }
    }
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(logCount("an image has not been deleted"), 0);
}

TEST_F(mivoImageManagerTest, AnImageWhoseRebuildFailsGoesWithItsLastReference)
{
    {
        mivoImageManager manager;
        mivoImage* image = manager.getImage(kName, false);
        manager.getImage(kName, false);
        image->markModified();
        const auto loader = mivoTestImageLoaders::table()[kKey];
        mivoTestImageLoaders::table().erase(kKey);
        EXPECT_EQ(manager.getImage(kName, false), nullptr);
        EXPECT_EQ(manager.cachedCount(), 0u);
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);

        // Loaded again while one holder of the old image is left: that
        // reference counts on the new image as well.
        mivoTestImageLoaders::table()[kKey] = loader;
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);
        mivoImage* again = manager.getImage(kName, false);
        EXPECT_EQ(again->refCount(), 2);
        manager.releaseImage(kName);
        EXPECT_EQ(mivoCountedTestImage::alive(), 1);
        EXPECT_EQ(manager.cachedImage(kKey), again);
        EXPECT_EQ(again->refCount(), 1);

        // A replaced image still held when the manager goes is reported.
        again->markModified();
        manager.getImage(kName, false);
    }
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    EXPECT_EQ(logCount("ERROR: an image has not been deleted: " + kKey), 2);
}
} // namespace
