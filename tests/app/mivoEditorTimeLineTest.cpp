/*
 * Checks an editor timeline from its single entries up to the application around it. The earlier
 * tests build timelines by hand and look at lookup, scene time and the edits that move or trim
 * entries, mostly by comparing the text that spans() makes. The later ones go through an
 * application fixture with a fake clock, so time passes only when a test says so, and advancing
 * the clock has no effect on the timeline until a call such as advanceClock() reads it. Order
 * therefore matters in those tests: restart the clock, advance it, then sample. The last tests
 * cover the tracking of the current entry, the loader's progress, the registry of named timelines
 * and the saving of scenes.
 */
#include "app/mivoEditorTimeLine.h"

#include "app/mivoPauseMechanism.h"
#include "app/mivoTimeLineRegistry.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <fstream>
#include <sstream>

namespace
{
using TimeLineTest = mivoTestFixture;

// The addresses are invented and nothing lives there. The tests here only compare these pointers,
// pass them on or test them for null, so they must not be used where a scene or camera is really
// read.
mivoNodeContainer* sceneA = mivoFakeScenes::container(reinterpret_cast<mivoFakeScene*>(0x10));
mivoNodeContainer* sceneB = mivoFakeScenes::container(reinterpret_cast<mivoFakeScene*>(0x20));
mivoDependencyNode* cameraA = reinterpret_cast<mivoDependencyNode*>(0x30);
mivoDependencyNode* cameraB = reinterpret_cast<mivoDependencyNode*>(0x40);

// The entries as "[start,end)offset" with "-" for an entry without a scene.
std::string spans(const mivoEditorTimeLine& timeLine)
{
    // Speed, scene identity and camera are left out, so a test that cares about them has to check
    // them separately. Each entry is followed by a space, which is why the expected strings end
    // with one.
    std::ostringstream text;
    for (const mivoEditorTimeLineNode& entry : timeLine)
        text << '[' << entry.start << ',' << entry.end << ')' << entry.offset << (entry.scene ? "" : "-") << ' ';
    return text.str();
}

TEST(TimeLineEntries, SceneAndCameraAndSceneTimeAtEntryBoundaries)
{
    mivoEditorTimeLine timeLine;
    timeLine.addEntry(0, 0, 1000, 1.0f, sceneA, cameraA);
    timeLine.addEntry(1000, 500, 2000, 2.0f, sceneB, cameraB);

    struct Case
    {
        int32_t t;
        mivoNodeContainer* scene;
        mivoDependencyNode* camera;
        int32_t sceneTime;
    };
    // At a shared boundary the later entry wins: 1000 belongs to sceneB. The end of the last entry
    // still counts as inside, so 2000 finds sceneB and 2001 finds nothing. Scene time is offset
    // plus distance times speed: at 1001 it is 500 + 1 * 2 = 502, at 2000 it is 500 + 1000 * 2 =
    // 2500.
    const Case cases[] = {
        {-1, nullptr, nullptr, 0},    {0, sceneA, cameraA, 0},      {999, sceneA, cameraA, 999},
        {1000, sceneB, cameraB, 500}, {1001, sceneB, cameraB, 502}, {2000, sceneB, cameraB, 2500},
        {2001, nullptr, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        const mivoEditorTimeLineNode* entry = timeLine.entryAt(c.t);
        // An assertion that ends the test, since going on with a null entry where one was expected
        // would dereference it below.
        ASSERT_EQ(entry != nullptr, c.scene != nullptr) << "t " << c.t;
        if (!entry)
            continue;
        EXPECT_EQ(entry->scene, c.scene) << "t " << c.t;
        EXPECT_EQ(entry->camera, c.camera) << "t " << c.t;
        EXPECT_EQ(entry->sceneTimeAt(c.t), c.sceneTime) << "t " << c.t;
    }
    timeLine.timeLineAt = 1500;
    EXPECT_EQ(timeLine.currentEntry(), timeLine.entryAt(1500));
    EXPECT_EQ(mivoEditorTimeLine().entryAt(0), nullptr);
}

TEST(TimeLineEntries, SceneTimeTruncatesTowardZeroAndOverlapsTakeTheFirstEntry)
{
    mivoEditorTimeLine timeLine;
    // This entry starts later but is added first. Both entries cover 103, so the result shows that
    // the order of adding decides, not the start time. At 50 only the second entry matches.
    timeLine.addEntry(100, 40, 1000, -0.5f, sceneA, nullptr);
    timeLine.addEntry(0, 0, 2000, 1.0f, sceneB, nullptr);
    EXPECT_EQ(timeLine.entryAt(103)->scene, sceneA);
    EXPECT_EQ(timeLine.entryAt(103)->sceneTimeAt(103), 40 - 1); // -1.5 truncates to -1
    EXPECT_EQ(timeLine.entryAt(50)->scene, sceneB);

    // Scene speeds come from the script: an absurd one must not overflow.
    mivoEditorTimeLineNode fast;
    // The product 3.0e38 * 1000 is beyond the range of a float, and converting such a value to an
    // integer is undefined in C++. The scene time has to be limited to the largest 32-bit value
    // instead.
    fast.speed = 3.0e38f;
    EXPECT_EQ(fast.sceneTimeAt(1000), 2147483647);
}

TEST(TimeLineEntries, AddEntryRaisesTheEndButNeverLowersIt)
{
    mivoEditorTimeLine timeLine;
    timeLine.addEntry(0, 0, 1000, 1.0f, sceneA, nullptr);
    // A new timeline already ends at 60000, so an entry ending at 1000 leaves that alone, while
    // one ending at 70000 raises it.
    EXPECT_EQ(timeLine.timeLineEnd, 60000);
    timeLine.addEntry(0, 0, 70000, 1.0f, sceneA, nullptr);
    EXPECT_EQ(timeLine.timeLineEnd, 70000);
}

TEST(TimeLineEditing, PlaceInsertAndRemoveSpans)
{
    struct Case
    {
        const char* what;
        void (*edit)(mivoEditorTimeLine&);
        const char* expected;
    };
    // Placing overwrites time and inserting makes room, and the two treat the tail of a split
    // entry differently. The first entry runs at speed 2. Placing over [500,700) gives its tail
    // the offset 0 + 700, without the speed. Inserting at 500 gives the tail 500 * 2 = 1000, the
    // scene time reached at the cut, and moves it and all that follows by the inserted length of
    // 200. Removing [500,1000) shifts the second entry by 500 but leaves the first, which starts
    // before the span, at its full length.
    const Case cases[] = {
        {"place inside one entry: the trimmed tail's offset grows by the unscaled cut",
         [](mivoEditorTimeLine& t) { t.placeEntry(500, 9, 700, 1.0f, sceneB, nullptr); },
         "[0,500)0 [500,700)9 [700,1000)700 [1000,2000)0 "},
        {"place a null scene leaves a gap",
         [](mivoEditorTimeLine& t) { t.placeEntry(500, 9, 700, 1.0f, nullptr, nullptr); },
         "[0,500)0 [700,1000)700 [1000,2000)0 "},
        {"place across two entries trims both",
         [](mivoEditorTimeLine& t) { t.placeEntry(800, 9, 1300, 1.0f, sceneB, nullptr); },
         "[0,800)0 [800,1300)9 [1300,2000)300 "},
        {"place over a whole entry removes it",
         [](mivoEditorTimeLine& t) { t.placeEntry(1000, 9, 2000, 1.0f, sceneB, nullptr); }, "[0,1000)0 [1000,2000)9 "},
        {"place after the end appends",
         [](mivoEditorTimeLine& t) { t.placeEntry(2500, 9, 3000, 1.0f, sceneB, nullptr); },
         "[0,1000)0 [1000,2000)0 [2500,3000)9 "},
        {"insert splits at the scene time and ripples what follows",
         [](mivoEditorTimeLine& t) { t.insertEntry(500, 9, 700, 1.0f, sceneB, nullptr); },
         "[0,500)0 [500,700)9 [700,1200)1000 [1200,2200)0 "},
        {"insert at an entry's start moves it",
         [](mivoEditorTimeLine& t) { t.insertEntry(1000, 9, 1200, 1.0f, sceneB, nullptr); },
         "[0,1000)0 [1000,1200)9 [1200,2200)0 "},
        {"insert before the first entry",
         [](mivoEditorTimeLine& t) { t.insertEntry(-300, 9, -100, 1.0f, sceneB, nullptr); },
         "[-300,-100)9 [200,1200)0 [1200,2200)0 "},
        {"insert a null scene leaves an empty span",
         [](mivoEditorTimeLine& t) { t.insertEntry(1000, 9, 1200, 1.0f, nullptr, nullptr); },
         "[0,1000)0 [1200,2200)0 "},
        {"remove a span moves later entries earlier only", [](mivoEditorTimeLine& t) { t.removeSpan(500, 1000); },
         "[0,1000)0 [500,1500)0 "},
    };
    for (const Case& c : cases)
    {
        // Each case edits a fresh pair of adjoining entries, so no case depends on another. The
        // different speeds make a scaled offset distinguishable from an unscaled one.
        mivoEditorTimeLine timeLine;
        timeLine.addEntry(0, 0, 1000, 2.0f, sceneA, nullptr);
        timeLine.addEntry(1000, 0, 2000, 1.0f, sceneA, nullptr);
        c.edit(timeLine);
        EXPECT_EQ(spans(timeLine), c.expected) << c.what;
    }
}

TEST(TimeLineEditing, InsertTimeLineSplitsAndAssignCopies)
{
    mivoEditorTimeLine other;
    other.addEntry(500, 0, 600, 1.0f, sceneB, nullptr);
    other.addEntry(600, 0, 800, 1.0f, sceneB, nullptr);

    mivoEditorTimeLine timeLine;
    timeLine.addEntry(0, 0, 1000, 2.0f, sceneA, nullptr);
    timeLine.addEntry(1000, 0, 2000, 1.0f, sceneA, nullptr);
    // The room made is the span the other timeline covers, 800 - 500 = 300, not its end time of
    // 800. The tail of the split entry thus starts at 800, with the offset 500 * 2 = 1000, and the
    // entry that began at 1000 moves to 1300.
    timeLine.insertTimeLine(500, other);
    EXPECT_EQ(spans(timeLine), "[0,500)0 [500,600)0 [600,800)0 [800,1300)1000 [1300,2300)0 ");
    EXPECT_EQ(timeLine.timeLineEnd, 60000);

    // Source and target are the same list here, so the insertion must not be confused by its
    // source growing. Nothing is split at 0, where an entry starts, and the five entries become
    // ten.
    timeLine.insertTimeLine(0, timeLine); // into itself
    EXPECT_EQ(timeLine.size(), 10u);

    other.timeLineAt = 7;
    // Assigning replaces the entries instead of adding to them, and takes over the current time as
    // well.
    timeLine.assign(other);
    EXPECT_EQ(spans(timeLine), "[500,600)0 [600,800)0 ");
    EXPECT_EQ(timeLine.timeLineAt, 7);
}

TEST(TimeLineEditing, PlayWholeSceneSetsOneEntryAndTheEnd)
{
    mivoFakeScenes scenes;
    scenes.addFile("s.pa", {.nodes = {}, .startTime = 1010, .endTime = 5030});
    mivoNodeContainer* scene = scenes.create();
    scenes.load(scene, "s.pa");

    mivoEditorTimeLine timeLine;
    timeLine.addEntry(0, 0, 90000, 1.0f, sceneA, nullptr);
    // The length is the scene's range divided by the speed: (5030 - 1010) / 2 = 2010, with the
    // scene's start as offset. Unlike addEntry(), this drops the earlier entry and lowers the end,
    // here from 90000.
    timeLine.playWholeScene(scene, cameraA, 2.0f);
    EXPECT_EQ(spans(timeLine), "[0,2010)1010 ");
    EXPECT_EQ(timeLine.timeLineEnd, 2010);
    EXPECT_EQ(timeLine.front().camera, cameraA);
}

// The order of the members matters: the clock is built before the application and outlives it, and
// the reference can only be bound once the application exists.
class TimeLineClockTest : public mivoTestFixture
{
protected:
    mivoFakeClock clock{5000};
    mivoTestApp app;
    mivoEditorTimeLine& timeLine = app.timeLine();
};

TEST_F(TimeLineClockTest, ElapsedRunsFromTheStartClockAcrossAWrap)
{
    timeLine.restartClock();
    clock.advance(40);
    EXPECT_EQ(timeLine.elapsed(), 40);
    // The start is 15 below the largest 32-bit value and the later reading 16 above the smallest.
    // That makes 15 steps to the top, one across the wrap and 16 more, 32 in all; a comparison of
    // the plain signed values would see time running backwards.
    clock.set(2147483647 - 15);
    timeLine.restartClock();
    clock.set(-2147483647 - 1 + 16); // the clock's low 32 bits wrapped
    timeLine.sampleElapsed();
    EXPECT_EQ(timeLine.lastElapsed(), 32);
}

TEST_F(TimeLineClockTest, PastTheEndLoopsOrEnds)
{
    struct Case
    {
        int timeLineLoop, settingsLoop, benchmark, noMusic;
        bool music;
        mivoTimeLineProgress progress;
        std::vector<std::string> calls;
    };
    // Either loop setting is enough to loop, but benchmark overrides both and ends the run.
    // Looping rewinds the music unless noMusic is set, and ending stops it only if there is some.
    const Case cases[] = {
        {1, 0, 0, 0, true, mivoTimeLineProgress::looped, {"setPosition music 0"}},
        {0, 1, 0, 0, true, mivoTimeLineProgress::looped, {"setPosition music 0"}},
        {0, 1, 0, 1, true, mivoTimeLineProgress::looped, {}},
        {1, 1, 1, 0, true, mivoTimeLineProgress::ended, {"stop music"}},
        {0, 0, 0, 0, true, mivoTimeLineProgress::ended, {"stop music"}},
        {0, 0, 0, 0, false, mivoTimeLineProgress::ended, {}},
    };
    for (const Case& c : cases)
    {
        const std::string what = "loop " + std::to_string(c.timeLineLoop) + "/" + std::to_string(c.settingsLoop) +
                                 " benchmark " + std::to_string(c.benchmark);
        mivoFakeSound sound(c.music, false);
        mivoInitializationFile settings;
        settings.loop = c.settingsLoop;
        settings.benchmark = c.benchmark;
        settings.noMusic = c.noMusic;
        timeLine.loop = c.timeLineLoop;
        timeLine.timeLineEnd = 3000;
        timeLine.frameCount = 77;
        timeLine.restartClock();

        // The end itself still plays: 3000 is reported as playing, and only 3001 loops or ends.
        clock.advance(3000);
        EXPECT_EQ(timeLine.advanceClock(settings, false), mivoTimeLineProgress::playing) << what;
        EXPECT_EQ(timeLine.timeLineAt, 3000) << what;
        clock.advance(1);
        EXPECT_EQ(timeLine.advanceClock(settings, false), c.progress) << what;
        EXPECT_EQ(sound.calls, c.calls) << what;
        if (c.progress == mivoTimeLineProgress::looped)
        {
            // A loop starts at 0 and not at the 1 by which the end was passed. The clock is
            // restarted with it, so 25 later the time is 25, and the frame count starts afresh
            // too.
            EXPECT_EQ(timeLine.timeLineAt, 0) << what;
            EXPECT_EQ(timeLine.frameCount, 0) << what;
            clock.advance(25);
            timeLine.advanceClock(settings, false);
            EXPECT_EQ(timeLine.timeLineAt, 25) << what;
        }
    }
}

TEST_F(TimeLineClockTest, HeldTimeStaysAndAPauseTakesOverTheTime)
{
    mivoInitializationFile settings;
    timeLine.restartClock();
    clock.advance(100);
    // Holding keeps the timeline's time but does not stop the clock behind it. The next call
    // without the hold therefore jumps to the full 100.
    timeLine.advanceClock(settings, true);
    EXPECT_EQ(timeLine.timeLineAt, 0);
    timeLine.advanceClock(settings, false);
    EXPECT_EQ(timeLine.timeLineAt, 100);

    // The pause does not stop time at once: over the 1000 that follow, the time goes from 100 to
    // 100 + 1000 / 2 = 600, and then stays there however far the clock runs.
    mivoPauseMechanism::togglePause();
    clock.advance(1000);
    timeLine.advanceClock(settings, false);
    EXPECT_EQ(timeLine.timeLineAt, 600); // the slow-down runs half its length
    clock.advance(5000);
    timeLine.advanceClock(settings, false);
    EXPECT_EQ(timeLine.timeLineAt, 600);
}

TEST_F(TimeLineClockTest, FrameRateSamplesFillSlotsOfTheEntry)
{
    timeLine.addEntry(0, 0, 1000, 1.0f, sceneA, nullptr);
    mivoEditorTimeLineNode& entry = timeLine.front();
    timeLine.restartClock();

    entry.sampleFrameRate(); // only sets the sample clock
    EXPECT_EQ(entry.averageFps, 0.0f);
    EXPECT_EQ(entry.lastSampleClock, clock.now());

    // Slots follow the position in the entry, not the number of calls, so one late sample has to
    // fill the slots that were skipped. The rate is one frame in 0.52 seconds, about 1.92.
    clock.advance(520); // slot 2: two samples of the first average
    entry.sampleFrameRate();
    EXPECT_FLOAT_EQ(entry.averageFps, 1.0f / 0.52f);
    EXPECT_EQ(entry.fpsSamples.size(), 2u);

    clock.advance(260);
    // A sample during a pause must leave the sample clock alone as well as the slots. The next one
    // still measures the whole 260 since the last real sample.
    mivoPauseMechanism::togglePause();
    entry.sampleFrameRate();
    EXPECT_EQ(entry.fpsSamples.size(), 2u);
    // Nothing in this test calls advanceClock(), so the time is set by hand before the resume
    // picks it up.
    timeLine.timeLineAt = 780;
    mivoPauseMechanism::resume(); // the timeline goes on from 780

    entry.sampleFrameRate();
    // The average is smoothed, with three quarters from the old value and one quarter from the new
    // rate: 0.75 * 1.92 + 0.25 * 3.85 is about 2.40.
    EXPECT_FLOAT_EQ(entry.averageFps, 0.75f / 0.52f + 0.25f / 0.26f);
    EXPECT_EQ(entry.fpsSamples.size(), 3u);

    clock.advance(2000); // past the entry's end: no slot
    entry.sampleFrameRate();
    EXPECT_EQ(entry.fpsSamples.size(), 3u);
}

TEST_F(TimeLineClockTest, StatisticsFollowTheCurrentEntryAndAreWrittenPadded)
{
    mivoFakeScenes scenes;
    scenes.addFile("scenes/harbour.pa", {.nodes = {{"|world", "cam"}}});
    mivoNodeContainer* scene = scenes.create();
    scenes.load(scene, "scenes/harbour.pa");
    timeLine.addEntry(0, 0, 1000, 1.0f, scene, scenes.findNode(scene, "cam", "|world"));
    timeLine.addEntry(1000, 0, 1100, 1.0f, nullptr, nullptr);
    timeLine.restartClock();

    // The first call for an entry only notes the entry and the moment. The second sets its sample
    // clock, and not before the third is there an interval to measure.
    timeLine.updateStatistics(&timeLine.front());
    EXPECT_EQ(timeLine.statisticsEntry(), &timeLine.front());
    EXPECT_EQ(timeLine.statisticsEntrySince(), clock.now());
    clock.advance(10);
    timeLine.updateStatistics(&timeLine.front()); // the entry's first sample
    clock.advance(500);
    timeLine.updateStatistics(&timeLine.front());
    EXPECT_EQ(timeLine.front().fpsSamples.size(), 2u);
    timeLine.updateStatistics(&timeLine.back());
    EXPECT_EQ(timeLine.statisticsEntry(), &timeLine.back());

    std::ostringstream out;
    timeLine.writeStatistics(out);
    // The two samples both hold 1 / 0.5 = 2 frames per second. The 10 announces ten numbers, five
    // pairs of a position from 0 to 1 and a rate, and the last rate is repeated for the positions
    // that were never reached.
    EXPECT_EQ(out.str(), "2\nharbour\ncam\n10\n0\n2\n0.25\n2\n0.5\n2\n0.75\n2\n1\n2\n0\n");

    // A stream that could not be opened is in a failed state and ignores what is written to it, so
    // this call only has to return.
    std::ofstream unopened("no/such/folder/statistics.txt");
    timeLine.writeStatistics(unopened);

    // The statistics point at an entry inside the timeline. When an edit erases that entry the
    // pointer must be cleared, or the next update would use an entry that is gone.
    timeLine.placeEntry(1000, 0, 1100, 1.0f, sceneA, nullptr); // erases the measured entry
    EXPECT_EQ(timeLine.statisticsEntry(), nullptr);
}

// Tracking compares each entry with the one from the call before, so the flag is only meaningful
// between two calls. Going to no entry counts as a change too. The menu fade flag is set on a
// change but not cleared when nothing changed, which is why the test resets it by hand.
TEST(TimeLineTracking, TheChangedFlagHoldsForOneFrame)
{
    mivoEditorTimeLineNode first;
    mivoEditorTimeLineNode second;
    mivoDemoProgress::instance().menuFadeFlag = 0;
    trackCurrentEntry(&first);
    EXPECT_TRUE(timeLineEntryChanged());
    EXPECT_EQ(mivoDemoProgress::instance().menuFadeFlag, 1);
    mivoDemoProgress::instance().menuFadeFlag = 0;
    trackCurrentEntry(&first);
    EXPECT_FALSE(timeLineEntryChanged());
    EXPECT_EQ(mivoDemoProgress::instance().menuFadeFlag, 0);
    trackCurrentEntry(nullptr);
    EXPECT_TRUE(timeLineEntryChanged());
    trackCurrentEntry(&second);
    EXPECT_TRUE(timeLineEntryChanged());
}

class LoaderStepTest : public mivoTestFixture
{
protected:
    mivoFakeClock clock{100};
    mivoRepaintTestApp app;
};

TEST_F(LoaderStepTest, StepsAdvanceTheProgressAndRepaintTheLoaderScene)
{
    mivoEditorTimeLine& timeLine = app.timeLine();
    // The table holds steps and not totals: the progress goes to 0.25 and then to 0.25 + 0.75 = 1.
    std::istringstream script("init end_init begin loaderPointsTable 2 0.25 0.75 end");
    ASSERT_TRUE(timeLine.unserialize(script, false).ok());

    // While stepping is off a step succeeds without doing anything, and not even its duration is
    // recorded.
    EXPECT_TRUE(timeLine.loaderStep().ok()); // off until the first scene loads
    EXPECT_TRUE(timeLine.loaderStepDurations().empty());

    timeLine.setLoaderStepping(true);
    app.pipeline()->setLoaderScene(sceneA);
    clock.advance(30);
    EXPECT_TRUE(timeLine.loaderStep().ok());
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 0.25f);
    EXPECT_EQ(app.window->repaints, 1);

    // A failed repaint is reported to the caller, yet the point is used up and the progress has
    // already moved on.
    app.window->failRepaint = true;
    clock.advance(12);
    EXPECT_TRUE(timeLine.loaderStep().failed());
    EXPECT_FLOAT_EQ(app.window->loadingProgress(), 1.0f);

    // The window would still fail here, so success shows that no repaint was tried. The step is
    // timed all the same.
    EXPECT_TRUE(timeLine.loaderStep().ok()); // no points left: no repaint
    EXPECT_EQ(app.window->repaints, 2);

    std::ostringstream table;
    timeLine.writeLoaderTimings(table);
    // The number of steps comes first, then the durations: 130 - (-1) = 131, 142 - 130 = 12, and 0
    // because the clock did not move before the last step.
    EXPECT_EQ(table.str(), "3\n131\n12\n0\n"); // the first step counts from -1
}

TEST_F(TimeLineTest, RegistryFindsTimeLinesByNameAndLogs)
{
    mivoTimeLineRegistry registry;
    mivoEditorTimeLine demo("demo");
    mivoEditorTimeLine menu("menu");
    mivoEditorTimeLine impostor("demo");
    registry.add("demo", &demo);
    registry.add("menu", &menu);
    // The first timeline keeps the name and the second is turned away with an error in the log. It
    // is not remembered as a substitute either: once the first is removed, the name finds nothing.
    registry.add("demo", &impostor);
    EXPECT_EQ(registry.find("demo"), &demo);
    EXPECT_EQ(registry.find("credits"), nullptr);
    std::vector<std::string> names{"first"};
    // Names are appended, so what the caller's list already holds stays in front.
    registry.names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "demo", "menu"}));
    registry.remove(&demo);
    // Removing a timeline that is no longer registered is harmless and logged as a plain message,
    // not as an error.
    registry.remove(&demo);
    EXPECT_EQ(registry.find("demo"), nullptr);
    EXPECT_EQ(logText(), "mivoEngine v2.8: TimeLine: demo successfully registered.<br>\n"
                         "mivoEngine v2.8: TimeLine: menu successfully registered.<br>\n"
                         "mivoEngine v2.8 ERROR: TimeLine: demo already registered.<br>\n"
                         "mivoEngine v2.8: TimeLine: demo successfully unregistered.<br>\n"
                         "mivoEngine v2.8: TimeLine: demo wasn't registered<br>\n");
}

TEST_F(TimeLineTest, SaveContainersWritesTheLoaderSceneAndEveryScene)
{
    mivoTestApp app;
    mivoFakeScenes scenes;
    scenes.addFile("loader.pa", {});
    scenes.addFile("a.pa", {});
    mivoNodeContainer* loader = scenes.create();
    scenes.load(loader, "loader.pa");
    mivoNodeContainer* scene = scenes.create();
    scenes.load(scene, "a.pa");
    app.pipeline()->scenes().push_back(scene);
    app.pipeline()->setLoaderSceneName("loader.pa");
    app.pipeline()->setLoaderScene(loader);
    // Forgets what the setup recorded, so that the comparison below sees the saves alone.
    scenes.events.clear();

    app.timeLine().saveContainers();
    // Saving goes by the loader scene's pointer, not its name. With the pointer null the second
    // call skips the loader and writes just the ordinary scene, which gives three saves in all.
    app.pipeline()->setLoaderScene(nullptr); // gone after loading; its name stays
    app.timeLine().saveContainers();
    EXPECT_EQ(scenes.events, (std::vector<std::string>{"save loader.pa", "save a.pa", "save a.pa"}));
    EXPECT_NE(logText().find("Container serialization finished!"), std::string::npos);
}
} // namespace
