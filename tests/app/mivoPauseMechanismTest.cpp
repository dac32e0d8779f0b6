#include "app/mivoPauseMechanism.h"

#include "app/mivoEditorTimeLine.h"
#include "app/mivoWindow.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
// The pause state is process-wide; every test here starts from the state the
// program starts with, where the test application leaves it.
class PauseTest : public mivoTestFixture
{
protected:
    PauseTest()
    {
        timeLine.timeLineAt = 5000;
        timeLine.timeLineEnd = 60000;
        timeLine.setStartClock(clock.now() - timeLine.timeLineAt);
    }

    // One frame of the timeline while paused, `ms` after the last.
    int32_t frame(int32_t ms)
    {
        clock.advance(ms);
        timeLine.timeLineAt = mivoPauseMechanism::update();
        return timeLine.timeLineAt;
    }

    mivoFakeClock clock{100000};
    mivoTestApp app;
    mivoEditorTimeLine& timeLine = app.timeLine();
};

struct EaseFrame
{
    int32_t timeLineAt;
    float musicFactor; // speed and volume of the music
    float pauseVolume;
};

TEST_F(PauseTest, PauseEasesDownHaltsAndEasesBackUp)
{
    mivoFakeSound sound;
    sound.setPlaying(mivoSoundSeam::kMusic, true);
    EXPECT_FLOAT_EQ(mivoPauseMechanism::transitionFactor(), 1.0f);

    mivoPauseMechanism::togglePause();
    EXPECT_TRUE(mivoPauseMechanism::isPaused());
    EXPECT_EQ(sound.calls, std::vector<std::string>{"play pause"});
    // The timeline runs at speed 1 - x: 218 + 156 + 93 + 31 ms over the second.
    const EaseFrame slowDown[] = {
        {5218, 0.75f, 0.1125f}, {5374, 0.5f, 0.225f}, {5467, 0.25f, 0.3375f}, {5498, 0.0f, 0.45f}};
    for (const EaseFrame& f : slowDown)
    {
        EXPECT_EQ(frame(250), f.timeLineAt);
        EXPECT_FLOAT_EQ(sound.speed(mivoSoundSeam::kMusic), f.musicFactor) << f.timeLineAt;
        EXPECT_FLOAT_EQ(sound.volume(mivoSoundSeam::kMusic), f.musicFactor) << f.timeLineAt;
        EXPECT_FLOAT_EQ(sound.volume(mivoSoundSeam::kPauseMusic), f.pauseVolume) << f.timeLineAt;
    }
    EXPECT_FALSE(mivoPauseMechanism::isHalted());
    EXPECT_EQ(frame(250), 5498);
    EXPECT_TRUE(mivoPauseMechanism::isHalted());
    EXPECT_FALSE(sound.isPlaying(mivoSoundSeam::kMusic));
    EXPECT_EQ(frame(5000), 5498); // time stands still while halted
    EXPECT_FLOAT_EQ(mivoPauseMechanism::transitionFactor(), 1.0f);

    sound.calls.clear();
    mivoPauseMechanism::togglePause();
    EXPECT_EQ(sound.calls, std::vector<std::string>{"playAt music 5498"});
    EXPECT_FALSE(mivoPauseMechanism::isHalted());
    // Easing out the timeline runs at speed x.
    const EaseFrame easeOut[] = {
        {5529, 0.25f, 0.3375f}, {5622, 0.5f, 0.225f}, {5778, 0.75f, 0.1125f}, {5996, 1.0f, 0.0f}};
    for (const EaseFrame& f : easeOut)
    {
        EXPECT_EQ(frame(250), f.timeLineAt);
        EXPECT_FLOAT_EQ(sound.speed(mivoSoundSeam::kMusic), f.musicFactor) << f.timeLineAt;
        EXPECT_FLOAT_EQ(sound.volume(mivoSoundSeam::kPauseMusic), f.pauseVolume) << f.timeLineAt;
    }
    EXPECT_TRUE(mivoPauseMechanism::isPaused());
    sound.calls.clear();
    EXPECT_EQ(frame(250), 5996);
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"setSpeed music 1", "setVolume music 1", "stop pause"}));
    clock.advance(40); // the clock takes over from where the pause left the timeline
    EXPECT_EQ(timeLine.elapsed(), 5996 + 40);
}

TEST_F(PauseTest, ReversingMidwayContinuesFromThePointReached)
{
    mivoFakeSound sound;
    sound.setPlaying(mivoSoundSeam::kMusic, true);
    mivoPauseMechanism::togglePause();
    frame(300);
    EXPECT_FLOAT_EQ(mivoPauseMechanism::transitionFactor(), 0.3f);
    sound.calls.clear();
    mivoPauseMechanism::togglePause();
    EXPECT_FLOAT_EQ(mivoPauseMechanism::transitionFactor(), 0.3f);
    EXPECT_TRUE(sound.calls.empty()); // the music still plays
    const int32_t at = timeLine.timeLineAt;
    EXPECT_EQ(frame(0), at);
    frame(300); // now at speed 1 - 0.3 .. 1 - 0 on the way back up
    EXPECT_FLOAT_EQ(sound.speed(mivoSoundSeam::kMusic), 1.0f);
    EXPECT_TRUE(mivoPauseMechanism::isPaused());
    frame(1);
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
}

