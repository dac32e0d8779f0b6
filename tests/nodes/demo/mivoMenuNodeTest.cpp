/*
 * Drives a mivoMenuNode through its attributes and checks what it lists, what it draws and which
 * calls a press sends to the fake demo services. A draw with "ma" on builds the list from the
 * saved position, the variant and the unlocks; a press then acts on that list, so the tests draw
 * first and press afterwards. Quads land in the recording renderer, calls in m_app.calls, and
 * unlocks and latches in the mivoDemoProgress singleton, which outlives a single test and is
 * therefore cleared around each one.
 */
#include "nodes/demo/mivoMenuNode.h"

#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
using Lines = std::vector<std::string>;

class MenuNode : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        // The progress is shared by the whole process: an unlock left by an earlier test would
        // lengthen the list and shift the expected counts.
        mivoDemoProgress::instance().clear();
        m_app.setRenderer(&m_renderer);
        m_menu = new mivoMenuNode("menu", &m_scene);
        m_scene.add(m_menu);
    }
    void TearDown() override
    {
        m_scene.clear();
        // m_renderer is declared after m_app and so is destroyed before it; detaching it here
        // keeps the app from holding a pointer to a dead renderer.
        m_app.setRenderer(nullptr);
        mivoDemoProgress::instance().clear();
    }

    // The list as the frame shows it; its length.
    int32_t drawList()
    {
        // With "ma" at 0 the node draws the start picture instead of the list. The recorder is
        // emptied next, so that the quads afterwards belong to this one draw.
        setInt(m_menu, "ma", 1);
        m_renderer.recorder.quads.clear();
        m_menu->draw(nullptr);
        return int32_t(mivoMenuNode::visibleItems().size());
    }
    int32_t count()
    {
        mivoStatus status;
        // No list has length -1, so a read that leaves the value untouched fails the comparison in
        // press().
        int32_t value = -1;
        m_menu->findAttribute("bs").getInt(status, value);
        return value;
    }
    int32_t pb()
    {
        mivoStatus status;
        int32_t value = -1;
        m_menu->findAttribute("pb").getInt(status, value);
        return value;
    }
    void press(int32_t selected)
    {
        // The selection goes in before the press, so that both are set when count() reads "bs".
        // Callers look at m_app.calls only after that read.
        setInt(m_menu, "cs", selected);
        setInt(m_menu, "pb", 1);
        // A press reports the list it acted on.
        EXPECT_EQ(count(), int32_t(mivoMenuNode::visibleItems().size()));
    }

    mivoFakeDemoServices m_app;
    QuadRenderer m_renderer;
    mivoNodeContainer m_scene;
    mivoMenuNode* m_menu = nullptr;
};

