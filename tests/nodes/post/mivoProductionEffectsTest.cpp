// The effect nodes of the sample production, loaded from data/ with their
// programs from its shader cache: every node shader and the depth of
// field's half-size blur compile with Cg on OpenGL and have their passes,
// and the depth of field takes its nine samples from the kernel image.

#include "core/mivoRandom.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/post/mivoScreenSpacePassNode.h"
#include "render/mivoShader.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"

#include <map>
#include <string>

namespace
{
class ProductionEffects : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoCrtRandom::process().seed(1);
        mivoGLAppTestFixture::TearDown();
    }

    mivoNodeContainer m_scene;
};

TEST_F(ProductionEffects, EveryEffectsProgramsCompile)
{
    const std::map<std::string, std::map<std::string, int32_t>> effects = {
        // The Kuwahara filter's fourth pass reads one tap (kernel size 0).
        {"harbour", {{"quayOcclusion", 2}, {"quayFocus", 2}, {"rushBlur", 2}, {"pauseGlitch", 4}}},
        {"lighthouse", {{"beaconRays", 3}, {"pauseGlitch", 4}}},
    };
    for (const auto& [scene, expected] : effects)
    {
        SCOPED_TRACE(scene);
        m_scene.clear();
        mivoStatus status;
        m_scene.load(status, "mivo/" + scene + "/" + scene + ".pa");
        ASSERT_TRUE(status.ok()) << logText();
        clearLog();
        std::map<std::string, int32_t> found;
        for (mivoDependencyNode* node : m_scene.nodes())
            if (auto* effect = dynamic_cast<mivoScreenSpacePassNode*>(node))
            {
                int32_t ignored = 0;
                effect->findAttribute("sp").getInt(status, ignored);
                ASSERT_NE(effect->shader(), nullptr);
                found[effect->name()] = effect->shader()->passCount();
                if (auto* focus = dynamic_cast<mivoDepthOfFieldNode*>(effect))
                {
                    EXPECT_EQ(focus->sampleCount(), 9) << "from the kernel image";
                    ASSERT_NE(mivoDepthOfFieldNode::downsampleShader(), nullptr);
                    EXPECT_EQ(mivoDepthOfFieldNode::downsampleShader()->passCount(), 2);
                }
            }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(logCount("ERROR"), 0) << logText();
    }
}
} // namespace
