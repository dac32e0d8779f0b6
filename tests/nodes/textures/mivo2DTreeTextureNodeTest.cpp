#include "nodes/textures/mivo2DTreeTextureNode.h"

#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoNodeContainer.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTreePlants.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Pixel = std::array<int, 4>;

// A plant of one straight root, 20 units wide, 2 units a step, with no
// children: after n steps it covers x in [-10, 10] and y in [0, 2 (n - 1)].
void writeStraightRoot(mivoDependencyNode& tree)
{
    mivoStatus status;
    tree.findAttribute("rootw").setFloat(status, 10.0f);
    tree.findAttribute("tstep").setFloat(status, 2.0f);
    tree.findAttribute("rootBranchPeriod").setFloat(status, 0.001f);
    tree.findAttribute("texw").setInt(status, 128);
    tree.findAttribute("texh").setInt(status, 128);
}

class TreeTexture : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_app.window()->setLoading(false);
        m_tree = new mivo2DTreeTextureNode("tree", &m_scene);
        m_scene.add(m_tree);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    // The node's shader as the shader cache holds it: branches drawn in
    // "bcol", through the view the node sets.
    void writeShader()
    {
        writeFile("mivo/shaders/tree_sp.shd", "1\n0\n9801\n1\n" + std::to_string(m_tree->id()) + " bcol\n9802\n");
        writeFile("mivo/compiledShaders/9801.vs",
                  "void main(float4 position : POSITION, float4 texCoord0 : TEXCOORD0,\n"
                  "          uniform float4x4 mivoModelView, uniform float4x4 mivoProjection,\n"
                  "          out float4 oPosition : POSITION, out float4 oTexCoord : TEXCOORD0)\n"
                  "{\n"
                  "    oPosition = mul(mivoProjection, mul(mivoModelView, position));\n"
                  "    oTexCoord = texCoord0;\n"
                  "}\n");
        writeFile("mivo/compiledShaders/9802.fs",
                  "float4 main(float4 texCoord0 : TEXCOORD0, uniform float3 p0) : COLOR\n"
                  "{\n"
                  "    return float4(p0, 1.0);\n"
                  "}\n");
    }

    void set(const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_tree->findAttribute(name);
        plug.setFloat(status, value);
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    // "itime" follows the scene's time through a connection.
    void driveTimeByTheScene()
    {
        auto* clock = new mivoAdderNode("clock", &m_scene);
        m_scene.add(clock);
        m_scene.addTimeDrivenAttribute(clock->findAttribute("a"));
        mivoStatus status;
        clock->findAttribute("sum").connect(status, m_tree->findAttribute("itime"));
        ASSERT_TRUE(status.ok());
    }

    void setInt(const std::string& name, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_tree->findAttribute(name);
        plug.setInt(status, value);
        ASSERT_TRUE(status.ok()) << name;
        plug.propagateDirty();
    }

    mivoTextureHolder* pull() { return m_tree->findAttribute("os").texture(); }

    Pixel pixel(mivoTextureHolder* holder, int x, int y)
    {
        mivoStatus status;
        renderer().pushRenderTargets();
        renderer().setRenderTargets(
            status, mivoRenderTargetSet(holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        uint8_t rgba[4] = {};
        renderer().readPixels(status, x, y, 1, 1, rgba, sizeof(rgba), false);
        renderer().popRenderTargets();
        EXPECT_TRUE(status.ok());
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Every pixel of a `side` x `side` picture, RGBA, row by row.
    std::vector<uint8_t> picture(mivoTextureHolder* holder, int side)
    {
        mivoStatus status;
        renderer().pushRenderTargets();
        renderer().setRenderTargets(
            status, mivoRenderTargetSet(holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        std::vector<uint8_t> rgba(4 * static_cast<size_t>(side) * static_cast<size_t>(side));
        renderer().readPixels(status, 0, 0, side, side, rgba.data(), rgba.size(), mivoRenderer::kPixelsAsTarget);
        renderer().popRenderTargets();
        EXPECT_TRUE(status.ok());
        return rgba;
    }

    mivoNodeContainer m_scene;
    mivo2DTreeTextureNode* m_tree = nullptr;
};

TEST_F(TreeTexture, TheDefaultPictureIsAnEightBitSquareOfTwoHundredUnits)
{
    mivoTextureHolder* holder = pull();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->width(), 1024);
    EXPECT_EQ(holder->height(), 1024);
    EXPECT_EQ(holder->textureFormat(), UNCOMPRESSED_BYTES);
    EXPECT_EQ(holder->textureComponents(), 4);
    EXPECT_EQ(pixel(holder, 3, 1020), (Pixel{0, 0, 0, 0})) << "black and transparent";

    // The corners of the square from -100 to 100 land on the corners of the picture.
    const mivoMatrix view = m_tree->lastModelView().multiply(m_tree->lastProjection());
    const mivoVector4 corner = view.transformVector({100.0f, -100.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
}

TEST_F(TreeTexture, TheCameraAttributesPlaceTheView)
{
    struct Case
    {
        const char* name;
        float zoom;
        float rotation;
        int32_t followTip;
        float x;
        float y;
        std::vector<std::array<int, 2>> lit;
        std::vector<std::array<int, 2>> clear;
    };
    // 0.64 pixels a unit at zoom 1: the root covers pixels x 58 to 70, y 64 to 101.
    const Case cases[] = {
        {"zoom 1", 1.0f, 0.0f, 0, 0.0f, 0.0f, {{64, 80}, {60, 98}}, {{64, 40}, {55, 80}, {64, 110}}},
        {"zoom 2 shows -50 to 50", 2.0f, 0.0f, 0, 0.0f, 0.0f, {{64, 80}, {55, 80}, {64, 120}}, {{45, 80}, {64, 60}}},
        {"zoom 0 shows -100 to 100", 0.0f, 0.0f, 0, 0.0f, 0.0f, {{64, 80}}, {{55, 80}, {64, 110}}},
        {"a negative zoom shows -100 to 100", -3.0f, 0.0f, 0, 0.0f, 0.0f, {{64, 80}}, {{55, 80}, {64, 110}}},
        {"turned a right angle it grows to the left", 1.0f, 90.0f, 0, 0.0f, 0.0f, {{40, 64}}, {{64, 80}, {90, 64}}},
        {"moved right the plant lies left of the centre", 1.0f, 0.0f, 0, 25.0f, 0.0f, {{48, 80}}, {{64, 80}}},
    };
    writeShader();
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        writeStraightRoot(*m_tree);
        set("bcolr", 0.0f);
        set("bcolb", 0.0f);
        set("camzoom", item.zoom);
        set("camrot", item.rotation);
        setInt("hc", item.followTip);
        set("campos0", item.x);
        set("campos1", item.y);
        set("itime", 0.0f);
        pull();              // starts the plant
        set("itime", 1.18f); // 30 steps
        mivoTextureHolder* holder = pull();
        EXPECT_EQ(m_tree->simulation().stepCount(), 30);
        for (const auto& at : item.lit)
            EXPECT_EQ(pixel(holder, at[0], at[1]), (Pixel{0, 255, 0, 255})) << at[0] << ", " << at[1];
        for (const auto& at : item.clear)
            EXPECT_EQ(pixel(holder, at[0], at[1]), (Pixel{0, 0, 0, 0})) << at[0] << ", " << at[1];
    }
}
TEST_F(TreeTexture, FollowingTheTipTheViewIsOneComputationBehind)
{
    writeShader();
    writeStraightRoot(*m_tree);
    setInt("hc", 1);
    set("itime", 0.0f);
    pull();
    set("itime", 1.18f); // 30 steps: the tip at (0, 60), the view still on the start
    mivoTextureHolder* holder = pull();
    EXPECT_EQ(pixel(holder, 64, 80), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixel(holder, 64, 40), (Pixel{0, 0, 0, 0}));
    const mivoVector4 tip = m_tree->simulation().root()->tipPoint();
    EXPECT_FLOAT_EQ(tip.y, 60.0f);

    set("itime", 2.38f); // 60 steps: the view centred on the tip of 30 steps
    holder = pull();
    const mivoVector4 centre = m_tree->lastModelView().transformVector(tip);
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    EXPECT_EQ(pixel(holder, 64, 40), (Pixel{255, 255, 255, 255})) << "y 22.5 of the plant";
    EXPECT_EQ(pixel(holder, 64, 20), (Pixel{0, 0, 0, 0})) << "below its start";
}

TEST_F(TreeTexture, TheFragmentProgramGetsAllFourTextureCoordinates)
{
    writeShader();
    pull();
    mivoShadingProgramContainer* vertex = m_tree->shader()->program(0, 0);
    mivoShadingProgramContainer* fragment = m_tree->shader()->program(1, 0);
    ASSERT_NE(fragment, nullptr);
    const std::string vertexBefore = vertex->code();
    const std::string fragmentBefore = fragment->code();
    m_tree->declareVaryings(fragment);
    const std::string vertexCode = vertex->code().substr(vertexBefore.size());
    const std::string fragmentCode = fragment->code().substr(fragmentBefore.size());
    const size_t equals = vertexCode.find(" = texCoord0;\n");
    ASSERT_NE(equals, std::string::npos) << vertexCode;
    const std::string value = vertexCode.substr(0, equals);
    EXPECT_EQ(fragmentCode, "float4 texCoord0 = " + value + ";\n");
}

TEST_F(TreeTexture, OnlyTheTimeTheSizeAndTheStepRedrawThePicture)
{
    pull();
    const struct
    {
        const char* name;
        bool redraws;
    } cases[] = {
        {"rootw", false}, {"camzoom", false}, {"camrot", false}, {"ctps", false}, {"bp", false},
        {"itime", true},  {"stime", true},    {"tstep", true},   {"nseg", true},  {"seed", true},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        const mivoAttributeHandle plug = m_tree->findAttribute(item.name);
        mivoStatus status;
        if (plug.type() == m_tree->findAttribute("nseg").type())
            plug.setInt(status, 150);
        else
            plug.setFloat(status, 3.0f);
        plug.propagateDirty();
        EXPECT_EQ(m_tree->findAttribute("os").isDirty(), item.redraws);
        pull();
    }
}

TEST_F(TreeTexture, ANewSegmentCountOrSeedStartsANewPlant)
{
    set("itime", 2.02f);
    pull();
    ASSERT_EQ(m_tree->simulation().root()->length(), 51);
    const mivoVector4 tip = m_tree->simulation().root()->tipPoint();

    // Started again at "stime" 0 and grown to "itime" again.
    setInt("nseg", 30);
    pull();
    EXPECT_EQ(m_tree->simulation().root()->segmentCount(), 30);
    EXPECT_EQ(m_tree->simulation().root()->length(), 30);
    EXPECT_EQ(m_tree->simulation().stepCount(), 51);

    setInt("nseg", 200);
    setInt("seed", 12);
    pull();
    EXPECT_EQ(m_tree->simulation().root()->length(), 51);
    EXPECT_EQ(m_tree->simulation().parameters().seed, 12);
    setInt("seed", 300);
    pull();
    EXPECT_EQ(m_tree->simulation().root()->tipPoint().y, tip.y);
}

TEST_F(TreeTexture, TheSceneTimeDrivesOnePicturePerFrame)
{
    ASSERT_NO_FATAL_FAILURE(driveTimeByTheScene());

    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const float time = 1.0f + 0.5f * static_cast<float>(frame);
        m_scene.setTime(time);
        const float wobble = m_tree->simulation().wobbleClock();
        pull();
        // Stepping moved the scene's time to every step and back: the
        // picture is up to date, and a second material sampling it in the
        // same frame draws nothing again.
        EXPECT_FALSE(m_tree->findAttribute("os").isDirty());
        pull();
        EXPECT_FLOAT_EQ(m_tree->simulation().wobbleClock(), wobble + 0.04f);
        EXPECT_EQ(m_scene.time(), time);
        // The plant has caught up with the time, to within one step.
        EXPECT_GE(m_tree->simulation().clock(), time);
        EXPECT_LT(m_tree->simulation().clock() - 0.04f, time);
    }
}

// A seek into a tree scene (a jump of the scene's time) is caught up whole in
// its picture: an hour of plant time grows on from the plant there was, with
// no warning. A jump past what one picture steps (kMaxStepsPerUpdate) is
// caught up over the next pictures, with one warning; a time no clock reaches
// keeps the plant as it is. The steps move the scene's clock only when a
// parameter of the plant may change with it: one connected, or one the scene
// drives itself.
TEST_F(TreeTexture, AJumpIsCaughtUpWholeOverAsFewPicturesAsItTakes)
{
    ASSERT_NO_FATAL_FAILURE(driveTimeByTheScene());
    EXPECT_FALSE(m_tree->parametersFollowTime()) << "\"itime\" is no parameter";
    // A root without children: a step costs little.
    writeStraightRoot(*m_tree);
    setInt("texw", 16);
    setInt("texh", 16);
    m_scene.setTime(2.0f);
    pull();
    const int32_t before = m_tree->simulation().stepCount();
    ASSERT_GT(before, 0);

    const auto caughtUpWith = [this](float time)
    {
        EXPECT_GE(m_tree->simulation().clock(), time);
        EXPECT_LT(m_tree->simulation().clock() - 0.04f, time);
    };
    const float hour = 3602.0f;
    m_scene.setTime(hour);
    pull();
    caughtUpWith(hour);
    EXPECT_GT(m_tree->simulation().stepCount(), before + 89000) << "the plant grew on, not anew";
    EXPECT_EQ(m_tree->simulation().root()->length(), 200);
    EXPECT_FALSE(m_tree->simulation().behind());
    EXPECT_EQ(logCount("\"itime"), 0) << logText();

    const int32_t steps = m_tree->simulation().stepCount();
    const float far = hour + 6000.0f; // 150,000 steps
    m_scene.setTime(far);
    pull();
    EXPECT_EQ(m_tree->simulation().stepCount(), steps + mivoTreeSimulation::kMaxStepsPerUpdate);
    EXPECT_TRUE(m_tree->simulation().behind());
    EXPECT_EQ(logCount("\"itime catch-up steps\" 1500"), 1) << logText();
    EXPECT_EQ(logCount("is above its limit 131072; clamped"), 1) << logText();
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(frame);
        const float time = far + 0.5f * static_cast<float>(frame);
        m_scene.setTime(time);
        pull();
        caughtUpWith(time);
        EXPECT_FALSE(m_tree->simulation().behind());
    }
    EXPECT_EQ(logCount("clamped"), 1) << logText();

    const float grown = m_tree->simulation().clock();
    const int32_t stepped = m_tree->simulation().stepCount();
    m_scene.setTime(std::numeric_limits<float>::infinity());
    pull();
    EXPECT_EQ(m_tree->simulation().clock(), grown);
    EXPECT_EQ(m_tree->simulation().stepCount(), stepped);
    EXPECT_EQ(logCount("\"itime\" infinity is above its limit"), 1) << logText();

    auto* source = new mivoAdderNode("source", &m_scene);
    m_scene.add(source);
    mivoStatus status;
    source->findAttribute("sum").connect(status, m_tree->findAttribute("rootw"));
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(m_tree->parametersFollowTime());
    source->findAttribute("sum").disconnect(status, m_tree->findAttribute("rootw"));
    EXPECT_FALSE(m_tree->parametersFollowTime());
    m_scene.addTimeDrivenAttribute(m_tree->findAttribute("mmas").child(1));
    EXPECT_TRUE(m_tree->parametersFollowTime());
}

// Every head square of the plant, in drawing order: its four positions.
void treeHeadCorners(const mivoTreeBranch& branch, std::vector<mivoVector4>& corners)
{
    if (const mivoTreeBranchHead* head = branch.head())
        corners.insert(corners.end(), head->vertices() + 4, head->vertices() + 8);
    for (const auto& child : branch.children())
        treeHeadCorners(*child, corners);
}

// The frame asks for the picture every frame. While the plant's time stands
// still (a pause) the picture stays the same, and so does the plant: its
// heads wobble with its time, as if it had been drawn once.
TEST_F(TreeTexture, WhileTheTimeStandsStillThePlantStays)
{
    writeShader();
    auto* twin = new mivo2DTreeTextureNode("twin", &m_scene);
    m_scene.add(twin);
    for (mivo2DTreeTextureNode* node : {m_tree, twin})
    {
        mivoStatus status;
        // Short children, which open head squares.
        node->findAttribute("nseg").setInt(status, 60);
        node->findAttribute("texw").setInt(status, 64);
        node->findAttribute("texh").setInt(status, 64);
        node->findAttribute("itime").setFloat(status, 2.0f);
        node->findAttribute("itime").propagateDirty();
    }
    pull();
    twin->findAttribute("os").texture();
    const float wobble = m_tree->simulation().wobbleClock();
    // The frames of the pause. The view follows the root's tip one picture
    // behind, so the first of them may still move it; from then on every
    // frame draws the same picture, pixel for pixel, and the wobble clock
    // does not move: a clock moving per drawn frame would turn the heads by
    // a fraction of a pixel, which no coarser check sees.
    std::vector<uint8_t> first;
    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        renderer().purgeUnusedResources();
        set("itime", 2.0f);
        m_tree->frameRedrawInput().propagateDirty();
        mivoTextureHolder* holder = pull();
        EXPECT_EQ(m_tree->simulation().wobbleClock(), wobble);
        if (frame == 0)
            first = picture(holder, 64);
        else
            EXPECT_TRUE(picture(holder, 64) == first) << "the picture changed while the time stood still";
    }

    for (mivo2DTreeTextureNode* node : {m_tree, twin})
    {
        mivoStatus status;
        node->findAttribute("itime").setFloat(status, 3.0f);
        node->findAttribute("itime").propagateDirty();
        node->findAttribute("os").texture();
    }
    EXPECT_FLOAT_EQ(m_tree->simulation().wobbleClock(), twin->simulation().wobbleClock());
    std::vector<mivoVector4> heads, twinHeads;
    treeHeadCorners(*m_tree->simulation().root(), heads);
    treeHeadCorners(*twin->simulation().root(), twinHeads);
    ASSERT_FALSE(heads.empty()) << "the plant has heads";
    ASSERT_EQ(heads.size(), twinHeads.size());
    for (size_t i = 0; i < heads.size(); ++i)
    {
        EXPECT_EQ(heads[i].x, twinHeads[i].x) << i;
        EXPECT_EQ(heads[i].y, twinHeads[i].y) << i;
    }
}

TEST_F(TreeTexture, WhileTheWindowLoadsThePictureKeepsItsTexture)
{
    m_app.window()->setLoading(true);
    set("itime", 1.0f);
    mivoTextureHolder* holder = pull();
    EXPECT_EQ(holder->width(), 1);
    EXPECT_EQ(holder->height(), 1);
    EXPECT_EQ(m_tree->simulation().root(), nullptr) << "no plant before the first picture";

    m_app.window()->setLoading(false);
    set("itime", 1.02f);
    EXPECT_EQ(pull()->width(), 1024);
}

TEST_F(TreeTexture, AShaderThatDoesNotCompileIsLoggedAndThePictureStillDrawn)
{
    writeShader();
    writeFile("mivo/compiledShaders/9802.fs", "float4 main( : COLOR { nothing }\n");
    clearLog();
    set("itime", 1.0f);
    mivoTextureHolder* holder = pull();
    EXPECT_EQ(logCount("error while linking program for: tree"), 1);
    EXPECT_EQ(holder->width(), 1024);
}

// A renderer that reports the graphics-chip class it is given.
class ChipRenderer : public mivoRecordingRenderer
{
public:
    explicit ChipRenderer(const std::string& chipClass) { m_graphicsChipClass = chipClass; }
};

class TreeTextureChips : public mivoTestFixture
{
};

TEST_F(TreeTextureChips, OnATIChipsMipmappedMinificationBecomesLinear)
{
    const struct
    {
        const char* chip;
        int32_t minification;
        int32_t applied;
    } cases[] = {
        {"ATI", 0, 3},    {"ATI", 1, 1},     {"ATI", 2, 2},    {"ATI", 4, 4},
        {"NVIDIA", 0, 0}, {"NVIDIA8", 0, 0}, {"OTHERS", 0, 0}, {"OTHERS", 3, 3},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.chip) + " min " + std::to_string(item.minification));
        mivoTestApp app;
        ChipRenderer renderer(item.chip);
        app.setRenderer(&renderer);
        app.window()->setLoading(false);
        {
            mivoNodeContainer scene;
            auto* tree = new mivo2DTreeTextureNode("tree", &scene);
            scene.add(tree);
            mivoStatus status;
            tree->findAttribute("min").setInt(status, item.minification);
            tree->findAttribute("ws").setInt(status, 1);
            tree->findAttribute("mag").setInt(status, 4);
            mivoTextureHolder* holder = tree->findAttribute("os").texture();
            EXPECT_EQ(holder->samplerState3(), item.applied);
            EXPECT_EQ(holder->samplerState0(), 1);
            EXPECT_EQ(holder->samplerState4(), 4);
            scene.clear();
        }
        app.setRenderer(nullptr);
    }
}
} // namespace

