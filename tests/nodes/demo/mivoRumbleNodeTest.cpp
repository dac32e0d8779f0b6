/*
 * Checks how a rumble node's attributes m0v, m1v and gm reach the pad's motors, first on a fake
 * pad whose feedback is read directly, then through the game pad controller on a virtual device. A
 * node binds to the controller named "pad1" while it is being made, so the pad has to be
 * registered before the node. After that, a value set on the node is seen the next time the pad
 * reads its outputs. The controllers manager is shared, so the fixtures empty it when a test ends.
 */
#include "nodes/demo/mivoRumbleNode.h"

#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "app/mivoGamePadController.h"
#include "graph/mivoNodeContainer.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoFakeController.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoVirtualPad.h"

#include <cmath>
#include <limits>

namespace
{
class RumbleNode : public mivoTestFixture
{
protected:
    ~RumbleNode() override
    {
        m_scene.clear();
        manager().deleteCallbacks(&m_scene);
        manager().deleteControllers();
        mivoBaseControllerCallback::clearPending();
    }

    static mivoControllersManager& manager() { return mivoControllersManager::instance(); }

    // The scene takes the node over, so tests hold the pointer without deleting it.
    mivoRumbleNode* make(const std::string& name)
    {
        auto* node = new mivoRumbleNode(name, &m_scene);
        m_scene.add(node);
        return node;
    }
    static mivoFakeController* fakePad()
    {
        return new mivoFakeController({"CROSS", "MOTOR0", "MOTOR1", "GLITCH_MOTOR"});
    }
    // The value the pad reads for the output; NaN when nothing is bound to it.
    float feedback(const char* output)
    {
        float value = std::numeric_limits<float>::quiet_NaN();
        // A controller named "pad1" must be registered by now, as the result is used at once.
        manager().findController("pad1")->readFeedback(output, &m_scene, value);
        return value;
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
};

TEST_F(RumbleNode, MotorsOfferTheirAttributes)
{
    manager().addController("pad1", fakePad());
    mivoRumbleNode* node = make("rumble");
    const char* const outputs[] = {"MOTOR0", "MOTOR1", "GLITCH_MOTOR"};
    for (const char* output : outputs)
        EXPECT_EQ(feedback(output), 0.0f) << output;

    struct Case
    {
        const char* attribute;
        float value;
        float expected[3];
    };
    // The rows build on each other: a row sets one attribute and the other outputs keep their
    // earlier values. The last row shows that a negative level is passed on as it is, not clamped
    // to 0.
    const Case cases[] = {
        {"m0v", 0.5f, {0.5f, 0.0f, 0.0f}},
        {"m1v", 0.25f, {0.5f, 0.25f, 0.0f}},
        {"gm", 1.0f, {0.5f, 0.25f, 1.0f}},
        {"m0v", -2.0f, {-2.0f, 0.25f, 1.0f}},
    };
    for (const Case& test : cases)
    {
        setFloat(node, test.attribute, test.value);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(feedback(outputs[i]), test.expected[i]) << test.attribute << " " << outputs[i];
    }
}

TEST_F(RumbleNode, LastNodeMadeWins)
{
    manager().addController("pad1", fakePad());
    mivoRumbleNode* first = make("first");
    mivoRumbleNode* second = make("second");
    setFloat(first, "m0v", 0.75f);
    setFloat(second, "m0v", 0.125f);
    // The second node's 0.125 is read, neither the first node's 0.75 nor a sum of both.
    EXPECT_EQ(feedback("MOTOR0"), 0.125f);
    // Two nodes with three outputs each make six: the first node's bindings stay in the list
    // although they no longer decide the value.
    EXPECT_EQ(manager().findBindings(&m_scene)->size(), 6u);
}

TEST_F(RumbleNode, NodeMadeWithoutPadStaysInert)
{
    manager().addController("keyboard1", new mivoFakeController({"MOTOR0"}));
    mivoRumbleNode* node = make("early");
    manager().addController("pad1", fakePad());
    setFloat(node, "m0v", 0.5f);
    // Adding the pad later does not bind the node, and the keyboard's MOTOR0 was no substitute,
    // since the node looks for "pad1".
    EXPECT_TRUE(std::isnan(feedback("MOTOR0")));
    EXPECT_EQ(manager().findBindings(&m_scene), nullptr);

    // A pad that lacks the motor outputs keeps nothing (LeakSanitizer checks
    // that the refused callbacks are deleted).
    manager().deleteControllers();
    manager().addController("pad1", new mivoFakeController({"CROSS"}));
    make("refused");
    EXPECT_EQ(manager().findBindings(&m_scene), nullptr);
}

// SDL's virtual game controller, whose motors record the levels they are set to.
class RumbleOnVirtualPad : public RumbleNode
{
protected:
    // Repeats the base's cleanup because m_virtualPad is destroyed before the base destructor
    // runs. The game pad controller has to be gone while the virtual device still exists.
    ~RumbleOnVirtualPad() override
    {
        m_scene.clear();
        manager().deleteCallbacks(&m_scene);
        manager().deleteControllers();
    }

    mivoVirtualPad m_virtualPad;
};

TEST_F(RumbleOnVirtualPad, ValuesReachTheMotors)
{
    auto* pad = new mivoGamePadController;
    manager().addController("pad1", pad);
    mivoRumbleNode* node = make("rumble");
    // Plugged in after the node was made: the binding needs the registered controller, not a
    // connected device.
    m_virtualPad.plugIn();
    pad->poll(&m_scene);

    struct Step
    {
        float m0, m1, glitch;
        int low, high;
    };
    // Levels are scaled to 65535 and cut off: 0.5 gives 32767.5 and so 32767, 0.25 gives 16383.75
    // and so 16383. The glitch value alone drives both motors to the full 65535.
    const Step steps[] = {
        {0.5f, 0.0f, 0.0f, 32767, 0},
        {0.5f, 0.25f, 0.0f, 32767, 16383},
        {0.0f, 0.0f, 1.0f, 65535, 65535},
        {0.0f, 0.0f, 0.0f, 0, 0},
    };
    for (const Step& step : steps)
    {
        setFloat(node, "m0v", step.m0);
        setFloat(node, "m1v", step.m1);
        setFloat(node, "gm", step.glitch);
        // Emptied so that the count below covers this update alone. The last step must send its
        // pair of zeros too, or the motors would keep running.
        m_virtualPad.rumbles.clear();
        pad->updateOutputs(&m_scene);
        ASSERT_EQ(m_virtualPad.rumbles.size(), 1u);
        EXPECT_EQ(m_virtualPad.rumbles[0], std::make_pair(step.low, step.high))
            << step.m0 << " " << step.m1 << " " << step.glitch;
    }
}
} // namespace