TEST_F(PauseTest, ScrubMovesOnlyAHaltedTimelineWithinItsSpan)
{
    mivoPauseMechanism::scrub(1.0f);
    clock.advance(16);
    mivoPauseMechanism::scrub(1.0f);
    EXPECT_EQ(timeLine.timeLineAt, 5000); // playing: only the scrub clock moves

    mivoPauseMechanism::togglePause();
    frame(1001);
    ASSERT_TRUE(mivoPauseMechanism::isHalted());
    mivoPauseMechanism::scrub(0.0f); // scrubbing starts: the pause took 1001 ms since the last call
    const int32_t halted = timeLine.timeLineAt;
    struct Case
    {
        int32_t dt;
        float speed;
        int32_t expected;
    };
    const Case cases[] = {{16, 1.0f, halted + 160}, {16, -0.5f, halted + 80}, {16, -1000.0f, 0}, {16, 1.0e30f, 60000}};
    for (const Case& c : cases)
    {
        clock.advance(c.dt);
        mivoPauseMechanism::scrub(c.speed);
        EXPECT_EQ(timeLine.timeLineAt, c.expected) << c.speed;
    }
}

TEST_F(PauseTest, HaltAndResumeNearTheStartNeverSeekTheMusicBeforeIt)
{
    mivoFakeSound sound;
    sound.setPlaying(mivoSoundSeam::kMusic, true);
    timeLine.timeLineAt = 300;
    mivoPauseMechanism::toggleHalt();
    EXPECT_TRUE(mivoPauseMechanism::isHalted());
    frame(16);
    EXPECT_FALSE(sound.isPlaying(mivoSoundSeam::kMusic));
    EXPECT_EQ(timeLine.timeLineAt, 800); // the halt keeps the progress of the last transition

    mivoPauseMechanism::scrub(-1.0f);
    clock.advance(100);
    mivoPauseMechanism::scrub(-1.0f);
    ASSERT_EQ(timeLine.timeLineAt, 0);
    sound.calls.clear();
    mivoPauseMechanism::toggleHalt();
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
    EXPECT_EQ(sound.calls, std::vector<std::string>{"playAt music 0"});
    EXPECT_EQ(timeLine.elapsed(), 0);
}

TEST_F(PauseTest, ResumeEndsAPauseAtOnceAndWorksWithoutSound)
{
    mivoPauseMechanism::togglePause();
    frame(400);
    const int32_t at = timeLine.timeLineAt;
    mivoPauseMechanism::resume();
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
    EXPECT_EQ(timeLine.elapsed(), at);

    mivoPauseMechanism::togglePause();
    frame(2000);
    EXPECT_TRUE(mivoPauseMechanism::isHalted());
    mivoPauseMechanism::togglePause();
    frame(2000);
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
}

TEST_F(PauseTest, SceneCameraRequestAndFreeze)
{
    EXPECT_TRUE(mivoPauseMechanism::sceneCameraEnabled());
    mivoPauseMechanism::disableSceneCamera();
    mivoPauseMechanism::applySceneCameraRequest();
    EXPECT_FALSE(mivoPauseMechanism::sceneCameraEnabled());
    mivoPauseMechanism::requestSceneCamera();
    EXPECT_FALSE(mivoPauseMechanism::sceneCameraEnabled());
    mivoPauseMechanism::applySceneCameraRequest();
    EXPECT_TRUE(mivoPauseMechanism::sceneCameraEnabled());

    mivoPauseMechanism::toggleFreeze();
    EXPECT_TRUE(mivoPauseMechanism::isFrozen());
    clock.advance(3000);
    mivoPauseMechanism::toggleFreeze();
    EXPECT_FALSE(mivoPauseMechanism::isFrozen());
    EXPECT_EQ(timeLine.elapsed(), 5000); // time goes on from where it froze
}

// Frozen, the window's clock holds frame after frame, except in a frame
// taken while the time-line display asks for a photo.
TEST_F(PauseTest, AFrozenClockMovesOnlyForThePhotoFrame)
{
    mivoRecordingRenderer renderer;
    app.setRenderer(&renderer);
    mivoWindow& window = *app.window();
    window.setLoading(false);
    mivoNodeContainer scene;
    auto* display = new mivoTimeLineDisplayNode("display", &scene);
    scene.add(display);
    mivoTimeLineDisplayNode::resetPhotoAndPanel();

    mivoPauseMechanism::toggleFreeze();
    const struct
    {
        bool photo;
        int32_t timeLineAt;
    } frames[] = {{false, 5000}, {false, 5000}, {true, 8000}, {false, 8000}};
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.timeLineAt);
        // The viewer's photo trigger: the display's draw raises the request,
        // the next draw writes the photo and lowers it.
        mivoDagFixture::setInt(display, "ms", frame.photo ? 1 : 0);
        display->draw(nullptr);
        ASSERT_EQ(mivoTimeLineDisplayNode::photoRequested(), frame.photo);
        clock.advance(1000);
        EXPECT_FALSE(window.updateTimeLine());
        EXPECT_EQ(timeLine.timeLineAt, frame.timeLineAt);
        mivoTimeLineDisplayNode::resetPhotoAndPanel();
    }
    mivoPauseMechanism::toggleFreeze();
    scene.clear();
    app.setRenderer(nullptr);
}
} // namespace
