/*
 * Asks the engine services questions and gives them orders through a test application, then
 * compares the outcome with what the window, pipeline, timelines and pause code report themselves.
 * The services are found through the global application pointer, so a test builds its mivoTestApp
 * before it takes the reference. Requests are checked from the far side: what goes in through the
 * services is read back from the pipeline, window or timeline. The last test shuts the application
 * down first and expects null, zero or false from the same calls.
 */
#include "core/mivoEngineServices.h"

#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
using EngineServicesTest = mivoTestFixture;

TEST_F(EngineServicesTest, TheApplicationIsTheServicesWhileItIsTheGlobalApplication)
{
    EXPECT_EQ(mivoEngineServices::instance(), nullptr);
    EXPECT_EQ(mivoEngineServices::currentRenderer(), nullptr);
    EXPECT_EQ(mivoEngineServices::currentSettings(), nullptr);
    EXPECT_EQ(mivoEngineServices::currentCacheRoot("./fallback/"), "./fallback/");
    {
        mivoTestApp app;
        EXPECT_EQ(mivoEngineServices::instance(), &app);
        // Clearing the pointer while app is still alive shows that instance() follows the pointer,
        // not the object's lifetime.
        mivoBaseApp::setInstance(nullptr);
        EXPECT_EQ(mivoEngineServices::instance(), nullptr);
        mivoBaseApp::setInstance(&app);
        // With an application in place the caller's fallback is ignored; without one, as checked
        // at the start, it comes back unchanged.
        EXPECT_EQ(mivoEngineServices::currentCacheRoot("./fallback/"), "./mivo/");
    }
    EXPECT_EQ(mivoEngineServices::instance(), nullptr);
}