TEST_F(MenuNode, ListsEntriesByTheSavedPositionAndTheUnlocks)
{
    struct Case
    {
        const char* name;
        std::string savedName;
        int32_t savedMs;
        int credits, hidden, variant;
        Lines listed;
    };
    // "continue" leads the list when the saved position is past 0 or lies in a timeline other than
    // "demo": "demo" at 5000 and "menu" at 0 both give four entries, "demo" at 0 gives three.
    // Unlocked entries and the one for variant 2 are appended, so the indices of the entries
    // before them stay the same.
    const Case cases[] = {
        {"at start", "demo", 0, 0, 0, 1, {"dwell", "watch", "demoscene"}},
        {"saved in the demo", "demo", 5000, 0, 0, 1, {"continue", "dwell", "watch", "demoscene"}},
        {"saved at the start of another timeline", "menu", 0, 0, 0, 1, {"continue", "dwell", "watch", "demoscene"}},
        {"credits and hidden unlocked", "demo", 0, 1, 1, 1, {"dwell", "watch", "demoscene", "credits", "hidden"}},
        {"variant 2", "demo", 0, 0, 0, 2, {"dwell", "watch", "demoscene", "warnings"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One node serves all cases, so each case writes all five inputs; a value left from the
        // previous case would change the list.
        m_app.savedName = c.savedName;
        m_app.savedMs = c.savedMs;
        m_app.variantNumber = c.variant;
        mivoDemoProgress::instance().creditsUnlocked = c.credits;
        mivoDemoProgress::instance().hiddenUnlocked = c.hidden;
        EXPECT_EQ(drawList(), int32_t(c.listed.size()));
        EXPECT_EQ(mivoMenuNode::visibleActions(), c.listed);
        EXPECT_EQ(m_renderer.recorder.quads.size(), c.listed.size());
    }
}

TEST_F(MenuNode, EntriesStackDownToTheBottomWithTheSelectionLit)
{
    setInt(m_menu, "cs", 1);
    ASSERT_EQ(drawList(), 3);
    const auto& quads = m_renderer.recorder.quads;
    const float h = mivoMenuNode::kEntryHeight;
    for (size_t j = 0; j < quads.size(); ++j)
    {
        // Positions follow the four texture coordinates; corner 0 is the bottom left.
        EXPECT_FLOAT_EQ(quads[j].data[16], 0.35f);
        // Entry 0 is on top and the last one rests at 0.18. The step is 0.01 less than the height,
        // so neighbours overlap a little: entry 0 starts at 0.18 + 2 * (h - 0.01), entry 2 at
        // 0.18. The 2 is the last index of the three entries; as j is unsigned, a longer list
        // would wrap here.
        EXPECT_FLOAT_EQ(quads[j].data[17], 0.18f + float(2 - j) * (h - 0.01f));
        EXPECT_FLOAT_EQ(quads[j].data[20], 0.65f);
        // Each corner takes four floats, so index 20 is the x of corner 1 and index 25 the y of
        // corner 2, on the top edge.
        EXPECT_FLOAT_EQ(quads[j].data[25] - quads[j].data[17], h);
    }
}

// The selected entry is drawn through the lit program, every other one
// through the normal program; a selection outside the list lights none.
TEST_F(MenuNode, TheSelectedEntryAloneIsDrawnWithTheLitProgram)
{
    const std::pair<mivoShader*, const char*> programs[] = {{mivoMenuNode::normalProgram(), "normal"},
                                                            {mivoMenuNode::highlightProgram(), "lit"}};
    int32_t id = 9100;
    for (const auto& [shader, tag] : programs)
    {
        auto* test = dynamic_cast<mivoTestShader*>(shader);
        ASSERT_NE(test, nullptr) << tag;
        // Each program gets its own pair of ids, 9100 and 9101 for normal, 9102 and 9103 for lit,
        // and a fragment source carrying its tag. That tag is what the drawn quads are compared
        // with below. Both files are written before the pass that refers to them is added.
        writeFile("mivo/compiledShaders/" + std::to_string(id) + ".vs", "// vertex\n");
        writeFile("mivo/compiledShaders/" + std::to_string(id + 1) + ".fs", std::string("// tag ") + tag + "\n");
        test->addProgramPass(id, id + 1, 1);
        id += 2;
    }
    const struct
    {
        int32_t selected;
        // With three entries, 3 is the first index past the end and -1 the last before the start.
        Lines programs;
    } cases[] = {
        {0, {"lit", "normal", "normal"}},    {1, {"normal", "lit", "normal"}},     {2, {"normal", "normal", "lit"}},
        {3, {"normal", "normal", "normal"}}, {-1, {"normal", "normal", "normal"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.selected);
        setInt(m_menu, "cs", c.selected);
        ASSERT_EQ(drawList(), 3);
        Lines drawn;
        for (const QuadRecorder::Quad& quad : m_renderer.recorder.quads)
            drawn.push_back(quad.program);
        EXPECT_EQ(drawn, c.programs);
    }
}

TEST_F(MenuNode, ContinueResumesTheSavedPositionOnceAndLeavesTheList)
{
    m_app.registered.insert("menu");
    m_app.savedName = "demo";
    m_app.savedMs = 7300;
    ASSERT_EQ(drawList(), 4);
    press(0);
    // The switch comes first, as it still needs the position that "forget" drops. With the
    // position gone, the next draw has no "continue", and index 0 means "dwell" again.
    EXPECT_EQ(m_app.calls, (Lines{"switch demo 7300", "forget"}));
    EXPECT_EQ(pb(), 0);
    EXPECT_EQ(drawList(), 3);
    EXPECT_EQ(mivoMenuNode::visibleActions().front(), "dwell");
}

TEST_F(MenuNode, DwellAndWatchRestartOrWithUnlockAllHeldOnlyForgetThePosition)
{
    struct Case
    {
        const char* name;
        int32_t selected;
        int32_t unlockAll;
        Lines calls;
        int watchLatch;
    };
    // "dwell" and "watch" make the same calls and differ only in the latch. Holding "sc" replaces
    // "restart" by "forget" and sets the latch for both.
    const Case cases[] = {
        {"dwell", 0, 0, {"restart", "switch demo 0"}, 0},
        {"watch", 1, 0, {"restart", "switch demo 0"}, 1},
        {"dwell with sc", 0, 1, {"forget", "switch demo 0"}, 1},
        {"watch with sc", 1, 1, {"forget", "switch demo 0"}, 1},
        // No timeline "demoscene" is registered: nothing but the press cleared.
        {"demoscene", 2, 0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, the latch set by "watch" and the credits unlocked by "sc" would carry
        // over, and the next list would have more than three entries.
        mivoDemoProgress::instance().clear();
        m_app.calls.clear();
        setInt(m_menu, "sc", c.unlockAll);
        // Still three entries with "sc" on: the unlock happens at the press, not at the draw.
        ASSERT_EQ(drawList(), 3);
        press(c.selected);
        EXPECT_EQ(m_app.calls, c.calls);
        EXPECT_EQ(pb(), 0);
        // "sc" unlocks everything, "watch" presets the latches.
        EXPECT_EQ(mivoDemoProgress::instance().rpLatch, c.watchLatch);
        EXPECT_EQ(mivoDemoProgress::instance().creditsUnlocked, c.unlockAll);
    }
}

TEST_F(MenuNode, ASelectionOutsideTheListSelectsAndPerformsNothing)
{
    // Before the list was ever drawn it is empty.
    press(0);
    EXPECT_TRUE(m_app.calls.empty());
    EXPECT_EQ(pb(), 0);

    ASSERT_EQ(drawList(), 3);
    // The list has indices 0 to 2, so 3 is the nearest miss above and -1 the nearest below. The
    // press is still consumed, "pb" going back to 0, although no call is made.
    for (int32_t selected : {-1, 3, 1000})
    {
        SCOPED_TRACE(selected);
        setInt(m_menu, "cs", selected);
        m_menu->draw(nullptr);
        press(selected);
        EXPECT_TRUE(m_app.calls.empty());
        EXPECT_EQ(pb(), 0);
    }
}

TEST_F(MenuNode, TheStartPictureBlinksOverThreeSeconds)
{
    // The alpha rises through the first second, holds 1 through the next and falls through the
    // third: 500 gives 0.5, 2500 gives 1 - 0.5 = 0.5, and 3000 is back at 0. A negative time gives
    // 0.
    const std::pair<int64_t, float> table[] = {{0, 0.0f},    {1, 0.001f},  {500, 0.5f},    {999, 0.999f}, {1000, 1.0f},
                                               {2000, 1.0f}, {2500, 0.5f}, {2999, 0.001f}, {3000, 0.0f},  {-5, 0.0f}};
    for (const auto& [t, alpha] : table)
        EXPECT_NEAR(mivoMenuNode::blink(t), alpha, 1e-6f) << t;
    setInt(m_menu, "ma", 0);
    m_menu->draw(nullptr);
    // Nothing was drawn before in this test, so the single quad is the start picture, although the
    // recorder was not cleared.
    ASSERT_EQ(m_renderer.recorder.quads.size(), 1u);
    EXPECT_FLOAT_EQ(m_renderer.recorder.quads[0].data[17], mivoMenuNode::kStartY);
}

TEST_F(MenuNode, FadeOutReportsTheFlagUntilFadeInClearsIt)
{
    mivoStatus status;
    int32_t value = -1;
    m_menu->findAttribute("fout").getInt(status, value);
    EXPECT_EQ(value, 1);
    // The value still holds 1 from the first read, so the 0 expected next has to come from the
    // node.
    setInt(m_menu, "fin", 1);
    m_menu->findAttribute("fout").getInt(status, value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(mivoDemoProgress::instance().menuFadeFlag, 0);
}
} // namespace
