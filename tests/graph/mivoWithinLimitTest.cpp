/*
 * Checks how a node limits the numbers it is given: withinLimit accepts or refuses a value,
 * clampToLimit returns the value or its limit. Both log a warning when a new value breaks the
 * limit and stay silent while the same one is repeated. The tests count log lines of one counting
 * node, so the order of the calls matters: the node remembers what it refused before.
 */
#include "tests/support/mivoGraphFixture.h"

#include <cmath>
#include <limits>

namespace
{
class WithinLimitTest : public mivoGraphFixture
{
protected:
    WithinLimitTest() : m_node("counter") {}

    int warnings() const { return logCount("WARNING"); }

    mivoCountingNode m_node;
};

TEST_F(WithinLimitTest, AcceptsTheRangeAndRefusesEitherSideWithOneWarningPerValue)
{
    EXPECT_TRUE(m_node.withinLimit("nb", int64_t(0), 100));
    EXPECT_TRUE(m_node.withinLimit("nb", int64_t(100), 100));
    // Both ends are inclusive. The fourth argument replaces the lower end of 0, which is why -3
    // passes here.
    EXPECT_TRUE(m_node.withinLimit("nb", int64_t(-3), 100, -3));
    EXPECT_EQ(warnings(), 0);

    EXPECT_FALSE(m_node.withinLimit("nb", int64_t(101), 100));
    EXPECT_EQ(logCount("counter"), 1);
    EXPECT_EQ(logCount("\"nb\" 101 is above its limit 100"), 1);
    // Asked again every frame with the same value: no new line.
    EXPECT_FALSE(m_node.withinLimit("nb", int64_t(101), 100));
    EXPECT_EQ(warnings(), 1);
    // A new value, or another attribute, is worth a line of its own.
    EXPECT_FALSE(m_node.withinLimit("nb", int64_t(-1), 100));
    EXPECT_EQ(logCount("\"nb\" -1 is not within 0 to 100"), 1);
    EXPECT_FALSE(m_node.withinLimit("ns", int64_t(-1), 100));
    EXPECT_EQ(warnings(), 3);
    // Going back to a refused value after another one logs it again.
    EXPECT_FALSE(m_node.withinLimit("nb", int64_t(101), 100));
    // The refused values of "nb" ran 101, -1, 101, so only the latest one per attribute is
    // remembered.
    EXPECT_EQ(warnings(), 4);
}

TEST_F(WithinLimitTest, AFrameTimeCapClampsWithOneWarningPerValue)
{
    // Clamping has no lower end: -5 comes back unchanged and without a warning.
    for (const int64_t value : {int64_t(-5), int64_t(0), int64_t(64)})
        EXPECT_EQ(m_node.clampToLimit("nop", value, 64), value);
    EXPECT_EQ(warnings(), 0);

    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(m_node.clampToLimit("nop", 65, 64), 64);
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(logCount("counter (" + m_node.typeName() + "): \"nop\" 65 is above its limit 64; clamped"), 1)
        << logText();
    EXPECT_EQ(m_node.clampToLimit("nop", 2147483647, 64), 64);
    EXPECT_EQ(logCount("\"nop\" 2147483647 is above its limit 64; clamped"), 1);
    EXPECT_EQ(warnings(), 2);
}

TEST_F(WithinLimitTest, FloatCountsAreCheckedBeforeTheyAreConverted)
{
    struct Case
    {
        double value;
        bool accepted;
        const char* text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Converting first would go wrong here: 65536.5 would truncate to 65536 and pass, and 1e30
    // does not fit a 64-bit integer, which makes the conversion undefined in C++. NaN is neither
    // above nor below a limit, so a plain "above the limit" test would let it through.
    const Case cases[] = {
        {0.0, true, nullptr},
        {65535.5, true, nullptr},
        {65536.5, false, "\"ctps\" 65536.5 is above its limit 65536"},
        {1e30, false, "\"ctps\" 1e+30 is above its limit 65536"},
        {-1e30, false, "\"ctps\" -1e+30 is not within 0 to 65536"},
        {infinity, false, "\"ctps\" infinity is above its limit 65536"},
        {-infinity, false, "\"ctps\" -infinity is not within"},
        {std::nan(""), false, "\"ctps\" NaN is not within 0 to 65536"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_node.withinLimit("ctps", c.value, 65536), c.accepted) << c.value;
        if (c.text)
        {
            EXPECT_EQ(logCount(c.text), 1) << c.value;
        }
    }
}

} // namespace
