/*
 * Checks a node that turns controller inputs into attribute values, one channel per name suffix.
 * "is" holds the path of an input and "ic" the mode; reading "ov" registers a callback for that
 * pair in the scene's bindings. Inputs dispatched by the fake pad then pass through the callback,
 * the flush writes them to "iv", and "ov" delivers that value. Binding happens on reading, so a
 * test has to read "ov" once before it sends input. The controllers manager is shared by the whole
 * process, so the fixture has to empty it after each test.
 */
#include "nodes/demo/mivoControllerNode.h"

#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoExpressionParser.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoFakeController.h"
#include "tests/support/mivoFakeShell.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
class ControllerNode : public mivoTestFixture
{
protected:
    ControllerNode()
    {
        // The names matter to the tests: "START" is left out on purpose of the failing cases, and
        // the error texts list these five in this order. The manager takes the pad over, so it is
        // not deleted here.
        m_pad = new mivoFakeController({"CROSS", "CIRCLE", "SQUARE", "TRIANGLE", "ANALOG_LEFT_X"});
        manager().addController("pad1", m_pad);
        m_node = new mivoControllerNode("controls", &m_scene);
        m_scene.add(m_node);
    }
    ~ControllerNode() override
    {
        // The nodes go first, then the callbacks that point into the scene, then the controllers
        // they were bound to. The manager, the pending callbacks and the parser's cache are all
        // static and would reach into the next test.
        m_scene.clear();
        manager().deleteCallbacks(&m_scene);
        manager().deleteControllers();
        mivoBaseControllerCallback::clearPending();
        mivoExpressionParser::clearCache();
    }

    static mivoControllersManager& manager() { return mivoControllersManager::instance(); }

