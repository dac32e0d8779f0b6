// The post-processing node without drawing: its effect factory table, the
// chain it builds from "eft", its colour matrix, and the region, viewport and
// define arithmetic of its passes.

#include "nodes/post/mivoPostProcessingNode.h"

#include "graph/mivoNodeContainer.h"
#include "graph/mivoNodeTypeList.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPPEffectFactory.h"
#include "nodes/post/mivoPostNodeTypes.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// Most of these tests follow one path: write the input arrays of a new node, mark them dirty, read
// an output so that the node recomputes, then compare the effects, colour operations or matrix it
// now holds. The fixture's helpers are the steps of that path, and their order matters, since
// effects() and colorOperations() are looked at only after rebuild() has pulled an output. The
// factory and registry tests compare whole tables with what the engine registers. The region,
// viewport and define tests at the end call static functions with plain numbers and need neither a
// scene nor a node.
class PostProcessingNode : public mivoTestFixture
{
protected:
    void SetUp() override { freshNode(); }
    void TearDown() override { m_scene.clear(); }

    // An empty scene holding a new node "post": for each case of a table.
    void freshNode()
    {
        m_scene.clear();
        m_node = new mivoPostProcessingNode("post", &m_scene);
        m_scene.add(m_node);
    }

    // Writes elements 0 to n-1 and leaves later ones alone: a shorter list set on the same node
    // does not remove the tail of a longer one.
    void setStrings(const std::string& array, const std::vector<std::string>& values)
    {
        const mivoAttributeHandle plug = m_node->findAttribute(array);
        for (size_t i = 0; i < values.size(); ++i)
        {
            mivoStatus status;
            plug.elementByIndex(static_cast<int>(i)).setString(status, values[i]);
        }
        // One propagation after the loop covers the whole list, so the next read sees all the new
        // names together.
        plug.propagateDirty();
    }

