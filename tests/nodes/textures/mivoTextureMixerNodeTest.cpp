/*
 * Tests a node that mixes up to eight texture layers into one colour, mostly by comparing the
 * shader text it generates. Two ramps serve as inputs, and each generation uses a new pass, so the
 * value names start again at mivoValue0. The first connected layer is the base, scaled by its
 * opacity, and a later one is blended over it by its own mode. Further cases cover unknown modes,
 * a mixer without inputs and the inline request.
 */
#include "nodes/textures/mivoTextureMixerNode.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/textures/mivo1DRampTextureNode.h"
#include "tests/support/mivoAuthoredPass.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The nodes are created with new and handed to m_scene; the fixture keeps plain pointers for
// access and deletes nothing itself.
class TextureMixer : public mivoTestFixture
{
protected:
    TextureMixer()
    {
        m_mixer = new mivoTextureMixerNode("mixer", &m_scene);
        m_scene.add(m_mixer);
        for (const char* name : {"rampA", "rampB"})
        {
            auto* ramp = new mivo1DRampTextureNode(name, &m_scene);
            m_scene.add(ramp);
            m_ramps.push_back(ramp);
        }
    }

    // The fatal check returns from this helper only, so the calling test carries on after a failed
    // connection.
    void connect(mivoDependencyNode* from, const char* output, const std::string& input)
    {
        mivoStatus status;
        from->findAttribute(output).connect(status, m_mixer->findAttribute(input));
        ASSERT_TRUE(status.ok()) << input;
    }

    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        m_mixer->findAttribute(name).setInt(status, value);
    }

    void setFloat(const std::string& name, float value)
    {
        mivoStatus status;
        m_mixer->findAttribute(name).setFloat(status, value);
    }

    // Declared before m_scene, so the app is still alive when the container is destroyed.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoTextureMixerNode* m_mixer;
    std::vector<mivo1DRampTextureNode*> m_ramps;
};

TEST_F(TextureMixer, AttributesAndWhatTheyAffect)
{
    std::vector<std::string> declared;
    // Channels such as itr7 have a parent and are skipped here; two of them are looked up
    // separately below.
    for (const mivoAttribute* attribute : m_mixer->staticAttributes())
        if (!attribute->blueprint()->parent())
            declared.push_back(mivoAttributeHandle(m_mixer, attribute->blueprint()).name());
    std::vector<std::string> expected = {"os"};
    // The attributes are grouped by layer, not by kind: it0, bm0, o0, then it1, bm1, o1 and so on,
    // which makes 25 names with os.
    for (int i = 0; i < 8; ++i)
        for (const char* prefix : {"it", "bm", "o"})
            expected.push_back(prefix + std::to_string(i));
    EXPECT_EQ(declared, expected);
    EXPECT_FALSE(m_mixer->findAttribute("itr7").isNull());
    EXPECT_FALSE(m_mixer->findAttribute("ita0").isNull());

    const mivoAttributeHandle output = m_mixer->findAttribute("os");
    for (const char* input : {"itg2", "bm5", "o7"})
    {
        mivoStatus status;
        output.evaluate(status);
        // The output must be clean before the input changes, or the check after it would prove
        // nothing.
        ASSERT_FALSE(output.isDirty());
        const mivoAttributeHandle plug = m_mixer->findAttribute(input);
        plug.setFloat(status, 0.5f);
        plug.propagateDirty();
        EXPECT_TRUE(output.isDirty()) << input;
    }
}

