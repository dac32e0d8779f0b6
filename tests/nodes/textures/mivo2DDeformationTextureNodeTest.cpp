/*
 * Draws small pictures with the deformation texture node and reads them back from GL to check its
 * three passes. The tests put a shader description and its programs into the shader cache, set
 * attributes, then ask the "os" plug for its texture, which makes a dirty node draw. With "uf" on,
 * pass 0 fades the last result, pass 1 lays a square over it and pass 2 resamples the feedback, so
 * a picture depends on those drawn before it. The feedback holder is static and shared between
 * nodes, so the order of pulls matters. Two tests check generated program text instead of pixels.
 */
#include "nodes/textures/mivo2DDeformationTextureNode.h"

#include "graph/mivoNodeContainer.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoGLTestFixture.h"

#include <GL/gl.h>
#include <array>
#include <string>
#include <vector>

namespace
{
using Pixel = std::array<int, 4>;

// All three passes name this vertex program. It hands the texture coordinate on unchanged, so what
// a fragment program samples depends on the quad and not on the view matrices.
const char* const kVertexProgram = "void main(float4 position : POSITION, float4 texCoord0 : TEXCOORD0,\n"
                                   "          uniform float4x4 mivoModelView, uniform float4x4 mivoProjection,\n"
                                   "          out float4 oPosition : POSITION, out float4 oTexCoord : TEXCOORD0)\n"
                                   "{\n"
                                   "    oPosition = mul(mivoProjection, mul(mivoModelView, position));\n"
                                   "    oTexCoord = texCoord0;\n"
                                   "}\n";
// Pass 0: the previous result ("ftex") times "famo".
const char* const kFadeProgram = "float4 main(float4 uv : TEXCOORD0, uniform sampler2D p0, uniform float p1) : COLOR\n"
                                 "{\n"
                                 "    return tex2D(p0, uv.xy) * p1;\n"
                                 "}\n";
// Pass 1: the square in "fcol".
const char* const kSquareProgram = "float4 main(uniform float3 p0) : COLOR\n"
                                   "{\n"
                                   "    return float4(p0, 1.0);\n"
                                   "}\n";
// Pass 2 with the feedback: the feedback texture ("citex") as it is.
const char* const kResampleProgram = "float4 main(float4 uv : TEXCOORD0, uniform sampler2D p0) : COLOR\n"
                                     "{\n"
                                     "    return tex2D(p0, uv.xy);\n"
                                     "}\n";
// Pass 2 without it: a colour made of "t0".
const char* const kParameterProgram = "float4 main(uniform float p0) : COLOR\n"
                                      "{\n"
                                      "    return float4(p0, 0.5, 0.0, 1.0);\n"
                                      "}\n";

// Gives every test an empty scene and a fresh set of programs, so a test may overwrite or remove a
// cache file without touching the next one.
class DeformationTexture : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        // The numbers in the file names are the program ids that makeNode() writes into the
        // description; a number changed here must change there too. 9814 and 9815 are the two
        // choices for pass 2.
        writeFile("mivo/compiledShaders/9811.vs", kVertexProgram);
        writeFile("mivo/compiledShaders/9812.fs", kFadeProgram);
        writeFile("mivo/compiledShaders/9813.fs", kSquareProgram);
        writeFile("mivo/compiledShaders/9814.fs", kResampleProgram);
        writeFile("mivo/compiledShaders/9815.fs", kParameterProgram);
    }

    void TearDown() override
    {
        // The scene is a member and would otherwise be destroyed only after the base TearDown()
        // had run, so the nodes and their textures are let go here, while the fixture is still up.
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    // A node with its three-pass shader in the cache; pass 2 resamples the
    // feedback, or shows "t0" when `feedback` is off.
    mivo2DDeformationTextureNode* makeNode(const std::string& name, bool feedback)
    {
        // The scene holds the node from here on and no test deletes it; the returned pointer must
        // not be used after m_scene.clear().
        auto* node = new mivo2DDeformationTextureNode(name, &m_scene);
        m_scene.add(node);
        // Parameters are named by node id and attribute, so the description can only be written
        // once the node exists.
        const std::string id = std::to_string(node->id()) + " ";
        const std::string vertex = "0\n9811\n";
        // After the pass count, each pass lists its vertex parameter count (0) and program, then
        // its fragment parameter count, the parameters and the program. For a node with id 7, pass
        // 0 ends in "2", "7 ftex", "7 famo", "9812". The order of the parameters is what ties them
        // to p0 and p1 in the program.
        std::string description = "3\n";
        description += vertex + "2\n" + id + "ftex\n" + id + "famo\n9812\n";
        description += vertex + "1\n" + id + "fcol\n9813\n";
        description += vertex + (feedback ? "1\n" + id + "citex\n9814\n" : "1\n" + id + "t0\n9815\n");
        // The file name is made of the node's name and its "sp" plug, and the file has to be there
        // before the first pull, which reads it.
        writeFile("mivo/shaders/" + name + "_sp.shd", description);
        return node;
    }

    // Writes a number to a plug of either type, so that the tests can treat integer and float
    // attributes alike. A failed assertion returns from this helper only; the calling test goes
    // on.
    static void set(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(name);
        // "uf" serves as the sample of an integer plug: whatever has its type gets the value cut
        // to an integer, the rest are taken as floats.
        if (plug.type() == node->findAttribute("uf").type())
            plug.setInt(status, static_cast<int32_t>(value));
        else
            plug.setFloat(status, value);
        ASSERT_TRUE(status.ok()) << name;
        // The tests rely on this step to have the next pull draw again with the new value.
        plug.propagateDirty();
    }

    static mivoTextureHolder* pull(mivoDependencyNode* node) { return node->findAttribute("os").texture(); }

    // The end of a frame: every render target is free for the next one.
    void nextFrame() { renderer().purgeUnusedResources(); }

    // Reads one pixel by making the holder the current colour target. The push and pop around it
    // put back the targets that were set before, so a test can read between two pulls.
    Pixel pixel(mivoTextureHolder* holder, int x, int y)
    {
        mivoStatus status;
        renderer().pushRenderTargets();
        renderer().setRenderTargets(
            status, mivoRenderTargetSet(holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        // Starts at zero so that a read that fails returns a defined pixel next to the failed
        // status check.
        uint8_t rgba[4] = {};
        renderer().readPixels(status, x, y, 1, 1, rgba, sizeof(rgba), false);
        renderer().popRenderTargets();
        EXPECT_TRUE(status.ok());
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Texel (x, y) of mip level `level` of the holder's texture.
    static Pixel levelTexel(mivoTextureHolder* holder, int level, int x, int y)
    {
        // Each level halves the side: level 1 of a 32 x 32 texture is 16 x 16, which takes 1024
        // bytes. The level must be small enough that neither side is shifted down to 0.
        const int width = holder->width() >> level;
        const int height = holder->height() >> level;
        std::vector<uint8_t> texels(static_cast<size_t>(width * height * 4));
        glBindTexture(GL_TEXTURE_2D, holder->texture()->apiName());
        // Reads the stored level itself, with no filtering in between. Four bytes a texel keep the
        // rows free of padding under GL's default pack alignment, which the index below counts on.
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Texel (8, 8) of a level 16 wide starts at byte (8 * 16 + 8) * 4 = 544.
        const uint8_t* texel = &texels[static_cast<size_t>((y * width + x) * 4)];
        return {texel[0], texel[1], texel[2], texel[3]};
    }

    mivoNodeContainer m_scene;
};

// "uf" is left at its default here. Passes 0 and 1 are in the shader all the same, but the picture
// shows only the colour that pass 2 makes of "t0".
TEST_F(DeformationTexture, WithoutFeedbackOnlyPassTwoDraws)
{
    mivo2DDeformationTextureNode* node = makeNode("wave", false);
    set(node, "texw", 32);
    set(node, "texh", 16);
    set(node, "t0", 1.0f);
    mivoTextureHolder* holder = pull(node);
    EXPECT_EQ(holder->width(), 32);
    EXPECT_EQ(holder->height(), 16);
    EXPECT_EQ(holder->textureFormat(), UNCOMPRESSED_BYTES);
    EXPECT_EQ(holder->textureComponents(), 4);
    // The 0.5 written by the program is 127.5 of 255 and is stored as 128.
    EXPECT_EQ(pixel(holder, 5, 5), (Pixel{255, 128, 0, 255}));
    // The holder is static, so this also needs the tests before it to have left no texture behind.
    EXPECT_EQ(mivo2DDeformationTextureNode::feedbackHolder()->texture(), nullptr) << "no feedback drawn";

    // A new "t0" draws again with the shader as it is: the description is
    // not read again (it is gone now).
    std::filesystem::remove("mivo/shaders/wave_sp.shd");
    nextFrame();
    set(node, "t0", 0.0f);
    // A parameter of the shader dirties the picture but not the shader plug; that is what spares
    // the node a second reading of the description.
    EXPECT_TRUE(node->findAttribute("os").isDirty());
    EXPECT_FALSE(node->findAttribute("sp").isDirty());
    EXPECT_EQ(pixel(pull(node), 5, 5), (Pixel{0, 128, 0, 255}));
    EXPECT_EQ(node->shader()->passCount(), 3);
}

// Follows the feedback loop over several frames. Red and blue are set to 0 and green keeps its
// default, so the square is pure green and its fading can be read from one channel.
TEST_F(DeformationTexture, WithFeedbackEachFrameResamplesTheLastOne)
{
    mivo2DDeformationTextureNode* node = makeNode("water", true);
    set(node, "uf", 1);
    set(node, "texw", 32);
    set(node, "texh", 32);
    set(node, "fcolr", 0.0f);
    set(node, "fcolb", 0.0f);
    set(node, "fsiz", 0.5f);

    // Frame 1: the square of half the side in the middle, green.
    mivoTextureHolder* holder = pull(node);
    mivoTextureHolder* feedback = mivo2DDeformationTextureNode::feedbackHolder();
    ASSERT_NE(feedback->texture(), nullptr);
    EXPECT_EQ(feedback->width(), 32);
    EXPECT_EQ(feedback->height(), 32);
    EXPECT_EQ(feedback->textureFormat(), UNCOMPRESSED_BYTES);
    EXPECT_EQ(feedback->samplerStates(), (mivoSamplerState{0, 0, 0, 0, 3, 0}));
    // Half of 32 is 16 pixels, so the centred square spans 8 to 24: x 16 and x 10 lie inside it, x
    // 6 outside.
    EXPECT_EQ(pixel(holder, 16, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(holder, 10, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(holder, 6, 16)[1], 0) << "nothing green outside the square";
    // Texel (8, 8) of level 1 covers the pixels 16 and 17 of level 0 both ways, well inside the
    // square, so averaging leaves the green untouched.
    EXPECT_EQ(levelTexel(feedback, 1, 8, 8), (Pixel{0, 255, 0, 255})) << "the feedback has mip levels";
    EXPECT_EQ(levelTexel(holder, 1, 8, 8), (Pixel{0, 255, 0, 255})) << "so has the result";

    // Without the square, each frame keeps "famo" of the last one.
    set(node, "fsiz", 0.0f);
    // "famo" keeps its default of one half: 255 becomes 128, then 64, then 32. Alpha falls along
    // with green because pass 0 multiplies all four channels.
    for (const int expected : {128, 64, 32})
    {
        SCOPED_TRACE(expected);
        // "t1" is read by none of the programs in this shader. Giving it a new value only marks
        // the picture dirty, so that the pull draws one more frame.
        nextFrame();
        set(node, "t1", static_cast<float>(expected));
        holder = pull(node);
        const Pixel centre = pixel(holder, 16, 16);
        // Every frame rounds to eight bits again, hence the tolerance of 1.
        EXPECT_NEAR(centre[1], expected, 1);
        EXPECT_NEAR(centre[3], expected, 1);
        EXPECT_EQ(pixel(holder, 6, 16)[1], 0);
    }

    // The whole target under "fsiz" 1.
    nextFrame();
    set(node, "fsiz", 1.0f);
    holder = pull(node);
    EXPECT_EQ(pixel(holder, 0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(holder, 31, 31), (Pixel{0, 255, 0, 255}));
}

// The frame asks for the picture every frame. While the scene's time stands
// still (a pause) the feedback takes no step, however often the picture is
// asked for, and its target stays the node's although the frames between
// hand out targets of its size to others.
TEST_F(DeformationTexture, WhileTheTimeStandsStillThePictureStays)
{
    mivo2DDeformationTextureNode* node = makeNode("water", true);
    set(node, "uf", 1);
    set(node, "texw", 32);
    set(node, "texh", 32);
    set(node, "fcolr", 0.0f);
    set(node, "fcolb", 0.0f);
    set(node, "fsiz", 0.5f);
    // The time is set before the first pull, so that the first step of the feedback belongs to
    // this moment and 1.04 counts as a later one.
    m_scene.setTime(1.0f);
    EXPECT_EQ(pixel(pull(node), 16, 16), (Pixel{0, 255, 0, 255}));
    // The next moment fades the square by "famo".
    nextFrame();
    m_scene.setTime(1.04f);
    set(node, "fsiz", 0.0f);
    EXPECT_NEAR(pixel(pull(node), 16, 16)[1], 128, 1);

    // One wrong step would already show in the first round, as 64 instead of 128.
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // Resources are purged before the other target is made, which is the moment at which a
        // target the node no longer held could be handed out again.
        nextFrame();
        // Another target of the same size, cleared red.
        mivoTextureHolder other;
        mivoStatus status;
        other.createRenderTarget(status, 32, 32, UNCOMPRESSED_BYTES, 4, "other", false);
        renderer().pushRenderTargets();
        // The clear colour is part of the render state, so the state is saved along with the
        // targets and the node does not draw with the red left set.
        renderer().pushRenderState();
        renderer().setRenderTargets(
            status, mivoRenderTargetSet(&other, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        renderer().setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        // Brings the new clear colour into effect before the clear that uses it.
        renderer().applyRenderState();
        renderer().clear(1);
        renderer().popRenderTargets();
        renderer().popRenderState();
        // The frame marks the picture for drawing again; the time is the same.
        m_scene.setTime(1.04f);
        node->frameRedrawInput().propagateDirty();
        mivoTextureHolder* holder = pull(node);
        EXPECT_NE(holder->texture(), other.texture());
        EXPECT_NEAR(pixel(holder, 16, 16)[1], 128, 1);
        // Red is the channel to look at: the node's own picture has none, while the other target
        // is full of it.
        EXPECT_EQ(pixel(holder, 6, 16)[0], 0) << "nothing of the other target";
    }

    // The time moves on: one more step of the feedback.
    nextFrame();
    m_scene.setTime(1.08f);
    node->frameRedrawInput().propagateDirty();
    // 128 halves once to 64. Had the three pulls of the pause stepped as well, this would be 8.
    EXPECT_NEAR(pixel(pull(node), 16, 16)[1], 64, 1);
}

// The feedback holder is one object for all nodes and takes the size of the node that drew last,
// while "ftex" stays each node's own holder.
TEST_F(DeformationTexture, NodesOfEverySizeShareOneFeedbackTarget)
{
    mivo2DDeformationTextureNode* small = makeNode("small", true);
    mivo2DDeformationTextureNode* large = makeNode("large", true);
    for (mivo2DDeformationTextureNode* node : {small, large})
        set(node, "uf", 1);
    set(small, "texw", 16);
    set(large, "texw", 64);
    mivoTextureHolder* feedback = mivo2DDeformationTextureNode::feedbackHolder();
    EXPECT_EQ(small->textureForAttribute("citex"), feedback);
    EXPECT_EQ(large->textureForAttribute("citex"), feedback);
    EXPECT_EQ(small->textureForAttribute("ftex"), small->holder());

    EXPECT_EQ(pull(small)->width(), 16);
    EXPECT_EQ(feedback->width(), 16);
    EXPECT_EQ(pull(large)->width(), 64);
    EXPECT_EQ(feedback->width(), 64);
    // "texh" was not set on either node, so this is its default height.
    EXPECT_EQ(feedback->height(), 512);
}

// The define that names the resampled texture belongs to the fragment program (kind 1) of pass 2
// alone, and "uf" chooses between the two names.
TEST_F(DeformationTexture, PassTwoLearnsWhichTextureItResamples)
{
    mivo2DDeformationTextureNode* node = makeNode("wave", false);
    // The shader is read by this first pull; the programs looked up below come from it.
    pull(node);
    mivoShader* shader = node->shader();
    ASSERT_EQ(shader->passCount(), 3);
    const struct
    {
        int32_t feedback;
        int32_t kind;
        int32_t pass;
        const char* define; // null: none
    } cases[] = {
        {0, 1, 2, "FEEDBACK_TEXTURE = \"$itex$\";"},
        {1, 1, 2, "FEEDBACK_TEXTURE = \"$citex$\";"},
        {1, 0, 2, nullptr},
        {1, 1, 0, nullptr},
        {1, 1, 1, nullptr},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE("uf " + std::to_string(item.feedback) + " kind " + std::to_string(item.kind) + " pass " +
                     std::to_string(item.pass));
        set(node, "uf", static_cast<float>(item.feedback));
        std::string defines;
        node->appendProgramDefines(shader->program(item.kind, item.pass), defines);
        const std::string base = item.kind == 0 ? "VERTEX_PROFILE = 1;" : "FRAGMENT_PROFILE = 1;";
        // rfind() from position 0 finds the text only at the very start, so this checks that the
        // profile comes first.
        EXPECT_EQ(defines.rfind(base, 0), 0u) << defines;
        const size_t found = defines.find("FEEDBACK_TEXTURE");
        // The define has to be the last text. If the defines were shorter than it, the subtraction
        // would wrap round and substr() would throw, which also fails the test.
        if (item.define)
            EXPECT_EQ(defines.substr(defines.size() - std::string(item.define).size()), item.define);
        else
            EXPECT_EQ(found, std::string::npos) << defines;
    }
}

TEST_F(DeformationTexture, PassTwoDeclaresTheExpressionsBeforeResampling)
{
    mivo2DDeformationTextureNode* node = makeNode("wave", false);
    mivoStatus status;
    // The first expression uses "w", which the second one defines, so the generated code must
    // declare w before it sets texCoord0. The y part is left at its default and comes out as plain
    // "y".
    node->findAttribute("ues").setString(status, "x*w+0.5");
    node->findAttribute("wes").setString(status, "sin(r*t2)");
    pull(node);
    mivoShadingProgramContainer* fragment = node->shader()->program(1, 2);
    mivoShadingProgramContainer* vertex = node->shader()->program(0, 2);
    // Copies of the code as it stands, so that only what declareVaryings() appends is looked at.
    const std::string before = fragment->code();
    const std::string vertexBefore = vertex->code();
    node->declareVaryings(fragment);

    const std::string code = fragment->code().substr(before.size());
    const std::vector<std::string> statements = {
        "float2 texCoord0 = ",
        "float PI=3.141592;",
        "float t0=",
        "float t1=",
        "float t2=",
        "float t3=",
        "float t4=",
        "float x=texCoord0.x-0.5;",
        "float y=texCoord0.y-0.5;",
        "float r=length(float2(x,y));",
        "float a=atan2(y,x);",
        "float w=sin(r*t2);",
        "texCoord0=float2(x*w+0.5,y);",
    };
    // Each search starts behind the last statement found, so the statements must appear in this
    // order and not merely somewhere.
    size_t at = 0;
    for (const std::string& statement : statements)
    {
        const size_t found = code.find(statement, at);
        ASSERT_NE(found, std::string::npos) << statement << " after " << at << " in\n" << code;
        at = found + statement.size();
    }
    // 29 is the length of this last statement with its line break: nothing may follow it.
    EXPECT_EQ(code.substr(code.size() - 29), "texCoord0=float2(x*w+0.5,y);\n");
    EXPECT_NE(vertex->code().substr(vertexBefore.size()).find(" = texCoord0.xy;"), std::string::npos);

    // Other passes leave the expressions out.
    const std::string passZero = node->shader()->program(1, 0)->code();
    node->declareVaryings(node->shader()->program(1, 0));
    EXPECT_EQ(node->shader()->program(1, 0)->code(), passZero);
}

// The broken program replaces 9815 before the first pull, so it is the one that pass 2 of this
// node tries to link.
TEST_F(DeformationTexture, AShaderThatDoesNotCompileIsLoggedAndTheQuadsStillDrawn)
{
    mivo2DDeformationTextureNode* node = makeNode("wave", false);
    writeFile("mivo/compiledShaders/9815.fs", "float4 main( : COLOR {\n");
    clearLog();
    set(node, "texw", 8);
    mivoTextureHolder* holder = pull(node);
    EXPECT_EQ(logCount("error while linking program for: wave"), 1);
    EXPECT_EQ(holder->width(), 8);
    // The shader plug counts as up to date even after the failure.
    EXPECT_EQ(node->findAttribute("sp").isDirty(), false);
}
} // namespace
