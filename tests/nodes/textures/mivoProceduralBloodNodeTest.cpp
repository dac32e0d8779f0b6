/*
 * Tests a node that turns a path of scene members into a 1024-texel curve texture and writes
 * shader code that marches along it. The fixture wires members into an object set and the set into
 * the node; evaluating "os" then builds four animation curves and samples them into the texture,
 * which the tests read back as floats. The first tests check texels, key times and odd paths, the
 * next one what dirties the output, and the last two the generated pixel code and its sample
 * limit. Members must be connected before the pull, because the texels reflect the path as it
 * stands at evaluation.
 */
#include "nodes/textures/mivoProceduralBloodNode.h"

#include "graph/mivoObjectSetNode.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestShader.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A path member: a transform at a position with an x scale, or a node
// outside the DAG.
struct Member
{
    // When false, addMembers() makes a plain node and ignores the position and width below.
    bool dag;
    float x, y, z;
    // Becomes the x component of the member's scale "s"; y and z stay 1. The node reads it back as
    // the fourth curve.
    float width;
};

// The tests share one blood node and one path set, held as raw pointers that must be reassigned
// whenever the scene is cleared and refilled. The path starts unconnected, so a test that never
// calls connectPath() sees the node without a path.
class ProceduralBlood : public mivoDagFixture
{
protected:
    ProceduralBlood()
    {
        // pullTexels() casts textures to mivoFakeTexture, so this renderer has to be in place
        // before the first evaluation.
        m_app.setRenderer(&m_renderer);
        m_blood = new mivoProceduralBloodNode("blood", &m_scene);
        m_scene.add(m_blood);
        m_set = new mivoObjectSetNode("path", &m_scene);
        m_scene.add(m_set);
    }

    ~ProceduralBlood() override
    {
        // The scene is emptied while the renderer is still set. The renderer must then be detached
        // here, because m_renderer is a member of this class and is destroyed before the base
        // fixture, which would otherwise finish with a dangling pointer.
        m_scene.clear();
        m_app.setRenderer(nullptr);
    }

    void connectPath()
    {
        mivoStatus status;
        m_set->findAttribute("pcnr").connect(status, m_blood->findAttribute("pcnr"));
        ASSERT_TRUE(status.ok());
    }

    // Appends to the members already present: the running count gives both the node name and the
    // "dsm" slot, so the order of the vector is the order along the path. A second call continues
    // at the next free slot.
    void addMembers(const std::vector<Member>& members)
    {
        for (const Member& member : members)
        {
            const std::string name = "m" + std::to_string(m_memberCount);
            mivoDependencyNode* node = nullptr;
            // A shape joins the set through its instance plug, a node outside the DAG through "n";
            // the plug is the only thing that differs in the connection below.
            std::string plug = "iog[0]";
            if (member.dag)
            {
                mivoTestShapeNode* shape = this->shape(name, m_world);
                setVector(shape, "t", member.x, member.y, member.z);
                setVector(shape, "s", member.width, 1.0f, 1.0f);
                node = shape;
            }
            else
            {
                node = new mivoTestBaseNode(name, &m_scene);
                m_scene.add(node);
                plug = "n";
            }
            mivoStatus status;
            node->findAttribute(plug).connect(status,
                                              m_set->findAttribute("dsm[" + std::to_string(m_memberCount) + "]"));
            ASSERT_TRUE(status.ok()) << name;
            ++m_memberCount;
        }
    }

    // Computes "os" and reads back the curve texture's texels.
    std::vector<float> pullTexels()
    {
        // Evaluation is what builds the texture, so the holder is looked up only afterwards.
        // Without a holder or texture the result is empty, which is why callers assert the size
        // before they index. Texel i occupies floats 4*i to 4*i+3.
        mivoStatus status;
        m_blood->findAttribute("os").evaluate(status);
        EXPECT_TRUE(status.ok());
        mivoTextureHolder* holder = m_blood->textureForAttribute("ctex");
        if (!holder || !holder->texture())
            return {};
        const auto* texture = static_cast<mivoFakeTexture*>(holder->texture());
        // The fake texture stores raw bytes, so the size is divided by four to count floats: 16384
        // bytes give 4096 floats, or 1024 texels of four. Copying avoids reading floats through a
        // byte pointer.
        std::vector<float> texels(texture->texels.size() / sizeof(float));
        std::memcpy(texels.data(), texture->texels.data(), texture->texels.size());
        return texels;
    }