TEST_F(EngineServicesTest, AnswersComeFromTheWindowAndThePipeline)
{
    mivoTestApp app;
    mivoRecordingRenderer renderer;
    app.setRenderer(&renderer);
    mivoPreviewPipeline& pipeline = *app.pipeline();
    mivoEngineServices& services = *mivoEngineServices::instance();

    EXPECT_EQ(services.renderer(), &renderer);
    EXPECT_EQ(mivoEngineServices::currentRenderer(), &renderer);
    EXPECT_TRUE(services.windowLoading());
    app.window()->setLoading(false);
    EXPECT_FALSE(services.windowLoading());
    app.window()->setSize(320, 200);
    EXPECT_EQ(services.windowWidth(), 320);
    EXPECT_EQ(services.windowHeight(), 200);
    mivoView view(nullptr);
    services.setCurrentView(&view);
    EXPECT_EQ(app.window()->currentView(), &view);
    services.setMainView(&view);
    EXPECT_EQ(services.mainView(), &view);
    // The view is a local that dies before app does, so both view pointers are cleared while it
    // still exists.
    services.setMainView(nullptr);
    services.setCurrentView(nullptr);

    EXPECT_EQ(services.settings(), &pipeline.settings());
    EXPECT_EQ(services.imageManager(), &pipeline.imageManager());
    EXPECT_EQ(services.memoryBufferManager(), &pipeline.memoryBufferManager());
    EXPECT_EQ(services.soundFileManager(), &pipeline.soundFileManager());
    // Null here although the pipeline exists: the test application has a sound file manager but no
    // sound manager.
    EXPECT_EQ(services.soundManager(), nullptr);
    EXPECT_EQ(services.nodeTypes(), &pipeline.nodeTypes());
    app.timeLine().timeLineAt = 1234;
    EXPECT_EQ(services.timeLineAt(), 1234);

    // Requirements are counted by name. Removing the last one erases the entry, so the map holds
    // no name with a count of 0.
    services.addRequirement("3Dtextures");
    EXPECT_EQ(pipeline.requirements().at("3Dtextures"), 1);
    services.removeRequirement("3Dtextures");
    EXPECT_EQ(pipeline.requirements().count("3Dtextures"), 0u);
    services.registerCacheFile("mivo/a.pa", 0, 1);
    EXPECT_EQ(pipeline.cacheFiles(0).at("mivo/a.pa"), 1);

    mivoNodeContainer scene;
    // The first node created in an empty container becomes its root; an unknown type name below
    // yields null.
    mivoDependencyNode* root = services.createNode(&scene, "transform", "world", 7, -1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(scene.rootNode(), root);
    EXPECT_EQ(services.createNode(&scene, "noSuchType", "x", 8, -1), nullptr);
    EXPECT_TRUE(services.releaseUnusedResources(&renderer));
}

TEST_F(EngineServicesTest, TimeLineQuestionsAndRequestsReachThePipeline)
{
    mivoFakeScenes scenes;
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    mivoEngineServices& services = *mivoEngineServices::instance();
    mivoEditorTimeLine& timeLine = app.timeLine();
    scenes.addFile("scenes/quay/quay.pa", {});
    mivoNodeContainer* quay = scenes.create();
    scenes.load(quay, "scenes/quay/quay.pa");
    // At 1500 the second entry applies, and it is reported as number 2, so entries count from one.
    // Its scene comes back by the name "quay", not by the file's path.
    timeLine.addEntry(0, 0, 1000, 1.0f, nullptr, nullptr);
    timeLine.addEntry(1000, 0, 3000, -2.0f, quay, nullptr);
    timeLine.timeLineAt = 1500;
    timeLine.timeLineEnd = 2800;

    EXPECT_EQ(services.timeLineName(), "");
    EXPECT_EQ(services.timeLineEnd(), 2800);
    int32_t number = 0;
    std::string scene;
    float speed = 0.0f;
    ASSERT_TRUE(services.currentTimeLineEntry(number, scene, speed));
    EXPECT_EQ(number, 2);
    EXPECT_EQ(scene, "quay");
    EXPECT_EQ(speed, -2.0f);
    // At 5000 no entry applies: the call returns false and leaves number at the 9 set here.
    timeLine.timeLineAt = 5000;
    number = 9;
    EXPECT_FALSE(services.currentTimeLineEntry(number, scene, speed));
    EXPECT_EQ(number, 9);

    EXPECT_TRUE(services.hasTimeLine("demo"));
    EXPECT_FALSE(services.hasTimeLine("menu"));
    EXPECT_FALSE(services.switchTimeLine("menu", 0));
    services.setTimeLineEnd("demo", 4321);
    EXPECT_EQ(pipeline.demoTimeLine()->timeLineEnd, 4321);
    services.saveTimeLinePosition();
    EXPECT_EQ(pipeline.savedTimeLine(), &timeLine);
    EXPECT_EQ(pipeline.savedTime(), 5000);
    // The switch is a request, so its effect is checked after beginFrame(): the demo timeline is
    // then current and stands at 700.
    ASSERT_TRUE(services.switchTimeLine("demo", 700));
    pipeline.beginFrame();
    EXPECT_EQ(pipeline.timeLine(), pipeline.demoTimeLine());
    EXPECT_EQ(pipeline.demoTimeLine()->timeLineAt, 700);
    EXPECT_EQ(services.timeLineName(), "demo");
    scenes.destroy(quay);
}

TEST_F(EngineServicesTest, PauseRequestsReachThePauseMechanism)
{
    mivoFakeClock clock(5000);
    mivoTestApp app;
    mivoEngineServices& services = *mivoEngineServices::instance();
    EXPECT_FALSE(services.isPaused());
    // Pause and halt are separate states: toggling one leaves the other off, and resumePlay() ends
    // either.
    services.togglePause();
    EXPECT_TRUE(services.isPaused());
    EXPECT_FALSE(services.isHalted());
    services.resumePlay();
    EXPECT_FALSE(services.isPaused());

    mivoPauseMechanism::toggleHalt();
    EXPECT_TRUE(services.isHalted());
    app.timeLine().timeLineAt = 100;
    services.scrub(0.0f); // measures from here on
    clock.advance(10);
    // 10 ms at 0.5 moves the time from 100 to 150, which is ten times the 5 ms that clock and
    // speed alone would give.
    services.scrub(0.5f);
    EXPECT_EQ(app.timeLine().timeLineAt, 150);
    services.resumePlay();
    EXPECT_FALSE(services.isHalted());
}

TEST_F(EngineServicesTest, WithoutAPipelineEveryAnswerIsEmpty)
{
    mivoTestApp app;
    mivoNodeContainer scene;
    // Shutdown takes the pipeline away but leaves app as the global instance, so the reference
    // below is still valid.
    app.shutdown();
    mivoEngineServices& services = *mivoEngineServices::instance();
    EXPECT_EQ(services.settings(), nullptr);
    EXPECT_EQ(services.imageManager(), nullptr);
    EXPECT_EQ(services.memoryBufferManager(), nullptr);
    EXPECT_EQ(services.soundFileManager(), nullptr);
    EXPECT_EQ(services.nodeTypes(), nullptr);
    EXPECT_EQ(services.timeLineAt(), 0);
    EXPECT_FALSE(services.releaseUnusedResources(nullptr));
    EXPECT_EQ(services.createNode(&scene, "transform", "world", 1, -1), nullptr);
    // These calls return nothing, so the test is that they come back without a pipeline. The size
    // check at the end also covers createNode() above: no node was added.
    services.addRequirement("3Dtextures");
    services.registerCacheFile("mivo/a.pa", 0, 1);
    services.connectNodeAttributes(&scene, 1, "t", 2, "t", true);
    EXPECT_EQ(scene.size(), 0u);
}
} // namespace
