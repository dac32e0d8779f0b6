/*
 * Checks two colour texture nodes, a 256 by 1 ramp and a 16 by 16 grid of cells, from their colour
 * attributes down to uploaded bytes, sampler state and generated shader text. Each test adds nodes
 * to the fixture's scene, writes attributes, then evaluates "os" and inspects the texture that the
 * node's holder got through the recording renderer. Setting an attribute also propagates
 * dirtiness, so the next evaluation picks up the change. Tests that loop clear the scene at the
 * end of each round, so no node or texture pointer may be kept beyond it.
 */
#include "graph/mivoNodeContainer.h"
#include "media/mivoImage.h"
#include "nodes/textures/mivo1DRampTextureNode.h"
#include "nodes/textures/mivo2DCloudColorTextureNode.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoAuthoredPass.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
using Rgb = std::array<uint8_t, 3>;

class ColorTextures : public mivoTestFixture
{
protected:
    ColorTextures() { m_app.setRenderer(&m_renderer); }
    ~ColorTextures() override
    {
        // Nodes go first, while the renderer is still attached. The app must then drop its
        // pointer, because members are destroyed in reverse order and m_renderer dies before
        // m_app.
        m_scene.clear();
        m_app.setRenderer(nullptr);
    }

    template <class Node> Node* add(const std::string& name)
    {
        auto* node = new Node(name, &m_scene);
        m_scene.add(node);
        return node;
    }

    // The name is a prefix: "cl5" writes "cl5r", "cl5g" and "cl5b", dirtying dependents after each
    // channel.
    static void setColor(mivoDependencyNode* node, const std::string& name, float r, float g, float b)
    {
        mivoStatus status;
        const float values[3] = {r, g, b};
        const char* const channels[3] = {"r", "g", "b"};
        for (int i = 0; i < 3; ++i)
        {
            const mivoAttributeHandle plug = node->findAttribute(name + channels[i]);
            plug.setFloat(status, values[i]);
            plug.propagateDirty();
        }
    }

    static void setInt(mivoDependencyNode* node, const char* name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        plug.setInt(status, value);
        plug.propagateDirty();
    }

    // Computes the node and returns the texture its holder keeps, which may be null, so callers
    // assert before reading it. The cast relies on textures coming from m_renderer. A non-fatal
    // EXPECT is used because gtest's ASSERT macros cannot return from a function with a result.
    static mivoFakeTexture* pull(mivoTextureNode* node)
    {
        mivoStatus status;
        node->findAttribute("os").evaluate(status);
        EXPECT_TRUE(status.ok());
        return static_cast<mivoFakeTexture*>(node->holder()->texture());
    }

    // Texels are tightly packed RGB, so texel 2 starts at byte 6.
    static Rgb texel(const std::vector<uint8_t>& texels, size_t index)
    {
        return {texels[index * 3], texels[index * 3 + 1], texels[index * 3 + 2]};
    }

    mivoTestApp m_app;
    mivoRecordingRenderer m_renderer;
    mivoNodeContainer m_scene;
};

