#include "app/mivoPreviewPipeline.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
using PreviewPipelineTest = mivoTestFixture;

TEST_F(PreviewPipelineTest, RequirementsCountUsers)
{
    mivoPreviewPipeline pipeline;
    pipeline.addRequirement("GL_ARB_multitexture");
    pipeline.addRequirement("GL_ARB_multitexture");
    pipeline.removeRequirement("GL_ARB_multitexture");
    EXPECT_EQ(pipeline.requirements().at("GL_ARB_multitexture"), 1);
    pipeline.removeRequirement("GL_ARB_multitexture");
    EXPECT_TRUE(pipeline.requirements().empty());
    pipeline.removeRequirement("GL_ARB_multitexture");
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: failed to find requirement to remove!<br>\n");
}

TEST_F(PreviewPipelineTest, CacheFilesGoToTheMapOfTheirKind)
{
    mivoPreviewPipeline pipeline;
    pipeline.registerCacheFile("a.shd", 0, 0);
    pipeline.registerCacheFile("a.shd", 7, 1); // any other kind shares map 0
    pipeline.registerCacheFile("b.mbo", 1, 1);
    pipeline.registerCacheFile("c.pb", 2, 1);
    EXPECT_EQ(pipeline.cacheFiles(0).at("a.shd"), 1);
    EXPECT_EQ(pipeline.cacheFiles(1).size(), 1u);
    EXPECT_EQ(pipeline.cacheFiles(2).count("c.pb"), 1u);
}

TEST_F(PreviewPipelineTest, TestAppIsTheGlobalApplication)
{
    {
        mivoTestApp app;
        EXPECT_EQ(mivoBaseApp::instance(), &app);
        EXPECT_EQ(app.cacheRoot(), "./mivo/");
        EXPECT_EQ(app.pipeline()->timeLine(), &app.timeLine());
        app.exitDemo();
        EXPECT_TRUE(app.window()->exitRequested());
        EXPECT_EQ(app.renderer(), nullptr);
    }
    EXPECT_EQ(mivoBaseApp::instance(), nullptr);
}

TEST(NodeIdTest, ScriptIdsAreNeverReused)
{
    mivoPreviewPipeline::noteNodeId(41);
    EXPECT_EQ(mivoPreviewPipeline::nextNodeId(), 42);
    mivoPreviewPipeline::noteNodeId(10);
    EXPECT_EQ(mivoPreviewPipeline::nextNodeId(), 43);
}
} // namespace
