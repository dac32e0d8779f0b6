#include "app/mivoNodeTypeTable.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFileManager.h"
#include "tests/support/mivoGLTestFixture.h"

#include <set>

// Every node type the player registers, built-in and engine, created by its
// script type name in one scene, first without a renderer and then with the
// OpenGL one: each level of its class declares every short name once, and
// every output computes once without a crash, and without a warning that
// one of its defaults is beyond a limit. The engine's types are many
// and written by many hands; this one sweep keeps them to one pattern.
namespace
{
class NodeSweepTest : public mivoGLTestFixture
{
protected:
    void sweep(mivoTestApp& app)
    {
        mivoPreviewPipeline& pipeline = *app.pipeline();
        pipeline.registerEngineNodeTypes();
        mivoNodeContainer scene;
        int32_t id = 1;
        for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
        {
            for (const mivoNodeTypeRow& row : rows)
            {
                if (!pipeline.creator(row.name))
                    continue;
                SCOPED_TRACE(row.name);
                mivoDependencyNode* node = createNode(&scene, row.name, row.name, id++, -1, pipeline);
                ASSERT_NE(node, nullptr);
                for (const int32_t level : node->typeChain())
                {
                    const mivoAttributeFactory* factory = mivoDependencyNode::factory(level);
                    ASSERT_NE(factory, nullptr) << pipeline.nodeTypeName(level);
                    std::set<std::string> names;
                    for (const mivoAttributeBlueprint* blueprint : factory->blueprints())
                        EXPECT_TRUE(names.insert(blueprint->name()).second)
                            << blueprint->name() << " twice in " << pipeline.nodeTypeName(level);
                }
                for (mivoAttribute* attribute : node->staticAttributes())
                {
                    const mivoAttributeBlueprint* blueprint = attribute ? attribute->blueprint() : nullptr;
                    if (!blueprint || (blueprint->isWritable() && blueprint->affectedBy().empty()))
                        continue;
                    mivoStatus status;
                    mivoAttributeHandle(attribute).evaluate(status);
                }
            }
        }
        EXPECT_GT(scene.size(), 0u);
        EXPECT_EQ(logText().find("declared twice"), std::string::npos);
        // No cap of a type lies below its own defaults.
        EXPECT_EQ(limitWarnings(), std::vector<std::string>{});
        mivoImageManager::clearLoaders();
        mivoSoundFileManager::clearLoaders();
    }
};

TEST_F(NodeSweepTest, EveryTypeIsCreatedAndComputesWithoutARenderer)
{
    mivoTestApp app;
    sweep(app);
}

TEST_F(NodeSweepTest, EveryTypeIsCreatedAndComputesWithTheOpenGLRenderer)
{
    mivoTestApp app;
    app.setRenderer(createRenderer());
    sweep(app);
    app.setRenderer(nullptr);
}
} // namespace
