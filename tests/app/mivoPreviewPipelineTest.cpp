/*
 * Exercises the preview pipeline from its demo timeline to the packs it builds: requirement
 * counts, cache file maps, timeline switches, scene unloading, node creation, connections and
 * packing. The plain fixture lets each test make its own pipeline or application,
 * PipelineSceneTest puts an application over fake scenes and a fake clock, and NodeBuildingTest
 * builds nodes into a real container. Results are read back mostly from the captured log and from
 * the event lists of the fakes, and whole lists are compared, so the order of the calls matters as
 * much as their effect. Teardown is tested by ending an inner block before the log is read. Node
 * ids, controller bindings and demo progress are shared by the whole process, so tests that touch
 * them count from the current value or clean up.
 */
#include "app/mivoPreviewPipeline.h"

#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoNodeContainerScenes.h"
#include "app/mivoPauseMechanism.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoFileSystem.h"
#include "core/mivoStdioFile.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTransformNode.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/textures/mivoTextureNode.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoRecordingCallback.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestPack.h"

#include <filesystem>
#include <sstream>

namespace
{
using PreviewPipelineTest = mivoTestFixture;
using Lines = std::vector<std::string>;

// The pipeline lives in an inner block so that its destructor has run, and written its lines, by
// the time the log is compared.
TEST_F(PreviewPipelineTest, LifetimeRegistersTheDemoTimeLineAndUnloadsOnDeletion)
{
    {
        mivoPreviewPipeline pipeline;
        mivoEditorTimeLine* demo = pipeline.demoTimeLine();
        ASSERT_NE(demo, nullptr);
        EXPECT_EQ(demo->name(), "demo");
        // A new pipeline plays the demo timeline and also has it as the saved one, so a return to
        // the saved timeline has a target before anything was saved.
        EXPECT_EQ(pipeline.timeLine(), demo);
        EXPECT_EQ(pipeline.savedTimeLine(), demo);
        EXPECT_EQ(pipeline.findTimeLine("demo"), demo);
        EXPECT_EQ(pipeline.findTimeLine("other"), nullptr);
        Lines names;
        pipeline.timeLineNames(names);
        EXPECT_EQ(names, Lines{"demo"});
        // The whole map is compared: a new pipeline holds one user for each of these nine
        // features, which later counts build on.
        EXPECT_EQ(pipeline.requirements(), (std::map<std::string, int>{{"anisotropicFiltering", 1},
                                                                       {"depthTexture", 1},
                                                                       {"drawBuffers", 1},
                                                                       {"extendedBlending", 1},
                                                                       {"extendedTextureBorders", 1},
                                                                       {"frameBufferObject", 1},
                                                                       {"multitexturing", 1},
                                                                       {"textureCompression", 1},
                                                                       {"vertexBufferObjects", 1}}));
        // The built-in types are known from the start, the engine's are not.
        EXPECT_EQ(pipeline.nodeTypeName(0x800000), "dependNode");
        EXPECT_EQ(pipeline.nodeTypeName(0x900000 + 75), "");
    }
    // The order shows the teardown: scenes are unloaded first, with their total logged even when
    // there are none, and the demo timeline is unregistered after that.
    EXPECT_EQ(logLines(),
              (Lines{"INFO: TimeLine: demo successfully registered.", "INFO: Total unloading time: 0 seconds",
                     "INFO: no stats", "INFO: TimeLine: demo successfully unregistered."}));
}

// Each add counts one more user and each removal one less. "3Dtextures" goes 0, 1, 2, 1 and then
// leaves the map, while "drawBuffers" starts at 1 in a new pipeline and so reaches 2 with a single
// add.
TEST_F(PreviewPipelineTest, RequirementsCountUsers)
{
    mivoPreviewPipeline pipeline;
    pipeline.addRequirement("3Dtextures");
    pipeline.addRequirement("3Dtextures");
    pipeline.addRequirement("drawBuffers");
    pipeline.removeRequirement("3Dtextures");
    EXPECT_EQ(pipeline.requirements().at("3Dtextures"), 1);
    EXPECT_EQ(pipeline.requirements().at("drawBuffers"), 2);
    pipeline.removeRequirement("3Dtextures");
    // The last removal erases the entry instead of leaving it at 0, so a name found in the map has
    // at least one user.
    EXPECT_EQ(pipeline.requirements().count("3Dtextures"), 0u);
    // Removing a name that is not there logs an error and leaves the map as it was: no entry with
    // a count of -1 appears.
    const std::map<std::string, int> before = pipeline.requirements();
    pipeline.removeRequirement("3Dtextures");
    EXPECT_EQ(pipeline.requirements(), before);
    EXPECT_EQ(logCount("ERROR: failed to find requirement to remove!"), 1);
}

TEST_F(PreviewPipelineTest, CacheFilesGoToTheMapOfTheirKind)
{
    mivoPreviewPipeline pipeline;
    pipeline.registerCacheFile("a.shd", 0, 0);
    pipeline.registerCacheFile("a.shd", 7, 1); // any other kind shares map 0
    pipeline.registerCacheFile("b.mbo", 1, 1);
    pipeline.registerCacheFile("c.pb", 2, 1);
    // Both registrations of "a.shd" land in map 0, the first with 0 and the second with 1, and the
    // entry ends at 1: registering a file again updates its value.
    EXPECT_EQ(pipeline.cacheFiles(0).at("a.shd"), 1);
    EXPECT_EQ(pipeline.cacheFiles(1).size(), 1u);
    EXPECT_EQ(pipeline.cacheFiles(2).count("c.pb"), 1u);
    // Clearing one kind leaves the others alone, so map 0 still has its one file.
    pipeline.clearCacheFiles(1);
    EXPECT_TRUE(pipeline.cacheFiles(1).empty());
    EXPECT_EQ(pipeline.cacheFiles(0).size(), 1u);
}

TEST_F(PreviewPipelineTest, TestAppIsTheGlobalApplication)
{
    {
        // The application makes itself the global instance when constructed and withdraws when
        // destroyed, which is why the last check stands outside this block.
        mivoTestApp app;
        EXPECT_EQ(mivoBaseApp::instance(), &app);
        EXPECT_EQ(app.cacheRoot(), "./mivo/");
        EXPECT_EQ(app.pipeline()->timeLine(), &app.timeLine());
        // Leaving the demo is a request recorded on the window; the application itself lives on
        // until the block ends.
        app.exitDemo();
        EXPECT_TRUE(app.window()->exitRequested());
        EXPECT_EQ(app.renderer(), nullptr);
    }
    EXPECT_EQ(mivoBaseApp::instance(), nullptr);
}

// The counter is process-wide and earlier tests have moved it: the test
// counts from where it stands.
TEST(NodeIdTest, ScriptIdsAreNeverReused)
{
    // With start = 100, noting 140 makes the next id 141. Noting 110 afterwards lies below the
    // counter and must not pull it back, so the next id is 142. A counter that followed the last
    // noted id would hand out 111 and could repeat an id already in use.
    const int32_t start = mivoPreviewPipeline::nextNodeId();
    mivoPreviewPipeline::noteNodeId(start + 40);
    EXPECT_EQ(mivoPreviewPipeline::nextNodeId(), start + 41);
    mivoPreviewPipeline::noteNodeId(start + 10);
    EXPECT_EQ(mivoPreviewPipeline::nextNodeId(), start + 42);
}

// A switch is stored and carried out by the next beginFrame, so a frame never changes its timeline
// halfway. The test steps the clock by hand and looks at both timelines before and after each
// frame.
TEST_F(PreviewPipelineTest, TimeLineSwitchTakesEffectAtTheNextFrame)
{
    mivoFakeClock clock(10000);
    mivoPreviewPipeline pipeline;
    mivoEditorTimeLine* demo = pipeline.demoTimeLine();

    // The demo timeline starts at 0 with the first frame.
    demo->frameCount = 9;
    // The 300 ms that pass before the first frame do not count: the timeline starts at 0 when that
    // frame begins, and its frame count of 9 goes back to 0.
    clock.advance(300);
    pipeline.beginFrame();
    EXPECT_EQ(demo->elapsed(), 0);
    EXPECT_EQ(demo->frameCount, 0);

    mivoEditorTimeLine other("other");
    other.frameCount = 4;
    // Until the next beginFrame the pipeline still plays the demo timeline, although the new one
    // and its start time are already given.
    pipeline.switchTimeLine(&other, 1500);
    EXPECT_EQ(pipeline.timeLine(), demo);
    // A request for the scene camera waits for the frame in the same way: it still reads as
    // disabled here and as enabled after beginFrame.
    mivoPauseMechanism::disableSceneCamera();
    mivoPauseMechanism::requestSceneCamera();
    EXPECT_FALSE(mivoPauseMechanism::sceneCameraEnabled());

    clock.advance(40);
    pipeline.beginFrame();
    EXPECT_TRUE(mivoPauseMechanism::sceneCameraEnabled());
    EXPECT_EQ(pipeline.timeLine(), &other);
    EXPECT_EQ(other.timeLineAt, 1500);
    EXPECT_EQ(other.frameCount, 0);
    // The start time holds from the frame that makes the switch: the 40 ms between the request and
    // that frame are not added, so 1500 is read and not 1540.
    EXPECT_EQ(other.elapsed(), 1500);

    // Without a pending switch a frame changes nothing.
    clock.advance(100);
    // The count of 3 is a marker: a repeated switch would set it to 0 and the time back to 1500,
    // whereas a plain frame gives 1500 + 100 = 1600 and keeps the 3.
    other.frameCount = 3;
    pipeline.beginFrame();
    EXPECT_EQ(pipeline.timeLine(), &other);
    EXPECT_EQ(other.elapsed(), 1600);
    EXPECT_EQ(other.frameCount, 3);
}

// A switch of timelines takes the current music to the time the new
// timeline starts at, as a loop takes it to 0: the music plays on from where
// the picture does. Without a music, or with music switched off, the sound
// is left alone.
TEST_F(PreviewPipelineTest, ASwitchOfTimeLinesTakesTheMusicAlong)
{
    // One row for each state of the sound: the calls it must have received once the switch has
    // taken effect. An empty list means the sound was not touched.
    struct Case
    {
        const char* what;
        bool music;
        int32_t noMusic;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a current music", true, 0, {"setPosition music 1500"}},
        {"no current music", false, 0, {}},
        {"music switched off", true, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoFakeClock clock(10000);
        mivoPreviewPipeline pipeline;
        pipeline.settings().noMusic = c.noMusic;
        // The demo timeline starts with this frame, before the fake sound exists, so the calls
        // recorded below can come from the switch alone.
        pipeline.beginFrame();
        mivoFakeSound sound(c.music, false);
        mivoEditorTimeLine other("other");
        pipeline.switchTimeLine(&other, 1500);
        EXPECT_EQ(sound.calls, std::vector<std::string>()) << "the switch waits for the next frame";
        pipeline.beginFrame();
        EXPECT_EQ(sound.calls, c.calls);
        // The timeline itself starts at 1500 in every row: the state of the music decides about
        // the sound and not about the picture.
        EXPECT_EQ(other.elapsed(), 1500);
    }
}

// An application over fake scenes on a fake clock.
class PipelineSceneTest : public mivoTestFixture
{
protected:
    // A new scene of the file at path, which the pipeline unloads.
    mivoNodeContainer* addScene(const std::string& path, int32_t unloadMs = 0)
    {
        // The path has to be known to the fake scenes before a container can load it. The
        // pipeline's list then takes the scene over, and unloadScenes destroys it, so a test must
        // not delete it as well.
        mivoFakeScenes::File file;
        file.unloadMs = unloadMs;
        scenes.addFile(path, file);
        mivoNodeContainer* scene = scenes.create();
        scenes.load(scene, path);
        pipeline.scenes().push_back(scene);
        return scene;
    }

    // The order of these members matters: the scenes keep a pointer to the clock, and the
    // application is destroyed first, while the scenes and the clock its pipeline still uses are
    // alive.
    mivoFakeClock clock{1000};
    mivoFakeScenes scenes{&clock};
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
};

// Fills everything that can refer to a scene, namely the list, the loader, the current scene and a
// timeline entry, and checks that unloading leaves none of them pointing at a destroyed one.
TEST_F(PipelineSceneTest, UnloadingDeletesEverySceneLastFirstAndLogsTheTimes)
{
    addScene("scenes/a/a.pa", 100);
    addScene("scenes/b/b.pa", 250);
    // The loader scene is made by hand because addScene would put it in the pipeline's list, and
    // it has to be found and destroyed through its own pointer.
    scenes.addFile("scenes/loader/loader.pa", {});
    mivoNodeContainer* loader = scenes.create();
    scenes.load(loader, "scenes/loader/loader.pa");
    pipeline.setLoaderScene(loader);
    pipeline.setLoaderSceneName("scenes/loader/loader.pa");
    // A made-up address that merely has to differ from null: the test checks that it is cleared,
    // and any code that followed it would crash.
    pipeline.setLoaderCamera(reinterpret_cast<mivoDependencyNode*>(0x10));
    pipeline.setCurrentScene(pipeline.scenes().front());
    pipeline.demoTimeLine()->addEntry(0, 0, 1000, 1.0f, pipeline.scenes().front(), nullptr);
    scenes.events.clear();
    clearLog();

    pipeline.unloadScenes();
    // The loader goes first, then the list from its end: b was loaded after a and is destroyed
    // before it.
    EXPECT_EQ(scenes.events,
              (Lines{"destroy scenes/loader/loader.pa", "destroy scenes/b/b.pa", "destroy scenes/a/a.pa"}));
    EXPECT_TRUE(scenes.live().empty());
    EXPECT_TRUE(pipeline.scenes().empty());
    EXPECT_EQ(pipeline.loaderScene(), nullptr);
    EXPECT_EQ(pipeline.loaderCamera(), nullptr);
    EXPECT_EQ(pipeline.loaderSceneName(), "");
    EXPECT_EQ(pipeline.currentScene(), nullptr);
    EXPECT_TRUE(pipeline.demoTimeLine()->empty());
    // The fake unloading times of 250 and 100 ms show up as 0.25 and 0.1 seconds and add up to
    // 0.35. The loader gets no line of its own.
    EXPECT_EQ(logLines(), (Lines{"INFO: Scene: b unloaded in: 0.25 seconds", "INFO: Scene: a unloaded in: 0.1 seconds",
                                 "INFO: Total unloading time: 0.35 seconds", "INFO: no stats"}));
}

// A test points this at the event list of the fake scenes, so that callback resets and node resets
// end up in one list and their order can be compared.
std::vector<std::string>* s_resets = nullptr;

// Records its resets in *s_resets.
class ResetRecordingCallback : public mivoRecordingCallback
{
public:
    ResetRecordingCallback(std::vector<std::string>& log, const std::string& label)
        : mivoRecordingCallback(log, label), m_label(label)
    {
    }
    // Follows s_resets without a check, so the pointer must be set before anything resets such a
    // callback.
    void reset() override { s_resets->push_back("callback " + m_label); }

private:
    std::string m_label;
};

// Three scenes with bound callbacks, the menu between the other two, show which scenes a reset
// reaches and in what order. The saved time and timeline are set to other values first so that
// their return to 0 and to the demo timeline can be seen.
TEST_F(PipelineSceneTest, ResettingTheDemoStateGoesSceneBySceneThenRestartsTheProgress)
{
    mivoNodeContainer* intro = addScene("scenes/intro/intro.pa");
    mivoNodeContainer* menu = addScene("scenes/menu/menu.pa");
    mivoNodeContainer* outro = addScene("scenes/outro/outro.pa");
    std::vector<std::string> inputs;
    mivoControllersManager& controllers = mivoControllersManager::instance();
    controllers.bindings(intro).emplace("mouse1.LEFT_BUTTON", new ResetRecordingCallback(inputs, "intro"));
    controllers.bindings(menu).emplace("mouse1.LEFT_BUTTON", new ResetRecordingCallback(inputs, "menu"));
    controllers.bindings(outro).emplace("keyboard1.SPACE", new ResetRecordingCallback(inputs, "outro 1"));
    // Bound after SPACE but expected to be reset before it: the order follows the names of the
    // inputs, "keyboard1.A" before "keyboard1.SPACE", and not the order of binding.
    controllers.bindings(outro).emplace("keyboard1.A", new ResetRecordingCallback(inputs, "outro 2"));
    mivoEditorTimeLine other("other");
    pipeline.setSavedTime(2500);
    pipeline.setSavedTimeLine(&other);
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    // Both values are chosen to tell a restart from a full clear: the latch must go from 0 to 1,
    // while the unlocked credits must stay at 1.
    progress.rpLatch = 0;
    progress.creditsUnlocked = 1;
    scenes.events.clear();
    s_resets = &scenes.events;

    pipeline.resetDemoState();
    EXPECT_EQ(pipeline.savedTime(), 0);
    EXPECT_EQ(pipeline.savedTimeLine(), pipeline.demoTimeLine());
    // The menu scene keeps its state; the others go in load order, nodes first.
    EXPECT_EQ(scenes.events, (Lines{"resetDemoNodes scenes/intro/intro.pa", "callback intro",
                                    "resetDemoNodes scenes/outro/outro.pa", "callback outro 2", "callback outro 1"}));
    EXPECT_EQ(progress.rpLatch, 1);
    EXPECT_EQ(progress.creditsUnlocked, 1);
    // The progress and the controllers are shared by the process and outlive this test. Its
    // changes are undone here, and the callbacks made with new are deleted while their scenes
    // still exist.
    progress.clear();
    s_resets = nullptr;
    for (mivoNodeContainer* scene : {intro, menu, outro})
        controllers.deleteCallbacks(scene);
}

// A transform that renders a view in pass 0, as a camera does.
class PassTransformNode : public mivoTransformNode
{
public:
    using mivoTransformNode::mivoTransformNode;
    // Answering true for pass 0 is what sets this node apart from a plain transform and brings it
    // into the scene's list of view renderers.
    bool rendersPass(int32_t pass) const override { return pass == 0; }
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container)
    {
        return new PassTransformNode(name, container);
    }
};

// Stands for the render-to-texture node: it carries that type's id.
// A texture that draws into a render target each frame.
class RenderTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = 0x900030;
    RenderTextureNode(const std::string& name, mivoNodeContainer* container) : mivoTextureNode(name, container)
    {
        // Adds the type id for the lifetime of the node; the destructor takes the same id out
        // again, so the two calls must stay paired.
        registerNodeType(kTypeId);
    }
    ~RenderTextureNode() override { unregisterNodeType(kTypeId); }
    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
    mivoAttributeHandle frameRedrawInput() override { return findAttribute("tct"); }
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container)
    {
        return new RenderTextureNode(name, container);
    }
};

