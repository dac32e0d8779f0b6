/*
 * Checks the data side of the displacement texture nodes: bulb profiles, path and pose texels,
 * texture sizes, program parameters, emitted code and which inputs make a shader's programs stale.
 * Nothing is drawn. A test builds a small scene with the fixture's helpers, sets attributes by
 * their short names, evaluates "texattr" or asks for its texture, and then reads the results back
 * from the node. Those getters show the last evaluation, so after a changed setting the output has
 * to be asked for again. Nodes live in the fixture's m_scene, and bulb nodes share one
 * process-wide random generator.
 */
#include "core/mivoRandom.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoSkinClusterNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/textures/mivoBulbDisplacementNode.h"
#include "nodes/textures/mivoOneAxisDisplacementNode.h"
#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"
#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"
#include "nodes/textures/mivoTentacleDisplacementNode.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"
#include "render/mivoShaderParameter.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bulb = mivoBulbDisplacementNode::Bulb;

// The texels of a profile that are not zero.
std::vector<int32_t> raised(const std::vector<float>& row)
{
    // Indices come out in ascending order, so an expected list has to be sorted too: a bump that
    // wraps round a row of 512 reads 0, 1, 2, 510, 511. An empty row gives an empty list.
    std::vector<int32_t> at;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != 0.0f)
            at.push_back(static_cast<int32_t>(i));
    return at;
}

// Saves the generator's state before a test body runs and restores it afterwards, so the seeding
// done by bulb nodes does not reach tests that run later in the same process. A test that calls
// m_scene.clear() must make m_world again.
class DisplacementData : public mivoDagFixture
{
protected:
    // The bulbs seed the process-wide generator.
    DisplacementData() : m_randomState(mivoCrtRandom::process().state()) {}
    ~DisplacementData() override { mivoCrtRandom::process().seed(m_randomState); }

    // A new node of a displacement type, owned by the scene.
    template <class T> T* node(const std::string& name)
    {
        T* made = new T(name, &m_scene);
        // The counter is raised before use, so ids run 1001, 1002 and on. They must stay distinct,
        // because a node can be removed from the scene by its id.
        made->setId(++m_lastId);
        m_scene.add(made);
        return made;
    }

    static std::vector<float> profileOf(mivoBulbDisplacementNode* bulbs)
    {
        // Evaluating "texattr" is what brings the profile up to date; lastProfile() alone would
        // give the one from the evaluation before. The row is returned by value, so a result stays
        // as it was when the node is evaluated again.
        mivoStatus status;
        bulbs->findAttribute("texattr").evaluate(status);
        return bulbs->lastProfile();
    }

    // Locators at the points, members of a set connected into the node's "pcnr".
    mivoObjectSetNode* pathThrough(mivoDependencyNode* boids, const std::vector<mivoVector4>& points)
    {
        // The w of a point is not a coordinate but the locator's scale in y: {3, 0, 0, 2} stands
        // at (3, 0, 0) with the scale (1, 2, 1). The set is returned so that a test can add
        // further members.
        auto* set = node<mivoObjectSetNode>("path");
        mivoStatus status;
        for (size_t k = 0; k < points.size(); ++k)
        {
            auto* locator = add<mivoTransformNode>("locator" + std::to_string(k), m_world);
            setVector(locator, "t", points[k].x, points[k].y, points[k].z);
            setVector(locator, "s", 1.0f, points[k].w, 1.0f);
            locator->findAttribute("iog[0]").connect(status, set->findAttribute("dsm[" + std::to_string(k) + "]"));
            EXPECT_TRUE(status.ok());
        }
        set->findAttribute("pcnr").connect(status, boids->findAttribute("pcnr"));
        EXPECT_TRUE(status.ok());
        return set;
    }