    void setFloat3(const std::string& array, int32_t index, float x, float y, float z)
    {
        const mivoAttributeHandle element = m_node->findAttribute(array).elementByIndex(index);
        const float values[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
        {
            mivoStatus status;
            element.child(i).setFloat(status, values[i]);
        }
        // The change is announced on the array plug, not on the element or child that was written,
        // as in setStrings.
        m_node->findAttribute(array).propagateDirty();
    }

    // Reading "cea" makes the node take its dirty inputs; the number itself is thrown away.
    // Without this read, effects() and colorOperations() would be looked at before anything had
    // asked the node to compute.
    void rebuild()
    {
        mivoStatus status;
        int32_t unused = 0;
        m_node->findAttribute("cea").getInt(status, unused);
    }

    // The matrix is read through its plug, so this read is itself a request to compute and needs
    // no rebuild() before it when "cpp" has changed.
    mivoMatrix colorMatrix()
    {
        mivoStatus status;
        mivoMatrix m;
        m_node->findAttribute("cmpm").getMatrix(status, m);
        return m;
    }

    mivoNodeContainer m_scene;
    // Replaced by each freshNode() call. SetUp makes the first one, so it is set before a test
    // body runs; references taken from the old node must not be kept across the call.
    mivoPostProcessingNode* m_node = nullptr;
};

TEST_F(PostProcessingNode, TheRegistryMakesTheNodeByItsScriptName)
{
    mivoNodeTypeList types;
    registerPostNodeTypes(types);
    const mivoNodeTypeRow* row = nullptr;
    for (const mivoNodeTypeRow& candidate : types.rows())
        if (std::strcmp(candidate.name, "mivoPostProcessing") == 0)
            row = &candidate;
    // An assertion, not an expectation, because the row is dereferenced on the next lines.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->typeId, kMivoEngineTypeIdBase + 23);
    EXPECT_FALSE(row->isAbstract);
    ASSERT_NE(row->creator, nullptr);
    // The node is given the scene but not added to it here, so the test holds and frees it itself.
    std::unique_ptr<mivoDependencyNode> made(row->creator("made", &m_scene));
    EXPECT_TRUE(made->isOfType(mivoPostProcessingNode::kTypeId));
}

TEST_F(PostProcessingNode, TheFactoryTableMakesEveryEffectOfTheChain)
{
    // The rows stand in registration order, because row i is compared with registered[i]. Several
    // names may share a file and class and differ only by type: "gaussianBlur.cg" serves types 0,
    // 1 and 2.
    const struct
    {
        const char* name;
        const char* file;
        const char* kind; // the effect class without its prefix
        int32_t type;
        // Number of kernel entries, 0 for an effect without a kernel: 3x3 gives 9 and 5x5 gives
        // 25.
        int32_t count;
        int32_t width;
    } rows[] = {
        {"blit", "blit.cg", "mivoPPEffect", 0, 0, 0},
        {"bright pass", "brightPass.cg", "mivoPPBrightPass", 0, 0, 0},
        {"tone mapping", "toneMapping.cg", "mivoPPToneMapping", 0, 0, 0},
        {"radial blur", "radialBlur.cg", "mivoPPRadialBlur", 0, 8, 3},
        {"horizontal gaussian", "gaussianBlur.cg", "mivoPPGaussianBlur", 0, 13, 3},
        {"vertical gaussian", "gaussianBlur.cg", "mivoPPGaussianBlur", 1, 13, 3},
        {"3x3 square gaussian", "gaussianBlur.cg", "mivoPPGaussianBlur", 2, 9, 3},
        {"waves", "distortionWaves.cg", "mivoPPDistortion", 0, 1, 4},
        {"twirl", "distortionTwirl.cg", "mivoPPDistortion", 1, 1, 4},
        {"ripples", "distortionRipples.cg", "mivoPPDistortion", 2, 1, 4},
        {"grayscale", "grayscale.cg", "mivoPPGrayscale", 0, 0, 0},
        {"3x3 sobel", "sobelFilter.cg", "mivoPPNormalMapFilter", 0, 9, 4},
        {"5x5 sobel", "sobelFilter.cg", "mivoPPNormalMapFilter", 1, 25, 4},
    };
    const auto registered = mivoPPEffectRows();
    ASSERT_EQ(registered.size(), std::size(rows));
    EXPECT_EQ(mivoPostProcessingNode::effectFactories().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(registered[i].name, row.name) << "registration order";
        const auto found = mivoPostProcessingNode::effectFactories().find(row.name);
        ASSERT_NE(found, mivoPostProcessingNode::effectFactories().end());
        // The 5 is an arbitrary position, unlike any default of 0, to show that the factory hands
        // owner and index on to the effect.
        std::unique_ptr<mivoPPEffect> effect(found->second(m_node, 5));
        EXPECT_EQ(effect->fileName(), row.file);
        // The text of typeid names depends on the compiler and may carry extra characters, so the
        // class name is searched for, not compared whole.
        EXPECT_NE(std::string(typeid(*effect).name()).find(row.kind), std::string::npos) << typeid(*effect).name();
        EXPECT_EQ(effect->type(), row.type);
        EXPECT_EQ(effect->index(), 5);
        EXPECT_EQ(effect->owner(), m_node);
        EXPECT_EQ(effect->kernelCount(), row.count);
        EXPECT_EQ(effect->kernelWidth(), row.width);
    }
}

TEST_F(PostProcessingNode, TheChainKeepsEachEffectsIndexInEft)
{
    const struct
    {
        const char* what;
        std::vector<std::string> names;
        // Positions in "eft", counting the skipped entries: with "none" at 0 and 2, the two
        // effects made keep 1 and 3, not 0 and 1.
        std::vector<int32_t> indices;
        std::vector<std::string> files;
        int warnings;
    } cases[] = {
        {"none is skipped",
         {"none", "horizontal gaussian", "none", "grayscale"},
         {1, 3},
         {"gaussianBlur.cg", "grayscale.cg"},
         0},
        {"all none", {"none", "none"}, {}, {}, 0},
        {"same effect twice",
         {"horizontal gaussian", "horizontal gaussian"},
         {0, 1},
         {"gaussianBlur.cg", "gaussianBlur.cg"},
         0},
        {"unknown and wrong case are skipped", {"blur", "Grayscale", "blit"}, {2}, {"blit.cg"}, 2},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        clearLog();
        // Each case needs a new node because setStrings does not shorten the array: after the
        // first case's four names, the two of "all none" would leave "grayscale" standing at
        // element 3.
        freshNode();
        setStrings("eft", item.names);
        rebuild();
        const auto& effects = m_node->effects();
        ASSERT_EQ(effects.size(), item.indices.size());
        for (size_t i = 0; i < effects.size(); ++i)
        {
            EXPECT_EQ(effects[i]->index(), item.indices[i]);
            EXPECT_EQ(effects[i]->fileName(), item.files[i]);
        }
        EXPECT_EQ(logCount("unknown post-processing effect"), item.warnings);
        // Looking up an unknown name must not insert it, as operator[] on a map would; the table
        // is shared by all nodes.
        EXPECT_EQ(mivoPostProcessingNode::effectFactories().size(), 13u) << "lookups add nothing";
    }
}

TEST_F(PostProcessingNode, ColourOperationsPairWithCppAmongTheirNames)
{
    // "none" takes no parameters: "contrast" reads element 0.
    setStrings("cpt", {"none", "contrast"});
    // A contrast of 0 flattens every channel to 0.5 whatever its input. The 2 in element 1 is the
    // decoy: pairing by raw position in "cpt" would pick it and leave the three channels apart.
    setFloat3("cpp", 0, 0.0f, 0.0f, 0.0f);
    setFloat3("cpp", 1, 2.0f, 0.0f, 0.0f);
    rebuild();
    EXPECT_EQ(m_node->colorOperations(), (std::vector<std::string>{"contrast"}));
    const mivoVector4 grey = colorMatrix().transformVector(mivoVector4(0.9f, 0.2f, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(grey.x, 0.5f);
    EXPECT_FLOAT_EQ(grey.y, 0.5f);
    EXPECT_FLOAT_EQ(grey.z, 0.5f);
}

TEST_F(PostProcessingNode, OnlyCppDirtiesTheColourMatrix)
{
    setStrings("cpt", {"brightness"});
    setFloat3("cpp", 0, 0.25f, 0.0f, 0.0f);
    rebuild();
    // Brightness is an offset, held in the matrix's translation part: m[12] is what gets added to
    // red.
    EXPECT_EQ(colorMatrix().m[12], 0.25f);

    // A new name list is taken at the next rebuild, the matrix only once "cpp" changes.
    setStrings("cpt", {"balance"});
    rebuild();
    EXPECT_EQ(colorMatrix().m[12], 0.25f);
    setFloat3("cpp", 0, 0.5f, 0.5f, 0.5f);
    // No rebuild() is needed here, since the read of the matrix does the work. Balance scales the
    // channels, so 0.5 lands on the diagonal and the old offset of 0.25 is gone.
    EXPECT_EQ(colorMatrix().m[12], 0.0f);
    EXPECT_EQ(colorMatrix().m[0], 0.5f);
}

TEST(mivoPostProcessingRegions, OutputRegionsAndViewports)
{
    using Region = mivoPostProcessingNode::Region;
    using Viewport = mivoPostProcessingNode::Viewport;
    // The output size is the source size times the scale, capped at the input's, and centred. For
    // the letterboxed row the height is 0.75 * 0.5 = 0.375 and y is 0.125 + (0.75 - 0.375) / 2 =
    // 0.3125. At 600 pixels that gives 187.5, cut to 187, and 225 + 1 = 226 with the chain's extra
    // pixel.
    const struct
    {
        const char* what;
        Region input;
        Region source;
        float sx, sy;
        int32_t width, height;
        // True adds one pixel to the viewport's width and height, but not to its origin: half of
        // 1024 becomes 513.
        bool chainPass;
        Region output;
        Viewport viewport;
    } cases[] = {
        {"half size, centred",
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         0.5f,
         0.5f,
         1024,
         512,
         true,
         {0.25f, 0.25f, 0.5f, 0.5f},
         {256, 128, 513, 257}},
        {"back to full",
         {0, 0, 1, 1},
         {0.25f, 0.25f, 0.5f, 0.5f},
         2,
         2,
         1024,
         512,
         true,
         {0, 0, 1, 1},
         {0, 0, 1025, 513}},
        {"larger than the input is clamped",
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         4,
         4,
         1024,
         512,
         true,
         {0, 0, 1, 1},
         {0, 0, 1025, 513}},
        {"each axis on its own",
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         0.5f,
         2,
         1024,
         512,
         true,
         {0.25f, 0, 0.5f, 1},
         {256, 0, 513, 513}},
        {"inside a letterboxed input",
         {0, 0.125f, 1, 0.75f},
         {0, 0.125f, 1, 0.75f},
         0.5f,
         0.5f,
         800,
         600,
         true,
         {0.25f, 0.3125f, 0.5f, 0.375f},
         {200, 187, 401, 226}},
        {"last stage has no extra pixel",
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         1,
         1,
         1920,
         1080,
         false,
         {0, 0, 1, 1},
         {0, 0, 1920, 1080}},
        {"products truncate",
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         0.3f,
         0.3f,
         100,
         10,
         false,
         {0.35f, 0.35f, 0.3f, 0.3f},
         {35, 3, 30, 3}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        const Region o = mivoPostProcessingNode::outputRegion(item.input, item.source, item.sx, item.sy);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(o[i], item.output[i]) << "region " << i;
        // The viewport is taken from the computed region, not the expected one, so both steps are
        // checked as they run together; its integers must match exactly.
        EXPECT_EQ(mivoPostProcessingNode::viewport(o, item.width, item.height, item.chainPass), item.viewport);
    }
}

TEST(mivoPostProcessingDefines, CombineOutputByCombineType)
{
    // Types 1 to 3 add, multiply and blend with $st$, and 4 to 6 do the same with $sst$. In the
    // blend the alpha of outputColor picks the side: 1 keeps outputColor, 0 gives the sampled
    // colour. The rows -1 and 7 lie just outside and must give the blank line, as 0 does.
    const struct
    {
        int32_t type;
        const char* line;
    } cases[] = {
        {-1, "COMBINE_OUTPUT = \" \";\n"},
        {0, "COMBINE_OUTPUT = \" \";\n"},
        {1, "COMBINE_OUTPUT = \"outputColor += $st$;\";\n"},
        {2, "COMBINE_OUTPUT = \"outputColor = outputColor * $st$;\";\n"},
        {3, "COMBINE_OUTPUT = \"outputColor = float4(lerp($st$.xyz,outputColor.xyz,outputColor.w),1.0f);\";\n"},
        {4, "COMBINE_OUTPUT = \"outputColor += $sst$;\";\n"},
        {5, "COMBINE_OUTPUT = \"outputColor = outputColor * $sst$;\";\n"},
        {6, "COMBINE_OUTPUT = \"outputColor = float4(lerp($sst$.xyz,outputColor.xyz,outputColor.w),1.0f);\";\n"},
        {7, "COMBINE_OUTPUT = \" \";\n"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(mivoPostProcessingNode::combineOutputLine(item.type), item.line) << item.type;
}
} // namespace
