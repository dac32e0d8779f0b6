#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoTimeLineControlNode.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>

namespace
{
using Calls = std::vector<std::string>;

// A scene's timeline-control node driving the application's own pause
// mechanism, on a clock driven by hand, with the music recorded.
class DemoFlow : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoDemoProgress::instance().clear();
        sound.setPlaying(mivoSoundSeam::kMusic, true);
        timeLine.timeLineAt = 5000;
        timeLine.timeLineEnd = 60000;
        timeLine.setStartClock(clock.now() - timeLine.timeLineAt);
        m_control = new mivoTimeLineControlNode("control", &m_scene);
        m_scene.add(m_control);
    }

    void TearDown() override
    {
        // The pause state is process-wide.
        mivoPauseMechanism::resume();
        m_scene.clear();
        mivoDemoProgress::instance().clear();
    }

    void set(const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle input = m_control->findAttribute(name);
        if (name == "ff" || name == "rew")
            input.setFloat(status, value);
        else
            input.setInt(status, int32_t(value));
        input.propagateDirty();
    }

    // One frame, `ms` after the last: the timeline update, then the scene's
    // evaluation roots.
    void frame(int32_t ms)
    {
        clock.advance(ms);
        if (mivoPauseMechanism::isPaused())
            timeLine.timeLineAt = mivoPauseMechanism::update();
        set("t", float(++m_tick));
        m_scene.evaluateRoots();
    }

    mivoFakeClock clock{100000};
    mivoFakeSound sound;
    mivoTestApp app;
    mivoEditorTimeLine& timeLine = app.timeLine();
    mivoNodeContainer m_scene;
    mivoTimeLineControlNode* m_control = nullptr;
    int m_tick = 0;
};

// Pause, scrub and resume from the scene: the music starts again where the
// scrubbed timeline stands.
TEST_F(DemoFlow, PauseScrubAndResumeMoveTheMusicWithTheTimeLine)
{
    set("tp", 1);
    frame(0);
    set("tp", 0);
    EXPECT_TRUE(mivoPauseMechanism::isPaused());
    for (int i = 0; i < 5; ++i)
        frame(250);
    ASSERT_TRUE(mivoPauseMechanism::isHalted());
    const int32_t halted = timeLine.timeLineAt;
    EXPECT_FALSE(sound.isPlaying(mivoSoundSeam::kMusic));

    // Full forward moves ten timeline milliseconds per clock millisecond;
    // a small amount eases in.
    set("ff", 1.0f);
    frame(100);
    frame(100);
    EXPECT_EQ(timeLine.timeLineAt, halted + 2000);
    set("ff", 0.0f);
    set("rew", 0.2f);
    frame(1000);
    EXPECT_EQ(timeLine.timeLineAt, halted + 2000 - 720);
    set("rew", 0.0f);
    frame(100);
    const int32_t scrubbed = timeLine.timeLineAt;
    EXPECT_EQ(scrubbed, halted + 1280);

    sound.calls.clear();
    set("tp", 1);
    frame(0);
    set("tp", 0);
    EXPECT_EQ(std::count(sound.calls.begin(), sound.calls.end(), "playAt music " + std::to_string(scrubbed)), 1)
        << "the music restarts at the scrubbed time";
    for (int i = 0; i < 5; ++i)
        frame(250);
    EXPECT_FALSE(mivoPauseMechanism::isPaused());
    clock.advance(40);
    EXPECT_EQ(timeLine.elapsed(), timeLine.timeLineAt + 40) << "the clock carries on from there";
}
} // namespace