    // A skinned mesh of one triangle bound to `bones` joints at the origin;
    // the first joint's x follows the scene time at 24 units per second.
    mivoMeshNode* skinnedMesh(int32_t bones)
    {
        // Builds the triangle in place in the mesh node's output, then hangs a skin cluster on it
        // with one joint per bone. Tests connect the returned node to a swarm's "ig". With 0 bones
        // it comes back without a skin cluster, which gives the smallest texture height.
        auto* mesh = add<mivoMeshNode>("fish", m_world);
        mivoMesh* input = nullptr;
        mivoStatus status;
        mesh->findAttribute("o").getMesh(status, input);
        // Each vertex lists its place, then joint numbers with -1 in the unused slots, then
        // weights, so it follows joint 0 with weight 1. Further joints move nothing in this mesh,
        // but they add rows to the baked texture.
        mivoTestMeshes::build(*input,
                              {{{0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                               {{1, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                               {{0, 1, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}}},
                              bones > 0);
        // The mesh was written through a pointer and not through an attribute setter, so whatever
        // depends on it has to be told that it changed.
        mesh->findAttribute("o").propagateDirty();
        if (bones == 0)
            return mesh;
        auto* skin = node<mivoSkinClusterNode>("skin");
        skin->findAttribute("og[0]").connect(status, mesh->findAttribute("i"));
        for (int32_t b = 0; b < bones; ++b)
        {
            auto* joint = add<mivoJointNode>("joint" + std::to_string(b), m_world);
            joint->findAttribute("wm[0]").connect(status, skin->findAttribute("ma[" + std::to_string(b) + "]"));
            if (b == 0)
            {
                // Keys of 0 at 0 seconds and 240 at 10 seconds with linear tangents give 240 / 10
                // = 24 units a second, so the joint stands at x = m at m / 24 seconds. A baked
                // column's number can then be read from its translation.
                auto* curve = node<mivoAnimCurveNodeTL>("swim");
                curve->curve().resizeKeys(2);
                *curve->curve().key(0) =
                    mivoAnimCurveKey(0.0f, 0.0f, 1, 0, 1, 0, kMivoTangentLinear, kMivoTangentLinear);
                *curve->curve().key(1) =
                    mivoAnimCurveKey(10.0f, 240.0f, 1, 0, 1, 0, kMivoTangentLinear, kMivoTangentLinear);
                // Tangents depend on the neighbouring keys, so they are computed once both keys
                // are in place.
                curve->curve().computeTangents();
                curve->findAttribute("o").connect(status, joint->findAttribute("tx"));
            }
        }
        EXPECT_TRUE(status.ok());
        return mesh;
    }

    // The value the node gives the program parameter of that name.
    static float parameterValue(mivoDependencyNode* node, const std::string& name, mivoStatus& status)
    {
        // Builds the smallest shader the node can write to: one pass, one program and one 1 x 1
        // parameter of the given name. The node fills it through setProgramParameters and the
        // stored value is read back. When the status fails, the returned number carries no
        // meaning.
        mivoCgShader shader(nullptr, "sp");
        mivoShaderPass* pass = shader.addPass();
        auto* program = new mivoAuthoringProgramContainer(pass, 0, "ATI");
        pass->add(program);
        mivoShaderParameterList parameters;
        parameters.push_back(std::make_unique<mivoShaderParameter>(nullptr, name, program, 1, 1));
        // The plain pointer is taken before the list is moved into the program. Moving the
        // unique_ptr leaves the parameter at the same address, so the pointer stays valid.
        mivoShaderParameter* parameter = parameters.front().get();
        program->setLinkedParameters(std::move(parameters), {});
        node->setProgramParameters(status, parameter);
        float value = 0.0f;
        std::memcpy(&value, program->values().value(0), sizeof value);
        return value;
    }

    int32_t m_lastId = 1000;
    uint32_t m_randomState;
};

TEST_F(DisplacementData, TheSharedGeneratorFollowsTheMicrosoftSequence)
{
    // A generator made without a seed starts like the Microsoft rand() seeded with 1: 1 * 214013 +
    // 2531011 = 2745024, which shifted right by 16 bits gives 41.
    mivoCrtRandom generator;
    for (const int32_t expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(generator.next(), expected);

    // The bulbs are three draws each from the shared generator seeded with 0.
    auto* bulbs = node<mivoBulbDisplacementNode>("bulbs");
    // The ranges make both scale and offset show: positions run from 0 to 2 and velocities from -1
    // to 1, while magnitudes keep their default of 0 to 1.
    setInt(bulbs, "nob", 2);
    setFloat(bulbs, "ip1", 2.0f);
    setFloat(bulbs, "vel0", -1.0f);
    mivoStatus status;
    bulbs->findAttribute("initattr").evaluate(status);
    // The draws come in the order position, velocity, magnitude. For the first bulb 38 / 32767 * 2
    // is about 0.0023, 7719 / 32767 * 2 - 1 about -0.529 and 21238 / 32767 about 0.648.
    const int32_t draws[] = {38, 7719, 21238, 2437, 8855, 11797};
    ASSERT_EQ(bulbs->bulbs().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        // The comparison is exact, so the expected values are worked out in double and narrowed to
        // float at the end. Doing the sums in float could differ in the last bit.
        EXPECT_EQ(bulbs->bulbs()[i].position, static_cast<float>(draws[3 * i] / 32767.0 * 2.0));
        EXPECT_EQ(bulbs->bulbs()[i].velocity, static_cast<float>(draws[3 * i + 1] / 32767.0 * 2.0 - 1.0));
        EXPECT_EQ(bulbs->bulbs()[i].magnitude, static_cast<float>(draws[3 * i + 2] / 32767.0));
    }
}

TEST_F(DisplacementData, BulbProfilesPlaceAndShapeEachBump)
{
    // The static profile() gets hand-made bulbs, so neither a node nor the random generator is
    // involved. A Bulb is written as position, velocity, magnitude.
    const float pi = 3.1415927410125732f;
    struct Case
    {
        const char* what;
        std::vector<Bulb> bulbs;
        float t;
        int32_t resolution;
        // Texels raised on either side of the centre, so a bump covers 2 * halfWidth + 1 texels.
        int32_t halfWidth;
        std::vector<int32_t> raised;
    };
    // The centre texel is (position + velocity * t) * resolution, wrapped into the row: 0.25 *
    // 1024 = 256, -0.25 wraps to 0.75 and so to 768, and 1 and -1 both come back to 0. With
    // velocity 0.5 at time 0.5 the bulb reaches 0.25, texel 128 of 512. Bumps wrap too: centre 0
    // with half width 2 also raises 510 and 511.
    const Case cases[] = {
        {"a quarter", {{0.25f, 0.0f, 1.0f}}, 0.0f, 1024, 0, {256}},
        {"minus a quarter", {{-0.25f, 0.0f, 1.0f}}, 0.0f, 1024, 0, {768}},
        {"one", {{1.0f, 0.0f, 1.0f}}, 0.0f, 1024, 0, {0}},
        {"minus one", {{-1.0f, 0.0f, 1.0f}}, 0.0f, 1024, 0, {0}},
        {"moved by the time", {{0.0f, 0.5f, 1.0f}}, 0.5f, 512, 0, {128}},
        {"a bump of 5", {{0.5f, 0.0f, 1.0f}}, 0.0f, 512, 2, {254, 255, 256, 257, 258}},
        {"wrapping at the end", {{0.0f, 0.0f, 1.0f}}, 0.0f, 512, 2, {0, 1, 2, 510, 511}},
        {"no bulbs", {}, 0.0f, 512, 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<float> row = mivoBulbDisplacementNode::profile(c.bulbs, c.t, c.resolution, c.halfWidth);
        ASSERT_EQ(static_cast<int32_t>(row.size()), c.resolution);
        EXPECT_EQ(raised(row), c.raised);
    }

    // A half cosine: full height at the centre, falling off on both sides.
    const std::vector<float> bump = mivoBulbDisplacementNode::profile({{0.5f, 0.0f, 2.0f}}, 0.0f, 512, 3);
    for (int32_t d = 1; d <= 3; ++d)
    {
        // With half width 3 the angle steps by pi / 8, where 8 is 2 * (3 + 1), so the curve would
        // reach zero at the first texel outside the bump. At height 2 the texels beside the centre
        // are about 1.848, 1.414 and 0.765.
        const float expected = 2.0f * std::sin(static_cast<float>(4 - d) * pi / 8.0f);
        EXPECT_FLOAT_EQ(bump[256 + d], expected) << d;
        EXPECT_FLOAT_EQ(bump[256 - d], expected) << d;
    }
    EXPECT_EQ(bump[256], 2.0f);
    // Bulbs on one texel add up.
    const std::vector<float> two =
        mivoBulbDisplacementNode::profile({{0.5f, 0.0f, 0.25f}, {0.5f, 0.0f, 0.5f}}, 0.0f, 512, 0);
    // 0.25, 0.5 and their sum are exact in float, so no tolerance is needed.
    EXPECT_EQ(two[256], 0.75f);
}

TEST_F(DisplacementData, BulbSettingsChooseWidthResolutionAndCount)
{
    auto* bulbs = node<mivoBulbDisplacementNode>("bulbs");
    // One bulb with its magnitude held at 1 and equal position limits: no random draw can shrink
    // the bump to nothing, and the number of raised texels depends on "bs" alone.
    setInt(bulbs, "nob", 1);
    setFloat(bulbs, "ip0", 0.5f);
    setFloat(bulbs, "ip1", 0.5f);
    setFloat(bulbs, "vel1", 0.0f);
    setFloat(bulbs, "mag0", 1.0f);
    // Bump width by "bs": 2 bs + 1 from 0 to 12, else 5.
    const std::pair<int32_t, size_t> widths[] = {{0, 1}, {2, 5}, {12, 25}, {13, 5}, {-1, 5}};
    for (const auto& [size, width] : widths)
    {
        // A size outside 0 to 12 is not clamped to the nearest limit: 13 gives the width 5, not 25
        // or 27.
        setInt(bulbs, "bs", size);
        EXPECT_EQ(raised(profileOf(bulbs)).size(), width) << "bs " << size;
    }

    // "texr" 3 keeps the resolution last used.
    const std::pair<int32_t, int32_t> resolutions[] = {{0, 512}, {2, 2048}, {3, 2048}, {1, 1024}};
    // The rows depend on their order, as one node goes through them: 3 follows 2 and so keeps
    // 2048. Placed right after 0 it would give 512.
    for (const auto& [selector, resolution] : resolutions)
    {
        setInt(bulbs, "texr", selector);
        EXPECT_EQ(static_cast<int32_t>(profileOf(bulbs).size()), resolution) << "texr " << selector;
        EXPECT_EQ(bulbs->resolution(), resolution);
    }
    // A node that has not baked yet has no last resolution to keep and falls back to 1024.
    auto* fresh = node<mivoBulbDisplacementNode>("fresh");
    setInt(fresh, "texr", 3);
    EXPECT_EQ(profileOf(fresh).size(), 1024u);

    // No bulbs, or a negative count, give a flat profile.
    for (const int32_t count : {0, -3})
    {
        setInt(bulbs, "nob", count);
        EXPECT_TRUE(raised(profileOf(bulbs)).empty()) << count;
        // The list is emptied as well as the profile, so no bulbs of the earlier count are left
        // behind.
        EXPECT_TRUE(bulbs->bulbs().empty());
    }

    // The same settings give the same profile, within the default ranges.
    auto* first = node<mivoBulbDisplacementNode>("first");
    auto* second = node<mivoBulbDisplacementNode>("second");
    setFloat(first, "t", 0.3f);
    setFloat(second, "t", 0.3f);
    EXPECT_EQ(profileOf(first), profileOf(second));
    ASSERT_EQ(first->bulbs().size(), 10u);
    for (const Bulb& bulb : first->bulbs())
        for (const float value : {bulb.position, bulb.velocity, bulb.magnitude})
        {
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
}

// Counts no texture or profile can hold, or the process afford, are refused
// with one warning each, however often the output is asked for: the node
// gives no bulbs, or no baked texture.
TEST_F(DisplacementData, CountsBeyondTheirLimitsAreRefused)
{
    const struct
    {
        const char* attribute;
        int32_t value;
        const char* warning; // null: accepted without a word
        int32_t bones = 1;   // of the skeleton whose poses "nof" bakes
    } cases[] = {
        {"nob", 2147483647, "\"nob\" 2147483647 is above its limit 1048576"},
        {"nob", 1048577, "\"nob\" 1048577 is above its limit 1048576"},
        {"nob", 65536, nullptr},
        {"nof", 2147483647, "\"nof\" 2147483647 is above its limit 8192"},
        {"nof", 65536, "\"nof\" 65536 is above its limit 8192"},
        {"nof", 8193, "\"nof\" 8193 is above its limit 8192"},
        {"nof", 3000, nullptr},
        // 2052 rows of 256 bones: the baked texels' budget over the rows.
        {"nof", 4089, "\"nof\" 4089 is above its limit 4088", 256},
    };
    // A texture has 4 + 8 * bones rows, which makes 2052 for 256 bones. There 4088 frames need
    // 4088 * 2052 = 8388576 texels, and 4089 is the first count refused. With one bone there are
    // 12 rows and the plain limit of 8192 applies.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.value));
        // Emptying the scene takes the old world node with it, so a new one has to be made and set
        // as root before meshes and joints are hung below it. The log is cleared so that the
        // counts further down belong to one case.
        m_scene.clear();
        m_world = add<mivoTestShapeNode>("world", nullptr);
        m_scene.setRootNode(m_world);
        clearLog();
        const bool bulbs = std::string(c.attribute) == "nob";
        mivoDependencyNode* displacement = nullptr;
        if (bulbs)
            displacement = node<mivoBulbDisplacementNode>("bulbs");
        else
        {
            displacement = node<mivoStupidSkinnedBoidsDisplacementNode>("swarm");
            mivoStatus status;
            skinnedMesh(c.bones)->findAttribute("o").connect(status, displacement->findAttribute("ig"));
            ASSERT_TRUE(status.ok());
        }
        // Set and asked for in two frames.
        for (int frame = 0; frame < 2; ++frame)
        {
            // Setting the value again in the second round asks for the output afresh, and the
            // refusal must not be logged a second time.
            setInt(displacement, c.attribute, c.value);
            mivoStatus status;
            displacement->findAttribute("texattr").evaluate(status);
        }
        if (bulbs)
        {
            auto* node = static_cast<mivoBulbDisplacementNode*>(displacement);
            // A refused count is not cut down to the limit: the bulb list is empty and the profile
            // flat.
            EXPECT_EQ(node->bulbs().size(), c.warning ? 0u : static_cast<size_t>(c.value));
            EXPECT_EQ(raised(node->lastProfile()).empty(), c.warning != nullptr);
        }
        else
        {
            auto* node = static_cast<mivoStupidSkinnedBoidsDisplacementNode*>(displacement);
            EXPECT_EQ(node->textureForAttribute("texattr") == nullptr, c.warning != nullptr);
            // The accepted 3000 lies above the path's own resolution, so it sets the width itself
            // and the ratio is 3000 / 3000 = 1. A refused count leaves the width at 0, and the
            // ratio must then be 0.
            EXPECT_EQ(node->textureWidth(), c.warning ? 0 : c.value);
            mivoStatus status;
            EXPECT_EQ(parameterValue(node, "skinnedBoidsTextureWidthRatio", status), c.warning ? 0.0f : 1.0f);
        }
        EXPECT_EQ(logCount("refused"), c.warning ? 1 : 0) << logText();
        if (c.warning)
        {
            EXPECT_EQ(logCount("WARNING: " + displacement->name() + " ("), 1) << logText();
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
    }
}

TEST_F(DisplacementData, BoidsPathTextureFromLocators)
{
    // The texels form four rows of resolution columns with four floats each. Row 0 holds the
    // places along the path and row 1 the up axis. texels() is held by reference, so the values
    // are compared before the node is evaluated again.
    auto* boids = node<mivoStupidBoidsDisplacementNode>("school");
    mivoStatus status;
    // Without a path: the segment from the origin to (0, 0, 1).
    boids->findAttribute("texattr").evaluate(status);
    ASSERT_EQ(boids->resolution(), 1024);
    const std::vector<float>& straight = boids->texels();
    ASSERT_EQ(straight.size(), 1024u * 4 * 4);
    // Cuts the four floats of column j in one row out of the flat array: row 1, column 500 at
    // width 1024 starts at 4 * (1024 + 500) = 6096.
    const auto texel = [&](const std::vector<float>& texels, int32_t width, int32_t row, int32_t j)
    { return std::vector<float>(texels.begin() + 4 * (row * width + j), texels.begin() + 4 * (row * width + j + 1)); };
    EXPECT_EQ(texel(straight, 1024, 0, 0), (std::vector<float>{0, 0, 0, 0}));
    // The last column lies on the end of the segment itself. Sampling at j / 1024 would give
    // 0.99902 and miss the tolerance.
    EXPECT_NEAR(texel(straight, 1024, 0, 1023)[2], 1.0f, 1e-5f);
    EXPECT_EQ(texel(straight, 1024, 1, 500), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(texel(straight, 1024, 2, 500), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(texel(straight, 1024, 3, 500), (std::vector<float>{0, 0, 0, 0}));

    // Three locators, 3 and 4 units apart; the middle one scaled by 2 in y.
    pathThrough(boids, {{0, 0, 0, 1}, {3, 0, 0, 2}, {3, 4, 0, 1}});
    // A boids node reads "texr" 0 as 256 texels, where a bulb node makes 512 of it.
    setInt(boids, "texr", 0);
    boids->findAttribute("texattr").evaluate(status);
    ASSERT_EQ(boids->resolution(), 256);
    const std::vector<float>& path = boids->texels();
    ASSERT_EQ(path.size(), 256u * 4 * 4);
    // Keys are spaced by distance: the middle locator is 3 of 3 + 4 = 7 units along, so it stands
    // at 3 / 7 and not at one half.
    EXPECT_NEAR(boids->pathPoint(3.0f / 7.0f).x, 3.0f, 1e-5f);
    EXPECT_NEAR(boids->pathPoint(3.0f / 7.0f).y, 0.0f, 1e-5f);
    for (const int c : {0, 1, 2})
    {
        EXPECT_NEAR(texel(path, 256, 0, 0)[c], 0.0f, 1e-5f) << c;
        EXPECT_NEAR(texel(path, 256, 0, 255)[c], (std::vector<float>{3, 4, 0})[c], 1e-4f) << c;
    }
    // The up axis carries the locators' scale in its length.
    EXPECT_NEAR(boids->pathUp(3.0f / 7.0f).y, 2.0f, 1e-5f);
    // The first locator has scale 1, so both y and the fourth component of its up texel are 1.
    EXPECT_NEAR(texel(path, 256, 1, 0)[3], 1.0f, 1e-5f);
    EXPECT_NEAR(texel(path, 256, 1, 0)[1], 1.0f, 1e-5f);
    EXPECT_EQ(texel(path, 256, 2, 0), (std::vector<float>{0, 0, 1, 1}));

    // "texr" outside 0 to 3 keeps the resolution last used; 1024 on a new node.
    setInt(boids, "texr", 5);
    boids->findAttribute("texattr").evaluate(status);
    EXPECT_EQ(boids->resolution(), 256);
    auto* fresh = node<mivoStupidBoidsDisplacementNode>("fresh");
    setInt(fresh, "texr", 5);
    fresh->findAttribute("texattr").evaluate(status);
    EXPECT_EQ(fresh->resolution(), 1024);
    // The parameter must report the resolution really baked, 256, although the selector now says
    // 5.
    EXPECT_EQ(parameterValue(boids, "textureResolution", status), 256.0f);
    EXPECT_TRUE(status.ok());
}

// A path of no length (one locator, or all at one place) must not divide
// by it: the keys spread evenly and every value stays finite.
TEST_F(DisplacementData, BoidsPathsOfNoLengthStayFinite)
{
    // One locator, and three at the same place: both paths have the total length 0, so dividing a
    // key's distance by it would be 0 / 0 and put NaN into the texels.
    const std::vector<std::vector<mivoVector4>> paths = {{{1, 2, 3, 1}}, {{1, 2, 3, 1}, {1, 2, 3, 1}, {1, 2, 3, 1}}};
    for (size_t p = 0; p < paths.size(); ++p)
    {
        SCOPED_TRACE(p);
        auto* boids = node<mivoStupidBoidsDisplacementNode>("school" + std::to_string(p));
        pathThrough(boids, paths[p]);
        mivoStatus status;
        boids->findAttribute("texattr").evaluate(status);
        // ASSERT ends the test at the first bad value, so a broken bake does not log thousands of
        // failures.
        for (const float value : boids->texels())
            ASSERT_TRUE(std::isfinite(value));
        EXPECT_NEAR(boids->pathPoint(0.5f).x, 1.0f, 1e-5f);
        EXPECT_NEAR(boids->pathPoint(0.5f).z, 3.0f, 1e-5f);
        EXPECT_EQ(boids->pathPoint(0.0f).x, boids->pathPoint(1.0f).x);
    }

    // A member outside the DAG has no place: it is skipped with a warning.
    auto* boids = node<mivoStupidBoidsDisplacementNode>("school");
    mivoObjectSetNode* set = pathThrough(boids, {{0, 0, 0, 1}, {0, 2, 0, 1}});
    auto* outside = node<mivoTestBaseNode>("outside");
    mivoStatus status;
    outside->findAttribute("n").connect(status, set->findAttribute("dsm[2]"));
    ASSERT_TRUE(status.ok());
    boids->findAttribute("texattr").evaluate(status);
    EXPECT_NE(logText().find("WARNING: path member without a DAG path skipped: outside"), std::string::npos);
    // The skipped member leaves no key: two remain, and the path still ends on the last real
    // locator at y = 2.
    EXPECT_EQ(boids->curve(0).keyCount(), 2);
    EXPECT_NEAR(boids->pathPoint(1.0f).y, 2.0f, 1e-5f);
}

TEST_F(DisplacementData, SkinnedBoidsTextureSizes)
{
    struct Case
    {
        const char* what;
        int32_t frames;
        int32_t selector;
        int32_t bones;
        int32_t width;
        int32_t height;
        float ratio;
    };
    // The width is the larger of the frame count and the path resolution, the height is 4 path
    // rows plus 8 for each bone, and the ratio is frames over width. Ten frames at "texr" 2 give
    // 1024 x 12 and 10 / 1024, 2000 frames give a width of 2000 and the ratio 1, two bones 4 + 16
    // = 20 rows, and no skin just the 4.
    const Case cases[] = {
        {"ten frames", 10, 2, 1, 1024, 12, 10.0f / 1024.0f},
        {"more frames than path texels", 2000, 2, 1, 2000, 12, 1.0f},
        {"texr 7", 10, 7, 1, 1024, 12, 10.0f / 1024.0f},
        {"texr 0, two bones", 10, 0, 2, 256, 20, 10.0f / 256.0f},
        {"no skin", 10, 2, 0, 1024, 4, 10.0f / 1024.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_scene.clear();
        m_world = add<mivoTestShapeNode>("world", nullptr);
        m_scene.setRootNode(m_world);
        auto* swarm = node<mivoStupidSkinnedBoidsDisplacementNode>("swarm");
        mivoStatus status;
        skinnedMesh(c.bones)->findAttribute("o").connect(status, swarm->findAttribute("ig"));
        ASSERT_TRUE(status.ok());
        setInt(swarm, "nof", c.frames);
        setInt(swarm, "texr", c.selector);
        // Asking for the texture runs the bake, so it comes before the sizes and parameters are
        // read.
        ASSERT_NE(swarm->findAttribute("texattr").texture(), nullptr);
        EXPECT_EQ(swarm->textureWidth(), c.width);
        EXPECT_EQ(swarm->textureHeight(), c.height);
        EXPECT_EQ(swarm->texels().size(), 4u * c.width * c.height);
        EXPECT_FLOAT_EQ(parameterValue(swarm, "skinnedBoidsTextureWidthRatio", status), c.ratio);
        EXPECT_EQ(parameterValue(swarm, "skinnedBoidsTextureWidth", status), static_cast<float>(c.width));
        EXPECT_EQ(parameterValue(swarm, "skinnedBoidsTextureHeight", status), static_cast<float>(c.height));
        EXPECT_TRUE(status.ok());
        // The returned value is ignored; what counts is that the node refuses the name.
        parameterValue(swarm, "textureResolution", status);
        EXPECT_TRUE(status.failed()) << "the skinned swarm leaves the resolution to the shader";
    }
}

// Column m of the bone rows is the pose at m / 24 seconds, column 0 the
// animation's start whatever the scene's time; the time is put back.
TEST_F(DisplacementData, SkinnedBoidsBakeFrameMAtTimeMOver24)
{
    auto* swarm = node<mivoStupidSkinnedBoidsDisplacementNode>("swarm");
    mivoStatus status;
    skinnedMesh(1)->findAttribute("o").connect(status, swarm->findAttribute("ig"));
    setInt(swarm, "nof", 6);
    // At 5 seconds the joint would stand at x = 120, so a bake that began at the scene's current
    // time would show in column 0.
    m_scene.setTime(5.0f);
    ASSERT_NE(swarm->findAttribute("texattr").texture(), nullptr);
    EXPECT_EQ(m_scene.time(), 5.0f);
    const std::vector<float>& texels = swarm->texels();
    const int32_t width = swarm->textureWidth();
    // The first 4 rows belong to the path, so the eight rows of the one bone are 4 to 11.
    const auto at = [&](int32_t row, int32_t column, int32_t component)
    { return texels[4 * (static_cast<size_t>(row) * width + column) + component]; };
    for (int32_t m = 0; m < 6; ++m)
    {
        // The joint moved to x = m: the transposed matrix's first row ends
        // in the translation, the inverse's first row ends in its negation.
        EXPECT_NEAR(at(4, m, 3), static_cast<float>(m), 1e-4f) << m;
        EXPECT_NEAR(at(4, m, 0), 1.0f, 1e-6f) << m;
        // In row 11, the last of the bone's rows, -m stands in component 0 and 1 in component 3,
        // while row 4 has its translation in component 3. The two rows are thus not read alike.
        EXPECT_NEAR(at(11, m, 0), -static_cast<float>(m), 1e-4f) << m;
        EXPECT_NEAR(at(11, m, 3), 1.0f, 1e-6f) << m;
    }
    // Columns past the frames stay empty.
    EXPECT_EQ(at(4, 6, 0), 0.0f);
}

TEST_F(DisplacementData, SkinnedBoidsWithoutAMeshHaveNoTexture)
{
    // One node goes through the cases in turn: nothing connected, a connection from another node
    // type, and a mesh that is taken away again.
    auto* swarm = node<mivoStupidSkinnedBoidsDisplacementNode>("swarm");
    mivoStatus status;
    // Before any bake the width ratio is 0, not a division by zero.
    EXPECT_EQ(parameterValue(swarm, "skinnedBoidsTextureWidthRatio", status), 0.0f);
    EXPECT_EQ(swarm->findAttribute("texattr").texture(), nullptr);
    EXPECT_NE(logText().find("WARNING: please select inputMesh!"), std::string::npos) << logText();

    // A mesh from a node that is no mesh node.
    auto* skin = node<mivoSkinClusterNode>("skin");
    // The skin cluster gives out geometry but is not a mesh node, so it gets a warning of its own,
    // different from the one for no connection.
    skin->findAttribute("og[0]").connect(status, swarm->findAttribute("ig"));
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(swarm->findAttribute("texattr").texture(), nullptr);
    EXPECT_NE(logText().find("WARNING: please select mesh for inputGeometry attribute!"), std::string::npos);

    // Losing the mesh after a bake drops the texture.
    skin->findAttribute("og[0]").disconnect(status, swarm->findAttribute("ig"));
    auto* fish = skinnedMesh(1);
    fish->findAttribute("o").connect(status, swarm->findAttribute("ig"));
    // A successful bake has to come first, or the last check could not tell a dropped texture from
    // one that was not made.
    ASSERT_NE(swarm->findAttribute("texattr").texture(), nullptr);
    fish->findAttribute("o").disconnect(status, swarm->findAttribute("ig"));
    EXPECT_EQ(swarm->findAttribute("texattr").texture(), nullptr);
}

TEST_F(DisplacementData, TentacleFramesComeFromTheSurfaceDrawn)
{
    auto* tentacles = node<mivoTentacleDisplacementNode>("tentacles");
    // The placeholder before any tentacle is drawn.
    mivoTextureHolder* placeholder = tentacles->findAttribute("dattr").texture();
    // The holder is kept to be compared by address: later checks expect this same placeholder
    // back, not a new one.
    EXPECT_NE(placeholder, nullptr);
    EXPECT_EQ(tentacles->textureForAttribute("ssc"), nullptr);

    // Serves as a surface without frames. The answer for it is null and not the placeholder, which
    // is for the case of no surface at all.
    auto* other = node<mivoTentacleDisplacementNode>("other");
    tentacles->setTentacleNode(other);
    EXPECT_EQ(tentacles->tentacleNode(), other);
    // A surface without frames gives no texture.
    EXPECT_EQ(tentacles->textureForAttribute("dattr"), nullptr);
    tentacles->setDrawnSurface(nullptr);
    EXPECT_EQ(tentacles->findAttribute("dattr").texture(), placeholder);

    // A surface destroyed after its draw is forgotten, not read again.
    tentacles->setDrawnSurface(other);
    // Removing hands the node back to the caller, who must delete it. From here on the pointer
    // other is dangling, so the checks ask only tentacles, which must have dropped its own
    // pointer.
    delete m_scene.removeById(other->id());
    EXPECT_EQ(tentacles->tentacleNode(), nullptr);
    EXPECT_EQ(tentacles->findAttribute("dattr").texture(), placeholder);
}

// Each node answers only the values it knows and emits nothing for others;
// the tentacle's frame lookup can be asked for alone.
TEST_F(DisplacementData, NodesAnswerOnlyTheirOwnValues)
{
    struct Case
    {
        mivoDisplacementNode* node;
        std::vector<std::string> answered;
    };
    const Case cases[] = {
        {node<mivoOneAxisDisplacementNode>("wave"), {"vertexWorldPos"}},
        {node<mivoTentacleDisplacementNode>("tentacles"), {"vertexWorldPos", "normal", "displacementData"}},
        {node<mivoBulbDisplacementNode>("bulbs"), {"vertexWorldPos"}},
        {node<mivoStupidBoidsDisplacementNode>("school"), {"vertexWorldPos", "normal", "stupidBoidsData"}},
        {node<mivoStupidSkinnedBoidsDisplacementNode>("swarm"), {"vertexWorldPos", "normal", "stupidBoidsData"}},
    };
    // Seven names are tried on five nodes. A node that learns to answer another of these names
    // needs it in its list above, or its row fails.
    for (const Case& c : cases)
        for (const char* name : {"vertexWorldPos", "normal", "displacementData", "stupidBoidsData", "texCoord0",
                                 "shininess", "linearDepthForShadowMapping"})
        {
            SCOPED_TRACE(c.node->name() + " " + name);
            // A new shader for each name keeps the code of one request out of the next, so empty
            // code means that this request emitted nothing.
            mivoCgShader shader(nullptr, "sp");
            mivoShaderPass* pass = shader.addPass();
            auto* vertex = new mivoAuthoringProgramContainer(pass, 0, "ATI");
            pass->add(vertex);
            pass->add(new mivoAuthoringProgramContainer(pass, 1, "ATI"));
            mivoStatus status;
            c.node->generateDisplacementCode(status, name, vertex);
            const bool answered = std::find(c.answered.begin(), c.answered.end(), name) != c.answered.end();
            EXPECT_EQ(status.ok(), answered);
            const std::string code = vertex->code();
            EXPECT_EQ(code.empty(), !answered) << code;
            if (std::string(name) == "displacementData" && answered)
            {
                // Just the tentacle node lists this name. Its lookup asked for alone has 14
                // statements, counted by their semicolons, so a change to the emitted lookup has
                // to change this number too.
                EXPECT_EQ(std::count(code.begin(), code.end(), ';'), 14) << code;
            }
        }
}

// Inputs that change the code reach the surface shader's programs through
// "ssc" and "dsc"; inputs that reach the program as uniforms do not.
TEST_F(DisplacementData, OnlyCodeChangesReloadTheShadersPrograms)
{
    struct Case
    {
        mivoDependencyNode* node;
        std::vector<std::string> reloading;
        std::vector<std::string> uniforms;
    };
    // The swarm must stay fourth: the end of the test takes cases[3].node and casts it to that
    // type without a check.
    const Case cases[] = {
        {node<mivoOneAxisDisplacementNode>("wave"), {"ua"}, {"p1", "p2", "sc0"}},
        {node<mivoBulbDisplacementNode>("bulbs"), {}, {"t", "tcs", "nob", "texr"}},
        {node<mivoStupidBoidsDisplacementNode>("school"), {"rotb", "ukd"}, {"toff", "bs", "rotoff", "texr"}},
        {node<mivoStupidSkinnedBoidsDisplacementNode>("swarm"), {"rotb", "ukd"}, {"toff", "aoff", "nof"}},
    };
    for (const Case& c : cases)
    {
        // Each node gets a material of its own, so a change to one cannot dirty the programs
        // watched for another.
        auto* material = node<mivoTestMaterialNode>("material" + c.node->name());
        mivoStatus status;
        c.node->findAttribute("ssc").connect(status, material->findAttribute("dsc"));
        ASSERT_TRUE(status.ok());
        const mivoAttributeHandle programs = material->findAttribute("sp");
        for (const std::string& name : c.reloading)
        {
            int32_t ignored = 0;
            // Reading the value clears the dirty flag. Without this an earlier change would still
            // show, and the check after the set would prove nothing.
            programs.getInt(status, ignored);
            ASSERT_FALSE(programs.isDirty());
            setInt(c.node, name, 1);
            EXPECT_TRUE(programs.isDirty()) << c.node->name() << " " << name;
        }
        for (const std::string& name : c.uniforms)
        {
            int32_t ignored = 0;
            // Read clean again, as a flag left over from the reloading inputs would make the check
            // below fail.
            programs.getInt(status, ignored);
            if (name == "nob" || name == "texr")
                setInt(c.node, name, 0);
            else
                setFloat(c.node, name, 0.5f);
            EXPECT_FALSE(programs.isDirty()) << c.node->name() << " " << name;
        }
    }
    // Connecting the skinned boids' mesh changes its code.
    auto* swarm = static_cast<mivoStupidSkinnedBoidsDisplacementNode*>(cases[3].node);
    const mivoAttributeHandle signal = swarm->findAttribute("ssc");
    mivoStatus status;
    int32_t ignored = 0;
    // Cleared first as well, so that the dirty flag afterwards comes from the new connection.
    signal.getInt(status, ignored);
    skinnedMesh(1)->findAttribute("o").connect(status, swarm->findAttribute("ig"));
    EXPECT_TRUE(signal.isDirty());
}
} // namespace
