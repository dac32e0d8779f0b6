/*
 * Checks how a timeline script is read, how it drives loading and how it is written back. A script
 * goes in through the timeline's unserialize or the window's initialise, and the checks then look
 * at the timeline's fields, the pipeline's scenes, the events of the fake scenes and the exact log
 * lines. The fake clock gives loads fixed durations, so logged seconds and loader steps can be
 * compared exactly. ScriptTest keeps one app through a test, so cases in a loop inherit what
 * earlier cases left; FaultReading brings a fresh app for a reading and returns a ScriptRead to
 * compare. Messages name script lines, so moving a line in a script constant changes expected
 * texts.
 */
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
const char* const kProduction = R"(init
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

// The log closes a finished load with two such rules around an empty line. The length of 63 is
// part of the compared text.
const std::string kRule(63, '-');

// The requirements a new pipeline holds.
void requireStandardCapabilities(mivoPreviewPipeline& pipeline)
{
    // A pipeline that holds any requirement is left as it is, so calling this after a reading
    // cannot add a name twice.
    if (!pipeline.requirements().empty())
        return;
    // The names are added out of alphabetical order, while the script writer is expected to list
    // them sorted, from anisotropicFiltering to vertexBufferObjects.
    for (const char* name :
         {"vertexBufferObjects", "frameBufferObject", "drawBuffers", "multitexturing", "depthTexture",
          "extendedTextureBorders", "extendedBlending", "anisotropicFiltering", "textureCompression"})
        pipeline.addRequirement(name);
}

// Fixture for readings into one app. Its fake scene files must be registered before a script names
// them, because a path that is not registered counts as a scene that could not be loaded. The
// pipeline and the timeline stay the same through a test, so scenes, settings and entries add up
// unless a test unloads them.
class ScriptTest : public mivoTestFixture
{
protected:
    ScriptTest()
    {
        // The loader's 7 ms are there to be left out: neither the logged loading time nor the
        // written loader timings contain them.
        scenes.addFile("scenes/loader/loader.pa", {.nodes = {{"|world|pivot", "loaderCam"}}, .loadMs = 7});
        // Two cameras under one parent let entries use the same scene through different cameras.
        // The load and prepare times are distinct, so that a step's duration tells which step it
        // was.
        scenes.addFile("scenes/harbour/harbour.pa",
                       {.nodes = {{"|world", "camA"}, {"|world", "camB"}}, .loadMs = 120, .prepareMs = 30});
        scenes.addFile("scenes/deep sea/deep sea.pa", {.nodes = {{"|world", "camB"}}, .loadMs = 80, .prepareMs = 20});
        // The renderer has to be in place before a script is read, since the names of "set
        // requirements" are read back from it.
        app.window->setRenderer(&renderer);
    }

    // The capabilities the script required of the renderer, in order.
    std::vector<std::string> rendererRequirements() const
    {
        // Built from the renderer and not from the pipeline: the two keep separate lists, and a
        // script's own requirements are checked on the renderer.
        std::vector<std::string> names;
        for (const mivoRendererRequirement& requirement : renderer.requirements())
            names.push_back(requirement.extension);
        return names;
    }

    // Returns the reader's status, so a test can expect success or failure. The text comes from a
    // string stream, yet messages still name script.pss. With skipLoader set, the loader
    // statements are not known to the reader and are reported as unknown words.
    mivoStatus read(const std::string& text, bool skipLoader = false)
    {
        std::istringstream in(text);
        return timeLine.unserialize(in, skipLoader);
    }

    std::string entries() const { return entriesOf(timeLine); }

    // Every entry of a timeline as "scene camera start offset end speed".
    static std::string entriesOf(const mivoEditorTimeLine& timeLine)
    {
        // Static, so that it can also print a timeline other than the fixture's, such as the
        // production's "menu".
        std::ostringstream text;
        for (const mivoEditorTimeLineNode& entry : timeLine)
        {
            // A null scene or camera is printed as "-", which keeps the number of columns fixed
            // and makes an entry that shows nothing visible in the comparison, as in "- - 5000 0
            // 6000 1".
            text << (entry.scene ? mivoFakeScenes::scene(entry.scene)->path : "-") << ' '
                 << (entry.camera ? mivoFakeScenes::node(entry.camera)->name : "-") << ' ' << entry.start << ' '
                 << entry.offset << ' ' << entry.end << ' ' << entry.speed << '\n';
        }
        return text.str();
    }

    std::vector<std::string> scenePaths() const
    {
        // The paths come in loading order. The loader scene is not among them, even while it is
        // alive, because the pipeline holds it apart from its scenes.
        std::vector<std::string> paths;
        for (mivoNodeContainer* scene : app.pipeline()->scenes())
            paths.push_back(mivoFakeScenes::scene(scene)->path);
        return paths;
    }

    // The order of these members matters, since they are built downwards and destroyed upwards:
    // the fake scenes keep the clock's address, and the app has to go before the renderer it was
    // given and before the fake scenes that its pipeline uses.
    mivoFakeClock clock{1000};
    mivoFakeScenes scenes{&clock};
    mivoRecordingRenderer renderer;
    mivoRepaintTestApp app;
    // Bound to the app's own timeline, so it has to stay below the app.
    mivoEditorTimeLine& timeLine = app.timeLine();
};

// Follows one complete reading from end to end: settings, scenes, entries, progress, timings and
// log. Tests further down vary single parts of this path.
TEST_F(ScriptTest, ReadsSettingsLoadsScenesAndFillsTheTimeline)
{
    ASSERT_TRUE(read(kProduction).ok());

    // The script asks for 5000, but its last entry ends at 6000, and a timeline's end is raised to
    // its entries' end.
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
    // The name outlives the scene, because writing the script back needs it for the
    // loadLoaderScene line.
    EXPECT_EQ(pipeline.loaderSceneName(), "scenes/loader/loader.pa");
    // Two of the three loaded scenes are left, the harbour and the deep sea; the loader scene was
    // destroyed.
    EXPECT_EQ(scenes.live().size(), 2u);
    // A scene is prepared directly after its own load and before the next load begins. The destroy
    // event comes last, so the loader scene was still there to be shown during the loading steps.
    EXPECT_EQ(scenes.events,
              (std::vector<std::string>{"load scenes/loader/loader.pa", "prepare scenes/loader/loader.pa 0",
                                        "load scenes/harbour/harbour.pa", "prepare scenes/harbour/harbour.pa 0",
                                        "load scenes/deep sea/deep sea.pa", "prepare scenes/deep sea/deep sea.pa 0",
                                        "destroy scenes/loader/loader.pa"}));

    // One loader step when the first scene starts, two per scene loaded.
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 1.0f);
    // The table has five points of 0.2, one for each of the 1 + 2 + 2 steps, so the progress ends
    // at 1.0 after five repaints. A table with fewer points gives fewer repaints.
    EXPECT_EQ(app.window->repaints, 5);
    std::ostringstream timings;
    timeLine.writeLoaderTimings(timings);
    // The first number is the count of steps. The first step took 0 ms, then come load and prepare
    // times in pairs: 120 and 30 for the harbour, 80 and 20 for the deep sea.
    EXPECT_EQ(timings.str(), "5\n0\n120\n30\n80\n20\n");

    EXPECT_EQ(logTextWithoutLocalReads(),
              "mivoEngine v2.8: TimeLine: demo successfully registered.<br>\n"
              "mivoEngine v2.8: Scene: scenes/harbour/harbour.pa loaded in: 0.12 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/harbour/harbour.pa precompiled in: 0.03 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/deep sea/deep sea.pa loaded in: 0.08 seconds<br>\n"
              "mivoEngine v2.8: Scene: scenes/deep sea/deep sea.pa precompiled in: 0.02 seconds<br>\n"
              "mivoEngine v2.8 WARNING: set timeLineEnd 5000 takes no effect: the timeline's entries raise its end "
              "to 6000 in timeline script script.pss line 3<br>\n"
              "mivoEngine v2.8: Total loading time: 0.2 seconds<br>\n"
              "mivoEngine v2.8: Total precompiling time: 0.05 seconds<br>\n"
              "mivoEngine v2.8: " +
                  kRule + "<br>\nmivoEngine v2.8: <br>\nmivoEngine v2.8: " + kRule + "<br>\n");
}