// Builds nodes into a real scene container.
class NodeBuildingTest : public mivoTestFixture
{
protected:
    NodeBuildingTest()
    {
        // Types are registered before any test body runs, since createNode looks the creator up by
        // type name. "dagNode" and "transform" need no line here: the pipeline can already make
        // them.
        pipeline.registerType(0x9F0200, "passTransform", &PassTransformNode::creator);
        pipeline.registerType(RenderTextureNode::kTypeId, "renderTexture", &RenderTextureNode::creator);
        pipeline.registerType(kMivoAdderNodeId, "adderNode",
                              [](const std::string& name, mivoNodeContainer* container) -> mivoDependencyNode*
                              { return new mivoAdderNode(name, container); });
    }

    // A parent of -1 means that no parent is given, which is not the same as a parent id that
    // cannot be found.
    mivoDependencyNode* create(const std::string& type, const std::string& name, int32_t id, int32_t parent)
    {
        return createNode(&scene, type, name, id, parent, pipeline);
    }
    static std::string pathOf(const mivoDependencyNode* node)
    {
        // A node outside the DAG may have no path at all, so null is turned into a text that the
        // tests can compare.
        return node->dagPath() ? node->dagPath()->pathName() : "<none>";
    }

    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    // Declared last and so destroyed first: the nodes go while the application and its pipeline
    // are still there.
    mivoNodeContainer scene;
};

