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
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(mivoTestImageLoaders::refusing);
        mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
        mivoTestImageLoaders::table()[kKey] = [](const std::string& path)
        { return new mivoCountedTestImage(path, keepAtZero); };
    }

    static inline bool keepAtZero = false;
};
} // namespace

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
