/*
 * Checks the callbacks that attributes fire and the messages logged when registering, removing or
 * reading goes wrong. Callbacks are registered on a blueprint, not on a node, so one registration
 * hears that attribute on several nodes. Several tests use the static blueprints of the test node
 * type, where a callback left behind would outlast its test. The list test therefore removes what
 * it registered, and it pins down what happens when a callback edits the list that is being fired.
 */
#include "graph/mivoAttributeMessage.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "tests/support/mivoGraphFixture.h"

#include <array>
#include <functional>
#include <sstream>
#include <utility>

namespace
{
using AttributeMessageTest = mivoGraphFixture;

// Does nothing; the registration tests need only a non-null function with the right signature.
void ignore(mivoAttributeHandle, void*) {}

void ignoreConnected(mivoAttributeHandle, bool, bool, void*) {}

// Each of the four calls lacks either the blueprint or the function, and a null result marks the
// refusal.
TEST_F(AttributeMessageTest, RegistrationNeedsABlueprintAndAFunction)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("f", 0);
    EXPECT_EQ(mivoAttributeMessage::addDirtiedCallback(blueprint, nullptr, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addSetCallback(nullptr, &ignore, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addAboutToRemoveCallback(blueprint, nullptr, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addConnectedCallback(nullptr, &ignoreConnected, nullptr), nullptr);
    // The list itself is still null, so a refused registration does not even create an empty one.
    EXPECT_EQ(blueprint->dirtiedCallbacks(), nullptr);
    EXPECT_EQ(blueprint->aboutToRemoveCallbacks(), nullptr);
    // Each refusal reports: the first is written, the others counted.
    EXPECT_EQ(errorLines(), std::vector<std::string>{"failed to register callback"});
    EXPECT_EQ(logCount("ERROR: failed to register callback<br>"), 4);
    // The test made this blueprint and gives it to no node, so it deletes it itself.
    delete blueprint;
}

TEST_F(AttributeMessageTest, RemovalMessages)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("f", 0);
    mivoStatus status;

    mivoCallback* once = mivoAttributeMessage::addSetCallback(blueprint, &ignore, nullptr);
    mivoMessage::removeCallback(status, once);
    EXPECT_TRUE(status.ok());
    // The same pointer a second time: the callback is already gone, so this must fail instead of
    // removing something else.
    mivoMessage::removeCallback(status, once);
    EXPECT_TRUE(status.failed());

    // A callback its blueprint no longer lists: both the list and the
    // registry report it, and the callback is gone all the same.
    mivoCallback* detached = mivoAttributeMessage::addConnectedCallback(blueprint, &ignoreConnected, nullptr);
    // Takes the callback off the blueprint's list only, which leaves the registry holding one that
    // the list no longer knows.
    blueprint->removeConnectedCallback(status, detached);
    mivoMessage::removeCallback(status, detached);
    EXPECT_TRUE(status.failed());
    // The status goes unchecked here; the call shows through its report that the removal above did
    // drop the callback.
    mivoMessage::removeCallback(status, detached);

    // Each failed removal reports: a repeated report is counted.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"callback not found", "failed to remove callback"}));
    // Three failing removals make four reports, two of each message, because the detached callback
    // is reported twice in one call.
    EXPECT_EQ(logCount("ERROR: failed to remove callback<br>"), 2);
    EXPECT_EQ(logCount("ERROR: callback not found<br>"), 2);
    delete blueprint;
}

TEST_F(AttributeMessageTest, SetCallbacksFireForTheAttributeOfEveryNode)
{
    mivoTestBaseNode first("first");
    mivoTestBaseNode second("second");
    mivoCallbackRecorder recorder;
    // One watch on each shared blueprint is enough to hear both nodes.
    recorder.watchSet(mivoTestBaseNode::s_a);
    recorder.watchSet(mivoTestBaseNode::s_n);
    recorder.watchSet(mivoTestBaseNode::s_s);
    mivoStatus status;
    second.findAttribute("a").setFloat(status, 1.0f);
    first.findAttribute("a").setInt(status, 2);
    first.findAttribute("n").setFloat(status, 2.9f);
    first.findAttribute("s").setString(status, "no callback for strings");
    // Events follow the order of the calls. Setting the float through setInt fires as well, while
    // setting the string fires nothing although "s" is watched.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"set second.a", "set first.a", "set first.n"}));
}

// A set callback that notes its label when it runs and then, once, does
// what it was given: remove a callback (itself or another) or register one.
struct Listener
{
    std::string label;
    // Shared by the listeners of one case and owned by the test, which reads the order of the
    // calls from it.
    std::vector<std::string>* heard = nullptr;
    std::function<void()> action;
    // Null while not registered; the clean-up after each case goes by this.
    mivoCallback* callback = nullptr;

    // The data pointer is the listener itself, so a listener must stay at its address until its
    // callback is removed.
    static void onSet(mivoAttributeHandle, void* data)
    {
        auto* self = static_cast<Listener*>(data);
        // The label is noted before the action runs, so a listener that removes itself still shows
        // up in the current firing.
        self->heard->push_back(self->label);
        // The exchange empties the action before calling it, so the second firing only notes the
        // label and does not remove or register again.
        if (self->action)
            std::exchange(self->action, nullptr)();
    }
};

// A firing runs the callbacks listed when it starts, each unless it was
// removed before its turn; one registered meanwhile runs from the next.
TEST_F(AttributeMessageTest, CallbacksMayChangeTheirListWhileItFires)
{
    using Heard = std::vector<std::string>;
    struct Case
    {
        const char* name;
        // Index of the listener that acts, from 0 for A to 2 for C.
        int actor;
        bool removes; // else registers D
        // Index of the listener acted on; 3 is D, which starts unregistered.
        int target;
        // Labels heard in the firing during which the list changes, then in the one after it.
        Heard first;
        Heard second;
    };
    // In the second row A runs first and removes B, which is then skipped in the same firing: A,
    // C. In the last row A registers D, which stays silent in that firing and is heard at the end
    // of the next.
    const Case cases[] = {
        {"a callback removes itself", 0, true, 0, {"A", "B", "C"}, {"B", "C"}},
        {"a callback removes the next", 0, true, 1, {"A", "C"}, {"A", "C"}},
        {"a callback removes the one before it", 1, true, 0, {"A", "B", "C"}, {"B", "C"}},
        {"the middle one removes itself", 1, true, 1, {"A", "B", "C"}, {"A", "C"}},
        {"a callback registers another", 0, false, 3, {"A", "B", "C"}, {"A", "B", "C", "D"}},
    };
    mivoTestBaseNode node("node");
    const mivoAttributeHandle plug = node.findAttribute("a");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Heard heard;
        // A fixed array keeps the listeners' addresses stable, as they are handed out as callback
        // data.
        std::array<Listener, 4> listeners;
        for (size_t i = 0; i < listeners.size(); ++i)
        {
            listeners[i].label = std::string(1, char('A' + i));
            listeners[i].heard = &heard;
        }
        for (int i = 0; i < 3; ++i)
            listeners[i].callback =
                mivoAttributeMessage::addSetCallback(mivoTestBaseNode::s_a, &Listener::onSet, &listeners[i]);
        Listener& target = listeners[c.target];
        if (c.removes)
            listeners[c.actor].action = [&target]
            {
                mivoStatus status;
                mivoMessage::removeCallback(status, target.callback);
                // Without this the clean-up would remove the callback twice, and the report of
                // that would break the empty log check at the end.
                target.callback = nullptr;
            };
        else
            listeners[c.actor].action = [&target] {
                // Keeps the new callback so that the clean-up can take D off the list too.
                target.callback =
                    mivoAttributeMessage::addSetCallback(mivoTestBaseNode::s_a, &Listener::onSet, &target);
            };

        mivoStatus status;
        plug.setFloat(status, 1.0f);
        EXPECT_EQ(heard, c.first);
        // Cleared in place, because the listeners hold a pointer to this vector.
        heard.clear();
        plug.setFloat(status, 2.0f);
        EXPECT_EQ(heard, c.second);

        // The blueprint outlives the case, so a callback left here would fire in the next one with
        // a pointer to a destroyed listener.
        for (Listener& listener : listeners)
            if (listener.callback)
                mivoMessage::removeCallback(status, listener.callback);
        // The list object is still there after the last removal, only empty.
        EXPECT_EQ(mivoTestBaseNode::s_a->setCallbacks()->size(), 0u);
    }
    EXPECT_TRUE(errorLines().empty()) << logText();
}

TEST_F(AttributeMessageTest, CompoundCallbacksHearTheirChildren)
{
    mivoTestBaseNode first("first");
    mivoTestBaseNode second("second");
    mivoCallbackRecorder recorder;
    recorder.watchConnected(mivoTestBaseNode::s_t);
    mivoStatus status;
    // The watch is on the compound "t", yet connecting its child "tx" reports it, as the
    // destination side. The source "a" is not watched, so there is just one event.
    first.findAttribute("a").connect(status, second.findAttribute("tx"));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected second.t destination"});
}

TEST_F(AttributeMessageTest, ReadingErrors)
{
    mivoTestBaseNode node("node");
    mivoStatus status;
    // An "x" stands where the array reader wants a semicolon after the count, so the value is
    // refused.
    std::istringstream script("[3] x");
    mivoBinaryCursor cursor;
    node.findAttribute("pts").unSerialize(status, script, cursor);
    EXPECT_TRUE(status.failed());
    node.findAttribute("t").unSerialize(status, script, cursor); // a compound has no reader
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"parseError setAttr1", "error in unSerialize"}));
}
} // namespace