    // Returns the times in key order, so one comparison checks both the number of keys and their
    // places; a curve without keys gives an empty vector.
    static std::vector<float> keyTimes(mivoAnimCurve& curve)
    {
        std::vector<float> times;
        for (int k = 0; k < curve.keyCount(); ++k)
            times.push_back(curve.key(k)->time());
        return times;
    }

    mivoRecordingRenderer m_renderer;
    mivoProceduralBloodNode* m_blood = nullptr;
    mivoObjectSetNode* m_set = nullptr;
    // The next free "dsm" slot. It has to return to 0 whenever m_set is replaced by a new set.
    int m_memberCount = 0;
};

TEST_F(ProceduralBlood, WithoutAPathTheTextureHoldsTheParameterRamp)
{
    // Must run before pullTexels(), which creates the holder.
    EXPECT_EQ(m_blood->textureForAttribute("ctex"), nullptr) << "no texture before the first build";
    const std::vector<float> texels = pullTexels();
    ASSERT_EQ(texels.size(), 4u * 1024u);

    mivoTextureHolder* holder = m_blood->textureForAttribute("ctex");
    EXPECT_EQ(holder->width(), 1024);
    EXPECT_EQ(holder->height(), 1);
    // The reported format is the 16-bit one, although the data read back above are 32-bit floats.
    EXPECT_EQ(holder->textureFormat(), UNCOMPRESSED_FLOAT16);
    EXPECT_EQ(holder->textureComponents(), 4);
    EXPECT_EQ(holder->textureKind(), eMivoTexture2D);
    const mivoSamplerState& words = holder->samplerStates();
    EXPECT_EQ(words.wrapS, mivoSamplerState::kRepeat);
    EXPECT_EQ(words.wrapT, mivoSamplerState::kRepeat);
    EXPECT_EQ(words.minFilter, mivoSamplerState::kNearest);
    EXPECT_EQ(words.magFilter, mivoSamplerState::kNearest);
    for (const char* other : {"os", "ctex0", "pcnr", ""})
        EXPECT_EQ(m_blood->textureForAttribute(other), nullptr) << other;

    // (0, 0, t, 1), t stepping by 1/1023 in single precision.
    for (int i : {0, 1, 511, 1022, 1023})
    {
        EXPECT_EQ(texels[4 * i], 0.0f) << i;
        EXPECT_EQ(texels[4 * i + 1], 0.0f) << i;
        // Repeated single-precision steps gather rounding error, so later texels are compared with
        // a tolerance.
        EXPECT_NEAR(texels[4 * i + 2], i / 1023.0, 1e-5) << i;
        EXPECT_EQ(texels[4 * i + 3], 1.0f) << i;
    }
    EXPECT_EQ(texels[2], 0.0f);
    // The z of texel 1, only one step from zero, so no error has gathered and the match can be
    // exact.
    EXPECT_EQ(texels[6], 1.0f / 1023.0f);
}

