/*
 * Draws procedural textures on a square and compares each frame with a stored golden frame. Each
 * test sets a node's attributes, feeds its colour to the drawn surface, draws once and then
 * requires a log without errors. The attribute values are part of the reference: changing one
 * means the stored frame no longer applies.
 */
#include "nodes/textures/mivoProceduralBloodNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "tests/support/mivoTextureDrawFixture.h"

#include <string>

namespace
{
using ProceduralTexturesDraw = mivoTextureDrawFixture;

TEST_F(ProceduralTexturesDraw, MarbleVeinsFromTheNoiseVolume)
{
    mivoProceduralMarbleNode* marble = add<mivoProceduralMarbleNode>("marble", nullptr);
    const float scales[] = {0.7f, 1.3f, 2.9f, 6.1f, 12.7f};
    const float weights[] = {0.45f, 0.25f, 0.15f, 0.1f, 0.05f};
    // The scales roughly double from octave to octave, and the weights add up to 1.
    for (int i = 0; i < 5; ++i)
    {
        setFloat(marble, "ss" + std::to_string(i), scales[i]);
        setFloat(marble, "sw" + std::to_string(i), weights[i]);
    }
    feedColor(marble);
    const mivoGoldenFrame::Frame frame = drawSquare();
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "marbleSquare"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

TEST_F(ProceduralTexturesDraw, AStrokeAlongThePathOverTheBackground)
{
    mivoProceduralBloodNode* blood = add<mivoProceduralBloodNode>("streak", nullptr);
    mivoObjectSetNode* path = add<mivoObjectSetNode>("streakPath", nullptr);
    const float points[][2] = {{-0.4f, 0.45f}, {-0.1f, 0.1f}, {0.05f, -0.2f}, {0.3f, -0.45f}};
    mivoStatus status;
    // The points run from top to bottom, and the x scale grows with k: 0.08, 0.14, 0.20, 0.26.
    for (int k = 0; k < 4; ++k)
    {
        mivoTransformNode* member = add<mivoTransformNode>("streak" + std::to_string(k), m_world);
        setThree(member, "t", points[k][0], points[k][1], 0.0f);
        // The stroke widens as it runs down.
        setThree(member, "s", 0.08f + 0.06f * static_cast<float>(k), 1.0f, 1.0f);
        // The index in dsm matches k, so the members enter the set in the order of the points.
        member->findAttribute("iog[0]").connect(status, path->findAttribute("dsm[" + std::to_string(k) + "]"));
    }
    path->findAttribute("pcnr").connect(status, blood->findAttribute("pcnr"));
    ASSERT_TRUE(status.ok());
    setThree(blood, "bckg", 0.25f, 0.3f, 0.35f);
    setThree(blood, "scol", 0.55f, 0.22f, 0.08f);
    setFloat(blood, "slength", 1.0f);
    feedColor(blood);
    const mivoGoldenFrame::Frame frame = drawSquare();
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "bloodSquare"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}
} // namespace