    // A channel as a scene script declares it; "es"S only when `enable` is not negative.
    void channel(const std::string& suffix, const std::string& path, const std::string& mode, int enable = -1)
    {
        addDynamicString(m_node, "is" + suffix, path);
        addDynamicString(m_node, "ic" + suffix, mode);
        // Zero still adds the switch, in its off position; a negative value leaves the channel
        // without one.
        if (enable >= 0)
            addDynamicInt(m_node, "es" + suffix, enable);
        addDynamicFloat(m_node, "iv" + suffix);
        addDynamicOutput(m_node, "ov" + suffix);
    }
    void createAffects()
    {
        mivoStatus status;
        // Clears the old relations before building new ones, so that it can be called again. Call
        // it after the channels have been added, since the relations are made from the node's
        // attributes.
        m_node->removeDynamicAffections(status);
        m_node->createDynamicAffections(status);
    }
    // One frame: the inputs dispatched, then the flush.
    void frame(std::initializer_list<std::pair<const char*, float>> inputs)
    {
        for (const auto& [input, value] : inputs)
            m_pad->dispatchInput(input, &m_scene, value);
        manager().flushCallbacks();
    }
    // The callbacks bound in the scene whose target is the attribute, by path.
    std::vector<std::string> boundTo(const std::string& attribute)
    {
        // Compares target handles, so two channels listening to the same input are told apart. The
        // result is empty when the scene has no bindings.
        std::vector<std::string> paths;
        if (mivoControllerBindings* bindings = manager().findBindings(&m_scene))
            for (const auto& [path, callback] : *bindings)
                if (callback->targetHandle() == m_node->findAttribute(attribute))
                    paths.push_back(path);
        return paths;
    }
    size_t bindingCount()
    {
        // A scene without a binding table counts as zero.
        mivoControllerBindings* bindings = manager().findBindings(&m_scene);
        return bindings ? bindings->size() : 0;
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoFakeController* m_pad;
    mivoControllerNode* m_node;
};

TEST_F(ControllerNode, ChannelsDeliverByMode)
{
    // A clock under the test's control makes the "time cumulative" channel predictable; it starts
    // at 1000 ms and moves only by advance().
    mivoFakeClock clock(1000);
    channel("0", "pad1.CROSS", "forward");
    channel("1", "pad1.CIRCLE", "cumulative");
    channel("2", "pad1.SQUARE", "time cumulative");
    channel("3", "pad1.TRIANGLE", "trigger");
    channel("4", "pad1.ANALOG_LEFT_X", "global trigger");
    createAffects();
    for (const char* output : {"ov0", "ov1", "ov2", "ov3", "ov4"})
        EXPECT_EQ(getFloat(m_node, output), 0.0f) << output;
    // The reads just above did the binding, one for each channel.
    EXPECT_EQ(bindingCount(), 5u);

    struct Frame
    {
        std::vector<std::pair<const char*, float>> inputs;
        // One value for each of "ov0" to "ov4", in the order of the channels above.
        float expected[5];
    };
    // SQUARE goes down in the second frame and reads 0, is held 20 ms later and reads 0.02
    // seconds, and falls back to 0 on release. TRIANGLE shows the trigger: 1 in the frame of the
    // press, 0 while it stays held.
    const Frame frames[] = {
        {{{"CROSS", 0.8f}, {"CIRCLE", 0.5f}}, {0.8f, 0.5f, 0, 0, 0}},
        // Forward passes nothing at or below 0.00001; the press starts the clock.
        {{{"CROSS", 0.000001f}, {"CIRCLE", 0.000001f}, {"SQUARE", 1.0f}, {"TRIANGLE", 1.0f}, {"ANALOG_LEFT_X", 1.0f}},
         {0, 0.000001f, 0, 1, 1}},
        // A channel without inputs keeps its last value.
        {{{"SQUARE", 1.0f}, {"TRIANGLE", 1.0f}, {"ANALOG_LEFT_X", 1.0f}}, {0, 0.000001f, 0.02f, 0, 0}},
        {{{"SQUARE", 0.0f}, {"TRIANGLE", 0.0f}, {"ANALOG_LEFT_X", 0.0f}}, {0, 0.000001f, 0, 0, 0}},
    };
    int index = 0;
    for (const Frame& step : frames)
    {
        // Advanced before the dispatch, so that inputs of neighbouring frames lie 20 ms apart.
        clock.advance(20);
        // Written out because frame() takes an initializer list and the steps hold vectors.
        for (const auto& [input, value] : step.inputs)
            m_pad->dispatchInput(input, &m_scene, value);
        manager().flushCallbacks();
        for (int c = 0; c < 5; ++c)
            EXPECT_FLOAT_EQ(getFloat(m_node, "ov" + std::to_string(c)), step.expected[c])
                << "frame " << index << " channel " << c;
        ++index;
    }
}

TEST_F(ControllerNode, EnableSwitchGatesTheWrites)
{
    channel("", "pad1.CROSS", "trigger", 0);
    createAffects();
    // Read for its effect alone: this binds the channel, without which the press below would reach
    // nothing.
    getFloat(m_node, "ov");
    frame({{"CROSS", 1.0f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 0.0f);
    setInt(m_node, "es", 1);
    // A trigger reports a press once and not while the button is held, so the button is released
    // before it is pressed again.
    frame({{"CROSS", 0.0f}});
    frame({{"CROSS", 1.0f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 1.0f);
}

TEST_F(ControllerNode, GlobalTriggerEvaluatesTheExpressionsItFeeds)
{
    channel("", "pad1.CROSS", "global trigger");
    createAffects();
    auto* expression = new mivoExpressionNode("expression", &m_scene);
    m_scene.add(expression);
    addDynamicFloat(expression, "pressed");
    mivoStatus status;
    expression->createDynamicAffections(status);
    setString(expression, "ie", "$pressed$ * 10");
    // The controller's output drives the expression: a press of 1 becomes 1 * 10 = 10.
    m_node->findAttribute("ov").connect(status, expression->findAttribute("pressed"));
    // This read pulls the whole chain, and so also binds the controller channel behind it.
    EXPECT_EQ(getFloat(expression, "oe"), 0.0f);

    frame({{"CROSS", 1.0f}});
    // Brought up to date by the flush itself, before anything reads "oe".
    EXPECT_EQ(getFloat(expression, "accum"), 10.0f);
    // Nothing has read "oe" since the press, so a clean attribute means that the flush itself did
    // the evaluation.
    EXPECT_FALSE(expression->findAttribute("oe").isDirty());
}

TEST_F(ControllerNode, RebindsWhenPathOrModeChanges)
{
    channel("", "pad1.CROSS", "cumulative");
    createAffects();
    getFloat(m_node, "ov");
    getFloat(m_node, "ov");
    // Marks the path as changed although it is the same. The node has to notice that and keep the
    // single binding; a second one would deliver each input twice.
    m_node->findAttribute("is").propagateDirty();
    getFloat(m_node, "ov");
    EXPECT_EQ(boundTo("iv"), (std::vector<std::string>{"pad1.CROSS"}));

    frame({{"CROSS", 0.5f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 0.5f);
    // A new mode replaces the binding instead of adding one, and the 0.5 delivered under the old
    // mode is gone.
    setString(m_node, "ic", "forward");
    EXPECT_EQ(getFloat(m_node, "ov"), 0.0f);
    EXPECT_EQ(boundTo("iv"), (std::vector<std::string>{"pad1.CROSS"}));
    EXPECT_EQ(bindingCount(), 1u);
    // Registrations are kept by the name of the path attribute and hold the path and mode last
    // bound, which is what a change can be compared with.
    EXPECT_EQ(m_node->registrations().at("is"), std::make_pair(std::string("pad1.CROSS"), std::string("forward")));
    // The new chain is a forward one: a cumulative one would pass the tiny value.
    frame({{"CROSS", 0.25f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 0.25f);
    frame({{"CROSS", 0.000001f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 0.0f);

    setString(m_node, "is", "pad1.SQUARE");
    getFloat(m_node, "ov");
    EXPECT_EQ(boundTo("iv"), (std::vector<std::string>{"pad1.SQUARE"}));
    // CROSS is sent along to show that its old binding no longer delivers: the output is SQUARE's
    // 0.75.
    frame({{"CROSS", 1.0f}, {"SQUARE", 0.75f}});
    EXPECT_EQ(getFloat(m_node, "ov"), 0.75f);
}

TEST_F(ControllerNode, FailedBindings)
{
    // The outcome of each row: whether the node keeps a registration, what "iv" holds at the end,
    // and what the second read of "ov" returns. The first read returns 0 in every row.
    struct Case
    {
        const char* path;
        const char* mode;
        bool registered;
        float value;
        float secondOutput;
    };
    // No controller: never registered, "ov" never written. An input the
    // controller lacks: registered once, refused (the chain deleted, which
    // LeakSanitizer checks), then "ov" follows "iv". An unknown mode: bound
    // to nothing, "iv" set to 0.
    const Case cases[] = {
        {"pad2.CROSS", "trigger", false, 0.5f, 0.0f}, {"", "trigger", false, 0.5f, 0.0f},
        {"pad1.START", "trigger", true, 0.5f, 0.5f},  {"pad1", "forward", true, 0.5f, 0.5f},
        {"pad1.CROSS", "sideways", true, 0.0f, 0.0f}, {"pad1.CROSS", "", true, 0.0f, 0.0f},
    };
    for (const Case& test : cases)
    {
        // A fresh node for each row, so that no registration is left over from the row before.
        auto* node = new mivoControllerNode(std::string("node ") + test.path + test.mode, &m_scene);
        m_scene.add(node);
        addDynamicString(node, "is", test.path);
        addDynamicString(node, "ic", test.mode);
        // Starts at 0.5 so that a value left alone can be told from one set to 0.
        addDynamicFloat(node, "iv", 0.5f);
        addDynamicOutput(node, "ov");
        mivoStatus status;
        node->createDynamicAffections(status);
        EXPECT_EQ(getFloat(node, "ov"), 0.0f) << test.path << " " << test.mode;
        // Forces a second evaluation. For "pad1.START" the first read records the refused binding
        // and gives 0; the second finds it recorded and passes on the 0.5 in "iv".
        node->findAttribute("is").propagateDirty();
        EXPECT_EQ(getFloat(node, "ov"), test.secondOutput) << test.path << " " << test.mode;
        EXPECT_EQ(node->registrations().count("is"), test.registered ? 1u : 0u) << test.path << " " << test.mode;
        EXPECT_EQ(bindingCount(), 0u) << test.path << " " << test.mode;
        EXPECT_EQ(getFloat(node, "iv"), test.value) << test.path << " " << test.mode;
    }
}

TEST_F(ControllerNode, RemovingTheValueAttributeDropsItsCallbacks)
{
    // Both channels listen to the same input, so one path carries two callbacks and removal has to
    // go by target, not by path.
    channel("a", "pad1.CROSS", "forward");
    channel("b", "pad1.CROSS", "trigger");
    createAffects();
    getFloat(m_node, "ova");
    getFloat(m_node, "ova");
    // Evaluates the first channel again before counting: two bindings, one for each channel, show
    // that repeated reads add none.
    m_node->findAttribute("isa").propagateDirty();
    getFloat(m_node, "ovb");
    EXPECT_EQ(bindingCount(), 2u);

    // A callback left behind would write to an attribute that no longer exists. The other
    // channel's callback has to survive, as the press below shows.
    removeAttributeInstance(m_node, m_node->findAttribute("iva"));
    EXPECT_EQ(bindingCount(), 1u);
    EXPECT_EQ(boundTo("ivb"), (std::vector<std::string>{"pad1.CROSS"}));
    frame({{"CROSS", 1.0f}});
    EXPECT_EQ(getFloat(m_node, "ovb"), 1.0f);
}

TEST_F(ControllerNode, ChannelAttributes)
{
    struct PathCase
    {
        const char* path;
        bool swap;
        const char* expected;
    };
    // Swapping exchanges CROSS and CIRCLE in both directions and leaves other inputs alone. It
    // depends on the controller as well: the same input name on "keyboard1" stays as it is.
    for (const PathCase& test :
         {PathCase{"pad1.CIRCLE", true, "pad1.CROSS"}, PathCase{"pad1.CROSS", true, "pad1.CIRCLE"},
          PathCase{"pad1.CIRCLE", false, "pad1.CIRCLE"}, PathCase{"pad1.SQUARE", true, "pad1.SQUARE"},
          PathCase{"keyboard1.CROSS", true, "keyboard1.CROSS"}})
        EXPECT_EQ(mivoControllerNode::channelPath(test.path, test.swap), test.expected) << test.path;

    // A script's plain float named "ov..." is made an output.
    const mivoAttributeHandle output = addDynamicFloat(m_node, "ovx");
    // The counterpart: a name without the "ov" prefix goes through the same hook and stays
    // writable.
    const mivoAttributeHandle other = addDynamicFloat(m_node, "value");
    m_node->hookAttributeCallbacks(output);
    m_node->hookAttributeCallbacks(other);
    EXPECT_FALSE(output.blueprint()->isWritable());
    EXPECT_FALSE(output.blueprint()->isStorable());
    EXPECT_TRUE(other.blueprint()->isWritable());

    // Names with an "i" link to "ov" + their tail; so do "es"S and "ov"S
    // themselves when the suffix holds an "i".
    channel("in", "pad1.CROSS", "forward", 1);
    struct LinkCase
    {
        const char* name;
        const char* linked;
    };
    // "isin" leads to "ovin" by its tail "in". "ovx" and "value" contain no "i" and link to
    // nothing.
    for (const LinkCase& test :
         {LinkCase{"isin", "ovin"}, LinkCase{"icin", "ovin"}, LinkCase{"ivin", "ovin"}, LinkCase{"esin", "ovin"},
          LinkCase{"ovin", "ovin"}, LinkCase{"ovx", ""}, LinkCase{"value", ""}})
    {
        mivoStatus status;
        std::vector<mivoAttributeHandle> plugs;
        m_node->dependentPlugs(status, m_node->findAttribute(test.name), plugs);
        EXPECT_EQ(plugs.size(), *test.linked ? 1u : 0u) << test.name;
        // The size check above does not end the test, so the first element is read only if there
        // is one.
        if (!plugs.empty())
        {
            EXPECT_EQ(plugs[0], m_node->findAttribute(test.linked)) << test.name;
        }
    }
}
// A binding to a controller, an input or a mode that does not exist is named
// once, with the node, the attribute and the names there are. The channel
// then fails as before: an unknown controller at every pull, an unknown
// input at the first (its registration kept), an unknown mode binding
// nothing with "iv" set to 0.
TEST_F(ControllerNode, BindingsToWhatDoesNotExistAreNamed)
{
    struct Case
    {
        const char* path;
        const char* mode;
        bool registered;
        const char* named;
    };
    // A path without a dot serves as both parts: "pad1" is found as a controller, then looked up
    // as an input of that controller and refused.
    const Case cases[] = {
        {"pad1.CROSSS", "forward", true,
         "ERROR: controller binding \"pad1.CROSSS\" names no input \"CROSSS\" of pad1: its inputs are \"CROSS\", "
         "\"CIRCLE\", \"SQUARE\", \"TRIANGLE\", \"ANALOG_LEFT_X\" (node controls, attribute is1)"},
        {"pad1", "trigger", true,
         "ERROR: controller binding \"pad1\" names no input \"pad1\" of pad1: its inputs are \"CROSS\", \"CIRCLE\", "
         "\"SQUARE\", \"TRIANGLE\", \"ANALOG_LEFT_X\" (node controls, attribute is1)"},
        {"pad9.CROSS", "forward", false,
         "ERROR: controller binding \"pad9.CROSS\" names no controller \"pad9\": the controllers are \"pad1\" (node "
         "controls, attribute is1)"},
        {"", "forward", false,
         "ERROR: controller binding \"\" names no controller \"\": the controllers are \"pad1\" (node controls, "
         "attribute is1)"},
        {"pad1.CROSS", "forwrd", true,
         "ERROR: controller binding \"pad1.CROSS\" names no mode \"forwrd\" and binds nothing: the modes are "
         "\"forward\", \"cumulative\", \"time cumulative\", \"trigger\", \"global trigger\" (node controls, attribute "
         "ic1)"},
    };
    // One channel serves all rows, with its path and mode overwritten each time, so each row also
    // tests the change from the one before.
    channel("1", "", "");
    createAffects();
    for (const Case& test : cases)
    {
        setString(m_node, "is1", test.path);
        setString(m_node, "ic1", test.mode);
        // Cleared after the attributes are set, so the log compared below holds what the three
        // pulls wrote.
        clearLog();
        for (int pull = 0; pull < 3; ++pull)
        {
            // Without this the second and third pull would return the stored value, and a message
            // repeated at each evaluation would go unnoticed.
            m_node->findAttribute("is1").propagateDirty();
            EXPECT_EQ(getFloat(m_node, "ov1"), 0.0f) << test.path << " " << test.mode;
        }
        // Messages have to be written out before the log is read back.
        mivoLogFlush();
        EXPECT_EQ(logLines(), std::vector<std::string>{test.named}) << test.path << " " << test.mode;
        const auto registration = m_node->registrations().find("is1");
        // The path is compared as well, because an entry for "is1" can remain from an earlier row:
        // at "pad9.CROSS" it still holds "pad1" from the row before, which does not count as
        // registered.
        EXPECT_EQ(registration != m_node->registrations().end() && registration->second.first == test.path,
                  test.registered)
            << test.path << " " << test.mode;
        EXPECT_EQ(bindingCount(), 0u) << test.path << " " << test.mode;
    }

    // A binding that exists is named by nothing; nor is any in an
    // application without controllers, which takes no input.
    clearLog();
    setString(m_node, "is1", "pad1.CROSS");
    setString(m_node, "ic1", "forward");
    getFloat(m_node, "ov1");
    EXPECT_EQ(bindingCount(), 1u);
    // From here on the pad must not be used. The controller in the next path is now unknown, yet
    // with no controllers at all nothing is reported.
    manager().deleteControllers();
    setString(m_node, "is1", "pad1.SQUARE");
    getFloat(m_node, "ov1");
    // Covers both reads since the log was cleared: the binding that worked and the one without
    // controllers.
    EXPECT_EQ(logText(), "");
}
} // namespace
