#include "platform/mivoPlatformButtonLatch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A latched press as text: "r", "p", "r" for the release of an earlier
// press, the press and its release, each with its time, "?" for none.
std::string describe(const mivoPlatformLatchedPress& latched)
{
    const auto part = [](bool came, const std::optional<uint32_t>& time, const char* name)
    { return came ? " " + std::string(name) + (time ? std::to_string(*time) : "?") : std::string(); };
    const std::string text = part(latched.heldReleased, latched.heldReleaseTime, "r") +
                             part(latched.pressed, latched.pressTime, "p") +
                             part(latched.released, latched.releaseTime, "r");
    return text.empty() ? "-" : text.substr(1);
}

struct ButtonEvent
{
    bool down;
    std::optional<uint32_t> time;
};

// Each take keeps, in the order the events came, the release of a press
// taken before, the first press and the first release after it; the events
// after those change nothing, and a take starts the latch anew.
TEST(PlatformButtonLatchTest, KeepsTheFirstPressAndItsReleaseInOrder)
{
    const struct
    {
        const char* name;
        std::vector<ButtonEvent> events;
        const char* latched;
    } cases[] = {
        {"nothing", {}, "-"},
        {"a press", {{true, 10}}, "p10"},
        {"a press with no time", {{true, std::nullopt}}, "p?"},
        {"a tap", {{true, 10}, {false, 40}}, "p10 r40"},
        {"a key's repeats", {{true, 10}, {true, 20}, {true, 30}}, "p10"},
        {"two taps", {{true, 10}, {false, 20}, {true, 30}, {false, 40}}, "p10 r20"},
        {"let go", {{false, 5}}, "r5"},
        {"let go and pressed again", {{false, 5}, {true, 10}}, "r5 p10"},
        {"let go and tapped", {{false, 5}, {true, 10}, {false, 20}}, "r5 p10 r20"},
        {"let go twice", {{false, 5}, {false, 6}, {true, 10}}, "r5 p10"},
    };
    mivoPlatformButtonLatch latch;
    for (const auto& test : cases)
    {
        for (const ButtonEvent& event : test.events)
        {
            if (event.down)
                latch.press(event.time);
            else
                latch.release(event.time);
        }
        EXPECT_EQ(describe(latch.take()), test.latched) << test.name;
        EXPECT_EQ(describe(latch.take()), "-") << test.name;
    }
}
} // namespace
