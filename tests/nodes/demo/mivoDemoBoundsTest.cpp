// Numbers in the names of the demo-flow nodes' dynamic attributes index
// lists the nodes grow: beyond their caps the node leaves its output and its
// lists as they were and says so once, however often it is pulled.

#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineControlNode.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoTestDirectory.h"

#include <string>
#include <vector>

namespace
{
class DemoBounds : public mivoTestFixture
{
protected:
    void TearDown() override { m_scene.clear(); }

    template <class Node> Node* make(const std::string& name)
    {
        auto* node = new Node(name, &m_scene);
        m_scene.add(node);
        return node;
    }
    static void addDynamic(mivoDependencyNode* node, mivoAttributeBlueprint* blueprint)
    {
        mivoStatus status;
        blueprint->setDynamic(status, true);
        const mivoAttributeHandle added = createAttributeInstance(node, blueprint);
        ASSERT_FALSE(added.isNull());
        node->hookAttributeCallbacks(added);
    }

    mivoFakeDemoServices m_app;
    mivoNodeContainer m_scene;
};

// An event numbered beyond the cap gets no record: its output keeps its
// value instead of showing the default; the last number within the cap is
// an event like any other.
TEST_F(DemoBounds, SceneEventNumbersBeyondTheCapMakeNoRecords)
{
    const struct
    {
        const char* suffix;
        bool accepted;
        const char* warning;
    } rows[] = {
        {"99999999999", false, "\"oev99999999999\" 2147483647 is above its limit 65535"},
        {"10000000", false, "\"oev10000000\" 10000000 is above its limit 65535"},
        {"65536b", false, "\"oev65536b\" 65536 is above its limit 65535"},
        {"65535", true, nullptr},
    };
    int32_t made = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.suffix);
        auto* node = make<mivoSceneEventNode>("events" + std::to_string(made++));
        addDynamic(node, createFloatBlueprint(std::string("defo") + row.suffix, 5.0f));
        addDynamic(node, createFloatBlueprint(std::string("oev") + row.suffix, 0.0f));
        mivoStatus status;
        node->createDynamicAffections(status);
        clearLog();
        for (int frame = 0; frame < 2; ++frame)
        {
            setFloat(node, "it", float(frame + 1));
            EXPECT_EQ(getFloat(node, std::string("oev") + row.suffix), row.accepted ? 5.0f : 0.0f);
        }
        EXPECT_EQ(node->events().size(), row.accepted ? 65536u : 0u);
        EXPECT_EQ(logCount("WARNING"), row.accepted ? 0 : 1) << logText();
        if (row.warning)
        {
            EXPECT_EQ(logCount(row.warning), 1) << logText();
        }
    }
}

// An at-most-once trigger group numbered beyond the cap has no flag to keep
// and never fires; the last number within the cap fires once.
TEST_F(DemoBounds, AtMostOnceGroupNumbersBeyondTheCapNeverFire)
{
    const struct
    {
        const char* group;
        bool accepted;
        const char* warning;
    } rows[] = {
        {"4294967296", false, "\"gttl4294967296\" 2147483647 is above its limit 65535"},
        {"70000", false, "\"gttl70000\" 70000 is above its limit 65535"},
        {"65535", true, nullptr},
    };
    int32_t made = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.group);
        auto* node = make<mivoTimeLineControlNode>("control" + std::to_string(made++));
        const std::string group = row.group;
        addDynamic(node, createIntBlueprint("gttl" + group, 1));
        addDynamic(node, createIntBlueprint("es" + group, 1));
        addDynamic(node, createStringBlueprint("r" + group, "always"));
        addDynamic(node, createStringBlueprint("tln" + group, "demo"));
        addDynamic(node, createIntBlueprint("toff" + group, 250));
        addDynamic(node, createIntBlueprint("ao" + group, 1));
        mivoStatus status;
        node->createDynamicAffections(status);
        clearLog();
        m_app.calls.clear();
        for (int frame = 0; frame < 2; ++frame)
        {
            setInt(node, "t", frame + 1);
            int32_t value = 0;
            node->findAttribute("ms").getInt(status, value);
        }
        EXPECT_EQ(m_app.calls, row.accepted ? std::vector<std::string>{"switch demo 250"} : std::vector<std::string>{});
        EXPECT_EQ(node->firedFlags().size(), row.accepted ? 65536u : 0u);
        EXPECT_EQ(logCount("WARNING"), row.accepted ? 0 : 1) << logText();
        if (row.warning)
        {
            EXPECT_EQ(logCount(row.warning), 1) << logText();
        }
    }
}
} // namespace