// The production's own script reads to the same settings and entries, with
// nothing to report.
TEST_F(ScriptTest, TheProductionsScriptReadsAsItAlwaysHas)
{
    // Fake scene files stand behind the paths of the real script, so the script's text is the real
    // one while no real scene is loaded.
    scenes.addProductionFiles();
    // Binary mode hands the reader the file's line ends unchanged, since finding them is the
    // reader's own work.
    std::ifstream script(mivoProductionData::dataFolder() + "/script.pss", std::ios::binary);
    ASSERT_TRUE(script.is_open());
    ASSERT_TRUE(timeLine.unserialize(script, false).ok());

    EXPECT_EQ(timeLine.timeLineAt, 0);
    // Equals the end of the last entry, so no warning about a raised end is due.
    EXPECT_EQ(timeLine.timeLineEnd, 216000);
    EXPECT_EQ(timeLine.loop, 0);
    EXPECT_EQ(rendererRequirements(), (std::vector<std::string>{"vertexBufferObjects", "frameBufferObject"}));
    // Fifteen points match the steps of seven scenes: one when the first scene starts and two per
    // scene. They add up to 1, which a change to the script's table has to keep for the progress
    // to end full.
    EXPECT_EQ(timeLine.loaderPoints(), (std::vector<float>{0.05f, 0.04f, 0.04f, 0.15f, 0.2f, 0.1f, 0.1f, 0.05f, 0.05f,
                                                           0.05f, 0.05f, 0.04f, 0.04f, 0.02f, 0.02f}));
    EXPECT_EQ(app.pipeline()->loaderSceneName(), "mivo/loader/loader.pa");
    // Event 0 is the loader scene's load, so event 1 shows that it was prepared before any other
    // scene was read.
    EXPECT_EQ(scenes.events[1], "prepare mivo/loader/loader.pa 0");
    EXPECT_EQ(scenePaths(),
              (std::vector<std::string>{"mivo/title/title.pa", "mivo/harbour/harbour.pa",
                                        "mivo/lighthouse/lighthouse.pa", "mivo/tunnel/tunnel.pa", "mivo/sea/sea.pa",
                                        "mivo/closing/closing.pa", "mivo/menu/menu.pa"}));
    // The entries follow one another without a gap: the end of one is the start of the next, from
    // 0 to 216000. A scene may come back later with another camera, offset or speed.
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
    // The menu has a timeline of its own, found by name. Its entry starts at 0 again and is absent
    // from the demo's entries above, though its scene was loaded by the same script.
    const mivoEditorTimeLine* menu = app.pipeline()->findTimeLine("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->timeLineEnd, 20000);
    EXPECT_EQ(menu->loop, 1) << "the menu waits for the viewer";
    EXPECT_EQ(entriesOf(*menu), "mivo/menu/menu.pa menuCamShape 0 0 20000 1\n");
    EXPECT_EQ(logCount("WARNING: "), 0) << logText();
    EXPECT_EQ(logCount("ERROR: "), 0) << logText();
}

// Faults that the reader names and steps over, returning success. The cases share one timeline, so
// the checks after the loop see what they left together.
TEST_F(ScriptTest, ParseErrorsAreLoggedAndReadingGoesOn)
{
    struct Case
    {
        const char* script;
        bool skipLoader;
        const char* log;
        int errors;
    };
    // In the first case "speed" is skipped with its value, but the skipping stops at the next
    // "set", so "set loop 1" on the same line still takes effect. In the last case the start of
    // 900 is reported as above the end of 100 and is kept all the same.
    const Case cases[] = {
        {"init set speed 3 set loop 1 end_init begin end", false,
         "ERROR: ParseError: speed (skipped with \"3\", the word after it on its line) in timeline script script.pss "
         "line 1",
         1},
        {"init end_init begin fadeScene end", false,
         "ERROR: ParseError: fadeScene in timeline script script.pss line 1", 1},
        // Without the loader its statements are words of no command, named
        // with the words after them on their line.
        {"init end_init begin loaderPointsTable 1 0.5 end", true,
         "ERROR: ParseError: loaderPointsTable (skipped with \"1 0.5\", the words after it on its line) in timeline "
         "script script.pss line 1",
         1},
        {"init set timeLineAt 900\nset timeLineEnd 100 end_init begin end", false,
         "ERROR: globalStart > globalEnd (900 > 100) in timeline script script.pss line 2", 1},
    };
    for (const Case& c : cases)
    {
        mivoTestDirectory fresh; // an empty log for each case
        EXPECT_TRUE(read(c.script, c.skipLoader).ok()) << c.script;
        // Compares the whole message, up to its line end, and expects it once; the next check
        // counts errors of any text, so an extra message fails as well.
        EXPECT_EQ(logCount(std::string("mivoEngine v2.8 ") + c.log + "<br>\n"), 1) << logTextWithoutLocalReads();
        EXPECT_EQ(logCount(" ERROR: "), c.errors) << logText();
    }
    // The loop value comes from the first case and the start from the last one, as the cases
    // between do not set them. The loader points stay empty because that statement was skipped.
    EXPECT_EQ(timeLine.loop, 1);
    EXPECT_EQ(timeLine.timeLineAt, 900);
    EXPECT_TRUE(timeLine.loaderPoints().empty());
}

// A small script with a line for each kind of statement; the faults below
// change one of them at a time.
const char* const kFaultFixture = "init\n"                                                                  // 1
                                  "set timeLineAt 0\n"                                                      // 2
                                  "set timeLineEnd 4000\n"                                                  // 3
                                  "set loop 1\n"                                                            // 4
                                  "set requirements 2 vertexBufferObjects frameBufferObject\n"              // 5
                                  "end_init\n"                                                              // 6
                                  "begin\n"                                                                 // 7
                                  "loaderPointsTable 2 0.5 0.5\n"                                           // 8
                                  "loadScene \"scenes/harbour/harbour.pa\"\n"                               // 9
                                  "playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 2000 1\n"        // 10
                                  "playScene \"scenes/harbour/harbour.pa\" |world camB 2000 100 4000 0.5\n" // 11
                                  "timeLine \"menu\" 3000\n"                                                // 12
                                  "playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 3000 1\n"        // 13
                                  "end\n";                                                                  // 14

// What a reading gave: the settings, the loader points and the entries of
// the demo's timeline and of "menu" (camera, start, offset, end, speed).
struct ScriptRead
{
    // The defaults are what kFaultFixture gives unchanged, so a case states just the difference
    // its fault makes. Changing the fixture script means changing these values too.
    int32_t at = 0;
    int32_t end = 4000;
    int32_t loop = 1;
    std::vector<std::string> requirements{"vertexBufferObjects", "frameBufferObject"};
    std::vector<float> points{0.5f, 0.5f};
    std::vector<std::string> demo{"camA 0 0 2000 1", "camB 2000 100 4000 0.5"};
    int32_t menuEnd = 3000;
    int32_t menuLoop = 0;
    std::vector<std::string> menu{"camA 0 0 3000 1"};

    // Puts the whole state into one text, so that a failed comparison shows both states side by
    // side. The menu's loop is printed as on or off, not as a number.
    std::string text() const
    {
        std::ostringstream text;
        text << "at " << at << ", end " << end << ", loop " << loop << "\nrequirements";
        for (const std::string& name : requirements)
            text << ' ' << name;
        text << "\npoints";
        for (float point : points)
            text << ' ' << point;
        text << "\ndemo:";
        for (const std::string& entry : demo)
            text << "\n  " << entry;
        text << "\nmenu " << menuEnd << (menuLoop != 0 ? " loop" : "") << ':';
        for (const std::string& entry : menu)
            text << "\n  " << entry;
        return text.str();
    }
};

// Gives one string per entry, so that a case can remove or replace a single entry of the expected
// list. The scene is left out, as the fault scripts play from one scene.
std::vector<std::string> entryLines(const mivoEditorTimeLine& timeLine)
{
    std::vector<std::string> lines;
    for (const mivoEditorTimeLineNode& entry : timeLine)
    {
        std::ostringstream line;
        line << (entry.camera ? mivoFakeScenes::node(entry.camera)->name : "-") << ' ' << entry.start << ' '
             << entry.offset << ' ' << entry.end << ' ' << entry.speed;
        lines.push_back(line.str());
    }
    return lines;
}

// One reading of a script into a fresh pipeline's "demo" timeline, as the
// player reads it.
struct FaultReading
{
    FaultReading()
    {
        // Only the harbour scene is registered, since the fault script has no loader scene and
        // loads nothing else.
        scenes.addFile("scenes/harbour/harbour.pa", {.nodes = {{"|world", "camA"}, {"|world", "camB"}}});
        app.window->setRenderer(&renderer);
    }

    // Reads into the pipeline's demo timeline and copies the outcome into a ScriptRead. The status
    // is expected to be good whatever the fault, because these faults cost a statement and not the
    // script. Calling it twice on one object reads into the same pipeline, and what the first
    // reading set is still there.
    ScriptRead read(const std::string& script)
    {
        std::istringstream in(script);
        mivoEditorTimeLine& timeLine = *app.pipeline()->demoTimeLine();
        EXPECT_TRUE(timeLine.unserialize(in, false).ok());
        ScriptRead read;
        read.at = timeLine.timeLineAt;
        read.end = timeLine.timeLineEnd;
        read.loop = timeLine.loop;
        // A ScriptRead starts with the fixture's expected names, so without clearing them the
        // recorded names would be added behind two that were never read.
        read.requirements.clear();
        for (const mivoRendererRequirement& requirement : renderer.requirements())
            read.requirements.push_back(requirement.extension);
        read.points = timeLine.loaderPoints();
        read.demo = entryLines(timeLine);
        const mivoEditorTimeLine* menu = app.pipeline()->findTimeLine("menu");
        // A menu that is missing reads as end 0 without entries, which differs from the expected
        // state and shows up as a failed comparison, not as a null access.
        read.menuEnd = menu ? menu->timeLineEnd : 0;
        read.menuLoop = menu ? menu->loop : 0;
        read.menu = menu ? entryLines(*menu) : std::vector<std::string>();
        return read;
    }

    // The same order as in ScriptTest, for the same reasons of lifetime.
    mivoFakeClock clock{1000};
    mivoFakeScenes scenes{&clock};
    mivoRecordingRenderer renderer;
    mivoRepaintTestApp app;
};

// The text with each LF replaced by the line end.
std::string withLineEnds(const std::string& text, const char* lineEnd)
{
    // Works on a finished text with LF line ends. With "\r\n" the text "a\nb" becomes "a\r\nb",
    // and the number of lines stays the same, so the expected line numbers hold for all forms.
    std::string ended;
    for (const char c : text)
        ended += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    return ended;
}

using ScriptFaults = mivoTestFixture;

// Every fault is named with the script's file and line, what comes after
// it reads as in the unchanged script, and the script loads.
TEST_F(ScriptFaults, EachFaultIsNamedAtItsLineAndTheRestReadsAsBefore)
{
    // Ends nearly every expected message, followed by the line number.
    const std::string in = " in timeline script script.pss line ";
    // The skipped words are quoted as they stand in the script. The path brings its own quotes, so
    // the text begins with two.
    const std::string lostEntry = "\"\"scenes/harbour/harbour.pa\" |world camB 2000 100 4000 0.5\"";
    const std::string blackAfterMenu =
        "WARNING: timeLine \"menu\" shows black from 3000 ms, where its entries end, to its end ";
    // A fault is made by replacing the first occurrence of "from" in the fixture script with "to".
    // The function "change" edits the expected state to what the fault costs, and "logged" lists
    // the expected warnings and errors in order, without the program's name. An empty list says
    // that the change is valid and must stay silent.
    struct Case
    {
        const char* what;
        std::string from;
        std::string to;
        void (*change)(ScriptRead&);
        std::vector<std::string> logged;
        // Applied to the whole text after the change.
        std::string (*whole)(std::string) = nullptr;
    };
    // For faults that leave the settings and entries as in the unchanged script.
    const auto same = [](ScriptRead&) {};
    const Case cases[] = {
        // The settings section.
        {"a misspelt set",
         "set loop 1",
         "sett loop 1",
         [](ScriptRead& r) { r.loop = 0; },
         {"WARNING: words that no setting reads were skipped: \"sett loop 1\"" + in + "4"}},
        {"a run of words that no setting reads, over two lines",
         "set loop 1",
         "sett loop 1\n  loop 1",
         [](ScriptRead& r) { r.loop = 0; },
         {"WARNING: words that no setting reads were skipped: \"sett\" and the 4 words after it" + in + "4"}},
        {"an unknown key",
         "set timeLineAt 0",
         "set timLinAt 200000",
         same,
         {"ERROR: ParseError: timLinAt (skipped with \"200000\", the word after it on its line)" + in + "2"}},
        {"a value in the float form",
         "set timeLineEnd 4000",
         "set timeLineEnd 6e4",
         [](ScriptRead& r) { r.end = 60000; },
         {}},
        {"a value with a tail",
         "set timeLineAt 0",
         "set timeLineAt 200000x",
         same,
         {"ERROR: set timeLineAt skipped: its value \"200000x\" is a number with a tail" + in + "2"}},
        {"a word after a value",
         "set timeLineAt 0",
         "set timeLineAt 0 200000",
         same,
         {"WARNING: words that no setting reads were skipped: \"200000\", left after set timeLineAt" + in + "2"}},
        {"a value past 32 bits",
         "set loop 1",
         "set loop 99999999999",
         [](ScriptRead& r) { r.loop = 0; },
         {"ERROR: set loop skipped: its value \"99999999999\" is no whole 32-bit integer" + in + "4"}},
        {"a value left out",
         "set timeLineEnd 4000",
         "set timeLineEnd",
         [](ScriptRead& r) { r.end = 60000; },
         {"ERROR: set timeLineEnd skipped: its value is missing before \"set\"" + in + "3"}},
        {"requirements counting more names than follow",
         "set requirements 2",
         "set requirements 3",
         same,
         {"ERROR: set requirements counts 3 names, 2 follow it" + in + "5"}},
        {"requirements counting fewer names than follow",
         "set requirements 2",
         "set requirements 1",
         [](ScriptRead& r) { r.requirements = {"vertexBufferObjects"}; },
         {"ERROR: set requirements counts 1 name, more follow it: \"frameBufferObject\" is skipped" + in + "5"}},
        // The command section.
        {"numbers in the float form", "2000 100 4000 0.5", "2e3 1e2 4e3 5e-1", same, {}},
        {"a misspelt command",
         "playScene \"scenes/harbour/harbour.pa\" |world camB",
         "playScen \"scenes/harbour/harbour.pa\" |world camB",
         [](ScriptRead& r) { r.demo.pop_back(); },
         {"ERROR: ParseError: playScen (skipped with " + lostEntry + ", the words after it on its line)" + in + "11"}},
        {"a word left after a command",
         "4000 0.5",
         "4000 0.5 1",
         same,
         {"ERROR: ParseError: 1, left after playScene" + in + "11"}},
        {"a speed with a tail",
         "0 0 2000 1\n",
         "0 0 2000 1x\n",
         [](ScriptRead& r) { r.demo.erase(r.demo.begin()); },
         {"ERROR: playScene skipped: its speed \"1x\" is a number with a tail" + in + "10"}},
        // A float is a finite number within the float range.
        {"a speed that is no finite number",
         "0 0 2000 1\n",
         "0 0 2000 nan\n",
         [](ScriptRead& r) { r.demo.erase(r.demo.begin()); },
         {"ERROR: playScene skipped: its speed \"nan\" is no finite number" + in + "10"}},
        {"a speed that rounds to zero",
         "0 0 2000 1\n",
         "0 0 2000 1e-400\n",
         [](ScriptRead& r) { r.demo.erase(r.demo.begin()); },
         {"ERROR: playScene skipped: its speed \"1e-400\" rounds to zero" + in + "10"}},
        {"values across lines, the last no number",
         "|world camB 2000 100 4000 0.5",
         "|world camB\n2000 100 4000 half",
         [](ScriptRead& r) { r.demo.pop_back(); },
         {"ERROR: playScene skipped: its speed \"half\" is no number" + in + "12"}},
        {"a timeline's end in the float form", "\"menu\" 3000", "\"menu\" 3e3", same, {}},
        {"a timeline that loops", "\"menu\" 3000", "\"menu\" 3000 loop", [](ScriptRead& r) { r.menuLoop = 1; }, {}},
        {"a word other than loop after a timeline's end",
         "\"menu\" 3000",
         "\"menu\" 3000 again",
         same,
         {"ERROR: ParseError: again, left after timeLine" + in + "12"}},
        {"loop on the line after a timeline's end",
         "\"menu\" 3000",
         "\"menu\" 3000\nloop",
         same,
         {"ERROR: ParseError: loop" + in + "13"}},
        {"a loop without an end",
         "\"menu\" 3000",
         "\"menu\" loop",
         [](ScriptRead& r) { r.menuEnd = 60000; },
         {"ERROR: timeLine \"menu\" keeps its end 60000 ms and does not loop: its end \"loop\" is no number" + in +
              "12",
          blackAfterMenu + "60000 ms" + in + "12"}},
        {"a timeline's end with a tail",
         "\"menu\" 3000",
         "\"menu\" 3000x",
         [](ScriptRead& r) { r.menuEnd = 60000; },
         {"ERROR: timeLine \"menu\" keeps its end 60000 ms and does not loop: its end \"3000x\" is a number with a "
          "tail" +
              in + "12",
          blackAfterMenu + "60000 ms" + in + "12"}},
        {"a timeline's end past its entries",
         "\"menu\" 3000",
         "\"menu\" 5000",
         [](ScriptRead& r) { r.menuEnd = 5000; },
         {blackAfterMenu + "5000 ms" + in + "12"}},
        {"a timeline named with no entries",
         "end\n",
         "timeLine \"credits\" 2000\nend\n",
         same,
         {"WARNING: timeLine \"credits\" has no entries: it shows black up to its end 2000 ms" + in + "14"}},
        {"a later line without loop for a looping timeline",
         "\"menu\" 3000\n",
         "\"menu\" 3000 loop\ntimeLine \"menu\" 3000\n",
         [](ScriptRead& r) { r.menuLoop = 1; },
         {"WARNING: timeLine \"menu\" 3000 keeps the timeline looping, as line 12 set it" + in + "13"}},
        {"the demo's end and loop on a timeLine line",
         "set loop 1",
         "set loop 0",
         [](ScriptRead& r) { r.loop = 0; },
         {"WARNING: timeLine \"demo\" 6000 loop takes no effect: the demo keeps its end 4000 ms, as set timeLineEnd "
          "has it, and does not loop, as neither set loop nor the settings' loop is on" +
          in + "8"},
         [](std::string text)
         { return text.replace(text.find("begin\n"), 6, "begin\ntimeLine \"demo\" 6000 loop\n"); }},
        {"loader points counted below 0",
         "loaderPointsTable 2",
         "loaderPointsTable -1",
         [](ScriptRead& r) { r.points.clear(); },
         {"ERROR: loaderPointsTable skipped: its count -1 is below 0" + in + "8"}},
        {"a loader point beyond the float range",
         "loaderPointsTable 2 0.5",
         "loaderPointsTable 2 1e400",
         [](ScriptRead& r) { r.points.clear(); },
         {"ERROR: loaderPointsTable skipped: its value \"1e400\" is beyond the float range" + in + "8"}},
        {"loader points counting more values than follow",
         "loaderPointsTable 2",
         "loaderPointsTable 3",
         same,
         {"ERROR: loaderPointsTable counts 3 values, 2 follow it" + in + "8"}},
        {"loader points counting fewer values than follow",
         "loaderPointsTable 2",
         "loaderPointsTable 1",
         [](ScriptRead& r) { r.points = {0.5f}; },
         {"ERROR: loaderPointsTable counts 1 value, more follow it: \"0.5\" is skipped" + in + "8"}},
        // Line ends, marks and bytes.
        {"lines ended by CR alone",
         "playScene \"scenes/harbour/harbour.pa\" |world camB",
         "playScen \"scenes/harbour/harbour.pa\" |world camB",
         [](ScriptRead& r) { r.demo.pop_back(); },
         {"ERROR: ParseError: playScen (skipped with " + lostEntry + ", the words after it on its line)" + in + "11"},
         [](std::string text) { return withLineEnds(text, "\r"); }},
        {"lines ended by CR LF",
         "playScene \"scenes/harbour/harbour.pa\" |world camB",
         "playScen \"scenes/harbour/harbour.pa\" |world camB",
         [](ScriptRead& r) { r.demo.pop_back(); },
         {"ERROR: ParseError: playScen (skipped with " + lostEntry + ", the words after it on its line)" + in + "11"},
         [](std::string text) { return withLineEnds(text, "\r\n"); }},
        {"a byte-order mark", "", "", same, {}, [](std::string text) { return "\xEF\xBB\xBF" + text; }},
        {"a NUL byte in a word",
         "set loop 1",
         std::string("set lo\0op 1", 11),
         [](ScriptRead& r) { r.loop = 0; },
         {"ERROR: ParseError: lo\\x00op (skipped with \"1\", the word after it on its line)" + in + "4"}},
        // Entries that never play.
        {"a reversed range",
         "2000 100 4000 0.5",
         "4000 100 2000 0.5",
         [](ScriptRead& r) { r.demo[1] = "camB 4000 100 2000 0.5"; },
         {"WARNING: the entry from 4000 to 2000 ms never plays: it ends before it starts" + in + "11"}},
        {"an entry that the entries before it cover",
         "2000 100 4000 0.5",
         "500 100 2000 0.5",
         [](ScriptRead& r) { r.demo[1] = "camB 500 100 2000 0.5"; },
         {"WARNING: the entry from 500 to 2000 ms never plays: the entries before it take its whole span" + in + "11"}},
        {"an entry that only overlaps the one before it",
         "2000 100 4000 0.5",
         "1000 100 4000 0.5",
         [](ScriptRead& r) { r.demo[1] = "camB 1000 100 4000 0.5"; },
         {}},
        // Quotes left open.
        {"a path left open before the camera",
         "\"scenes/harbour/harbour.pa\" |world camA 0 0 2000 1",
         "\"scenes/harbour/harbour.pa |world camA 0 0 2000 1",
         [](ScriptRead& r) { r.demo.erase(r.demo.begin()); },
         {"ERROR: playScene skipped: its path \"\"scenes/harbour/harbour.pa |world camA 0 0 2000 1\" has no closing "
          "double quote before its line's end" +
          in + "10"}},
        {"a path left open at its statement's end",
         "loadScene \"scenes/harbour/harbour.pa\"",
         "loadScene \"scenes/harbour/harbour.pa",
         same,
         {"ERROR: loadScene: its path \"\"scenes/harbour/harbour.pa\" has no closing double quote, it ends at its "
          "line's end" +
          in + "9"}},
        // Values the player cannot follow.
        {"a start other than 0",
         "set timeLineAt 0",
         "set timeLineAt 1500",
         [](ScriptRead& r) { r.at = 1500; },
         {"WARNING: set timeLineAt 1500 takes no effect: the player starts the timeline at 0 once it has loaded" + in +
          "2"}},
        {"an end before the entries' end",
         "set timeLineEnd 4000",
         "set timeLineEnd 3000",
         same,
         {"WARNING: set timeLineEnd 3000 takes no effect: the timeline's entries raise its end to 4000" + in + "3"}},
        {"a timeline's end before its entries' end",
         "\"menu\" 3000",
         "\"menu\" 2",
         same,
         {"WARNING: timeLine \"menu\" end 2 takes no effect: the timeline's entries raise its end to 3000" + in +
          "12"}},
        // Words outside the sections.
        {"words before init",
         "init\n",
         "notes init\n",
         same,
         {"WARNING: words before \"init\" were skipped: \"notes\"" + in + "1"}},
        {"words between the sections",
         "begin\n",
         "scenes follow begin\n",
         same,
         {"WARNING: words between \"end_init\" and \"begin\" were skipped: \"scenes follow\"" + in + "7"}},
        {"words after end",
         "end\n",
         "end of the script\n",
         same,
         {"WARNING: words after \"end\" were not read: \"of the script\"" + in + "14"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string script = kFaultFixture;
        // The assertion guards against a case whose text no longer occurs after an edit of the
        // fixture script. An empty "from" is found at position 0 and changes nothing.
        const size_t at = script.find(c.from);
        ASSERT_NE(at, std::string::npos);
        script.replace(at, c.from.size(), c.to);
        // Runs after the replacement, because the search texts contain LF and would not be found
        // once the line ends were converted.
        if (c.whole)
            script = c.whole(script);
        // The cases share one test directory and log, so the lines of the case before have to go
        // first.
        clearLog();
        ScriptRead expected;
        c.change(expected);
        // A new FaultReading for every case keeps scenes, loops and the menu timeline of one
        // reading from reaching the next.
        EXPECT_EQ(FaultReading().read(script).text(), expected.text());
        std::vector<std::string> problems = logLinesWithoutLocalReads();
        // Progress messages are dropped, while warnings and errors remain. The comparison below
        // takes the whole list, so one fault that causes a second, unexpected message is caught
        // too.
        std::erase_if(problems, [](const std::string& line) { return line.starts_with("INFO"); });
        EXPECT_EQ(problems, c.logged);
    }
}

// A timeLine line naming the demo takes neither its end nor its loop: it
// says what the demo keeps and whether the player loops it, with what has it
// so. The script's set loop and the settings' loop each loop the demo,
// neither turning the other off; benchmark mode turns both off. The demo's
// clock past its end then does as the line said.
TEST_F(ScriptFaults, TheDemosTimeLineLineSaysWhetherThePlayerLoopsIt)
{
    // The first three values decide whether the demo loops. The last flag only says whether the
    // line itself ends in "loop", which must make no difference to the outcome.
    struct Case
    {
        int32_t settingsLoop;
        int32_t setLoop;
        int32_t benchmark;
        bool lineLoops;
        // The part of the warning that says whether the demo loops and why. Its first word also
        // decides what the clock check expects.
        std::string held;
    };
    const std::string neither = "does not loop, as neither set loop nor the settings' loop is on";
    const std::string bySettings = "loops, as the settings' loop 1 has it";
    const std::string byScript = "loops, as set loop 1 has it";
    const std::string byBoth = "loops, as set loop 1 and the settings' loop 1 have it";
    const std::string byBenchmark = "does not loop, as the settings' benchmark 1 has it";
    // The first eight rows go through the combinations of the two loop values with the line's
    // "loop" off and on. Benchmark is given as the reason only if there was a loop to turn off:
    // with both loops at 0 the reason stays "neither". A settings value of 2 loops as well and is
    // named as 2.
    const Case cases[] = {
        {0, 0, 0, false, neither},    {0, 0, 0, true, neither},
        {1, 0, 0, false, bySettings}, {1, 0, 0, true, bySettings},
        {0, 1, 0, false, byScript},   {0, 1, 0, true, byScript},
        {1, 1, 0, false, byBoth},     {1, 1, 0, true, byBoth},
        {1, 0, 1, true, byBenchmark}, {0, 1, 1, false, byBenchmark},
        {0, 0, 1, true, neither},     {2, 0, 0, false, "loops, as the settings' loop 2 has it"},
    };
    for (const Case& c : cases)
    {
        const std::string line = std::string("timeLine \"demo\" 6000") + (c.lineLoops ? " loop" : "");
        SCOPED_TRACE("settings' loop " + std::to_string(c.settingsLoop) + ", set loop " + std::to_string(c.setLoop) +
                     ", benchmark " + std::to_string(c.benchmark) + ", " + line);
        FaultReading reading;
        // Set before the reading, because the warning's text is made from these values; the same
        // object goes to advanceClock below.
        mivoInitializationFile& settings = reading.app.pipeline()->settings();
        settings.loop = c.settingsLoop;
        settings.benchmark = c.benchmark;
        std::string script = kFaultFixture;
        const std::string setLoop = "set loop 1\n";
        const std::string begin = "begin\n";
        script.replace(script.find(setLoop), setLoop.size(), "set loop " + std::to_string(c.setLoop) + "\n");
        script.replace(script.find(begin), begin.size(), begin + line + "\n");
        clearLog();
        reading.read(script);
        std::vector<std::string> warnings = logLinesWithoutLocalReads();
        // Keeps warnings alone, so that the comparison covers exactly one expected line.
        std::erase_if(warnings, [](const std::string& logged) { return !logged.starts_with("WARNING: "); });
        EXPECT_EQ(warnings, std::vector<std::string>{"WARNING: " + line +
                                                     " takes no effect: the demo keeps its end 4000 ms, as set "
                                                     "timeLineEnd has it, and " +
                                                     c.held + " in timeline script script.pss line 8"});

        mivoEditorTimeLine& demo = *reading.app.pipeline()->demoTimeLine();
        // The message is compared with real behaviour: the clock moves to 4001 ms, one past the
        // demo's end of 4000. Had the line's end of 6000 been taken, the timeline would still be
        // playing here.
        demo.restartClock();
        reading.clock.advance(4001);
        // A message that begins with "loops" must go with a clock that reports looped, and any
        // other with one that reports ended.
        EXPECT_EQ(demo.advanceClock(settings, false),
                  c.held.starts_with("loops") ? mivoTimeLineProgress::looped : mivoTimeLineProgress::ended);
    }
}

// A timeline that loops before the script is read (a script read twice into
// one pipeline) is kept looping by a line without "loop" as it was: no line
// of this reading set it.
TEST_F(ScriptFaults, ALineWithoutLoopKeepsATimeLineThatLoopedBeforeTheReading)
{
    // One FaultReading is used for both readings, as the menu timeline has to survive from the
    // first into the second.
    FaultReading reading;
    std::string looping = kFaultFixture;
    const std::string menu = "timeLine \"menu\" 3000\n";
    looping.replace(looping.find(menu), menu.size(), "timeLine \"menu\" 3000 loop\n");
    reading.read(looping);
    clearLog();
    // The second script has no "loop", so a fresh pipeline would give 0. The value 1 can come only
    // from the first reading.
    EXPECT_EQ(reading.read(kFaultFixture).menuLoop, 1);
    std::vector<std::string> kept = logLinesWithoutLocalReads();
    // Picks the one message under test; whatever else the second reading logs plays no part here.
    std::erase_if(kept, [](const std::string& logged) { return logged.find("looping") == std::string::npos; });
    EXPECT_EQ(kept, std::vector<std::string>{"WARNING: timeLine \"menu\" 3000 keeps the timeline looping, as it was in "
                                             "timeline script script.pss line 12"});
}

// Faults that end the reading with a failure: a text that stops too early, or a scene that cannot
// be loaded. Unlike a bad value or an unknown word, these leave no sound place to go on from.
TEST_F(ScriptTest, MalformedScriptsFailWithoutLoadingPastTheFault)
{
    struct Case
    {
        const char* script;
        // What the reader logs as an error, before " in timeline script script.pss line 1".
        const char* reason;
    };
    // "no init here" gets past the search for "init" and then lacks "end_init", while "no start"
    // lacks "init" itself. A text that ends within a statement names that statement; one that ends
    // between statements names the word still awaited. Three requirements with two names count as
    // ending inside.
    const Case cases[] = {
        {"", "the text ends before \"init\""},
        {"no init here", "the text ends before \"end_init\""},
        {"no start", "the text ends before \"init\""},
        {"init set loop 1", "the text ends before \"end_init\""},
        {"init end_init", "the text ends before \"begin\""},
        {"init end_init begin", "the text ends before \"end\""},
        {"init end_init begin loadScene \"scenes/harbour/harbour.pa\"", "the text ends before \"end\""},
        {"init set timeLineAt", "the text ends inside \"set timeLineAt\""},
        {"init set", "the text ends inside \"set\""},
        {"init set requirements", "the text ends inside \"set requirements\""},
        {"init set requirements 3 a b", "the text ends inside \"set requirements\""},
        {"init end_init begin loaderPointsTable", "the text ends inside \"loaderPointsTable\""},
        {"init end_init begin loaderPointsTable 3 0.1 0.2", "the text ends inside \"loaderPointsTable\""},
        {"init end_init begin loadScene \"scenes/harbour/harbour.pa end", "the text ends inside \"loadScene\""},
        {"init end_init begin loadScene", "the text ends inside \"loadScene\""},
        {"init end_init begin loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot",
         "the text ends inside \"loadLoaderScene\""},
        {"init end_init begin playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 100",
         "the text ends inside \"playScene\""},
        {"init end_init begin timeLine \"menu\"", "the text ends inside \"timeLine\""},
        {"init end_init begin loadScene \"missing.pa\" end", "scene \"missing.pa\" could not be loaded"},
        {"init end_init begin loadLoaderScene \"missing.pa\" |world cam end",
         "loader scene \"missing.pa\" could not be loaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        mivoTestDirectory fresh; // an empty log for each case
        EXPECT_TRUE(read(c.script).failed());
        // The scripts are single lines, so the line number is 1 throughout. The expected count of
        // one also excludes the same error being reported twice on its way up.
        EXPECT_EQ(logCount(std::string("ERROR: ") + c.reason + " in timeline script script.pss line 1<br>\n"), 1)
            << logText();
    }
    // Only the complete loads stay; the failed ones left nothing behind.
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    // One of the cases loads the harbour scene before its text ends, and that scene stays through
    // the later cases. The loader statement cut off before its camera leaves no loader scene
    // alive.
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
         "scene \"gone.pa\" could not be loaded in timeline script script.pss line 6"},
        {"arguments across lines", "init\nend_init\nbegin\nplayScene null null\n0 0 100\n",
         "the text ends inside \"playScene\" in timeline script script.pss line 4"},
        {"a text cut short", production.substr(0, production.find("playScene null")),
         "the text ends before \"end\" in timeline script script.pss line 13"},
        {"lines ended by CR alone", "init\rend_init\r\rbegin\r  loadScene \"gone.pa\"\r",
         "scene \"gone.pa\" could not be loaded in timeline script script.pss line 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mivoTestDirectory fresh;
        // The cases before leave their scenes behind even though they failed; unloading them lets
        // this script load its scenes afresh.
        app.pipeline()->unloadScenes();
        EXPECT_TRUE(read(c.script).failed());
        EXPECT_EQ(logCount(std::string("ERROR: ") + c.logged + "<br>\n"), 1) << logText();
        // Together with the check above this means one error in total, the expected one.
        EXPECT_EQ(logCount("ERROR: "), 1) << logText();
    }
}

TEST_F(ScriptTest, AFailedLoadKeepsWhatWasLoadedBefore)
{
    // The fault is in the third load, so a loader scene and an ordinary scene are already there
    // when the reading fails.
    EXPECT_TRUE(read("init end_init begin loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam "
                     "loadScene \"scenes/harbour/harbour.pa\" loadScene \"missing.pa\" end")
                    .failed());
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    // After a complete reading the loader scene is gone, but a failed one stops before that point,
    // and the scene and its camera remain with the pipeline.
    ASSERT_NE(app.pipeline()->loaderScene(), nullptr);
    EXPECT_EQ(mivoFakeScenes::node(app.pipeline()->loaderCamera())->name, "loaderCam");
}

// SIGINT or SIGTERM while the production loads: loading stops at its next
// step (before a scene is read or precompiled, once it is read, after its
// precompiling), names where it stopped and fails without an error; what
// was loaded stays with the pipeline, which deletes it.
TEST_F(ScriptTest, ARequestToEndStopsLoadingAtItsNextStep)
{
    // Written as a file, because here the window's initialise opens the script by itself.
    writeFile("script.pss", kProduction);
    // These are the lines of kProduction that load the loader scene and the harbour scene.
    const std::string loader = "line 9";
    const std::string harbour = "line 10";
    // The signal comes during the named event, which is therefore the last one expected. Raised in
    // the loader's load, it leaves no prepare event; raised in the loader's prepare, it leaves no
    // load of the harbour scene.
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
        // Has to exist before the signal is raised, as the default action of SIGTERM would end the
        // test program. It is made anew for a case, so that one request to end does not reach into
        // the next.
        mivoQuitSignalWatch watch;
        scenes.events.clear();
        // Called while the loading is under way, so the request arrives in the middle of a step.
        // std::raise comes back after the signal was handled, and the event's own step still runs
        // to its end.
        scenes.onEvent = [&](const std::string& event)
        {
            if (event == test.raisedAt)
                std::raise(SIGTERM);
        };
        clearLog();
        mivoWindow& window = *app.window;
        // Being asked to end counts as a failure for the caller, but not as an error in the log.
        // The window still says that it is loading, and tells through loadingStopped() why it did
        // not finish.
        EXPECT_TRUE(window.initialise().failed());
        EXPECT_TRUE(window.loading());
        EXPECT_TRUE(window.loadingStopped());
        EXPECT_EQ(scenes.events, test.events);
        EXPECT_EQ(logCount("mivoEngine v2.8: loading stopped, the program was asked to end in timeline script "
                           "script.pss " +
                           test.place + "<br>"),
                  1)
            << logText();
        EXPECT_EQ(logCount("ERROR: "), 0) << logText();
        // A scene whose load was stopped is not reported as loaded.
        EXPECT_EQ(logCount("loaded in"), test.events.back().starts_with("prepare scenes/harbour") ? 1 : 0);
        EXPECT_EQ(logCount("precompiled in"), 0);
        EXPECT_EQ(logCount("Total loading time"), 0);
        // Taken away before the scenes are unloaded, since that causes further events and the
        // function refers to this case's data.
        scenes.onEvent = nullptr;
        app.pipeline()->unloadScenes();
        EXPECT_TRUE(scenes.live().empty());
    }
    // With the last watch gone and the scenes unloaded, the window no longer reports a stopped
    // loading.
    EXPECT_FALSE(app.window->loadingStopped());
}

// The player starts the timeline at 0 once the production has loaded, and
// a timeline's end is never before its last entry's end: where the script
// asks otherwise, the player says so once, at the script's line.
TEST_F(ScriptTest, ThePlayerSaysOnceWhereItCannotFollowTheScriptsStartOrEnd)
{
    // Start and end are both values that cannot be followed: the player begins at 0, and the
    // entry's end of 3000 is past the 2000 asked for.
    writeFile("script.pss", "init\nset timeLineAt 1500\nset timeLineEnd 2000\nend_init\nbegin\n"
                            "loadScene \"scenes/harbour/harbour.pa\"\n"
                            "playScene \"scenes/harbour/harbour.pa\" |world camA 0 0 3000 1\nend\n");
    // As in the player, the timeline the script fills is the one that plays.
    mivoEditorTimeLine& demo = *app.pipeline()->demoTimeLine();
    app.pipeline()->setTimeLine(&demo);
    ASSERT_TRUE(app.window->initialise().ok());
    EXPECT_EQ(demo.timeLineEnd, 3000);
    // The first step of the clock has to come before the position is checked, as the position is
    // what the clock makes of it: 0 and not the 1500 of the script.
    EXPECT_EQ(demo.advanceClock(app.pipeline()->settings(), false), mivoTimeLineProgress::playing);
    EXPECT_EQ(demo.timeLineAt, 0);
    std::vector<std::string> warnings = logLinesWithoutLocalReads();
    // Comparing the complete list of warnings is what proves "once": a second report from the
    // player's start would add a line.
    std::erase_if(warnings, [](const std::string& line) { return !line.starts_with("WARNING: "); });
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "WARNING: set timeLineAt 1500 takes no effect: the player starts the timeline at 0 once "
                            "it has loaded in timeline script script.pss line 2",
                            "WARNING: set timeLineEnd 2000 takes no effect: the timeline's entries raise its end to "
                            "3000 in timeline script script.pss line 3"}));
}