TEST_F(TextureMixer, LayerStatements)
{
    // R is the result so far, C the layer's colour and O its opacity. In each mode an opacity of 0
    // leaves R unchanged. Mode 3 subtracts the result from the layer, not the reverse. Mode 4 also
    // weighs by the layer's alpha: with alpha 0.5 and opacity 0.5 the layer contributes a quarter.
    const std::pair<int32_t, const char*> modes[] = {
        {0, "R=lerp(R,C,O);"},
        {1, "R=lerp(R,C*R,O);"},
        {2, "R=lerp(R,C+R,O);"},
        {3, "R=lerp(R,C-R,O);"},
        {4, "R=lerp(R,lerp(R,C,C.w),O);"},
        // Not a mode: mixed as mode 0.
        {5, "R=lerp(R,C,O);"},
        {-1, "R=lerp(R,C,O);"},
        {std::numeric_limits<int32_t>::min(), "R=lerp(R,C,O);"},
    };
    for (const auto& [mode, statement] : modes)
        EXPECT_EQ(mivoTextureMixerNode::layerStatement("R", "C", "O", mode), statement) << mode;
}

TEST_F(TextureMixer, MixingCode)
{
    mivoTestBaseNode owner("surface");
    struct Case
    {
        const char* what;
        // Ramp A into it<first>, ramp B into it<second> (-1: none).
        int first;
        int second;
        int32_t secondMode;
    };
    // The gaps between the layer numbers show that unconnected layers add no code, and that the
    // base is the lowest connected layer and need not be it0.
    const Case cases[] = {
        {"it3 alone, its mode ignored", 3, -1, 0},
        {"it0 and it2 added", 0, 2, 2},
        {"it1 and it6 multiplied", 1, 6, 1},
        {"it0 and it7 alpha-blended", 0, 7, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoAuthoredPass pass(&owner);
        // The ramps' coordinate, emitted once per pass, here in advance.
        pass.fragment()->generateVertexCode("texCoord0");
        connect(m_ramps[0], "os", "it" + std::to_string(c.first));
        // Mode 2 is set on the base layer on purpose: the expected code still holds a plain
        // product with the opacity.
        setInt("bm" + std::to_string(c.first), 2);
        setFloat("o" + std::to_string(c.first), 0.5f);
        if (c.second >= 0)
        {
            connect(m_ramps[1], "os", "it" + std::to_string(c.second));
            setInt("bm" + std::to_string(c.second), c.secondMode);
        }
        std::string expression;
        const std::string code = pass.generate(m_mixer, "os", 0, &expression);
        // The caller gets the name of the result variable as its expression, not the mixing
        // formula.
        EXPECT_EQ(expression, "mivoValue0");
        // The result is named first; each input's own code comes before the
        // mixer's statements.
        std::string expected = "float4 mivoValue0=float4(0.0,0.0,0.0,0.0);\n"
                               "float4 mivoValue1=float4(0.0,0.0,0.0,0.0);\n"
                               "mivoValue1=tex2D(" +
                               pass.name(m_ramps[0], "os") + ",texCoord0.xy);\n";
        if (c.second >= 0)
            expected += "float4 mivoValue2=float4(0.0,0.0,0.0,0.0);\n"
                        "mivoValue2=tex2D(" +
                        pass.name(m_ramps[1], "os") + ",texCoord0.xy);\n";
        expected += "mivoValue0=float4(mivoValue1*" + pass.name(m_mixer, "o" + std::to_string(c.first)) + ");\n";
        // For it1 and it6 with mode 1 this adds a lerp from mivoValue0 to mivoValue2*mivoValue0,
        // weighted by o6.
        if (c.second >= 0)
            expected +=
                mivoTextureMixerNode::layerStatement("mivoValue0", "mivoValue2",
                                                     pass.name(m_mixer, "o" + std::to_string(c.second)), c.secondMode) +
                "\n";
        EXPECT_EQ(code, expected);

        mivoStatus status;
        // The mixer lives through the whole loop, so a connection left here would show up as an
        // extra layer in the next case.
        m_ramps[0]->findAttribute("os").disconnect(status, m_mixer->findAttribute("it" + std::to_string(c.first)));
        if (c.second >= 0)
            m_ramps[1]->findAttribute("os").disconnect(status, m_mixer->findAttribute("it" + std::to_string(c.second)));
    }
    EXPECT_EQ(logCount("ERROR:"), 0);
}

TEST_F(TextureMixer, AnUnknownBlendModeMixesAsModeZeroWithOneWarning)
{
    mivoTestBaseNode owner("surface");
    connect(m_ramps[0], "os", "it0");
    connect(m_ramps[1], "os", "it1");
    for (const int32_t mode : {5, -1, 1000, std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(mode);
        // The log is compared as a whole below, so warnings of the previous mode must be gone.
        clearLog();
        // The first layer's mode is never read: no warning for it.
        setInt("bm0", mode);
        setInt("bm1", mode);
        mivoAuthoredPass pass(&owner);
        pass.fragment()->generateVertexCode("texCoord0");
        const std::string code = pass.generate(m_mixer, "os", 0);
        const std::string last = "mivoValue0=lerp(mivoValue0,mivoValue2," + pass.name(m_mixer, "o1") + ");\n";
        // Guards the subtraction below: the sizes are unsigned, so code shorter than the statement
        // would wrap around and make substr throw.
        ASSERT_GE(code.size(), last.size());
        EXPECT_EQ(code.substr(code.size() - last.size()), last);
        // Comparing the complete list of lines proves both the text and that bm0, set to the same
        // bad value, adds no second warning.
        EXPECT_EQ(logLines(), (std::vector<std::string>{"WARNING: mixer: \"bm1\" " + std::to_string(mode) +
                                                        " is not a blend mode (0 to 4); the layer mixes as mode 0"}));
    }
    // Modes 0 to 4 warn of nothing.
    clearLog();
    // The log is not cleared between the modes, so the single check after the loop covers all
    // five.
    for (int32_t mode = 0; mode <= 4; ++mode)
    {
        setInt("bm1", mode);
        mivoAuthoredPass pass(&owner);
        pass.fragment()->generateVertexCode("texCoord0");
        pass.generate(m_mixer, "os", 0);
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(TextureMixer, NoInputIsOpaqueBlackAndInlineEmitsNothing)
{
    mivoTestBaseNode owner("surface");
    {
        mivoAuthoredPass pass(&owner);
        std::string expression;
        // The variable is declared with alpha 0 and then assigned alpha 1, so a mixer without
        // inputs is opaque and not transparent.
        EXPECT_EQ(pass.generate(m_mixer, "os", 0, &expression),
                  "float4 mivoValue0=float4(0.0,0.0,0.0,0.0);\nmivoValue0=float4(0.0,0.0,0.0,1.0);\n");
        EXPECT_EQ(expression, "mivoValue0");
    }
    {
        // A connection into one channel counts as a connected input.
        mivoAuthoredPass pass(&owner);
        mivoTestBaseNode value("value");
        mivoStatus status;
        value.findAttribute("a").connect(status, m_mixer->findAttribute("itg4"));
        ASSERT_TRUE(status.ok());
        const std::string code = pass.generate(m_mixer, "os", 0);
        // The opaque black of the empty mixer must be gone, and the next check finds the product
        // with the opacity of layer 4 in its place.
        EXPECT_EQ(code.find("float4(0.0,0.0,0.0,1.0)"), std::string::npos) << code;
        EXPECT_NE(code.find("*" + pass.name(m_mixer, "o4") + ");\n"), std::string::npos) << code;
        // The local value node dies at the end of this block while the mixer lives on, so the
        // connection is undone first.
        value.findAttribute("a").disconnect(status, m_mixer->findAttribute("itg4"));
    }
    {
        mivoAuthoredPass pass(&owner);
        mivoStatus status;
        std::string expression;
        // The inline request is refused through the log and an empty expression, while the status
        // stays ok; a caller cannot detect it from the status.
        const std::string code = pass.generate(m_mixer, "os", 1, &expression, &status);
        EXPECT_TRUE(status.ok());
        // The leading newline limits the search to an assignment at the start of a line; a
        // declaration has float4 before the name and does not match.
        EXPECT_EQ(code.find("\nmivoValue0="), std::string::npos) << code;
        EXPECT_EQ(expression, "");
        EXPECT_EQ(logCount("ERROR: cannot be calculated inline"), 1);
    }
}
} // namespace
