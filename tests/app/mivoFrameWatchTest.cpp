#include "app/mivoFrameWatch.h"

#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace
{
// The frame clock, moved by hand: a frame "takes" what the test says.
std::chrono::milliseconds s_watchClock{0};

class FrameWatch : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoFrameWatch::setClock([] { return std::chrono::steady_clock::time_point(s_watchClock); });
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

// A frame in which the process was stopped and continued (Ctrl-Z, then fg:
// the watched SIGCONT) is not measured: the time stopped is the user's, and
// the one line stays free for a later frame that was slow.
TEST_F(FrameWatch, TheFirstFrameLongerThanTenSecondsIsNamedOnceWithItsSceneAndTime)
{
    const mivoQuitSignalWatch signals;
    struct Frame
    {
        int32_t milliseconds;
        const char* scene;
        int32_t timeMs;
        // The process is continued during the frame.
        bool continued = false;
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
        {"a frame the process stood stopped in", 0, {{60155, "harbour", 4211, true}, {40, "harbour", 64366}}, {}},
        {"a slow frame after the stop",
         0,
         {{12000, "harbour", 4211, true}, {40, "harbour", 16211}, {11000, "tunnel", 16251}},
         {"WARNING: a frame took 11 s (scene tunnel, time 16251 ms)"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        clearLog();
        mivoFrameWatch watch;
        s_watchClock = std::chrono::milliseconds(test.clockAtStart);
        for (const Frame& frame : test.frames)
        {
            watch.begin();
            s_watchClock += std::chrono::milliseconds(frame.milliseconds);
            if (frame.continued)
                std::raise(SIGCONT);
            watch.end(frame.scene, frame.timeMs);
        }
        EXPECT_EQ(problems(), test.problems);
        EXPECT_EQ(watch.named(), !test.problems.empty());
    }
}
} // namespace