// A loader scene whose load stopped holds only the part read before the
// stop: no camera is looked for in it, so none is missing either.
TEST_F(ScriptTest, ALoaderSceneWhoseLoadStoppedIsNotSearchedForItsCamera)
{
    // Registers the path again without any node, so that a search for loaderCam would find
    // nothing.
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
    // A search for the camera in the partly read scene would have to report it missing, so no
    // warning at all shows that the search was left out.
    EXPECT_EQ(logCount("WARNING: "), 0) << logText();
    EXPECT_EQ(app.pipeline()->loaderCamera(), nullptr);
}

TEST_F(ScriptTest, LoadingAPathAgainReloadsItsScene)
{
    ASSERT_TRUE(read("init end_init begin loadScene \"scenes/harbour/harbour.pa\" "
                     "loadScene \"scenes/harbour/harbour.pa\" end")
                    .ok());
    EXPECT_EQ(scenePaths(), std::vector<std::string>{"scenes/harbour/harbour.pa"});
    // The second loadScene of a path reuses the scene that is there and reloads it, so the
    // pipeline still holds one scene for that path.
    EXPECT_EQ(scenes.events.back(), "reload scenes/harbour/harbour.pa");
    const std::string log = logTextWithoutLocalReads();
    // The two positions are equal only if the last "loaded in:" line is directly followed by the
    // total. The reload is thus logged without a precompiling line after it, and the total is 0.12
    // seconds, which is one load of 120 ms and not two.
    EXPECT_EQ(log.find("loaded in: 0.12 seconds<br>\nmivoEngine v2.8: Total loading time: 0.12 seconds"),
              log.rfind("loaded in:"));
    // First and last occurrence are the same, so the scene was precompiled once.
    EXPECT_EQ(log.find("precompiled in:"), log.rfind("precompiled in:"));
}