TEST_F(NodeBuildingTest, CreatedNodesJoinTheSceneAndTheDag)
{
    // Types without a creator make nothing, yet the scene becomes current;
    // a registered one is reported by name.
    EXPECT_EQ(create("dependNode", "d", 1, -1), nullptr);
    // An unknown type fails without a log line, whereas "dependNode", known but without a creator,
    // is reported: the expected log below holds one error for the two.
    EXPECT_EQ(create("noSuchType", "n", 2, -1), nullptr);
    EXPECT_EQ(pipeline.currentScene(), &scene);
    EXPECT_EQ(scene.size(), 0u);
    EXPECT_EQ(createNode(nullptr, "dagNode", "x", 3, -1, pipeline), nullptr);

    // A node named "world" is parented without a parent id and becomes the root.
    mivoDependencyNode* world = create("dagNode", "world", 10, -1);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(scene.rootNode(), world);
    EXPECT_EQ(world->id(), 10);
    EXPECT_EQ(pathOf(world), "|world");
    mivoDependencyNode* group = create("transform", "group", 11, 10);
    mivoDependencyNode* camera = create("passTransform", "camera", 12, 11);
    EXPECT_EQ(pathOf(group), "|world|group");
    EXPECT_EQ(pathOf(camera), "|world|group|camera");
    // Without a parent id and another name the node stays outside the DAG.
    mivoDependencyNode* loose = create("transform", "loose", 13, -1);
    EXPECT_EQ(pathOf(loose), "<none>");

    // A parent that is missing or outside the DAG leaves the node under the root.
    mivoDependencyNode* adder = create("adderNode", "adder", 14, -1);
    mivoDependencyNode* orphan = create("transform", "orphan", 15, 99);
    // Id 14 exists but is an adder, which has no place in the DAG. Id 13, used next, is a
    // transform that was never parented and so has no path to hang a child under.
    mivoDependencyNode* stray = create("dagNode", "stray", 16, 14);
    mivoDependencyNode* underLoose = create("dagNode", "underLoose", 17, 13);
    EXPECT_EQ(pathOf(orphan), "|world|orphan");
    EXPECT_EQ(pathOf(stray), "|world|stray");
    EXPECT_EQ(pathOf(underLoose), "|world|underLoose");
    // A node outside the DAG given a parent is not parented at all.
    mivoDependencyNode* parentedAdder = create("adderNode", "parentedAdder", 18, 10);
    ASSERT_NE(parentedAdder, nullptr);
    EXPECT_EQ(parentedAdder->dagPath(), nullptr);

    // A created node's id is noted: the engine's own ids come after it. The
    // counter is process-wide, so the id lies beyond every one so far.
    const int32_t textureId = mivoPreviewPipeline::nextNodeId() + 500;
    mivoDependencyNode* texture = create("renderTexture", "texture", textureId, -1);
    EXPECT_EQ(mivoPreviewPipeline::nextNodeId(), textureId + 1);

    // The list holds every node that was made, in order of creation, inside the DAG or not. The
    // failed creations above left nothing in it.
    EXPECT_EQ(scene.nodes(), (std::vector<mivoDependencyNode*>{world, group, camera, loose, adder, orphan, stray,
                                                               underLoose, parentedAdder, texture}));
    EXPECT_EQ(scene.findById(15), orphan);
    EXPECT_EQ(scene.findByName("camera", "|world|group"), camera);
    EXPECT_EQ(scene.rootNode(), world);
    EXPECT_EQ(scene.viewRenderers().nodes(), std::vector<mivoDependencyNode*>{camera});
    EXPECT_EQ(scene.renderableTextures().nodes(), std::vector<mivoDependencyNode*>{texture});
    const std::string lost = " could not find a parent (maybe unsupported transform?) - parented under root!";
    // The log was not cleared, so it is complete from the start of the fixture. "loose" has no
    // line because it asked for no parent, while the nodes that asked in vain are each named.
    EXPECT_EQ(logLines(), (Lines{"INFO: TimeLine: demo successfully registered.",
                                 "ERROR: node type has no creator: dependNode (node d not created)",
                                 "INFO: orphan" + lost, "INFO: stray" + lost, "INFO: underLoose" + lost,
                                 "WARNING: parentedAdder is not a DAG node and cannot be parented!"}));
}

