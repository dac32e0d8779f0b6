#include "app/mivoEditorTimeLine.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
const char* const kProduction = R"(words before init are ignored
init
set timeLineAt 0
set timeLineEnd 5000
set loop 1
set requirements 2 vertexBufferObjects frameBufferObject
end_init
begin
loaderPointsTable 5 0.2 0.2 0.2 0.2 0.2
loadLoaderScene "scenes/loader/loader.pa" |world|pivot loaderCam
loadScene "scenes/harbour/harbour.pa"
loadScene "scenes/deep sea/deep   sea.pa"
playScene "scenes/harbour/harbour.pa" |world camA 0 0 2500 1
playScene "scenes/deep sea/deep sea.pa" |world camB 2500 100 5000 0.5
playScene null null 5000 0 6000 1
end
)";

const std::string kRule(63, '-');

// The requirements a new pipeline holds.
void requireStandardCapabilities(mivoPreviewPipeline& pipeline)
{
    if (!pipeline.requirements().empty())
        return;
    for (const char* name :
         {"vertexBufferObjects", "frameBufferObject", "drawBuffers", "multitexturing", "depthTexture",
          "extendedTextureBorders", "extendedBlending", "anisotropicFiltering", "textureCompression"})
        pipeline.addRequirement(name);
}

class ScriptTest : public mivoTestFixture
{
protected:
    ScriptTest()
    {
        scenes.addFile("scenes/loader/loader.pa", {.nodes = {{"|world|pivot", "loaderCam"}}, .loadMs = 7});
        scenes.addFile("scenes/harbour/harbour.pa",
                       {.nodes = {{"|world", "camA"}, {"|world", "camB"}}, .loadMs = 120, .prepareMs = 30});
        scenes.addFile("scenes/deep sea/deep sea.pa", {.nodes = {{"|world", "camB"}}, .loadMs = 80, .prepareMs = 20});
        app.window->setRenderer(&renderer);
    }

    // The capabilities the script required of the renderer, in order.
    std::vector<std::string> rendererRequirements() const
    {
        std::vector<std::string> names;
        for (const mivoRendererRequirement& requirement : renderer.requirements())
            names.push_back(requirement.extension);
        return names;
    }

    mivoStatus read(const std::string& text, bool skipLoader = false)
    {
        std::istringstream in(text);
        return timeLine.unserialize(in, skipLoader);
    }

    std::string entries() const { return entriesOf(timeLine); }

    // Every entry of a timeline as "scene camera start offset end speed".
    static std::string entriesOf(const mivoEditorTimeLine& timeLine)
    {
        std::ostringstream text;
        for (const mivoEditorTimeLineNode& entry : timeLine)
        {
            text << (entry.scene ? mivoFakeScenes::scene(entry.scene)->path : "-") << ' '
                 << (entry.camera ? mivoFakeScenes::node(entry.camera)->name : "-") << ' ' << entry.start << ' '
                 << entry.offset << ' ' << entry.end << ' ' << entry.speed << '\n';
        }
        return text.str();
    }

    std::vector<std::string> scenePaths() const
    {
        std::vector<std::string> paths;
        for (mivoNodeContainer* scene : app.pipeline()->scenes())
            paths.push_back(mivoFakeScenes::scene(scene)->path);
        return paths;
    }

    mivoFakeClock clock{1000};
    mivoFakeScenes scenes{&clock};
    mivoRecordingRenderer renderer;
    mivoRepaintTestApp app;
    mivoEditorTimeLine& timeLine = app.timeLine();
};