TEST_F(ColorTextures, ChannelBytes)
{
    // Values are scaled by 255, truncated towards zero and wrapped to the low eight bits, not
    // clamped: 1.5 gives 382.5, then 382, then 382 - 256 = 126, while -0.5 gives -127, which wraps
    // to 129. Huge values and NaN give 0.
    const std::pair<double, int> cases[] = {
        {1.0, 255}, {0.5, 127},   {1.5, 126}, {-0.5, 129}, {0.0, 0},
        {-1.0, 1},  {0.999, 254}, {2.0, 254}, {1e30, 0},   {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& [value, byte] : cases)
        EXPECT_EQ(mivoTextureNode::channelByte(value), byte) << value;
}

TEST_F(ColorTextures, RampTexels)
{
    struct Case
    {
        // Listed from cl1 to cl5, which is the reverse of texel order: cl5 lands on texel 0 and
        // cl1 on texel 255.
        std::array<std::array<float, 3>, 5> colors;
        std::map<size_t, Rgb> texels;
    };
    // Stops sit at texels 0, 64, 128 and 192, and blending divides by 64. Texel 254 in the second
    // case is 62/64 of the way from green to red, so red is 247.03, cut to 247. The same step
    // would leave texel 255 short of cl1, yet it must equal cl1 exactly. Blending happens on
    // floats before the byte conversion: red at texel 63 is 1.5 - 63/64 = 0.515625, giving 131,
    // whereas blending the wrapped bytes 126 and 127 could not reach it.
    const Case cases[] = {
        // The defaults: black to white.
        {{{{1, 1, 1}, {0.75f, 0.75f, 0.75f}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}, {0, 0, 0}}},
         {{0, {0, 0, 0}},
          {63, {62, 62, 62}},
          {64, {63, 63, 63}},
          {128, {127, 127, 127}},
          {192, {191, 191, 191}},
          {254, {253, 253, 253}},
          {255, {255, 255, 255}}}},
        {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {1.5f, -0.5f, 0.2f}}},
         {{0, {126, 129, 51}},
          {63, {131, 123, 126}},
          {64, {127, 127, 127}},
          {96, {63, 63, 191}},
          {128, {0, 0, 255}},
          {192, {0, 255, 0}},
          {254, {247, 7, 0}},
          {255, {255, 0, 0}}}},
    };
    for (const Case& c : cases)
    {
        auto* ramp = add<mivo1DRampTextureNode>("ramp");
        for (int i = 0; i < 5; ++i)
            setColor(ramp, "cl" + std::to_string(i + 1), c.colors[i][0], c.colors[i][1], c.colors[i][2]);
        const mivoFakeTexture* texture = pull(ramp);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), 256);
        EXPECT_EQ(texture->height(), 1);
        EXPECT_EQ(texture->components(), 3);
        // A full chain for width 256 halves down to 1, which makes nine levels.
        EXPECT_EQ(texture->levels, 9) << "\"cm\" 1 gives the ramp its levels";
        ASSERT_EQ(texture->texels.size(), 256u * 3);
        for (const auto& [index, rgb] : c.texels)
            EXPECT_EQ(texel(texture->texels, index), rgb) << "texel " << index;
        std::vector<uint8_t> filled;
        // Calling the fill directly must give the same bytes that reached the texture through
        // evaluation.
        ramp->fillTexels(filled);
        EXPECT_EQ(filled, texture->texels);
        m_scene.clear();
    }
}

TEST_F(ColorTextures, CloudColorCells)
{
    auto* cloud = add<mivo2DCloudColorTextureNode>("cloud");
    // With "cm" at 0 the texture is expected to have a single level, unlike the ramp above.
    setInt(cloud, "cm", 0);
    setColor(cloud, "cl03", 1.0f, 0.0f, 0.0f);
    setColor(cloud, "cl14", 0.5f, 1.5f, -0.5f);
    const mivoFakeTexture* texture = pull(cloud);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 16);
    EXPECT_EQ(texture->height(), 16);
    EXPECT_EQ(texture->levels, 1);
    ASSERT_EQ(texture->texels.size(), 16u * 16 * 3);
    // The sixteen colours form a 4 by 4 grid of cells, each 4 texels wide and high, numbered from
    // zero along the rows. Number 14 is 3 * 4 + 2, so it fills rows 12 to 15 and columns 8 to 11.
    // Cells left unset stay white, and edges are hard, with no blending between neighbours.
    for (size_t row = 0; row < 16; ++row)
        for (size_t column = 0; column < 16; ++column)
        {
            Rgb expected = {255, 255, 255};
            if (row < 4 && column >= 12)
                expected = {255, 0, 0};
            if (row >= 12 && column >= 8 && column < 12)
                expected = {127, 126, 129};
            EXPECT_EQ(texel(texture->texels, row * 16 + column), expected) << row << ", " << column;
        }
}