TEST_F(NodeBuildingTest, ConnectionsByNodeIdAndAttributeName)
{
    mivoNodeContainer* container = &scene;
    // The cast holds because the creator registered for "adderNode" makes a mivoAdderNode; the ids
    // 1, 2 and 3 are the ones the table uses.
    auto* first = static_cast<mivoAdderNode*>(create("adderNode", "first", 1, -1));
    auto* second = static_cast<mivoAdderNode*>(create("adderNode", "second", 2, -1));
    auto* third = static_cast<mivoAdderNode*>(create("adderNode", "third", 3, -1));
    clearLog();

    struct Case
    {
        int32_t source;
        const char* sourceAttribute;
        int32_t destination;
        const char* destinationAttribute;
        bool connect;
        const char* logged; // "" for nothing
    };
    // The rows run in order on the same three nodes, so each depends on those before it: the third
    // fails because second.a is already fed by first.sum. A missing node appears with an empty
    // name before the dot, and an id missing on both sides is named once. The last two rows make
    // and undo a connection, which leaves third without an input.
    const Case cases[] = {
        {1, "sum", 2, "a", true, ""},
        {1, "sum", 2, "a", true, ""}, // the same connection again
        {3, "sum", 2, "a", true, "ERROR: connection between third.sum and second.a failed"},
        {9, "sum", 2, "b", true,
         "ERROR: connection between .sum and .b failed: no node with id 9 (its destination is second)"},
        // What is missing on the destination's side, or on both, is named.
        {1, "sum", 9, "b", true, "WARNING: connection between first.sum and .b failed: no node with id 9"},
        {8, "sum", 9, "b", true, "WARNING: connection between .sum and .b failed: no nodes with ids 8 and 9"},
        {8, "sum", 8, "b", false, "WARNING: disconnection between .sum and .b failed: no node with id 8"},
        {1, "nope", 2, "b", true, "ERROR: connection between first.nope and second.b failed"},
        {1, "sum", 2, "nope", true,
         "WARNING: connection between first.sum and second.nope failed: second has no attribute nope"},
        {1, "none", 2, "nope", false,
         "WARNING: disconnection between first.none and second.nope failed: first has no attribute none and second "
         "has no attribute nope"},
        {3, "sum", 2, "b", false, "ERROR: disconnection between third.sum and second.b failed"},
        {1, "sum", 3, "b", true, ""},
        {1, "sum", 3, "b", false, ""},
    };
    for (const Case& c : cases)
    {
        clearLog();
        connectNodeAttributes(container, c.source, c.sourceAttribute, c.destination, c.destinationAttribute, c.connect,
                              pipeline);
        EXPECT_EQ(logLines(), *c.logged ? Lines{c.logged} : Lines{})
            << c.source << "." << c.sourceAttribute << " -> " << c.destination << "." << c.destinationAttribute;
    }
    // Without a container the call returns quietly. The last row logged nothing either, so the log
    // must still be empty.
    connectNodeAttributes(nullptr, 1, "sum", 2, "b", true, pipeline);
    EXPECT_TRUE(logLines().empty());

    // first.sum feeds second.a only.
    mivoStatus status;
    // Setting first.a to 2 gives first.sum = 2 + 0, which reaches second.a and makes second.sum 2.
    // The sum of third stays 0, as its connection was undone.
    first->attribute(mivoAdderNode::s_a).setFloat(status, 2.0f);
    float sum = 0.0f;
    second->attribute(mivoAdderNode::s_sum).getFloat(status, sum);
    EXPECT_EQ(sum, 2.0f);
    third->attribute(mivoAdderNode::s_sum).getFloat(status, sum);
    EXPECT_EQ(sum, 0.0f);
}

