/*
 * Checks the text that a render state gives of itself: whole dumps first, then the functions that
 * turn numeric codes into names, and last the dump as it reaches the log. A code without a name
 * must still give a fixed text, so the tables also try values just outside the named ranges. The
 * last test builds its expected message from the same text function that the first ones pin down.
 */
#include "render/mivoRenderState.h"

#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>

namespace
{
TEST(mivoRenderStateText, DefaultsDumpAsTheResetState)
{
    // The text ends without a line break after the last field; the log message adds its own
    // ending.
    EXPECT_EQ(mivoRenderState().text(), "state:\n"
                                        "viewport: 0 0 100 100\n"
                                        "depth function: MIVO_LEQUAL\n"
                                        "rendering mask: MIVO_MASK_ALL\n"
                                        "clear color: 0 0 0 1\n"
                                        "srcBlendFactor: MIVO_NONE\n"
                                        "destBlendFactor: MIVO_NONE\n"
                                        "offset factor: 0\n"
                                        "offset units: 0\n"
                                        "face orientation: MIVO_CCW\n"
                                        "cull face: true");
}

TEST(mivoRenderStateText, FieldsUseTheStreamsDefaultNumberFormat)
{
    mivoRenderState state;
    state.viewportX = -3;
    state.viewportWidth = 1920;
    state.renderingMask[0] = mivoRenderState::kMaskColor;
    state.renderingMask[1] = 0; // only slot 0 is dumped
    state.clearColor[0] = 0.25f;
    state.clearColor[3] = 0.5f;
    state.srcBlendFactor = 770;
    state.destBlendFactor = 771;
    state.polygonOffsetFactor = 1.5f;
    // Whole numbers print without a decimal point, so -2.0f comes out as -2 while 1.5f keeps its
    // fraction.
    state.polygonOffsetUnits = -2.0f;
    state.faceOrientation = mivoRenderState::kClockwise;
    state.cullFace = false;
    EXPECT_EQ(state.text(), "state:\n"
                            "viewport: -3 0 1920 100\n"
                            "depth function: MIVO_LEQUAL\n"
                            "rendering mask: MIVO_MASK_COLOR\n"
                            "clear color: 0.25 0 0 0.5\n"
                            "srcBlendFactor: MIVO_SRC_ALPHA\n"
                            "destBlendFactor: MIVO_ONE_MINUS_SRC_ALPHA\n"
                            "offset factor: 1.5\n"
                            "offset units: -2\n"
                            "face orientation: MIVO_CW\n"
                            "cull face: false");
}

// A code and the name it must print as, shared by the three tables below.
struct CodeName
{
    int32_t code;
    const char* name;
};

TEST(mivoRenderStateText, DepthFunctionNames)
{
    // The named codes run from 512 to 519. Their neighbours 511 and 520 and the negative code must
    // all fall back to MIVO_NONE.
    const CodeName cases[] = {{511, "MIVO_NONE"},   {512, "MIVO_NEVER"},   {513, "MIVO_LESS"},     {514, "MIVO_EQUAL"},
                              {515, "MIVO_LEQUAL"}, {516, "MIVO_GREATER"}, {517, "MIVO_NOTEQUAL"}, {518, "MIVO_GEQUAL"},
                              {519, "MIVO_ALWAYS"}, {520, "MIVO_NONE"},    {-1, "MIVO_NONE"}};
    // EXPECT_STREQ compares the characters; comparing the pointers would depend on where the
    // literals are stored.
    for (const CodeName& c : cases)
        EXPECT_STREQ(mivoRenderState::depthFunctionName(c.code), c.name) << c.code;
}

TEST(mivoRenderStateText, RenderingMaskNames)
{
    // The mask is a sum of bits: 2 + 4 + 8 + 16 is 30, the whole colour, and the depth bit 1 makes
    // it 31. Other sums have no name, such as 3 for depth and red or 15 for everything but alpha.
    const CodeName cases[] = {{0, "MIVO_MASK_NONE"},     {1, "MIVO_MASK_DEPTH"},   {2, "MIVO_MASK_RED"},
                              {4, "MIVO_MASK_GREEN"},    {8, "MIVO_MASK_BLUE"},    {16, "MIVO_MASK_ALPHA"},
                              {30, "MIVO_MASK_COLOR"},   {31, "MIVO_MASK_ALL"},    {3, "MIVO_MASK_UNKNOWN"},
                              {15, "MIVO_MASK_UNKNOWN"}, {-1, "MIVO_MASK_UNKNOWN"}};
    for (const CodeName& c : cases)
        EXPECT_STREQ(mivoRenderState::renderingMaskName(c.code), c.name) << c.code;
}

TEST(mivoRenderStateText, BlendFactorNames)
{
    // The codes form two ranges, 0 to 1 and 768 to 776, and 2 lies just past the first. Within the
    // second range 774 alone gives MIVO_NONE, so a lookup by position must keep a place for it.
    const CodeName cases[] = {{0, "MIVO_ZERO"},
                              {1, "MIVO_ONE"},
                              {768, "MIVO_SRC_COLOR"},
                              {769, "MIVO_ONE_MINUS_SRC_COLOR"},
                              {770, "MIVO_SRC_ALPHA"},
                              {771, "MIVO_ONE_MINUS_SRC_ALPHA"},
                              {772, "MIVO_DST_ALPHA"},
                              {773, "MIVO_ONE_MINUS_DST_ALPHA"},
                              {774, "MIVO_NONE"}, // the destination colour has no name
                              {775, "MIVO_ONE_MINUS_DST_COLOR"},
                              {776, "MIVO_SRC_ALPHA_SATURATE"},
                              {-1, "MIVO_NONE"},
                              {2, "MIVO_NONE"}};
    for (const CodeName& c : cases)
        EXPECT_STREQ(mivoRenderState::blendFactorName(c.code), c.name) << c.code;
}

class mivoRenderStateDump : public mivoTestFixture
{
};

TEST_F(mivoRenderStateDump, LogsOneInfoMessage)
{
    mivoRenderState state;
    // A code without a name, so the fallback is seen in the logged text as well.
    state.destBlendFactor = 774;
    state.dumpRenderState();
    // The eleven lines must go out as one message, with one prefix at the front and one <br> at
    // the end. Logging them line by line would repeat both.
    const std::string expected = "mivoEngine v2.8: " + state.text() + "<br>\n";
    // This compares the whole log, so nothing else may be logged before or during the dump.
    EXPECT_EQ(logText(), expected);
    EXPECT_NE(logText().find("destBlendFactor: MIVO_NONE\n"), std::string::npos);
}
} // namespace
