#include "app/mivoFrameWatch.h"

#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <string>
#include <vector>

namespace
{
// The frame clock, moved by hand: a frame "takes" what the test says.
std::chrono::milliseconds s_frameWatchClock{0};

class FrameWatch : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoFrameWatch::setClock([] { return std::chrono::steady_clock::time_point(s_frameWatchClock); });
    }
    void TearDown() override { mivoFrameWatch::setClock(nullptr); }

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
        int64_t clockAtStart;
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
        {"a frame without a scene", 0, {{20000, "", 0}}, {"WARNING: a frame took 20 s (no scene, time 0 ms)"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        clearLog();
        mivoFrameWatch watch;
        s_frameWatchClock = std::chrono::milliseconds(test.clockAtStart);
        for (const Frame& frame : test.frames)
        {
            watch.begin();
            s_frameWatchClock += std::chrono::milliseconds(frame.milliseconds);
            watch.end(frame.scene, frame.timeMs);
        }
        EXPECT_EQ(problems(), test.problems);
        EXPECT_EQ(watch.named(), !test.problems.empty());
    }
}
} // namespace
