// The Kuwahara filter: its taps and define, the glitch accumulator shared
// by the type, and the glitch pass that the viewer's pause or "ag" turns on
// through the camera shake.

#include "nodes/post/mivoKuwaharaFilterNode.h"

#include "core/mivoDigest.h"
#include "graph/mivoCameraNode.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "tests/nodes/post/mivoScreenSpaceFixture.h"
#include "tests/support/mivoTestImageLoaders.h"

namespace
{
using Tags = std::vector<std::string>;

class KuwaharaFilter : public mivoScreenSpaceFixture
{
protected:
    KuwaharaFilter()
    {
        mivoKuwaharaFilterNode::resetGlitchAccumulator();
        mivoCameraNode::resetCameraShake();
        m_node = make<mivoKuwaharaFilterNode>("kuwahara");
        addTaggedPasses(m_node->shader(), "pass", 4, 1);
        connect(m_input, "os", m_node, "st");
    }
    ~KuwaharaFilter() override
    {
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoTestImageLoaders::table().clear();
        mivoTestImageLoaders::calls().clear();
        mivoKuwaharaFilterNode::resetGlitchAccumulator();
        mivoCameraNode::resetCameraShake();
    }

    // A camera whose noise picture shakes by +1 x amplitude on texels 64 to
    // 191 and stands still elsewhere.
    void addCameraWithNoise()
    {
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
        const std::string key = md5DigestOfString("textures/1Dnoise.jpg").toHexString();
        mivoTestImageLoaders::table()[mivoImageManager::cacheKey(key)] = [](const std::string& name)
        {
            auto* image = new mivoImage(name, 256, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
            for (int32_t texel = 0; texel < 256; ++texel)
                for (int32_t c = 0; c < 3; ++c)
                    image->levelData(0, 0)[texel * 3 + c] = texel >= 64 && texel < 192 ? 254 : 127;
            return image;
        };
        add(new mivoCameraNode("camera", &m_scene));
        ASSERT_NE(mivoCameraNode::noiseTexture(), nullptr);
    }

    Tags draw()
    {
        clearRecords();
        m_node->drawLocator(nullptr);
        return passes();
    }

    mivoKuwaharaFilterNode* m_node;
};

TEST_F(KuwaharaFilter, AccumulatorFillsSaturatesAndDecays)
{
    setFloat(m_node, "accg", 1.0f);
    EXPECT_FLOAT_EQ(getFloat(m_node, "oagf"), 0.1f);
    EXPECT_FLOAT_EQ(mivoKuwaharaFilterNode::glitchAccumulator(), 0.95f);
    EXPECT_EQ(getInt(m_node, "oag"), 0);
    setInt(m_node, "it", 1);
    EXPECT_FLOAT_EQ(getFloat(m_node, "oagf"), 0.195f);

    // At the ceiling the fill is one, and only then is the accumulator full.
    setFloat(m_node, "accg", 100.0f);
    EXPECT_FLOAT_EQ(getFloat(m_node, "oagf"), 1.0f);
    EXPECT_EQ(getInt(m_node, "oag"), 1);
    EXPECT_FLOAT_EQ(mivoKuwaharaFilterNode::glitchAccumulator(), 9.5f);
    setFloat(m_node, "accg", 0.0f);
    EXPECT_LT(getFloat(m_node, "oagf"), 1.0f);
    EXPECT_EQ(getInt(m_node, "oag"), 0);

    // A ceiling of 0 leaves no number to truncate: never full.
    setFloat(m_node, "gacct", 0.0f);
    getFloat(m_node, "oagf");
    EXPECT_EQ(getInt(m_node, "oag"), 0);
}

TEST_F(KuwaharaFilter, PassesByPauseAndGlitchSwitch)
{
    addCameraWithNoise();
    struct Case
    {
        bool paused;
        int32_t always;
        float base;
        float strength;
        Tags passes;
    };
    const Case cases[] = {
        {false, 0, 0.5f, 1.0f, {"pass 0", "pass 1"}},
        {false, 1, 0.5f, 1.0f, {"pass 0", "pass 2"}},
        {false, 1, 0.5f, 0.0f, {"pass 0", "pass 1"}},
        {true, 0, 0.5f, 1.0f, {"pass 0", "pass 2"}},
        // The position along the noise stops at 0.92, where it stands still.
        {false, 1, 5.0f, 1.0f, {"pass 0", "pass 1"}},
        {true, 0, 5.0f, 1.0f, {"pass 0", "pass 1"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.paused << " " << test.always << " " << test.base);
        m_app.paused = test.paused;
        setInt(m_node, "ag", test.always);
        setFloat(m_node, "gb", test.base);
        setFloat(m_node, "gs", test.strength);
        EXPECT_EQ(draw(), test.passes);
        const std::vector<mivoRecordedQuad>& quads = m_renderer.recorder.quads;
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0].target, mivoKuwaharaFilterNode::swapTexture());
        EXPECT_EQ(quads[0].viewport, (std::array<int32_t, 4>{0, 0, kWidth, kHeight}));
        EXPECT_EQ(quads[1].target, &m_input->holder);
        if (test.passes[1] == "pass 2")
        {
            EXPECT_FLOAT_EQ(getFloat(m_node, "otg"), test.strength);
        }
    }
    m_app.paused = false;
}

// At kernel size 0 every tap is on the pixel: the filter pass reads one
// tap (pass 3), paused or not; a shader without that pass filters as before.
TEST_F(KuwaharaFilter, AtKernelSizeZeroTheFilterPassReadsOneTap)
{
    struct Case
    {
        float size;
        bool paused;
        Tags passes;
    };
    const Case cases[] = {
        {0.0f, false, {"pass 3", "pass 1"}},
        {0.0f, true, {"pass 3", "pass 1"}},
        {0.5f, false, {"pass 0", "pass 1"}},
        {-0.5f, false, {"pass 0", "pass 1"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.size << " " << test.paused);
        m_app.paused = test.paused;
        setFloat(m_node, "ks", test.size);
        EXPECT_EQ(draw(), test.passes);
    }
    m_app.paused = false;

    auto* older = make<mivoKuwaharaFilterNode>("older");
    addTaggedPasses(older->shader(), "older", 3, 101);
    connect(m_input, "os", older, "st");
    setFloat(older, "ks", 0.0f);
    clearRecords();
    older->drawLocator(nullptr);
    EXPECT_EQ(passes(), (Tags{"older 0", "older 1"}));
}

TEST_F(KuwaharaFilter, TheDrawDrivesTheAccumulatorOnlyWhilePaused)
{
    setFloat(m_node, "accg", 1.0f);
    getFloat(m_node, "oagf");
    const float held = mivoKuwaharaFilterNode::glitchAccumulator();

    // Neither paused nor forced: the accumulator stays.
    EXPECT_EQ(draw(), (Tags{"pass 0", "pass 1"}));
    EXPECT_EQ(mivoKuwaharaFilterNode::glitchAccumulator(), held);

    // Paused: a changed trigger feeds it through "oagf"; no noise picture,
    // so the camera stands still and pass 1 runs.
    m_app.paused = true;
    setInt(m_node, "it", 1);
    EXPECT_EQ(draw(), (Tags{"pass 0", "pass 1"}));
    EXPECT_FLOAT_EQ(mivoKuwaharaFilterNode::glitchAccumulator(), (held + 1.0f) * 0.95f);
    m_app.paused = false;

    // Forced outside a pause: the accumulator empties.
    setInt(m_node, "ag", 1);
    EXPECT_EQ(draw(), (Tags{"pass 0", "pass 1"}));
    EXPECT_EQ(mivoKuwaharaFilterNode::glitchAccumulator(), 0.0f);
}

TEST_F(KuwaharaFilter, InputShowsTheWholeTextureAfterADraw)
{
    m_input->holder.pictureRegion[0] = 0.25f;
    m_input->holder.pictureRegion[2] = 0.5f;
    m_input->holder.pictureScale[1] = 2.0f;
    draw();
    EXPECT_EQ(std::vector<float>(m_input->holder.pictureRegion, m_input->holder.pictureRegion + 4),
              (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(m_input->holder.pictureScale[1], 1.0f);
    // The swap took the region the input had while the filter ran.
    EXPECT_EQ(mivoKuwaharaFilterNode::swapTexture()->pictureRegion[2], 0.5f);
    // Pass 0 reads the region where it lies; the pass back stretches it over the input.
    const std::vector<mivoRecordedQuad>& quads = m_renderer.recorder.quads;
    EXPECT_EQ(quads[0].data[16], 0.25f);
    EXPECT_EQ(quads[0].data[0], 0.25f);
    EXPECT_EQ(quads[1].data[16], 0.0f);
    EXPECT_EQ(quads[1].data[0], 0.25f);
    EXPECT_EQ(quads[1].data[4], 0.75f);
}

TEST_F(KuwaharaFilter, TapsAndDefine)
{
    draw();
    setFloat(m_node, "ks", 200.0f);
    const float tx = 2.0f / kWidth;
    const float ty = 2.0f / kHeight;
    const std::array<float, 18> expected = {0, 0, -tx, ty, 0, ty, tx, ty, tx, 0, tx, -ty, 0, -ty, -tx, -ty, -tx, 0};
    const std::array<float, 18> taps = m_node->filterTaps();
    for (size_t k = 0; k < 18; ++k)
        EXPECT_FLOAT_EQ(taps[k], expected[k]) << k;

    std::string defines;
    m_node->appendProgramDefines(m_node->shader()->program(1, 0), defines);
    EXPECT_NE(defines.find("NUM_SAMPLES = 8; "), std::string::npos);
    setInt(m_node, "kt", 1);
    defines.clear();
    m_node->appendProgramDefines(m_node->shader()->program(1, 0), defines);
    EXPECT_EQ(defines.find("NUM_SAMPLES"), std::string::npos);
}
} // namespace