TEST_F(PreviewPipelineTest, SceneContainersLoadFromTheTimeLineScriptAndGoWithThePipeline)
{
    mivoFakeClock clock(1000);
    mivoNodeContainerScenes scenes;
    // Puts real node containers in place of fake ones. The object is local, so the pointer is set
    // back to null before the test returns, but after the application's block, whose end still
    // unloads scenes.
    mivoSceneSeam::setInstance(&scenes);
    for (const char* name : {"one", "two"})
    {
        // Each scene file makes two nodes: "world" with id 1 and "cam" with id 2 under it. The
        // companion file beside it is empty.
        writeFile(std::string("scenes/") + name + ".pa", "setConfig startTime 0;\nsetConfig endTime 2000;\n"
                                                         "CN dagNode 1 world -e\nCN transform 2 cam -p 1\n");
        writeFile(std::string("scenes/") + name + ".pb", "");
    }
    {
        mivoTestApp app;
        mivoPreviewPipeline& pipeline = *app.pipeline();
        std::istringstream script("init\nend_init\nbegin\n"
                                  "loadScene \"scenes/one.pa\"\nloadScene \"scenes/two.pa\"\n"
                                  "playScene \"scenes/one.pa\" |world cam 0 0 2000 1\n"
                                  "playScene \"scenes/two.pa\" |world cam 2000 0 4000 1\nend\n");
        ASSERT_TRUE(app.timeLine().unserialize(script, false).ok());
        ASSERT_EQ(pipeline.scenes().size(), 2u);
        mivoNodeContainer* two = pipeline.scenes()[1];
        EXPECT_EQ(two->sceneName(), "two");
        EXPECT_EQ(two->size(), 2u);
        // The second playScene starts at 2000, so a time of 2500 falls in scene "two", and the
        // camera named in the script has been resolved to its node with id 2.
        EXPECT_EQ(app.timeLine().entryAt(2500)->scene, two);
        EXPECT_EQ(app.timeLine().entryAt(2500)->camera, two->findById(2));
        clearLog();
    }
    mivoSceneSeam::setInstance(nullptr);
    // Scenes loaded as one, two are unloaded as two, one. The times are 0 because nothing advances
    // the fake clock.
    EXPECT_EQ(logLines(), (Lines{"INFO: Scene: two unloaded in: 0 seconds", "INFO: Scene: one unloaded in: 0 seconds",
                                 "INFO: Total unloading time: 0 seconds", "INFO: no stats",
                                 "INFO: TimeLine: demo successfully unregistered."}));
}