TEST_F(ScriptTest, ReadsSettingsLoadsScenesAndFillsTheTimeline)
{
    ASSERT_TRUE(read(kProduction).ok());

    EXPECT_EQ(timeLine.timeLineEnd, 6000);
    EXPECT_EQ(timeLine.loop, 1);
    EXPECT_EQ(rendererRequirements(), (std::vector<std::string>{"vertexBufferObjects", "frameBufferObject"}));
    EXPECT_EQ(scenePaths(), (std::vector<std::string>{"scenes/harbour/harbour.pa", "scenes/deep sea/deep sea.pa"}));
    EXPECT_EQ(entries(), "scenes/harbour/harbour.pa camA 0 0 2500 1\n"
                         "scenes/deep sea/deep sea.pa camB 2500 100 5000 0.5\n"
                         "- - 5000 0 6000 1\n");

    // The loader scene lives from its line to the end of the script.
    mivoPreviewPipeline& pipeline = *app.pipeline();
    EXPECT_EQ(pipeline.loaderScene(), nullptr);
    EXPECT_EQ(pipeline.loaderCamera(), nullptr);
    EXPECT_EQ(pipeline.loaderSceneName(), "scenes/loader/loader.pa");
    EXPECT_EQ(scenes.live().size(), 2u);
    EXPECT_EQ(scenes.events,
              (std::vector<std::string>{"load scenes/loader/loader.pa", "prepare scenes/loader/loader.pa 0",
                                        "load scenes/harbour/harbour.pa", "prepare scenes/harbour/harbour.pa 0",
                                        "load scenes/deep sea/deep sea.pa", "prepare scenes/deep sea/deep sea.pa 0",
                                        "destroy scenes/loader/loader.pa"}));

    // One loader step when the first scene starts, two per scene loaded.
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 1.0f);
    EXPECT_EQ(app.window->repaints, 5);
    std::ostringstream timings;
    timeLine.writeLoaderTimings(timings);
    EXPECT_EQ(timings.str(), "5\n0\n120\n30\n80\n20\n");

    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8: TimeLine: demo successfully registered.<br>\n"
              "mivoEngine v2.8: Scene: scenes/harbour/harbour.pa loaded in: 0.12 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/harbour/harbour.pa precompiled in: 0.03 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/deep sea/deep sea.pa loaded in: 0.08 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/deep sea/deep sea.pa precompiled in: 0.02 seconds<br>\n"
              "mivoEngine v2.8: Total loading time: 0.2 seconds<br>\n"
              "mivoEngine v2.8: Total precompiling time: 0.05 seconds<br>\n"
              "mivoEngine v2.8: " +
                  kRule + "<br>\nmivoEngine v2.8: <br>\nmivoEngine v2.8: " + kRule + "<br>\n");
}

