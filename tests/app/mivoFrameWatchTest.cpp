#include "app/mivoFrameWatch.h"

#include "app/mivoShellClock.h"
#include "tests/support/mivoTestDirectory.h"

#include <string>
#include <vector>

namespace
{
// The shell clock, moved by hand: a frame "takes" what the test says.
int32_t s_clock = 0;

class FrameWatch : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        setShellClockSource([] { return s_clock; });
    }
    void TearDown() override { setShellClockSource(nullptr); }

    // The log's warnings and errors.
    static std::vector<std::string> problems()
    {
        std::vector<std::string> lines = logLines();
        std::erase_if(lines, [](const std::string& line) { return line.rfind("INFO: ", 0) == 0; });
        return lines;
    }
};

TEST_F(FrameWatch, TheFirstFrameLongerThanTenSecondsIsNamedOnceWithItsSceneAndTime)
{
    struct Frame
    {
        int32_t milliseconds;
        const char* scene;
        int32_t timeMs;
    };
    const struct
    {
        const char* what;
        int32_t clockAtStart;
        std::vector<Frame> frames;
        std::vector<std::string> problems;
    } cases[] = {
        {"frames of ten seconds at most", 0, {{16, "harbour", 0}, {10000, "harbour", 16}}, {}},
        {"a frame just longer",
         0,
         {{10001, "harbour", 61234}},
         {"WARNING: a frame took 10.001 s (scene harbour, time 61234 ms)"}},
        {"only the first of several",
         5000,
         {{40, "title", 0}, {105300, "harbour", 61234}, {40, "harbour", 166534}, {12000, "tunnel", 166574}},
         {"WARNING: a frame took 105.3 s (scene harbour, time 61234 ms)"}},
        {"a frame across the wrap of the clock's 32 bits",
         -4000,
         {{11000, "harbour", 2000}},
         {"WARNING: a frame took 11 s (scene harbour, time 2000 ms)"}},
        {"a frame without a scene", 0, {{20000, "", 0}}, {"WARNING: a frame took 20 s (no scene, time 0 ms)"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        clearLog();
        mivoFrameWatch watch;
        s_clock = test.clockAtStart;
        for (const Frame& frame : test.frames)
        {
            watch.begin();
            s_clock = static_cast<int32_t>(static_cast<uint32_t>(s_clock) + static_cast<uint32_t>(frame.milliseconds));
            watch.end(frame.scene, frame.timeMs);
        }
        EXPECT_EQ(problems(), test.problems);
        EXPECT_EQ(watch.named(), !test.problems.empty());
    }
}
} // namespace