// Reads a file through the engine, pack first.
std::string readThroughEngine(const std::string& path)
{
    std::string bytes;
    return stdioReadWholeFile(path, bytes, {UINT32_MAX, "file", ""}) == mivoWholeFile::read ? bytes : "<none>";
}

TEST_F(PreviewPipelineTest, BuiltPackMountsWithEveryGeneratedFile)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    writeFile("mivo/compiledShaders/a.shd", "shader description");
    writeFile("mivo/memoryBuffers/b.mbo", std::string(300000, 'b'));
    writeFile("mivo/scenes/s.pb", "scene companion");
    // One path is registered with a leading "./" and the next without. The reads below use the
    // opposite form of each, so both spellings must lead to the same packed file.
    pipeline.registerCacheFile("./mivo/compiledShaders/a.shd", 0, 0);
    pipeline.registerCacheFile("mivo/memoryBuffers/b.mbo", 1, 1);
    pipeline.registerCacheFile("mivo/memoryBuffers/b.mbo", 0, 1); // packed once
    pipeline.registerCacheFile("mivo/scenes/s.pb", 2, 1);         // kind 2 is not packed
    // This file was never written. The builder names it in the log and still packs the others.
    pipeline.registerCacheFile("mivo/gone.shd", 0, 0);

    // Without building, nothing is written.
    pipeline.buildPack("unbuilt.pack", false, 6);
    EXPECT_FALSE(std::filesystem::exists("unbuilt.pack"));

    pipeline.buildPack("demo.pack", true, 6);
    EXPECT_EQ(logCount("ERROR: pack builder: cannot read ./mivo/gone.shd"), 1);
    ASSERT_TRUE(std::filesystem::exists("demo.pack"));
    // With the loose files gone, a successful read can come from the pack alone.
    std::filesystem::remove_all("mivo");

    mivoTestMounts unmountAfter;
    unmountAfter(mountCompressedPack("demo.pack", nullptr));
    clearLog();
    EXPECT_EQ(readThroughEngine("mivo/compiledShaders/a.shd"), "shader description");
    EXPECT_EQ(readThroughEngine("./mivo/memoryBuffers/b.mbo"), std::string(300000, 'b'));
    EXPECT_EQ(logCount("using file from local directory"), 0);
    // Neither packed nor left on disk, the scene companion cannot be read at all, which proves
    // that kind 2 was left out.
    EXPECT_EQ(readThroughEngine("mivo/scenes/s.pb"), "<none>");
}

TEST_F(PreviewPipelineTest, PackBuilderReportsFilesTooLargeToPack)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    writeFile("mivo/small.mbo", "small");
    // 64 << 20 is 67108864 bytes, exactly 64 MiB; the one byte more makes this the smallest file
    // that is over the limit.
    writeFile("mivo/huge.mbo", std::string((64u << 20) + 1, 'h'));
    pipeline.registerCacheFile("mivo/small.mbo", 1, 1);
    pipeline.registerCacheFile("mivo/huge.mbo", 1, 1);

    pipeline.buildPack("demo.pack", true, 1);
    EXPECT_EQ(logCount("ERROR: pack builder: ./mivo/huge.mbo is larger than 64 MiB and is not packed"), 1);
    // Without this the large file would still be found on disk and its absence from the pack would
    // not show. The small one must still be readable: one refused file does not spoil the pack.
    std::filesystem::remove_all("mivo");
    mivoTestMounts unmountAfter;
    unmountAfter(mountCompressedPack("demo.pack", nullptr));
    EXPECT_EQ(readThroughEngine("mivo/small.mbo"), "small");
    EXPECT_EQ(readThroughEngine("mivo/huge.mbo"), "<none>");
}
} // namespace