// The production's own script reads to the same settings and entries, with
// nothing to report.
TEST_F(ScriptTest, TheProductionsScriptReadsAsItAlwaysHas)
{
    const std::string world = "|world|";
    const std::pair<const char*, std::vector<const char*>> files[] = {
        {"loader", {"loaderCam"}},
        {"title", {"titleCam"}},
        {"harbour", {"harbourCam", "quayCam", "tunnelCam"}},
        {"lighthouse", {"lighthouseCam"}},
        {"tunnel", {"tunnelCam"}},
        {"sea", {"seaCam"}},
        {"closing", {"closingCam", "greetingsCam"}},
        {"menu", {"menuCam"}},
    };
    for (const auto& [scene, cameras] : files)
    {
        mivoFakeScenes::File file;
        for (const char* camera : cameras)
            file.nodes.push_back({world + camera, std::string(camera) + "Shape"});
        scenes.addFile(std::string("mivo/") + scene + "/" + scene + ".pa", file);
    }
    std::ifstream script(mivoProductionData::dataFolder() + "/script.pss", std::ios::binary);
    ASSERT_TRUE(script.is_open());
    ASSERT_TRUE(timeLine.unserialize(script, false).ok());

    EXPECT_EQ(timeLine.timeLineAt, 0);
    EXPECT_EQ(timeLine.timeLineEnd, 216000);
    EXPECT_EQ(timeLine.loop, 0);
    EXPECT_EQ(rendererRequirements(), (std::vector<std::string>{"vertexBufferObjects", "frameBufferObject"}));
    EXPECT_EQ(timeLine.loaderPoints(), (std::vector<float>{0.05f, 0.04f, 0.04f, 0.15f, 0.2f, 0.1f, 0.1f, 0.05f, 0.05f,
                                                           0.05f, 0.05f, 0.04f, 0.04f, 0.02f, 0.02f}));
    EXPECT_EQ(app.pipeline()->loaderSceneName(), "mivo/loader/loader.pa");
    EXPECT_EQ(scenes.events[1], "prepare mivo/loader/loader.pa 0");
    EXPECT_EQ(scenePaths(),
              (std::vector<std::string>{"mivo/title/title.pa", "mivo/harbour/harbour.pa",
                                        "mivo/lighthouse/lighthouse.pa", "mivo/tunnel/tunnel.pa", "mivo/sea/sea.pa",
                                        "mivo/closing/closing.pa", "mivo/menu/menu.pa"}));
    EXPECT_EQ(entries(), "mivo/title/title.pa titleCamShape 0 0 12000 1\n"
                         "mivo/harbour/harbour.pa harbourCamShape 12000 0 20000 1\n"
                         "mivo/harbour/harbour.pa quayCamShape 20000 6000 28000 1\n"
                         "mivo/harbour/harbour.pa harbourCamShape 28000 12000 32000 1\n"
                         "mivo/lighthouse/lighthouse.pa lighthouseCamShape 32000 0 48000 0.5\n"
                         "mivo/harbour/harbour.pa harbourCamShape 48000 0 60000 1\n"
                         "mivo/harbour/harbour.pa tunnelCamShape 60000 2000 64000 0.5\n"
                         "mivo/tunnel/tunnel.pa tunnelCamShape 64000 0 88000 1\n"
                         "mivo/lighthouse/lighthouse.pa lighthouseCamShape 88000 0 100000 0.6667\n"
                         "mivo/tunnel/tunnel.pa tunnelCamShape 100000 12000 112000 1\n"
                         "mivo/sea/sea.pa seaCamShape 112000 0 144000 1\n"
                         "mivo/harbour/harbour.pa quayCamShape 144000 0 160000 1\n"
                         "mivo/tunnel/tunnel.pa tunnelCamShape 160000 0 176000 1.5\n"
                         "mivo/lighthouse/lighthouse.pa lighthouseCamShape 176000 0 192000 0.5\n"
                         "mivo/closing/closing.pa closingCamShape 192000 0 204000 1\n"
                         "mivo/closing/closing.pa greetingsCamShape 204000 12000 216000 1\n");
    const mivoEditorTimeLine* menu = app.pipeline()->findTimeLine("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->timeLineEnd, 20000);
    EXPECT_EQ(entriesOf(*menu), "mivo/menu/menu.pa menuCamShape 0 0 20000 1\n");
    EXPECT_EQ(logCount("WARNING: "), 0) << logText();
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
}

TEST_F(ScriptTest, ParseErrorsAreLoggedAndReadingGoesOn)
{
    struct Case
    {
        const char* script;
        bool skipLoader;
        const char* log;
        int errors;
    };
    const Case cases[] = {
        {"init set speed 3 set loop 1 end_init begin end", false, "ERROR: ParseError: speed", 1},
        {"init end_init begin fadeScene end", false, "ERROR: ParseError: fadeScene", 1},
        // The stray 0.5 is the stray 1's complaint with another number: it is
        // counted, not written again.
        {"init end_init begin loaderPointsTable 1 0.5 end", true,
         "ERROR: ParseError: loaderPointsTable<br>\nmivoEngine v2.8 ERROR: ParseError: 1", 3},
        {"init set timeLineAt 900 set timeLineEnd 100 end_init begin end", false, "ERROR: globalStart > globalEnd", 1},
    };
    for (const Case& c : cases)
    {
        mivoTestDirectory fresh; // an empty log for each case
        EXPECT_TRUE(read(c.script, c.skipLoader).ok()) << c.script;
        EXPECT_EQ(logTextWithoutLocalReads().rfind(std::string("mivoEngine v2.8 ") + c.log + "<br>\n", 0), 0u)
            << logTextWithoutLocalReads();
        EXPECT_EQ(logCount(" ERROR: "), c.errors) << logText();
    }
    EXPECT_EQ(timeLine.loop, 1);
    EXPECT_EQ(timeLine.timeLineAt, 900);
    EXPECT_TRUE(timeLine.loaderPoints().empty());
}

TEST_F(ScriptTest, MalformedScriptsFailWithoutLoadingPastTheFault)
{
    struct Case
    {
        const char* script;
        // What the reader logs as an error, after "timeline script, line 1".
        const char* reason;
    };
    const Case cases[] = {
        {"", ": the text ends before \"init\""},
        {"no init here", " (no init here): the text ends before \"end_init\""},
        {"no start", " (no start): the text ends before \"init\""},
        {"init set loop 1", " (init set loop 1): the text ends before \"end_init\""},
        {"init end_init", " (init end_init): the text ends before \"begin\""},
        {"init end_init begin", " (init end_init begin): the text ends before \"end\""},
        {"init end_init begin loadScene \"scenes/harbour/harbour.pa\"",
         " (init end_init begin loadScene \"scenes/harbour/harbour.pa\"): the text ends before \"end\""},
        {"init set timeLineAt", " (init set timeLineAt): the text ends inside \"set timeLineAt\""},
        {"init set timeLineAt soon end_init begin end",
         " (init set timeLineAt soon end_init begin end): \"set timeLineAt\" has a value that is not a valid number"},
        {"init set loop 99999999999 end_init begin end",
         " (init set loop 99999999999 end_init begin end): \"set loop\" has a value that is not a valid number"},
        {"init set requirements 3 a b", " (init set requirements 3 a b): the text ends inside \"set requirements\""},
        {"init end_init begin loaderPointsTable 3 0.1 x end",
         " (init end_init begin loaderPointsTable 3 0.1 x end): \"loaderPointsTable\" has a value that is not a "
         "valid number"},
        {"init end_init begin loadScene \"scenes/harbour/harbour.pa end",
         " (init end_init begin loadScene \"scenes/harbour/harbour.pa end): the text ends inside \"loadScene\""},
        {"init end_init begin loadScene", " (init end_init begin loadScene): the text ends inside \"loadScene\""},
        {"init end_init begin loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot",
         " (init end_init begin loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot): the text ends inside "
         "\"loadLoaderScene\""},
        {"init end_init begin playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 end",
         " (init end_init begin playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 end): \"playScene\" has a "
         "value that is not a valid number"},
        {"init end_init begin playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 100 fast end",
         " (init end_init begin playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 100 fast end): "
         "\"playScene\" has a value that is not a valid number"},
        {"init end_init begin playScene null 0 0 100 1 end",
         " (init end_init begin playScene null 0 0 100 1 end): \"playScene\" has a value that is not a valid number"},
        {"init end_init begin loadScene \"missing.pa\" end",
         " (init end_init begin loadScene \"missing.pa\" end): scene \"missing.pa\" could not be loaded"},
        {"init end_init begin loadLoaderScene \"missing.pa\" |world cam end",
         " (init end_init begin loadLoaderScene \"missing.pa\" |world cam end): loader scene \"missing.pa\" could "
         "not be loaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        mivoTestDirectory fresh; // an empty log for each case
        EXPECT_TRUE(read(c.script).failed());
        const std::string line = std::string("ERROR: timeline script, line 1") + c.reason + "<br>\n";
        EXPECT_EQ(logCount(line), 1) << logText();
    }
    // Only the complete loads stay; the failed ones left nothing behind.
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    EXPECT_EQ(scenes.live().size(), 1u);
    EXPECT_EQ(app.pipeline()->loaderScene(), nullptr);
}

TEST_F(ScriptTest, AFailureNamesTheLineItStoppedAt)
{
    struct Case
    {
        const char* name;
        std::string script;
        const char* logged;
    };
    const std::string production = kProduction;
    const Case cases[] = {
        {"a scene that does not load",
         "init\nend_init\n\nbegin\n  loadScene \"scenes/harbour/harbour.pa\"\n\tloadScene \"gone.pa\"  \nend\n",
         "line 6 (loadScene \"gone.pa\"): scene \"gone.pa\" could not be loaded"},
        {"arguments across lines", "init\nend_init\nbegin\nplayScene null null\n0 0 100 one\nend\n",
         "line 4 (playScene null null): \"playScene\" has a value that is not a valid number"},
        {"a text cut short", production.substr(0, production.find("playScene null")),
         "line 14 (playScene \"scenes/deep sea/deep sea.pa\" |world camB 2500 100 5000 0.5): the text ends before "
         "\"end\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoTestDirectory fresh;
        app.pipeline()->unloadScenes();
        EXPECT_TRUE(read(c.script).failed());
        EXPECT_EQ(logCount(std::string("ERROR: timeline script, ") + c.logged + "<br>\n"), 1) << logText();
        EXPECT_EQ(logCount("ERROR: "), 1) << logText();
    }
}

TEST_F(ScriptTest, AFailedLoadKeepsWhatWasLoadedBefore)
{
    EXPECT_TRUE(read("init end_init begin loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam "
                     "loadScene \"scenes/harbour/harbour.pa\" loadScene \"missing.pa\" end")
                    .failed());
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    ASSERT_NE(app.pipeline()->loaderScene(), nullptr);
    EXPECT_EQ(mivoFakeScenes::node(app.pipeline()->loaderCamera())->name, "loaderCam");
}

// SIGINT or SIGTERM while the production loads: loading stops at its next
// step (before a scene is read or precompiled, once it is read, after its
// precompiling), names where it stopped and fails without an error; what
// was loaded stays with the pipeline, which deletes it.
TEST_F(ScriptTest, ARequestToEndStopsLoadingAtItsNextStep)
{
    writeFile("script.pss", kProduction);
    const std::string loader = "line 10 (loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam)";
    const std::string harbour = "line 11 (loadScene \"scenes/harbour/harbour.pa\")";
    const struct
    {
        const char* raisedAt;
        std::vector<std::string> events;
        std::string place;
    } cases[] = {
        {"load scenes/loader/loader.pa", {"load scenes/loader/loader.pa"}, loader},
        {"prepare scenes/loader/loader.pa 0",
         {"load scenes/loader/loader.pa", "prepare scenes/loader/loader.pa 0"},
         loader},
        {"load scenes/harbour/harbour.pa",
         {"load scenes/loader/loader.pa", "prepare scenes/loader/loader.pa 0", "load scenes/harbour/harbour.pa"},
         harbour},
        {"prepare scenes/harbour/harbour.pa 0",
         {"load scenes/loader/loader.pa", "prepare scenes/loader/loader.pa 0", "load scenes/harbour/harbour.pa",
          "prepare scenes/harbour/harbour.pa 0"},
         harbour},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.raisedAt);
        mivoQuitSignalWatch watch;
        scenes.events.clear();
        scenes.onEvent = [&](const std::string& event)
        {
            if (event == test.raisedAt)
                std::raise(SIGTERM);
        };
        clearLog();
        mivoWindow& window = *app.window;
        EXPECT_TRUE(window.initialise().failed());
        EXPECT_TRUE(window.loading());
        EXPECT_TRUE(window.loadingStopped());
        EXPECT_EQ(scenes.events, test.events);
        EXPECT_EQ(logCount("mivoEngine v2.8: timeline script, " + test.place +
                           ": loading stopped, the program was asked to end<br>"),
                  1)
            << logText();
        EXPECT_EQ(logCount("ERROR: "), 0) << logText();
        // A scene whose load was stopped is not reported as loaded.
        EXPECT_EQ(logCount("loaded in"), test.events.back().starts_with("prepare scenes/harbour") ? 1 : 0);
        EXPECT_EQ(logCount("precompiled in"), 0);
        EXPECT_EQ(logCount("Total loading time"), 0);
        scenes.onEvent = nullptr;
        app.pipeline()->unloadScenes();
        EXPECT_TRUE(scenes.live().empty());
    }
    EXPECT_FALSE(app.window->loadingStopped());
}

// A loader scene whose load stopped holds only the part read before the
// stop: no camera is looked for in it, so none is missing either.
TEST_F(ScriptTest, ALoaderSceneWhoseLoadStoppedIsNotSearchedForItsCamera)
{
    scenes.addFile("scenes/loader/loader.pa", {}); // the camera comes later in its script
    mivoQuitSignalWatch watch;
    scenes.onEvent = [](const std::string& event)
    {
        if (event == "load scenes/loader/loader.pa")
            std::raise(SIGTERM);
    };
    EXPECT_TRUE(read(kProduction).failed());
    scenes.onEvent = nullptr;
    EXPECT_EQ(logCount("loading stopped, the program was asked to end"), 1) << logText();
    EXPECT_EQ(logCount("WARNING: "), 0) << logText();
    EXPECT_EQ(app.pipeline()->loaderCamera(), nullptr);
}

TEST_F(ScriptTest, LoadingAPathAgainReloadsItsScene)
{
    ASSERT_TRUE(read("init end_init begin loadScene \"scenes/harbour/harbour.pa\" "
                     "loadScene \"scenes/harbour/harbour.pa\" end")
                    .ok());
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    EXPECT_EQ(scenes.events.back(), "reload scenes/harbour/harbour.pa");
    const std::string log = logTextWithoutLocalReads();
    EXPECT_EQ(log.find("loaded in: 0.12 seconds<br>\nmivoEngine v2.8: Total loading time: 0.12 seconds"),
              log.rfind("loaded in:"));
    EXPECT_EQ(log.find("precompiled in:"), log.rfind("precompiled in:"));
}

TEST_F(ScriptTest, QuotedPathsJoinTheirWordsWithOneBlank)
{
    scenes.addFile(" lone.pa", {});
    scenes.addFile("", {});
    ASSERT_TRUE(read("init end_init begin loadScene \"scenes/deep\tsea/deep\n\nsea.pa\" loadScene \" lone.pa\" "
                     "loadScene \"\" end")
                    .ok());
    EXPECT_EQ(scenePaths(), (std::vector<std::string>{"scenes/deep sea/deep sea.pa", " lone.pa", ""}));
}

TEST_F(ScriptTest, FourLoaderPointsStepTheProgressFourTimes)
{
    ASSERT_TRUE(read("init end_init begin loaderPointsTable 4 0.1 0.2 0.3 0.4 "
                     "loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam "
                     "loadScene \"scenes/harbour/harbour.pa\" loadScene \"scenes/deep sea/deep sea.pa\" end")
                    .ok());
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 1.0f);
    EXPECT_EQ(app.window->repaints, 4);
    EXPECT_EQ(timeLine.loaderStepDurations().size(), 5u);
}

TEST_F(ScriptTest, AFailingRepaintStopsLoading)
{
    app.window->failRepaint = true;
    EXPECT_TRUE(read("init end_init begin loaderPointsTable 1 1 "
                     "loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam "
                     "loadScene \"scenes/harbour/harbour.pa\" end")
                    .failed());
    EXPECT_TRUE(app.pipeline()->scenes().empty());
}

TEST_F(ScriptTest, PlaySceneOfAnUnloadedPathGivesAnEntryWithoutScene)
{
    ASSERT_TRUE(read("init end_init begin loadScene \"scenes/harbour/harbour.pa\"\n"
                     "playScene \"scenes/nowhere.pa\" |world camA 0 0 1000 1\n"
                     "playScene \"scenes/harbour/harbour.pa\" |world noSuchCam 1000 0 2000 1\n"
                     "playScene \"scenes/harbour/harbour.pa\" null null 2000 0 3000 1\n"
                     "playScene null null 3000 0 4000 1 end")
                    .ok());
    EXPECT_EQ(entries(), "- - 0 0 1000 1\nscenes/harbour/harbour.pa - 1000 0 2000 1\n"
                         "scenes/harbour/harbour.pa - 2000 0 3000 1\n- - 3000 0 4000 1\n");
    // What shows nothing by mistake is reported; "null" asks for nothing and is not.
    const std::string log = logTextWithoutLocalReads();
    EXPECT_EQ(logCount("WARNING: timeline script, line 2 (playScene \"scenes/nowhere.pa\" |world camA 0 0 1000 1): "
                       "scene \"scenes/nowhere.pa\" was never loaded, nothing is shown from 0 to 1000 ms<br>"),
              1)
        << log;
    EXPECT_EQ(
        logCount("WARNING: timeline script, line 3 (playScene \"scenes/harbour/harbour.pa\" |world noSuchCam 1000 "
                 "0 2000 1): scene \"scenes/harbour/harbour.pa\" has no camera noSuchCam under |world, nothing "
                 "is shown through it<br>"),
        1)
        << log;
    EXPECT_EQ(logCount("WARNING"), 2) << log;
}

TEST_F(ScriptTest, ReloadEntriesAddsEntriesOfLoadedScenesOnly)
{
    ASSERT_TRUE(read("init end_init begin loadScene \"scenes/harbour/harbour.pa\" "
                     "playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 1000 1 end")
                    .ok());
    writeFile("reload.pss", "init set timeLineEnd 9000 set requirements 2 a b set speed 2 end_init begin "
                            "loadScene \"scenes/deep sea/deep sea.pa\" "
                            "playScene \"scenes/harbour/harbour.pa\" |world camB 1000 50 2000 2 "
                            "playScene \"scenes/deep sea/deep sea.pa\" |world camB 2000 0 3000 1 "
                            "playScene null null 3000 0 4000 1 end");
    const std::size_t logged = logTextWithoutLocalReads().size();
    ASSERT_TRUE(timeLine.reloadEntries("reload.pss").ok());
    EXPECT_EQ(entries(), "scenes/harbour/harbour.pa camA 0 0 1000 1\n"
                         "scenes/harbour/harbour.pa camB 1000 50 2000 2\n"
                         "- - 3000 0 4000 1\n");
    EXPECT_EQ(timeLine.timeLineEnd, 9000);
    EXPECT_TRUE(rendererRequirements().empty());
    EXPECT_EQ(logTextWithoutLocalReads().substr(logged), "mivoEngine v2.8 ERROR: couldn't find containerName<br>\n");
    EXPECT_EQ(scenePaths().size(), 1u);

    EXPECT_TRUE(timeLine.reloadEntries("missing.pss").failed());
    writeFile("short.pss", "init end_init begin playScene null null 0 0");
    EXPECT_TRUE(timeLine.reloadEntries("short.pss").failed());

    // A script past its bound is refused unread (sparse: nothing is written).
    writeFile("large.pss", "");
    std::filesystem::resize_file("large.pss", mivoEditorTimeLine::kMaxScriptBytes + 1);
    EXPECT_TRUE(timeLine.reloadEntries("large.pss").failed());
    EXPECT_EQ(logCount("ERROR: timeline script large.pss refused: its " +
                       std::to_string(mivoEditorTimeLine::kMaxScriptBytes + 1) + " bytes pass the " +
                       std::to_string(mivoEditorTimeLine::kMaxScriptBytes) + " bytes a timeline script may have"),
              1)
        << logText();
}

TEST_F(ScriptTest, WrittenScriptReadsBackToTheSameState)
{
    std::string written;
    {
        ASSERT_TRUE(read(kProduction).ok());
        requireStandardCapabilities(*app.pipeline());
        writeFile("loaderTable.txt", "9\n1\n1\n1\n1\n1\n1\n1\n1\n2\n");
        std::ostringstream out;
        timeLine.serialize(out, "");
        written = out.str();
    }
    EXPECT_EQ(written, "init\n"
                       "set timeLineAt 0\n"
                       "set timeLineEnd 6000\n"
                       "set loop 1\n"
                       "set requirements 9 anisotropicFiltering depthTexture drawBuffers extendedBlending\n"
                       "\t\textendedTextureBorders frameBufferObject multitexturing textureCompression\n"
                       "\t\tvertexBufferObjects\n"
                       "end_init\n"
                       "\n"
                       "begin\n"
                       "loaderPointsTable 9  0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1\n\t\t0.2\n"
                       "\n"
                       "loadLoaderScene \"scenes/loader/loader.pa\" null null\n"
                       "loadScene \"scenes/harbour/harbour.pa\"\n"
                       "loadScene \"scenes/deep sea/deep sea.pa\"\n"
                       "\n"
                       "playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 2500 1\n"
                       "playScene \"scenes/deep sea/deep sea.pa\" |world camB 2500 100 5000 0.5\n"
                       "playScene null null 5000 0 6000 1\n"
                       "end\n");

    mivoFakeScenes otherScenes;
    otherScenes.addFile("scenes/loader/loader.pa", {});
    otherScenes.addFile("scenes/harbour/harbour.pa", {.nodes = {{"|world", "camA"}}});
    otherScenes.addFile("scenes/deep sea/deep sea.pa", {.nodes = {{"|world", "camB"}}});
    mivoRepaintTestApp otherApp;
    mivoEditorTimeLine& readBack = otherApp.timeLine();
    std::istringstream in(written);
    ASSERT_TRUE(readBack.unserialize(in, false).ok());
    EXPECT_EQ(readBack.size(), 3u);
    EXPECT_EQ(readBack.back().scene, nullptr);
    EXPECT_EQ(mivoFakeScenes::node(readBack.front().camera)->name, "camA");
    EXPECT_EQ(readBack.loaderPoints().size(), 9u);
    requireStandardCapabilities(*otherApp.pipeline());
    std::ostringstream again;
    readBack.serialize(again, "");
    EXPECT_EQ(again.str(), written);

    std::ostringstream relative;
    readBack.serialize(relative, "scenes/");
    EXPECT_NE(relative.str().find("loadScene \"harbour/harbour.pa\"\n"), std::string::npos);
}

TEST_F(ScriptTest, WriterTurnsLoaderTimingsIntoShares)
{
    constexpr uint32_t kBound = mivoEditorTimeLine::kMaxLoaderTableBytes;
    struct Case
    {
        const char* table; // null: no file
        const char* line;
        bool warned;
        // Above 0: the file is made that long, its tail zero bytes; past the
        // bound it is refused unread, with an error naming it.
        uint32_t size = 0;
    };
    const Case cases[] = {
        {nullptr, "loaderPointsTable 0 \n", false},
        {"4\n10\n30\n0\n60\n", "loaderPointsTable 4  0.1 0.3 0 0.6\n", false},
        {"2\n0\n0\n", "loaderPointsTable 2  0.5 0.5\n", true},
        {"3\n5\n5\n", "loaderPointsTable 2  0.5 0.5\n", false},
        {"many\n", "loaderPointsTable 0 \n", false},
        {"2\n1\n3\n", "loaderPointsTable 2  0.25 0.75\n", false, kBound},
        {"2\n1\n3\n", "loaderPointsTable 0 \n", false, kBound + 1},
    };
    app.pipeline()->setLoaderSceneName("loader.pa");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        mivoTestDirectory fresh;
        clearLog();
        if (c.table)
            writeFile("loaderTable.txt", c.table);
        if (c.size > 0)
            std::filesystem::resize_file("loaderTable.txt", c.size);
        std::ostringstream out;
        timeLine.serialize(out, "");
        EXPECT_NE(out.str().find(std::string("begin\n") + c.line + "\nloadLoaderScene \"loader.pa\" null null\n"),
                  std::string::npos)
            << out.str();
        EXPECT_EQ(logTextWithoutLocalReads().find("WARNING: loaderTable.txt") != std::string::npos, c.warned);
        EXPECT_EQ(logCount("ERROR: loader table loaderTable.txt refused: its " + std::to_string(c.size) +
                           " bytes pass the " + std::to_string(kBound) + " bytes a loader table may have"),
                  c.size > kBound ? 1 : 0)
            << logText();
    }
}
} // namespace