TEST_F(ScriptTest, QuotedPathsJoinTheirWordsWithOneBlank)
{
    scenes.addFile(" lone.pa", {});
    scenes.addFile("", {});
    // A tab, or two line ends in a row, becomes one blank, and a path whose quote is closed may
    // run across lines. A blank directly after the opening quote belongs to the path, as "
    // lone.pa" shows.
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
    // The points 0.1, 0.2, 0.3 and 0.4 add up to 1 after four steps.
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 1.0f);
    EXPECT_EQ(app.window->repaints, 4);
    // Two scenes make 1 + 2 + 2 = 5 steps. The fifth has no point left, so it neither moves the
    // progress nor repaints, but its duration is still recorded.
    EXPECT_EQ(timeLine.loaderStepDurations().size(), 5u);
}

TEST_F(ScriptTest, AFailingRepaintStopsLoading)
{
    // The first repaint comes when the first scene starts to load, so a failure there stops the
    // reading before the harbour scene joins the pipeline.
    app.window->failRepaint = true;
    EXPECT_TRUE(read("init end_init begin loaderPointsTable 1 1 "
                     "loadLoaderScene \"scenes/loader/loader.pa\" |world|pivot loaderCam "
                     "loadScene \"scenes/harbour/harbour.pa\" end")
                    .failed());
    EXPECT_TRUE(app.pipeline()->scenes().empty());
}

