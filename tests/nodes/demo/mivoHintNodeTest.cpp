/*
 * Tests the pad hints: which buttons the controller nodes of a scene use, and which pictures are
 * then shown, where and how bright. gatherButtonsInUse maps controller inputs to hint names and
 * adds them to a static set; plan turns that set, the names in use, the settings and the frame
 * into a list of quads; draw sends the list to the renderer. The lookup tables behind this are
 * static and exist only while a hint node does, so tests that plan make one first. A mivoPadHints
 * object carries its pulse phases from one plan to the next, and tests use a new one where they
 * need to start at zero.
 */
#include "nodes/demo/mivoHintNode.h"

#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoPadHints.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoQuadRecorder.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>

namespace
{
using Names = std::set<std::string>;

// Clears the static hint set before and after each test, so that names found by one test cannot
// show up as hints in another.
class HintNode : public mivoTestFixture
{
protected:
    HintNode() { mivoPadHints::padHintSet().clear(); }
    ~HintNode() override
    {
        m_scene.clear();
        mivoPadHints::padHintSet().clear();
        m_app.setRenderer(nullptr);
    }

    mivoHintNode* makeHint(const std::string& name)
    {
        auto* node = new mivoHintNode(name, &m_scene);
        m_scene.add(node);
        return node;
    }
    // A controller node listening to the inputs; an enable value below 0 adds no "es".
    void makeController(const std::string& name, std::initializer_list<std::pair<const char*, int>> inputs)
    {
        // Channels are numbered from 0 in the order given: the first input goes to "is0" with its
        // switch in "es0", the next to "is1" and "es1".
        auto* node = new mivoControllerNode(name, &m_scene);
        m_scene.add(node);
        int channel = 0;
        for (const auto& [path, enable] : inputs)
        {
            const std::string suffix = std::to_string(channel++);
            addDynamicString(node, "is" + suffix, path);
            if (enable >= 0)
                addDynamicInt(node, "es" + suffix, enable);
        }
    }
    // "<picture> <alpha>" per quad.
    static std::vector<std::string> summary(const std::vector<mivoPadHints::Quad>& quads)
    {
        std::vector<std::string> lines;
        for (const mivoPadHints::Quad& quad : quads)
        {
            char alpha[16];
            std::snprintf(alpha, sizeof alpha, "%.2f", quad.alpha);
            lines.push_back(quad.picture + " " + alpha);
        }
        return lines;
    }
    // Needs a list that is not empty, as a missing picture fails the test and returns the first
    // quad. The result refers into the list, so a caller passing a temporary from plan() must read
    // or copy the quad in the same statement.
    static const mivoPadHints::Quad& find(const std::vector<mivoPadHints::Quad>& quads, const std::string& picture)
    {
        for (const mivoPadHints::Quad& quad : quads)
            if (quad.picture == picture)
                return quad;
        ADD_FAILURE() << picture;
        return quads.front();
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
};

TEST_F(HintNode, TablesLiveWithTheNodes)
{
    QuadRenderer renderer;
    m_app.setRenderer(&renderer);
    // Nothing is in the tables before the first hint node is made.
    EXPECT_TRUE(mivoHintNode::inputHintNames().empty());
    mivoHintNode* first = makeHint("first");
    const mivoTextureHolder* dpad = mivoHintNode::hintPictures().at("DPAD").picture;
    EXPECT_NE(dpad, nullptr);
    auto* second = new mivoHintNode("second", nullptr);
    // A second node must use the tables that are there and not build the pictures again.
    EXPECT_EQ(mivoHintNode::hintPictures().at("DPAD").picture, dpad);
    EXPECT_EQ(first->ownBox().bounded, 0);

    EXPECT_EQ(mivoHintNode::hintPictures().size(), 9u);
    EXPECT_EQ(mivoHintNode::buttonHints().size(), 5u);
    EXPECT_EQ(mivoHintNode::inputHintNames().size(), 46u);
    struct Case
    {
        const char* input;
        const char* hint;
    };
    // Several inputs can share one hint: each axis of a stick or of the shake leads to the same
    // picture. The R2 button is not used while its pressure input is, so listening to both gives
    // one hint.
    for (const Case& test :
         {Case{"START", "NOT_USED"}, Case{"R2", "NOT_USED"}, Case{"PRESSURE_R2", "R2"}, Case{"PRESSURE_L2", "L2"},
          Case{"L1", "L1"}, Case{"YAW_DIFF", "YAW"}, Case{"SHAKE_Z", "SHAKE"}, Case{"PRESSURE_UP", "DPAD"},
          Case{"ANALOG_RIGHT_Y", "ANALOG_RIGHT"}})
        EXPECT_EQ(mivoHintNode::inputHintNames().at(test.input), test.hint) << test.input;
    const mivoHintNode::HintButton& cross = mivoHintNode::hintPictures().at("CROSS");
    const mivoHintNode::HintButton& circle = mivoHintNode::hintPictures().at("CIRCLE");
    // CROSS and CIRCLE trade roles when the confirm buttons are exchanged, so they need the same
    // place both as a hint and as a button.
    EXPECT_EQ(std::tie(cross.x, cross.y, cross.width, cross.height),
              std::tie(circle.x, circle.y, circle.width, circle.height));
    const mivoHintNode::HintOnOffButton& crossButton = mivoHintNode::buttonHints().at("CROSS");
    const mivoHintNode::HintOnOffButton& circleButton = mivoHintNode::buttonHints().at("CIRCLE");
    EXPECT_EQ(std::tie(crossButton.x, crossButton.y, crossButton.width, crossButton.height),
              std::tie(circleButton.x, circleButton.y, circleButton.width, circleButton.height));

    mivoPadHints::padHintSet().insert("DPAD");
    // One hint node is left, so the tables and the hint set must stay.
    delete second;
    EXPECT_EQ(mivoHintNode::hintPictures().size(), 9u);
    EXPECT_EQ(mivoPadHints::padHintSet().size(), 1u);
    // The last hint node takes the tables and the hint set with it.
    m_scene.clear();
    EXPECT_TRUE(mivoHintNode::hintPictures().empty());
    EXPECT_TRUE(mivoHintNode::buttonHints().empty());
    EXPECT_TRUE(mivoHintNode::inputHintNames().empty());
    EXPECT_TRUE(mivoPadHints::padHintSet().empty());
}

TEST_F(HintNode, ButtonsInUseComeFromTheControllerNodes)
{
    makeHint("hints");
    // A switch of 0 takes an input out; 1, 2 or no switch leaves it in. SPACE belongs to the
    // keyboard and R2 and START map to NOT_USED, so none of them adds a name.
    makeController("first", {{"pad1.CROSS", 0},
                             {"pad1.CIRCLE", -1},
                             {"pad1.R2", 1},
                             {"pad1.PRESSURE_R2", 1},
                             {"keyboard1.SPACE", 1},
                             {"pad1.ANALOG_LEFT_X", 2}});
    makeController("second", {{"pad1.SHAKE_Y", -1}, {"pad1.START", 1}});
    EXPECT_EQ(mivoPadHints::gatherButtonsInUse(&m_scene, false), (Names{"CIRCLE", "R2", "ANALOG_LEFT", "SHAKE"}));
    // With true, CROSS and CIRCLE are exchanged: the enabled pad1.CIRCLE is now listed as CROSS,
    // while the disabled pad1.CROSS is missing from both results.
    EXPECT_EQ(mivoPadHints::gatherButtonsInUse(&m_scene, true), (Names{"CROSS", "R2", "ANALOG_LEFT", "SHAKE"}));
    // The set keeps every name found since the last restart.
    EXPECT_EQ(mivoPadHints::padHintSet(), (Names{"CIRCLE", "CROSS", "R2", "ANALOG_LEFT", "SHAKE"}));
    EXPECT_TRUE(mivoPadHints::gatherButtonsInUse(nullptr, false).empty());
}

TEST_F(HintNode, PlanWithoutHintNodeOrButtonsInUse)
{
    // plan reads the tables, which need a living hint node.
    makeHint("tables");
    const mivoPadHints::Settings none;
    mivoPadHints::padHintSet() = {"DPAD", "CROSS", "L2"};
    struct Case
    {
        mivoPadHints::Frame frame;
        Names inUse;
        std::vector<std::string> expected;
    };
    mivoPadHints::Frame photo;
    photo.photoRequested = true;
    mivoPadHints::Frame restartable;
    restartable.restartable = true;
    // A hint from the set has alpha 0.10 until it is in use, then 1.00; the buttons at the end go
    // from 0.20 to 1.00. The primary button CROSS is fully lit even when nothing is in use, and is
    // left out of the ordinary hints although the set holds it. A photo request lights SELECT, and
    // a restartable frame lights SQUARE, without either being in use.
    const Case cases[] = {
        {mivoPadHints::Frame(),
         {},
         {"DPAD 0.10", "L2 0.10", "CROSS_On 1.00", "TRIANGLE_Off 0.20", "SELECT_Off 0.20", "SQUARE_Off 0.20"}},
        {photo,
         {},
         {"DPAD 0.10", "L2 0.10", "CROSS_On 1.00", "TRIANGLE_Off 0.20", "SELECT_On 1.00", "SQUARE_Off 0.20"}},
        {restartable,
         {"DPAD", "CROSS", "SELECT", "TRIANGLE"},
         {"DPAD 1.00", "L2 0.10", "CROSS_On 1.00", "TRIANGLE_Off 1.00", "SELECT_Off 1.00", "SQUARE_On 1.00"}},
        {mivoPadHints::Frame(),
         {"SQUARE"},
         {"DPAD 0.10", "L2 0.10", "CROSS_On 1.00", "TRIANGLE_Off 0.20", "SELECT_Off 0.20", "SQUARE_Off 1.00"}},
    };
    int index = 0;
    for (const Case& test : cases)
    {
        // A new object for each case, so no pulse phase carries over.
        mivoPadHints hints;
        EXPECT_EQ(summary(hints.plan(test.inUse, none, test.frame)), test.expected) << index++;
    }

    // The confirm buttons exchanged: the primary button is CIRCLE, and CROSS
    // becomes an ordinary hint.
    mivoPadHints hints;
    mivoPadHints::Frame swapped;
    swapped.swapConfirm = true;
    mivoPadHints::padHintSet() = {"CROSS", "CIRCLE"};
    EXPECT_EQ(summary(hints.plan({}, none, swapped)),
              (std::vector<std::string>{"CROSS 0.10", "CIRCLE_On 1.00", "TRIANGLE_Off 0.20", "SELECT_Off 0.20",
                                        "SQUARE_Off 0.20"}));
}

TEST_F(HintNode, PlacesFollowTheTransition)
{
    makeHint("tables");
    mivoPadHints::padHintSet() = {"DPAD"};
    struct Case
    {
        float transition;
        float hintTop;
        float buttonTop;
    };
    // The hints and the buttons move 135 units in opposite directions. At 0.5 each is halfway: 977
    // + 67.5 = 1044.5 and 38 - 67.5 = -29.5.
    for (const Case& test : {Case{1.0f, 977.0f, 38.0f}, Case{0.0f, 1112.0f, -97.0f}, Case{0.5f, 1044.5f, -29.5f}})
    {
        mivoPadHints hints;
        mivoPadHints::Frame frame;
        frame.transition = test.transition;
        const std::vector<mivoPadHints::Quad> quads = hints.plan({}, mivoPadHints::Settings(), frame);
        const mivoPadHints::Quad& dpad = find(quads, "DPAD");
        EXPECT_EQ(std::vector<float>({dpad.x0, dpad.y0, dpad.x1, dpad.y1}),
                  std::vector<float>({362.0f, test.hintTop, 419.0f, test.hintTop + 61.0f}))
            << test.transition;
        const mivoPadHints::Quad& square = find(quads, "SQUARE_Off");
        EXPECT_EQ(std::vector<float>({square.x0, square.y0, square.x1, square.y1}),
                  std::vector<float>({595.0f, test.buttonTop, 675.0f, test.buttonTop + 80.0f}))
            << test.transition;
    }
}

TEST_F(HintNode, PulsesAndJitter)
{
    makeHint("tables");
    // Two pi rounded to a float and written out as a double, so that the expected phases use the
    // rounded value too.
    const double twoPi = 6.2831854820251465;
    mivoPadHints::padHintSet() = {"L2", "R2", "YAW", "CIRCLE", "SHAKE"};
    const Names inUse = {"L2", "R2", "YAW", "CIRCLE", "SHAKE", "TRIANGLE"};

    // Alternating triggers: the shared phase advances once per animated hint,
    // at 0.15 cycles a second; L2 lights while the sine is negative.
    {
        mivoPadHints hints;
        mivoPadHints::Settings settings;
        settings.pulse[2] = 1.0f;
        mivoPadHints::Frame frame;
        // A first plan before the clock moves; the next one then advances the phases by a full
        // second.
        hints.plan(inUse, settings, frame);
        frame.now = 1000;
        const std::vector<mivoPadHints::Quad> quads = hints.plan(inUse, settings, frame);
        // L2 is animated first, at 0.942 radians (54 degrees), where the sine is positive and its
        // alpha stays 1. R2 follows at 108 degrees, where the squared cosine is about 0.095.
        const double l2 = 1000.0 * twoPi / 1000.0 * 0.15;
        const double r2 = 2.0 * l2;
        EXPECT_GT(std::sin(l2), 0.0);
        EXPECT_EQ(find(quads, "L2").alpha, 1.0f);
        EXPECT_NEAR(find(quads, "R2").alpha, std::cos(r2) * std::cos(r2), 1e-5);
        EXPECT_EQ(find(quads, "YAW").alpha, 1.0f);
        // The phase left behind is that of R2, since YAW has no pulse here and does not advance
        // it.
        EXPECT_NEAR(hints.hintPhase(), r2, 1e-5);
    }
    // Rated pulses: alpha is the squared cosine of the advanced phase.
    struct Case
    {
        int slot;
        const char* picture;
        double rate;
    };
    for (const Case& test :
         {Case{3, "YAW", 0.5}, Case{4, "CIRCLE", 0.25}, Case{5, "CIRCLE", 1.6}, Case{0, "CROSS_Off", 0.125}})
    {
        mivoPadHints hints;
        mivoPadHints::Settings settings;
        // Slot 5 holds its rate with 5 added: a setting of 6.6 pulses at 1.6 cycles a second.
        settings.pulse[test.slot] = float(test.rate) + (test.slot == 5 ? 5.0f : 0.0f);
        mivoPadHints::Frame frame;
        frame.now = 400;
        // A new object counts from 0, so 400 ms at 0.5 cycles a second is 0.2 of a turn, 72
        // degrees, and alpha is about 0.095.
        const double phase = 400.0 * twoPi / 1000.0 * test.rate;
        EXPECT_NEAR(find(hints.plan(inUse, settings, frame), test.picture).alpha, std::cos(phase) * std::cos(phase),
                    1e-5)
            << test.picture;
    }
    // The shake jitters by a radius of 2 to 16 times its scale, the same way
    // in every run.
    for (int slot : {1, 6})
    {
        mivoPadHints first;
        mivoPadHints second;
        mivoPadHints::Settings settings;
        settings.pulse[slot] = 1.5f;
        // Slot 1 scales with its setting, 1.5 / 2 + 0.25 = 1, so the radius runs from 2 to 16.
        // Slot 6 has a fixed scale of 1.05, giving 2.1 to 16.8.
        const float scale = slot == 1 ? 1.5f / 2.0f + 0.25f : 1.05f;
        for (int64_t now : {16, 32, 48})
        {
            mivoPadHints::Frame frame;
            frame.now = now;
            // Copied, because the list that plan returns is gone after this statement.
            const mivoPadHints::Quad a = find(first.plan(inUse, settings, frame), "SHAKE");
            const mivoPadHints::Quad b = find(second.plan(inUse, settings, frame), "SHAKE");
            // Two objects given the same frames must jitter alike, so neither may draw on random
            // state shared with the other.
            EXPECT_EQ(std::vector<float>({a.x0, a.y0}), std::vector<float>({b.x0, b.y0}));
            // (454, 967) is the corner of the SHAKE picture at rest; the distance from it is the
            // jitter.
            const float radius = std::hypot(a.x0 - 454.0f, a.y0 - 967.0f);
            EXPECT_GE(radius, 2.0f * scale - 1e-3f) << slot;
            EXPECT_LE(radius, 16.0f * scale + 1e-3f) << slot;
        }
    }
}

TEST_F(HintNode, TrianglePulsesOnlyForACreditLeft)
{
    makeHint("tables");
    const std::vector<int32_t> collected = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    struct Credit
    {
        int32_t index;
        std::vector<int32_t> collected;
        bool pending;
    };
    // A credit is pending if its index lies in the list and its entry there is 0. Entry 2 is
    // already collected; -1, 10, 1000 and an index into an empty list are outside and give false
    // instead of being read.
    for (const Credit& test : {Credit{0, collected, true}, Credit{2, collected, false}, Credit{-1, collected, false},
                               Credit{9, collected, true}, Credit{10, collected, false}, Credit{1000, collected, false},
                               Credit{0, {}, false}})
        EXPECT_EQ(mivoPadHints::creditPending(test.index, test.collected), test.pending) << test.index;

    struct Case
    {
        int32_t triangleOn;
        bool pending;
        bool used;
        const char* picture;
        bool pulses;
        float alpha;
    };
    // The triangle pulses if it is not held and a credit is pending. In the last case the button
    // is not in use: the phase still advances, but alpha stays at the fixed 0.2.
    for (const Case& test :
         {Case{0, true, true, "TRIANGLE_Off", true, 0.0f}, Case{0, false, true, "TRIANGLE_Off", false, 1.0f},
          Case{1, true, true, "TRIANGLE_On", false, 1.0f}, Case{0, true, false, "TRIANGLE_Off", true, 0.2f}})
    {
        mivoPadHints hints;
        mivoPadHints::Settings settings;
        settings.triangleOn = test.triangleOn;
        settings.trianglePulse = 0.5f;
        mivoPadHints::Frame frame;
        frame.now = 500;
        frame.creditPending = test.pending;
        const std::vector<mivoPadHints::Quad> quads =
            hints.plan(test.used ? Names{"TRIANGLE"} : Names{}, settings, frame);
        const mivoPadHints::Quad& triangle = find(quads, test.picture);
        // Half a second at half a cycle a second: a quarter turn, cos^2 = 0.
        EXPECT_NEAR(triangle.alpha, test.alpha, 1e-6) << test.picture << test.pending << test.used;
        // The phase tells a running pulse from a still one where alpha alone would not.
        EXPECT_EQ(hints.trianglePhase() != 0.0f, test.pulses);
    }
}

TEST_F(HintNode, DrawsEachQuadThroughTheHintProgram)
{
    QuadRenderer renderer;
    m_app.setRenderer(&renderer);
    makeHint("tables");
    mivoTestShader shader(nullptr, "hint");
    shader.addProgramPass(1, 2, 1);
    mivoPadHints::padHintSet() = {"DPAD"};
    mivoPadHints hints;
    const std::vector<mivoPadHints::Quad> quads = hints.plan({}, mivoPadHints::Settings(), mivoPadHints::Frame());
    mivoPadHints::draw(renderer, shader, quads);
    // Asserted, as the lines below index the first recorded quad; DPAD comes first in the plan.
    ASSERT_EQ(renderer.recorder.quads.size(), quads.size());
    const std::vector<float>& dpad = renderer.recorder.quads[0].data;
    EXPECT_EQ(renderer.recorder.quads[0].format, 17u);
    EXPECT_EQ(std::vector<float>(dpad.begin(), dpad.begin() + 16),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1}));
    // After the 16 texture floats come the corners in the plan's units: x from 362 to 419, y from
    // 977 to 1038, in the same order around the quad.
    EXPECT_EQ(std::vector<float>(dpad.begin() + 16, dpad.end()),
              (std::vector<float>{362, 977, 0, 1, 419, 977, 0, 1, 419, 1038, 0, 1, 362, 1038, 0, 1}));
    // The renderer is a local and is destroyed before the fixture's destructor runs, so the nodes
    // are removed while it still exists.
    m_scene.clear();
}
} // namespace