namespace
{
// The harbour's cliff tree as the production sets it up, in scenes without a
// renderer: the plant grows as in the player and nothing is drawn, so that
// ten minutes of pictures cost little.
class TreeTextureSeek : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        mivoTestFixture::SetUp();
        m_app.window()->setLoading(false);
    }

    // A curve of the scene's time from (0, 0) to (`time`, `value`), linear,
    // held at its last value.
    static mivoAnimCurveNode* timeCurve(mivoNodeContainer& scene, const std::string& name, float time, float value)
    {
        auto* curve = new mivoAnimCurveNodeTU(name, &scene);
        scene.add(curve);
        curve->curve().resizeKeys(2);
        *curve->curve().key(0) = mivoAnimCurveKey(0.0f, 0.0f, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
        *curve->curve().key(1) = mivoAnimCurveKey(time, value, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
        curve->curve().computeTangents();
        return curve;
    }

    // The attribute values of the production's "cliffTree", whose "itime"
    // follows the scene's time for its first 16 s, or, `longer`, for two
    // minutes (the plant's steps cost more than the pictures: a longer growth
    // would add seconds to the test and show nothing more); `alsoDrives` (a
    // float of the tree) follows it too, a tenth of a degree more a second.
    static mivo2DTreeTextureNode* harbourTree(mivoNodeContainer& scene, bool longer, const char* alsoDrives)
    {
        auto* tree = new mivo2DTreeTextureNode("cliffTree", &scene);
        scene.add(tree);
        mivoStatus status;
        tree->findAttribute("texw").setInt(status, 512);
        tree->findAttribute("texh").setInt(status, 512);
        tree->findAttribute("tct").setInt(status, 6);
        tree->findAttribute("camzoom").setFloat(status, 12.0f);
        tree->findAttribute("rootw").setFloat(status, 0.12f);
        tree->findAttribute("rootrot").setFloat(status, 0.4f);
        mivoAnimCurveNode* curve =
            timeCurve(scene, "cliffTree_itime", longer ? 120.0f : 16.0f, longer ? 120.0f : 16.0f);
        curve->findAttribute("o").connect(status, tree->findAttribute("itime"));
        EXPECT_TRUE(status.ok());
        if (alsoDrives)
        {
            mivoAnimCurveNode* turn = timeCurve(scene, "cliffTree_turn", 120.0f, 12.0f);
            turn->findAttribute("o").connect(status, tree->findAttribute(alsoDrives));
            EXPECT_TRUE(status.ok());
        }
        return tree;
    }

    mivoTestApp m_app;
};

// A seek ten minutes into the scene grows in its first picture the tree that
// ten minutes of pictures at 30 a second grow: the same steps, draws and
// branches, and, a picture later, the same view. The steps move the scene's
// clock only when a parameter of the plant follows it, and then to each
// step's time. The heads' corners wobble with the pictures drawn and may
// differ.
TEST_F(TreeTextureSeek, TenMinutesJumpedGrowTheTreeOfThirtyPicturesASecond)
{
    struct Case
    {
        const char* what;
        bool longer;
        const char* alsoDriven;
        int32_t steps;
    };
    const Case cases[] = {
        {"the production's tree, grown for the 16 s of its curve", false, nullptr, 401},
        {"grown for two minutes", true, nullptr, 3000},
        {"its root's turn following the time", true, "rootrot", 3000},
    };
    constexpr float kTenMinutes = 600.0f;
    constexpr int kFrames = 30 * 600;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoNodeContainer framedScene;
        mivoNodeContainer jumpedScene;
        mivo2DTreeTextureNode* framed = harbourTree(framedScene, c.longer, c.alsoDriven);
        mivo2DTreeTextureNode* jumped = harbourTree(jumpedScene, c.longer, c.alsoDriven);
        ASSERT_EQ(jumped->parametersFollowTime(), c.alsoDriven != nullptr);
        // Each scene's clock is watched through a time-driven float of its own.
        mivoCountingNode* framedClock = new mivoCountingNode("clock", &framedScene);
        framedScene.add(framedClock);
        framedScene.addTimeDrivenAttribute(framedClock->findAttribute("i"));
        mivoCountingNode* jumpedClock = new mivoCountingNode("clock", &jumpedScene);
        jumpedScene.add(jumpedClock);
        jumpedScene.addTimeDrivenAttribute(jumpedClock->findAttribute("i"));
        mivoCallbackRecorder clockMoves;
        clockMoves.watchSet(mivoCountingNode::s_i);

        for (int frame = 0; frame <= kFrames; ++frame)
        {
            framedScene.setTime(static_cast<float>(frame) / 30.0f);
            framed->findAttribute("os").texture();
        }
        jumpedScene.setTime(0.0f);
        jumped->findAttribute("os").texture();
        clockMoves.events.clear();
        jumpedScene.setTime(kTenMinutes);
        jumped->findAttribute("os").texture();
        // The seek and the plant's giving it back, and a move to each step's time
        // when a parameter follows it.
        EXPECT_EQ(clockMoves.events.size(), c.alsoDriven ? size_t(c.steps) + 2 : 2u);
        EXPECT_EQ(jumpedScene.time(), kTenMinutes);

        const mivoTreeSimulation& a = framed->simulation();
        const mivoTreeSimulation& b = jumped->simulation();
        EXPECT_EQ(b.stepCount(), c.steps);
        EXPECT_EQ(b.stepCount(), a.stepCount());
        EXPECT_EQ(b.clock(), a.clock());
        EXPECT_EQ(b.random().state(), a.random().state());
        EXPECT_EQ(b.plantSize().branches, a.plantSize().branches);
        EXPECT_EQ(b.plantSize().vertices, a.plantSize().vertices);
        EXPECT_GT(b.plantSize().branches, 20) << "a crown, not a stalk";
        ASSERT_TRUE(a.root() && b.root());
        EXPECT_TRUE(mivoTreePlants::samePlant(*b.root(), *a.root(), "root", mivoTreePlants::Heads::butTheirWobble));

        const float next = static_cast<float>(kFrames + 1) / 30.0f;
        framedScene.setTime(next);
        framed->findAttribute("os").texture();
        jumpedScene.setTime(next);
        jumped->findAttribute("os").texture();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(jumped->lastModelView().m[i], framed->lastModelView().m[i]) << i;
        framedScene.clear();
        jumpedScene.clear();
    }
}
} // namespace