TEST_F(ScriptTest, PlaySceneOfAnUnloadedPathGivesAnEntryWithoutScene)
{
    // Four ways to show nothing: a path that was not loaded, a camera that does not exist, a scene
    // with a null camera, and null throughout. The reading succeeds and keeps an entry for each,
    // so the times of the timeline stay as written.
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
    EXPECT_EQ(logCount("WARNING: scene \"scenes/nowhere.pa\" was never loaded, nothing is shown from 0 to 1000 ms "
                       "in timeline script script.pss line 2<br>"),
              1)
        << log;
    EXPECT_EQ(logCount("WARNING: scene \"scenes/harbour/harbour.pa\" has no camera noSuchCam under |world, nothing "
                       "is shown through it in timeline script script.pss line 3<br>"),
              1)
        << log;
    // The count covers the whole log, so the two entries that say "null" caused no warning.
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
    // Remembers the log's length, so that the comparison below sees only what reloadEntries added.
    const std::size_t logged = logTextWithoutLocalReads().size();
    ASSERT_TRUE(timeLine.reloadEntries("reload.pss").ok());
    // New entries go behind the old ones. The entry whose scene is not loaded is left out with an
    // error, whereas the full reading would keep it without a scene; an entry with a null scene is
    // taken.
    EXPECT_EQ(entries(), "scenes/harbour/harbour.pa camA 0 0 1000 1\n"
                         "scenes/harbour/harbour.pa camB 1000 50 2000 2\n"
                         "- - 3000 0 4000 1\n");
    // Of the settings the timeline's end is taken over, while the requirements are not passed to
    // the renderer.
    EXPECT_EQ(timeLine.timeLineEnd, 9000);
    EXPECT_TRUE(rendererRequirements().empty());
    // Reading only the entries, it names what it cannot read as the load does.
    EXPECT_EQ(logTextWithoutLocalReads().substr(logged),
              "mivoEngine v2.8 ERROR: ParseError: speed (skipped with \"2\", the word after it on its line) in "
              "timeline script reload.pss line 1<br>\n"
              "mivoEngine v2.8 ERROR: couldn't find containerName \"scenes/deep sea/deep sea.pa\" in timeline script "
              "reload.pss line 1<br>\n");
    EXPECT_EQ(scenePaths().size(), 1u);

    EXPECT_TRUE(timeLine.reloadEntries("missing.pss").failed());
    // Lacks both the rest of its playScene and the closing "end".
    writeFile("short.pss", "init end_init begin playScene null null 0 0");
    EXPECT_TRUE(timeLine.reloadEntries("short.pss").failed());

    // A script past its bound is refused unread (sparse: nothing is written).
    writeFile("large.pss", "");
    // One byte more than the bound, the smallest size that is refused.
    std::filesystem::resize_file("large.pss", mivoEditorTimeLine::kMaxScriptBytes + 1);
    EXPECT_TRUE(timeLine.reloadEntries("large.pss").failed());
    EXPECT_EQ(logCount("ERROR: timeline script large.pss refused: its " +
                       std::to_string(mivoEditorTimeLine::kMaxScriptBytes + 1) + " bytes pass the " +
                       std::to_string(mivoEditorTimeLine::kMaxScriptBytes) + " bytes a timeline script may have"),
              1)
        << logText();
}

