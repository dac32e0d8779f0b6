#include "graph/mivoAttributeMessage.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "tests/support/mivoGraphFixture.h"

#include <sstream>

namespace
{
using AttributeMessageTest = mivoGraphFixture;

void ignore(mivoAttributeHandle, void*) {}

void ignoreConnected(mivoAttributeHandle, bool, bool, void*) {}

TEST_F(AttributeMessageTest, RegistrationNeedsABlueprintAndAFunction)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("f", 0);
    EXPECT_EQ(mivoAttributeMessage::addDirtiedCallback(blueprint, nullptr, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addSetCallback(nullptr, &ignore, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addAboutToRemoveCallback(blueprint, nullptr, nullptr), nullptr);
    EXPECT_EQ(mivoAttributeMessage::addConnectedCallback(nullptr, &ignoreConnected, nullptr), nullptr);
    EXPECT_EQ(blueprint->dirtiedCallbacks(), nullptr);
    EXPECT_EQ(blueprint->aboutToRemoveCallbacks(), nullptr);
    // Each refusal reports: the first is written, the others counted.
    EXPECT_EQ(errorLines(), std::vector<std::string>{"failed to register callback"});
    EXPECT_EQ(logCount("ERROR: failed to register callback<br>"), 4);
    delete blueprint;
}

TEST_F(AttributeMessageTest, RemovalMessages)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("f", 0);
    mivoStatus status;

    mivoCallback* once = mivoAttributeMessage::addSetCallback(blueprint, &ignore, nullptr);
    mivoMessage::removeCallback(status, once);
    EXPECT_TRUE(status.ok());
    mivoMessage::removeCallback(status, once);
    EXPECT_TRUE(status.failed());

    // A callback its blueprint no longer lists: both the list and the
    // registry report it, and the callback is gone all the same.
    mivoCallback* detached = mivoAttributeMessage::addConnectedCallback(blueprint, &ignoreConnected, nullptr);
    blueprint->removeConnectedCallback(status, detached);
    mivoMessage::removeCallback(status, detached);
    EXPECT_TRUE(status.failed());
    mivoMessage::removeCallback(status, detached);

    // Each failed removal reports: a repeated report is counted.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"callback not found", "failed to remove callback"}));
    EXPECT_EQ(logCount("ERROR: failed to remove callback<br>"), 2);
    EXPECT_EQ(logCount("ERROR: callback not found<br>"), 2);
    delete blueprint;
}

TEST_F(AttributeMessageTest, SetCallbacksFireForTheAttributeOfEveryNode)
{
    mivoTestBaseNode first("first");
    mivoTestBaseNode second("second");
    mivoCallbackRecorder recorder;
    recorder.watchSet(mivoTestBaseNode::s_a);
    recorder.watchSet(mivoTestBaseNode::s_n);
    recorder.watchSet(mivoTestBaseNode::s_s);
    mivoStatus status;
    second.findAttribute("a").setFloat(status, 1.0f);
    first.findAttribute("a").setInt(status, 2);
    first.findAttribute("n").setFloat(status, 2.9f);
    first.findAttribute("s").setString(status, "no callback for strings");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"set second.a", "set first.a", "set first.n"}));
}

TEST_F(AttributeMessageTest, CompoundCallbacksHearTheirChildren)
{
    mivoTestBaseNode first("first");
    mivoTestBaseNode second("second");
    mivoCallbackRecorder recorder;
    recorder.watchConnected(mivoTestBaseNode::s_t);
    mivoStatus status;
    first.findAttribute("a").connect(status, second.findAttribute("tx"));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected second.t destination"});
}

TEST_F(AttributeMessageTest, ReadingErrors)
{
    mivoTestBaseNode node("node");
    mivoStatus status;
    std::istringstream script("[3] x");
    mivoBinaryCursor cursor;
    node.findAttribute("pts").unSerialize(status, script, cursor);
    EXPECT_TRUE(status.failed());
    node.findAttribute("t").unSerialize(status, script, cursor); // a compound has no reader
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"parseError setAttr1", "error in unSerialize"}));
}
} // namespace