TEST_F(ColorTextures, EveryComputationRefillsTheNodesOwnPicture)
{
    auto* first = add<mivo1DRampTextureNode>("first");
    auto* second = add<mivo1DRampTextureNode>("second");
    auto* cloud = add<mivo2DCloudColorTextureNode>("cloud");
    const mivoFakeTexture* texture = pull(first);
    ASSERT_NE(texture, nullptr);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The cloud node is never evaluated here, so its image must have its name before any
    // computation.
    EXPECT_EQ(first->image()->name().rfind("/internalImages/ramp", 0), 0u) << first->image()->name();
    EXPECT_EQ(cloud->image()->name().rfind("/internalImages/cloudColor", 0), 0u) << cloud->image()->name();
    // Two ramps of the same colours keep two pictures and two textures.
    EXPECT_NE(first->image()->name(), second->image()->name());
    pull(second);
    EXPECT_NE(first->holder()->texture(), second->holder()->texture());
    EXPECT_EQ(texture->texels, static_cast<mivoFakeTexture*>(second->holder()->texture())->texels);
    EXPECT_EQ(first->holder()->storageSource(), eMivoSourceRewrittenImage);

    // A new colour rewrites the same texture.
    const int uploads = texture->uploads;
    setColor(first, "cl5", 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(pull(first), texture);
    EXPECT_EQ(texture->uploads, uploads + 1);
    // The pointer still refers to the live texture, so its texels show the refill; cl5 is the
    // colour at texel 0.
    EXPECT_EQ(texel(texture->texels, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(logCount("ERROR:"), 0);
}

TEST_F(ColorTextures, SamplerWordsAndWhatDirtiesTheOutput)
{
    auto* ramp = add<mivo1DRampTextureNode>("ramp");
    auto* cloud = add<mivo2DCloudColorTextureNode>("cloud");
    for (mivoTextureNode* node : {static_cast<mivoTextureNode*>(ramp), static_cast<mivoTextureNode*>(cloud)})
    {
        // Leaves "os" clean, so that the dirty check after each write reflects that write alone;
        // the pull at the end of the inner loop does the same for the next attribute.
        pull(node);
        // "wt" dirties the output of either; only the cloud colour uses it.
        for (const auto& [attribute, value] :
             {std::pair{"ws", 1}, {"wt", 2}, {"wr", 1}, {"min", 4}, {"mag", 4}, {"anis", 2}})
        {
            setInt(node, attribute, value);
            EXPECT_TRUE(node->findAttribute("os").isDirty()) << attribute;
            pull(node);
        }
        const bool isRamp = node == ramp;
        const mivoSamplerState& words = node->holder()->samplerStates();
        // A default-constructed state supplies the expected values for words the node leaves
        // alone. "wr" and "anis" were written and dirtied the output, yet must not show up in
        // either node's state.
        const mivoSamplerState unset;
        EXPECT_EQ(words.wrapS, 1);
        EXPECT_EQ(words.wrapT, isRamp ? unset.wrapT : 2);
        EXPECT_EQ(words.wrapR, unset.wrapR);
        EXPECT_EQ(words.minFilter, 4);
        EXPECT_EQ(words.magFilter, 4);
        EXPECT_EQ(words.anisotropy, unset.anisotropy);
    }
    // A colour child dirties the output too.
    setColor(ramp, "cl3", 0.1f, 0.1f, 0.1f);
    EXPECT_TRUE(ramp->findAttribute("os").isDirty());
    setColor(cloud, "cl15", 0.1f, 0.1f, 0.1f);
    EXPECT_TRUE(cloud->findAttribute("os").isDirty());
}

TEST_F(ColorTextures, SamplingCodeIsNeverTiled)
{
    mivoTestBaseNode owner("surface");
    for (int32_t tct : {0, 1, 2, 8})
    {
        auto* ramp = add<mivo1DRampTextureNode>("ramp");
        auto* cloud = add<mivo2DCloudColorTextureNode>("cloud");
        setInt(ramp, "tct", tct);
        setInt(cloud, "tct", tct);
        const std::string coordinate = mivoTextureNode::coordinateName(tct);
        // A separate pass shows whether the cloud colour node itself requests the coordinate,
        // which the pass below could not tell because it generates the coordinate beforehand. Of
        // the values tried, only 8 makes no request.
        mivoAuthoredPass fresh(&owner);
        fresh.generate(cloud, "os", 0);
        EXPECT_EQ(fresh.fragment()->wasRequested(coordinate), tct != 8) << tct;

        // The coordinate's own lines are emitted once, here in advance.
        mivoAuthoredPass pass(&owner);
        pass.fragment()->generateVertexCode(coordinate);
        std::string expression;
        // With 0 as the third argument the sample is stored in a variable and the expression is
        // that variable's name. The coordinate's .xy goes into tex2D unchanged for each "tct"
        // tried.
        EXPECT_EQ(pass.generate(ramp, "os", 0, &expression),
                  "float4 mivoValue0=float4(0.0,0.0,0.0,0.0);\nmivoValue0=tex2D(" + pass.name(ramp, "os") + "," + coordinate + ".xy);\n");
        EXPECT_EQ(expression, "mivoValue0");
        // With 1 no lines are emitted and the tex2D call itself becomes the expression.
        EXPECT_EQ(pass.generate(cloud, "os", 1, &expression), "");
        EXPECT_EQ(expression, "tex2D(" + pass.name(cloud, "os") + "," + coordinate + ".xy)");
        m_scene.clear();
    }
}
} // namespace