// Writes a read production, reads the text into a second app and writes it again. Equal texts show
// that nothing is lost or reshaped on a second round.
TEST_F(ScriptTest, WrittenScriptReadsBackToTheSameState)
{
    std::string written;
    {
        ASSERT_TRUE(read(kProduction).ok());
        requireStandardCapabilities(*app.pipeline());
        // Stands for a recorded loader table: the count 9, then eight durations of 1 and one of 2.
        // Their sum is 10, so the written points are eight times 0.1 and once 0.2, in place of the
        // five points of the script that was read.
        writeFile("loaderTable.txt", "9\n1\n1\n1\n1\n1\n1\n1\n1\n2\n");
        std::ostringstream out;
        timeLine.serialize(out, "");
        written = out.str();
    }
    // Differs from kProduction where the state does: the end is the raised 6000, the requirements
    // are sorted, four to a line, and the points break after eight. The loader's camera is written
    // as null null, because the loader scene was destroyed when the reading ended.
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

    // Separate scenes and a separate app, so the second reading cannot find anything the first one
    // loaded. As in the fixtures, the scenes are declared first and outlive the app.
    mivoFakeScenes otherScenes;
    otherScenes.addFile("scenes/loader/loader.pa", {});
    otherScenes.addFile("scenes/harbour/harbour.pa", {.nodes = {{"|world", "camA"}}});
    otherScenes.addFile("scenes/deep sea/deep sea.pa", {.nodes = {{"|world", "camB"}}});
    mivoRepaintTestApp otherApp;
    mivoEditorTimeLine& readBack = otherApp.timeLine();
    std::istringstream in(written);
    ASSERT_TRUE(readBack.unserialize(in, false).ok());
    EXPECT_EQ(readBack.size(), 3u);
    // The entry written as null null comes back as an entry without a scene and is not dropped.
    EXPECT_EQ(readBack.back().scene, nullptr);
    EXPECT_EQ(mivoFakeScenes::node(readBack.front().camera)->name, "camA");
    EXPECT_EQ(readBack.loaderPoints().size(), 9u);
    requireStandardCapabilities(*otherApp.pipeline());
    std::ostringstream again;
    readBack.serialize(again, "");
    EXPECT_EQ(again.str(), written);

    // The second argument of serialize is a prefix taken off the paths: with "scenes/" the path
    // "scenes/harbour/harbour.pa" is written as "harbour/harbour.pa".
    std::ostringstream relative;
    readBack.serialize(relative, "scenes/");
    EXPECT_NE(relative.str().find("loadScene \"harbour/harbour.pa\"\n"), std::string::npos);
}