// The members sit at x = 0, 1 and 3, so the segments are 1 and 2 long out of a total of 3. Curves
// 0 to 2 (x, y, z) therefore have keys at 0, 1/3 and 1, while curve 3 (width) places member k of n
// at k/(n-1): 0, 0.5 and 1.
TEST_F(ProceduralBlood, PathKeysFollowTheArcLengthAndWidthKeysTheMemberIndex)
{
    addMembers({{true, 0, 0, 0, 1.0f}, {true, 1, 0, 0, 2.0f}, {true, 3, 0, 0, 4.0f}});
    connectPath();
    const std::vector<float> texels = pullTexels();
    ASSERT_EQ(texels.size(), 4u * 1024u);

    for (int c = 0; c < 3; ++c)
    {
        const std::vector<float> times = keyTimes(m_blood->curve(c));
        ASSERT_EQ(times.size(), 3u) << c;
        EXPECT_FLOAT_EQ(times[0], 0.0f);
        EXPECT_FLOAT_EQ(times[1], 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(times[2], 1.0f);
    }
    const std::vector<float> widthTimes = keyTimes(m_blood->curve(3));
    EXPECT_EQ(widthTimes, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    const float xs[] = {0.0f, 1.0f, 3.0f};
    const float widths[] = {1.0f, 2.0f, 4.0f};
    for (int k = 0; k < 3; ++k)
    {
        const mivoAnimCurveKey& x = *m_blood->curve(0).key(k);
        EXPECT_EQ(x.value(), xs[k]);
        EXPECT_EQ(m_blood->curve(1).key(k)->value(), 0.0f);
        EXPECT_EQ(m_blood->curve(3).key(k)->value(), widths[k]);
        EXPECT_EQ(x.inTangentType(), kMivoTangentSmooth);
        EXPECT_EQ(x.outTangentType(), kMivoTangentSmooth);
    }

    // The texels are the curves at t: the path's ends, and its middle member
    // a third of the way along.
    EXPECT_FLOAT_EQ(texels[0], 0.0f);
    EXPECT_FLOAT_EQ(texels[3], 1.0f);
    EXPECT_NEAR(texels[4 * 1023], 3.0f, 1e-4);
    EXPECT_NEAR(texels[4 * 1023 + 3], 4.0f, 1e-4);
    // 341/1023 is exactly 1/3, the key time of the middle member, whose x is 1.
    EXPECT_NEAR(texels[4 * 341], 1.0f, 1e-3);
    // 511/1023 is about 0.4995, just short of the key at 0.5, hence the looser tolerance.
    EXPECT_NEAR(texels[4 * 511 + 3], 2.0f, 1e-2) << "the middle member's width halfway through the members";
    for (int i = 0; i < 1024; ++i)
    {
        EXPECT_EQ(texels[4 * i + 1], 0.0f) << i;
        EXPECT_EQ(texels[4 * i + 2], 0.0f) << i;
    }
}

TEST_F(ProceduralBlood, MembersOutsideTheDagAndPathsOfNoLength)
{
    // One path with the key times expected on the position curves and on the width curve, and the
    // number of skipped-member warnings. Empty times mean that no keys are made and the ramp is
    // expected.
    struct Case
    {
        const char* name;
        std::vector<Member> members;
        std::vector<float> pathTimes;
        std::vector<float> widthTimes;
        int warnings;
    };
    // A skipped member takes no place in the spacing: the two left over get width times 0 and 1,
    // not 0 and 1 with a gap between. A path of zero length has no arc length to divide by, so its
    // keys are spaced by index. Members sharing a point on a longer path keep separate keys at the
    // same time: lengths 0, 0 and 4 of 4 give 0, 0 and 1.
    const Case cases[] = {
        {"a member outside the DAG is skipped",
         {{true, 0, 0, 0, 1}, {false, 0, 0, 0, 1}, {true, 0, 2, 0, 1}},
         {0.0f, 1.0f},
         {0.0f, 1.0f},
         1},
        {"only members outside the DAG: no path", {{false, 0, 0, 0, 1}, {false, 0, 0, 0, 1}}, {}, {}, 2},
        {"one member: one key at time 0", {{true, 1, 2, 3, 0.5f}}, {0.0f}, {0.0f}, 0},
        {"every member at one point: spaced evenly",
         {{true, 2, 2, 2, 1}, {true, 2, 2, 2, 1}, {true, 2, 2, 2, 1}},
         {0.0f, 0.5f, 1.0f},
         {0.0f, 0.5f, 1.0f},
         0},
        {"two members at one point on a longer path",
         {{true, 0, 0, 0, 1}, {true, 0, 0, 0, 1}, {true, 0, 0, 4, 1}},
         {0.0f, 0.0f, 1.0f},
         {0.0f, 0.5f, 1.0f},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so each rebuilds the scene. The world must exist before
        // addMembers(), which parents the shapes under it; the count restarts with the new set,
        // and the log is cleared so that warnings are counted per case.
        m_scene.clear();
        m_blood = new mivoProceduralBloodNode("blood", &m_scene);
        m_scene.add(m_blood);
        m_set = new mivoObjectSetNode("path", &m_scene);
        m_scene.add(m_set);
        m_world = shape("world", nullptr);
        m_scene.setRootNode(m_world);
        m_memberCount = 0;
        clearLog();

        addMembers(c.members);
        connectPath();
        const std::vector<float> texels = pullTexels();
        ASSERT_EQ(texels.size(), 4u * 1024u);
        EXPECT_EQ(keyTimes(m_blood->curve(0)), c.pathTimes);
        EXPECT_EQ(keyTimes(m_blood->curve(2)), c.pathTimes);
        EXPECT_EQ(keyTimes(m_blood->curve(3)), c.widthTimes);
        EXPECT_EQ(logCount("WARNING: path member without a DAG path skipped"), c.warnings);
        // Zero lengths and keys at equal times are where a division could yield NaN or infinity.
        // One flag gathers the result instead of reporting up to 4096 separate failures.
        bool finite = true;
        for (float value : texels)
            finite = finite && std::isfinite(value);
        EXPECT_TRUE(finite);
        if (c.pathTimes.empty())
            EXPECT_NEAR(texels[4 * 1023 + 2], 1.0f, 1e-5) << "(0, 0, t, 1)";
        else
        {
            // Holds only while every case with keys ends in a DAG member, since a skipped last
            // member would leave the path ending at an earlier one.
            const Member& last = c.members.back();
            EXPECT_NEAR(texels[4 * 1023 + 2], last.z, 1e-4);
            EXPECT_NEAR(texels[4 * 1023 + 3], last.width, 1e-4);
        }
    }
}

TEST_F(ProceduralBlood, OnlyTheStepsAndThePathRebuildTheTexture)
{
    addMembers({{true, 0, 0, 0, 1}, {true, 1, 0, 0, 1}});
    connectPath();
    // Leaves the output clean, so that any dirtiness seen below comes from the change under test.
    pullTexels();
    const mivoAttributeHandle output = m_blood->findAttribute("os");
    ASSERT_FALSE(output.isDirty());
    for (const char* parameter : {"swidth", "slength", "bckgr", "scolb"})
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_blood->findAttribute(parameter);
        plug.setFloat(status, 0.25f);
        // Dirtiness is pushed explicitly, so a clean output shows that the parameter does not
        // affect "os", not merely that nothing was propagated.
        plug.propagateDirty();
        EXPECT_FALSE(output.isDirty()) << parameter;
    }
    setInt(m_blood, "steps", 7);
    EXPECT_TRUE(output.isDirty());
    // Cleans the output again; otherwise the disconnection below could not be seen to dirty it.
    pullTexels();

    // Without the path the keys go and the texture is the ramp again, under
    // the same holder.
    mivoTextureHolder* holder = m_blood->textureForAttribute("ctex");
    mivoStatus status;
    m_set->findAttribute("pcnr").disconnect(status, m_blood->findAttribute("pcnr"));
    EXPECT_TRUE(output.isDirty());
    const std::vector<float> texels = pullTexels();
    // The holder is reused across rebuilds, so a pointer to it obtained earlier still refers to
    // the current texture.
    EXPECT_EQ(m_blood->textureForAttribute("ctex"), holder);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m_blood->curve(c).keyCount(), 0) << c;
    ASSERT_EQ(texels.size(), 4u * 1024u);
    EXPECT_EQ(texels[4 * 1023 + 3], 1.0f);
}

TEST_F(ProceduralBlood, MarchingCode)
{
    mivoTestBaseNode surface("surface");
    mivoTestShader shader(&surface, "sp");
    // Adds a pass and writes the node's code into its program 1, the pixel program; program 0 is
    // the vertex program examined further down. The code is returned by value.
    const auto generate = [&](int32_t pass, uint8_t inlineFlag)
    {
        mivoShaderPass* programs = shader.addProgramPass(pass, pass + 1, 0);
        mivoStatus status;
        m_blood->generateOutputCode(status, m_blood->findAttribute("os"), programs->program(1), inlineFlag);
        EXPECT_TRUE(status.ok());
        return programs->program(1)->code();
    };

    // The player's containers name no parameters, so the uniforms read as
    // empty names; the temporaries are the pass's.
    const std::string code = generate(1, 0);
    EXPECT_NE(m_blood->textureForAttribute("ctex"), nullptr) << "the first generation builds the curve texture";
    // The first loop takes 15 coarse samples, stopping at a hit, where the distance is below the
    // scaled width in .w, and otherwise remembering the parameter of the nearest sample. Without a
    // hit, the second loop starts half a coarse step before that sample and divides the step by
    // 14, so its 15 samples span exactly one coarse step centred on it. The braces mark
    // temporaries whose numbers are filled in below.
    std::string expected = "{D6} = ; \n"
                           "{D5} = 0.0; \n"
                           "{D1} = 10000;\n"
                           "{K} = 0; \n"
                           "{D3} = 0; \n"
                           "{D4} =  / (15-1);\n"
                           "for( int i = 0; i < 15; ++i ) {\n"
                           "{S} =  tex2D( , float2({K}, 0.0) ) ; \n"
                           "{D2} = length( objectPos - {S}.xyz ); \n"
                           "if ( {D2} < {D6}*{S}.w ) { {D5} = 1.0; "
                           "{D1} = {D2}; break; } \n"
                           "else if ( {D2} < {D1} ) { {D1} = {D2}; "
                           "{D3} = {K}; } \n"
                           "{K} += {D4}; \n"
                           "} \n"
                           "if( {D5} < 1.0 ) { \n"
                           "{K} = {D3} - 0.5 * {D4}; \n"
                           "{D4} = {D4} / (15-1); \n"
                           "for( int i = 0; i < 15; ++i ) {\n"
                           "{S} =  tex2D( , float2({K}, 0.0) ) ; \n"
                           "{D2} = length( objectPos - {S}.xyz ); \n"
                           "if ( {D2} < {D6}*{S}.w ) { {D5} = 1.0; "
                           "{D1} = {D2}; break; } \n"
                           "{D1} = min( {D2}, {D1} ); \n"
                           "{K} += {D4}; \n"
                           "} \n"
                           "} \n"
                           "if ( {D5} < 1.0 ) { \n"
                           "\t{R} = half4( , 1.0 ); \n"
                           "} else {\n"
                           "\t{R} = half4( , 1 ); \n"
                           "} \n";
    // The result, the parameter, the six distances and flags and the sample
    // are new temporaries in that order, after the object-space position.
    const char* const letters[] = {"{R}", "{K}", "{D1}", "{D2}", "{D3}", "{D4}", "{D5}", "{D6}", "{S}"};
    // Placeholder i becomes temporary i+1, so {R} is 1 and {S} is 9. The replacement text contains
    // no placeholder, so each search runs out.
    for (int i = 0; i < 9; ++i)
        for (size_t at = expected.find(letters[i]); at != std::string::npos; at = expected.find(letters[i]))
            expected.replace(at, std::strlen(letters[i]), "mivoTemporary" + std::to_string(i + 1));
    EXPECT_EQ(code, expected);
    EXPECT_NE(shader.pass(0)->program(0)->code().find("outObjectPos"), std::string::npos)
        << "the vertex program provides the object-space position";
    EXPECT_EQ(logCount("ERROR:"), 0);

    // "steps" is written into the loops; inline, the same statements follow
    // the error.
    setInt(m_blood, "steps", 4);
    const std::string inlined = generate(3, 1);
    // An inline request logs an error, yet the status stays ok and the code is still written.
    EXPECT_EQ(logCount("ERROR: cannot be calculated inline"), 1);
    // The two searches differ only in the space before the line break: this one matches the coarse
    // loop, the next the refining loop.
    EXPECT_NE(inlined.find(" / (4-1);\nfor( int i = 0; i < 4; ++i ) {\n"), std::string::npos) << inlined;
    EXPECT_NE(inlined.find(" / (4-1); \nfor( int i = 0; i < 4; ++i ) {\n"), std::string::npos) << inlined;
}

// More samples than a frame can afford for every pixel of the surface: such
// a "steps" marches with the cap's samples, writing the code the cap writes,
// and says so once however often the code is written.
TEST_F(ProceduralBlood, MarchingStepsBeyondTheCapAreClamped)
{
    mivoTestBaseNode surface("surface");
    mivoTestShader shader(&surface, "sp");
    int32_t pass = 0;
    const auto generate = [&]
    {
        // Each generation writes into a new pass, so the returned strings can be compared whole.
        ++pass;
        mivoShaderPass* programs = shader.addProgramPass(pass, pass + 1, 0);
        mivoStatus status;
        m_blood->generateOutputCode(status, m_blood->findAttribute("os"), programs->program(1), 0);
        EXPECT_TRUE(status.ok());
        return programs->program(1)->code();
    };
    // The value set, the loop count expected in the code, and the warning, or null for none. 32
    // and 33 straddle the limit, 2147483647 is the largest int32_t, and 0 shows that only the
    // upper end is clamped.
    const struct
    {
        int32_t steps;
        int32_t marched;
        const char* warning;
    } cases[] = {
        {32, 32, nullptr},
        {33, 32, "\"steps\" 33 is above its limit 32; clamped"},
        {1024, 32, "\"steps\" 1024 is above its limit 32; clamped"},
        {65536, 32, "\"steps\" 65536 is above its limit 32; clamped"},
        {2147483647, 32, "\"steps\" 2147483647 is above its limit 32; clamped"},
        {0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // The reference is generated from the expected count itself, so a clamped value has to
        // reproduce that code character for character.
        setInt(m_blood, "steps", c.marched);
        const std::string expected = generate();
        EXPECT_NE(expected.find("for( int i = 0; i < " + std::to_string(c.marched) + "; ++i ) {"), std::string::npos)
            << expected;
        setInt(m_blood, "steps", c.steps);
        // Cleared after the value is set and before two generations, so a count of one shows that
        // the second stays silent. Each case still logs its own warning, so changing "steps"
        // allows a new one.
        clearLog();
        for (int generation = 0; generation < 2; ++generation)
            EXPECT_EQ(generate(), expected);
        EXPECT_EQ(logCount("WARNING"), c.warning ? 1 : 0) << logText();
        if (c.warning)
        {
            // The warning begins with the node's name, so the user can tell which node was
            // clamped.
            EXPECT_EQ(logCount("WARNING: blood ("), 1) << logText();
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
    }
}
} // namespace