TEST_F(ScriptTest, WriterTurnsLoaderTimingsIntoShares)
{
    constexpr uint32_t kBound = mivoEditorTimeLine::kMaxLoaderTableBytes;
    // A case gives the content of loaderTable.txt and the loaderPointsTable line expected from it.
    // The flag "warned" and the text "named" belong to two different warnings, which are checked
    // apart below.
    struct Case
    {
        const char* table; // null: no file
        const char* line;
        bool warned;
        // Above 0: the file is made that long, its tail zero bytes; past the
        // bound it is refused unread, with an error naming it.
        uint32_t size = 0;
        // What the table holds beside its count and durations, named.
        std::string named{};
    };
    // A quoted word is cut after 200 bytes, and a zero byte is shown as \x00. The table's six
    // bytes and the 200 shown leave the bound minus 206 for the "more characters" of the message.
    std::string zeros;
    for (int i = 0; i < 200; ++i)
        zeros += "\\x00";
    // A share is a duration divided by the sum: 10, 30, 0 and 60 add up to 100 and give 0.1, 0.3,
    // 0 and 0.6. Durations that are all 0 have no sum to divide by and become equal shares with a
    // warning. If a duration cannot be read, the ones before it are kept and shared among
    // themselves, so "1, x, 3" gives a single point of 1.
    const Case cases[] = {
        {nullptr, "loaderPointsTable 0 \n", false},
        {"4\n10\n30\n0\n60\n", "loaderPointsTable 4  0.1 0.3 0 0.6\n", false},
        {"2\n0\n0\n", "loaderPointsTable 2  0.5 0.5\n", true},
        {"3\n5\n5\n", "loaderPointsTable 2  0.5 0.5\n", false, 0,
         "loader table counts 3 durations, 2 follow it in loader table loaderTable.txt line 1"},
        {"many\n", "loaderPointsTable 0 \n", false, 0,
         "loader table: its count \"many\" is no number, no loader points are written in loader table "
         "loaderTable.txt line 1"},
        {"2e0\n1\n3\n", "loaderPointsTable 2  0.25 0.75\n", false},
        {"2\n1\n3\n4\n", "loaderPointsTable 2  0.25 0.75\n", false, 0,
         "loader table counts 2 durations, more follow it from \"4\" and are left out in loader table "
         "loaderTable.txt line 4"},
        {"3\r1\rx\r3\r", "loaderPointsTable 1  1\n", false, 0,
         "loader table: its duration \"x\" is no number, the durations from it on are left out in loader table "
         "loaderTable.txt line 3"},
        {"3\n1\ninf\n3\n", "loaderPointsTable 1  1\n", false, 0,
         "loader table: its duration \"inf\" is no finite number, the durations from it on are left out in loader "
         "table loaderTable.txt line 3"},
        {"2\n1\n3\n", "loaderPointsTable 2  0.25 0.75\n", false, kBound,
         "loader table counts 2 durations, more follow it from \"" + zeros + "... (" + std::to_string(kBound - 206) +
             " more characters)\" and are left out in loader table loaderTable.txt line 4"},
        {"2\n1\n3\n", "loaderPointsTable 0 \n", false, kBound + 1},
    };
    // The name alone is enough for the writer to give a loadLoaderScene line; no loader scene is
    // loaded here.
    app.pipeline()->setLoaderSceneName("loader.pa");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // A new directory also removes the table of the case before, which the case without a file
        // depends on.
        mivoTestDirectory fresh;
        clearLog();
        if (c.table)
            writeFile("loaderTable.txt", c.table);
        // Lengthens the file beyond its text; the added bytes read as zeros. At exactly the bound
        // the table is still read, one byte more and it is refused.
        if (c.size > 0)
            std::filesystem::resize_file("loaderTable.txt", c.size);
        std::ostringstream out;
        timeLine.serialize(out, "");
        // The search text runs from "begin" to the loader scene's line, so nothing else can stand
        // between them unnoticed.
        EXPECT_NE(out.str().find(std::string("begin\n") + c.line + "\nloadLoaderScene \"loader.pa\" null null\n"),
                  std::string::npos)
            << out.str();
        // This warning starts with the file's name and concerns durations that add up to 0. The
        // warnings counted next start with "loader table" and concern the table's content.
        EXPECT_EQ(logTextWithoutLocalReads().find("WARNING: loaderTable.txt") != std::string::npos, c.warned);
        EXPECT_EQ(logCount("WARNING: loader table"), c.named.empty() ? 0 : 1) << logText();
        if (!c.named.empty())
        {
            EXPECT_EQ(logCount("WARNING: " + c.named + "<br>"), 1) << logText();
        }
        // The message is built from the case's size, and a count of 0 is expected unless that size
        // is past the bound.
        EXPECT_EQ(logCount("ERROR: loader table loaderTable.txt refused: its " + std::to_string(c.size) +
                           " bytes pass the " + std::to_string(kBound) + " bytes a loader table may have"),
                  c.size > kBound ? 1 : 0)
            << logText();
    }
}
} // namespace
