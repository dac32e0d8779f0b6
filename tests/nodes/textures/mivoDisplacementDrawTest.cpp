/*
 * Draws the displacement nodes through real shader programs and checks the pixels, and compiles
 * the code they emit. The fixture connects a node's "ssc" to the test material's "dsc", authors
 * the programs from both, feeds hand-made vertex streams to a mesh and reads the window back, to
 * be probed by pixel or matched with a golden frame. Two small nodes defined here supply known
 * textures: one lifts vertices by a texel, the other gives a tentacle its frames. A displacement
 * has to be set up and connected before draw(), which authors the programs from what it finds.
 */
#include "core/mivoRandom.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoSkinClusterNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "nodes/textures/mivoBulbDisplacementNode.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "nodes/textures/mivoOneAxisDisplacementNode.h"
#include "nodes/textures/mivoStupidBoidsDisplacementNode.h"
#include "nodes/textures/mivoStupidSkinnedBoidsDisplacementNode.h"
#include "nodes/textures/mivoTentacleDisplacementNode.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"
#include "render/mivoIndexStream.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// The colour program: the material's colour as it is, unlit.
const char* const kUnlitTemplate = "@vertex\n"
                                   "@uniform float4x4 mivoProjection\n"
                                   "@output float4 outPosition POSITION\n"
                                   "outPosition = mul(mivoProjection, vertexWorldPos);\n"
                                   "@fragment\n"
                                   "@output float4 outColor COLOR\n"
                                   "outColor = float4(@{col}, 1.0);\n";

// The colour program of the code tests: the displaced place and the normal.
const char* const kNormalTemplate = "@vertex\n"
                                    "@uniform float4x4 mivoProjection\n"
                                    "@output float4 outPosition POSITION\n"
                                    "outPosition = mul(mivoProjection, vertexWorldPos);\n"
                                    "@fragment\n"
                                    "@output float4 outColor COLOR\n"
                                    "@request normal\n"
                                    "outColor = float4(normal * 0.5 + 0.5, 1.0);\n";

// Lifts every vertex by the second texel of a 2 x 1 float texture (0.5),
// read in the vertex program.
class mivoTexelLiftNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0306;

    mivoTexelLiftNode(const std::string& name, mivoNodeContainer* container) : mivoDisplacementNode(name, container)
    {
        // Each construction registers the type and each destruction takes that back, so the two
        // calls must stay paired.
        registerNodeType<mivoTexelLiftNode>();
        auto* image = new mivoImage("/internalImages/texelLift", 2, 1, 1, 1, UNCOMPRESSED_FLOAT32, false, 1);
        // The image has one float channel, so its first level is simply two floats in a row.
        auto* texels = reinterpret_cast<float*>(image->levelData(0, 0));
        texels[0] = 0.0f;
        texels[1] = 0.5f;
        mivoStatus status;
        m_holder.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
        // Nearest filtering gives a texel's own value. With linear filtering a slightly different
        // coordinate would blend the 0 and the 0.5 and lift the square by less.
        m_holder.setSamplerState3(mivoSamplerState::kNearest);
        m_holder.setSamplerState4(mivoSamplerState::kNearest);
        // The holder goes on using the image after this, so just the reference that came with new
        // is given up here.
        image->release();
    }
    ~mivoTexelLiftNode() override { unregisterNodeType<mivoTexelLiftNode>(); }

    void initializeAttributes() override
    {
        mivoTypeAttributes attributes;
        // The blueprint is kept because generateDisplacementCode() needs it to find the node's own
        // attribute and, through that, the name of the sampler.
        s_lift = attributes.add(createFloatBlueprint("lift", 0.0f), mivoTypeAttributes::kOutput);
    }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }
    mivoTextureHolder* textureForAttribute(const std::string& name) override
    {
        // The name matches the blueprint's, so that the sampler made for the attribute finds this
        // texture. Other names get null.
        return name == "lift" ? &m_holder : nullptr;
    }
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override
    {
        // The place is the one value this node knows. For others it reports failure and emits
        // nothing, as the other displacement nodes do.
        if (name != "vertexWorldPos")
        {
            status.set(mivoStatus::kFailure);
            return;
        }
        // Whichever program asks, the place is worked out in the vertex program, so the code goes
        // to program 0 and not simply to the one passed in.
        mivoShadingProgramContainer* vertex = program->otherProgram(0);
        // Makes the position input available, which the text emitted below reads by name.
        vertex->generateVertexCode("position");
        vertex->declareUniform("mivoModelView", "float4x4");
        const std::string sampler = vertex->samplerNameForAttribute(attribute(s_lift).attribute());
        // The coordinate 0.75 is the centre of the second of two texels, (1 + 0.5) / 2, where 0.5
        // is stored. The lift is added after the model-view transform, so it goes along the eye's
        // y axis.
        vertex->codeStream() << "float4 vertexWorldPos = mul(mivoModelView,position);\n"
                             << "vertexWorldPos.y += tex2D(" << sampler << ",float2(0.75,0.5)).x;\n";
        status.set(mivoStatus::kSuccess);
    }

    static inline mivoAttributeBlueprint* s_lift = nullptr;

private:
    mivoTextureHolder m_holder;
};

// A mesh drawn with identity matrices into the 64 x 64 window through a
// test material whose "dsc" is fed by a displacement node, with programs
// made by the shader-cache authoring from the two nodes' code.
class DisplacementDraw : public mivoMaterialDrawFixture
{
public:
    // Streams of four floats per vertex, by name; "position" first.
    using Streams = std::vector<std::pair<std::string, std::vector<std::array<float, 4>>>>;

protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        // Saved before the test adds any node, so that no bulb node has seeded the generator yet.
        m_randomState = mivoCrtRandom::process().state();
        addWorld();
        // The material is made together with its shading engine m_engine, which draw() later joins
        // the mesh to.
        m_material = material<mivoTestMaterialNode>("surface", "surfaceSG", m_engine);
    }

    void TearDown() override
    {
        // The scene is emptied while the base fixture is still set up, since its nodes hold
        // textures. The generator's state is put back after that, and the base class is taken down
        // last.
        m_scene.clear();
        // The bulbs seed the process-wide generator.
        mivoCrtRandom::process().seed(m_randomState);
        mivoMaterialDrawFixture::TearDown();
    }

    void displaceWith(mivoDependencyNode* displacement)
    {
        // One displacement feeds "dsc" at a time, so a test that goes through several has to
        // disconnect the old one before the next call.
        mivoStatus status;
        displacement->findAttribute("ssc").connect(status, m_material->findAttribute("dsc"));
        ASSERT_TRUE(status.ok());
    }

    // Authors the material's programs and draws the triangles.
    mivoGoldenFrame::Frame draw(const Streams& streams, const char* colorTemplate = nullptr)
    {
        // Authoring comes first, as it turns the material and the connected displacement into the
        // programs used for the draw. A null template is passed on as an empty string.
        EXPECT_TRUE(m_material->authorShaders("", colorTemplate ? colorTemplate : ""));
        mivoTransformNode* place = add<mivoTransformNode>("shape", m_world);
        mivoMeshNode* node = add<mivoMeshNode>("shapeMesh", place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        for (const auto& [streamName, elements] : streams)
        {
            auto* stream = new mivoVertexStream(streamName, eMivoStorageOwned, 0);
            // A stream has four floats per vertex whatever its content needs, so a texture
            // coordinate is filled up with zeros. Component c of vertex i is at 4 * i + c, and the
            // pointer is to be used just until unlock().
            float* data = stream->lock(static_cast<int32_t>(elements.size()), true);
            for (size_t i = 0; i < elements.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    data[4 * i + c] = elements[i][c];
            stream->unlock();
            mesh->vertexStreams().push_back(stream);
        }
        // The count is taken from the first stream, so the others must have as many elements, and
        // it has to be a multiple of three to make whole triangles.
        const auto count = static_cast<int32_t>(streams.front().second.size());
        auto* list = new mivoIndexStream("triangles", eMivoStorageOwned, 0);
        uint32_t* indices = list->lock(count, true);
        // The indices simply count up. No vertex is shared, and three elements in a row make one
        // triangle.
        for (int32_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint32_t>(i);
        list->unlock();
        list->setDrawRange(0, count, mivoIndexStream::kTriangles);
        mesh->firstIndexStreamSet().push_back(list);
        // Ties the mesh to the surface material, so it has to come before the draw.
        joinEngine(node, mesh, m_engine, 0);

        // What the picture depends on is set here and not taken over from an earlier draw: plain
        // state, a cleared window and the depth function, applied before the node draws.
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().clear(3);
        renderer().setDepthFunction(515);
        renderer().applyRenderState();
        node->draw(node->dagPath());
        return mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    }

    // The square from (-0.5, -0.5) to (0.5, 0.5) as two triangles.
    static Streams square()
    {
        // Both triangles run counter-clockwise and repeat the two corners of their common
        // diagonal, which makes six vertices.
        return {{"position",
                 {{-0.5f, -0.5f, 0.0f, 1.0f},
                  {0.5f, -0.5f, 0.0f, 1.0f},
                  {0.5f, 0.5f, 0.0f, 1.0f},
                  {-0.5f, -0.5f, 0.0f, 1.0f},
                  {0.5f, 0.5f, 0.0f, 1.0f},
                  {-0.5f, 0.5f, 0.0f, 1.0f}}}};
    }

    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        // Marking the attribute dirty after the set makes the outputs that depend on it work out
        // their values again. setFloat() below does the same.
        mivoStatus status;
        node->findAttribute(name).setInt(status, value);
        node->findAttribute(name).propagateDirty();
    }

    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    // A skinned triangle bound to one joint (m_joint) at the origin.
    mivoMeshNode* skinnedMesh()
    {
        // The mesh is here for its skin: a swarm bakes the joint's poses from it. The triangles
        // seen in the window come from the streams given to draw(), which carry weights and bone
        // indices of their own.
        auto* mesh = add<mivoMeshNode>("fish", m_world);
        mivoMesh* input = nullptr;
        mivoStatus status;
        mesh->findAttribute("o").getMesh(status, input);
        mivoTestMeshes::build(*input,
                              {{{0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                               {{1, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                               {{0, 1, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}}},
                              true);
        // The triangle was written through the pointer, so the change has to be announced by hand.
        mesh->findAttribute("o").propagateDirty();
        auto* skin = add<mivoSkinClusterNode>("skin", nullptr);
        skin->findAttribute("og[0]").connect(status, mesh->findAttribute("i"));
        // Kept in m_joint so that a test can connect an animation curve to it afterwards. A second
        // call overwrites the pointer with the new joint.
        m_joint = add<mivoJointNode>("joint", m_world);
        m_joint->findAttribute("wm[0]").connect(status, skin->findAttribute("ma[0]"));
        EXPECT_TRUE(status.ok());
        return mesh;
    }

    // The colour shader's two programs as the shader-cache authoring makes
    // them for the material and its displacement.
    std::array<std::string, 2> authoredPrograms(const char* colorTemplate = kNormalTemplate)
    {
        // The default template requests the normal, so the code for normals is emitted and
        // compiled as well as that for the place. Element 0 of the result is the vertex program
        // and element 1 the fragment program. at() throws when a file was not written, so an
        // absent program cannot pass as an empty one.
        mivoShaderAuthor author(1);
        std::string error;
        EXPECT_TRUE(author.author(m_material, "", "sp", colorTemplate, error).ok()) << error;
        return {author.files().at("compiledShaders/1.vs"), author.files().at("compiledShaders/2.fs")};
    }

    // True when the Cg runtime compiles the program in the player's profile.
    bool compiles(int32_t kind, const std::string& source)
    {
        // A null program counts as a compile failure. kind is 0 for a vertex and 1 for a fragment
        // program, and the compiled program is freed on return.
        std::unique_ptr<mivoShadingProgram> program(
            renderer().createShadingProgram(kind, source, 7, std::string(), 1, ""));
        return program != nullptr;
    }

    static bool lit(const mivoGoldenFrame::Frame& frame, int32_t x, int32_t y)
    {
        // Four values a pixel, row after row: pixel (32, 20) at width 64 starts at 4 * (20 * 64 +
        // 32) = 5248. Alpha is left out of the sum, so an opaque black pixel does not count as
        // lit.
        const size_t at = 4 * (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x));
        return frame.rgba[at] + frame.rgba[at + 1] + frame.rgba[at + 2] > 0;
    }

    mivoTestMaterialNode* m_material = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
    uint32_t m_randomState = 0;
    // Set by skinnedMesh(), null until then.
    mivoJointNode* m_joint = nullptr;
};

// The vertex program samples a float texture (vertex texture fetch in the
// glslv profile) and moves the square up by the value it reads.
TEST_F(DisplacementDraw, AVertexProgramMovesVerticesByAFloatTexel)
{
    displaceWith(add<mivoTexelLiftNode>("lift", nullptr));
    // The unlit template keeps the colour free of lights and normals; the square's streams hold
    // nothing but positions.
    const mivoGoldenFrame::Frame frame = draw(square(), kUnlitTemplate);
    // Undisplaced the square covers rows 16 to 47; lifted by half the
    // window's height (0.5 of 2 units), rows 32 to 63.
    EXPECT_FALSE(lit(frame, 32, 20)) << logText();
    // Row 40 is covered with or without the lift and shows that something is drawn at all. Row 20
    // is covered just without it and row 60 just with it. Rows count from the bottom of the
    // window.
    EXPECT_TRUE(lit(frame, 32, 40)) << logText();
    EXPECT_TRUE(lit(frame, 32, 60)) << logText();
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// Every node and option makes programs that the Cg runtime compiles for
// this machine (glslv vertex programs with vertex texture fetches, glslf
// fragment programs), with the statements their options choose.
TEST_F(DisplacementDraw, EmittedCodeCompilesForEveryNodeAndOption)
{
    struct Case
    {
        const char* what;
        // A function and not a node, so that the nodes of a case are made when its turn comes.
        std::function<mivoDependencyNode*()> make;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        // Vertex-program texts that must come in this order.
        std::vector<std::string> order;
    };
    // Axes 0, 1 and 2 choose x, y and z. Any wave needs a sine, so for axis 3 its absence from the
    // code shows that the place is left as it was.
    const auto oneAxis = [this](int32_t axis)
    {
        auto* node = add<mivoOneAxisDisplacementNode>("wave", nullptr);
        setInt(node, "ua", axis);
        return node;
    };
    // rotate turns each boid by its own quaternion, and turnLast chooses whether that turn comes
    // after the path frame (1) or before it (0).
    const auto boids = [this](int32_t rotate, int32_t turnLast)
    {
        auto* node = add<mivoStupidBoidsDisplacementNode>("school", nullptr);
        setInt(node, "rotb", rotate);
        setInt(node, "ukd", turnLast);
        return node;
    };
    // Without a mesh "ig" stays unconnected, and the code must then do without weights, bone
    // indices and the normalS input.
    const auto skinned = [this](bool mesh, int32_t rotate, int32_t turnLast)
    {
        auto* node = add<mivoStupidSkinnedBoidsDisplacementNode>("swarm", nullptr);
        setInt(node, "rotb", rotate);
        setInt(node, "ukd", turnLast);
        if (mesh)
        {
            mivoStatus status;
            skinnedMesh()->findAttribute("o").connect(status, node->findAttribute("ig"));
        }
        return node;
    };
    const std::string frame = "vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);";
    // Just the beginning of the turning statement. The minus sign after the bracket tells it from
    // the other assignments to the place.
    const std::string turn = "vertexWorldPos = float4(-";
    const std::string toEye = "vertexWorldPos = mul(mivoModelView,vertexWorldPos);";
    // Turning and moving into the path frame do not commute, so the order lists pin their
    // sequence: the turn comes first without "ukd", the frame first with it. The skinned swarm
    // that turns last is the one case whose code must not contain the plain step to the eye, and
    // it adds the boid's place between frame and turn.
    const Case cases[] = {
        {"one-axis x",
         [&] { return oneAxis(0); },
         {" = vertexWorldPos.x - ", "vertexWorldPos.yz += ( vertexWorldPos.yz - "},
         {},
         {}},
        {"one-axis y",
         [&] { return oneAxis(1); },
         {" = vertexWorldPos.y - ", "vertexWorldPos.xz += ( vertexWorldPos.xz - "},
         {},
         {}},
        {"one-axis z",
         [&] { return oneAxis(2); },
         {" = vertexWorldPos.z - ", "vertexWorldPos.xy += ( vertexWorldPos.xy - "},
         {},
         {}},
        {"one-axis without an axis", [&] { return oneAxis(3); }, {"mul(mivoModelView,position)"}, {"sin("}, {}},
        {"tentacle",
         [&] { return add<mivoTentacleDisplacementNode>("tentacles", nullptr); },
         {"float texResName = 32;", "vertexWorldPos.y = 0.0;", "outNormal = lerp(mul(displacementMatrix"},
         {},
         {"float4 vertexWorldPos = position;", "float texelFloatName = position.y * texResName;",
          "vertexWorldPos = lerp(", "vertexWorldPos = mul(mivoModelView,vertexWorldPos);"}},
        {"bulb",
         [&] { return add<mivoBulbDisplacementNode>("bulbs", nullptr); },
         {"*textureResolution;", "vertexWorldPos.xyz += normal.xyz * lerp("},
         {},
         {}},
        {"boids", [&] { return boids(0, 0); }, {"boidsAttributes1"}, {"boidsAttributes2", turn}, {}},
        {"boids turning",
         [&] { return boids(1, 0); },
         {"stupidBoidsQuaternion", "outNormal = float4(-"},
         {},
         {turn, frame}},
        {"boids turning last", [&] { return boids(1, 1); }, {"stupidBoidsQuaternion"}, {}, {frame, turn}},
        {"skinned boids without a mesh",
         [&] { return skinned(false, 0, 0); },
         {"skinnedBoidsTextureHeight"},
         {"weights0", "boneIndices0", "normalS"},
         {}},
        {"skinned boids",
         [&] { return skinned(true, 0, 0); },
         {"weights0", "boneIndices0", "normal = normalS;", "stupidSkinnedBoidsCoordinates"},
         {turn},
         {"vertexWorldPos = weights0.x * mul(", frame, toEye}},
        {"skinned boids turning last",
         [&] { return skinned(true, 1, 1); },
         {"stupidBoidsQuaternion"},
         {toEye},
         {frame, "vertexWorldPos.xyz += stupidBoidsPos;", turn}},
        {"skinned boids turning", [&] { return skinned(true, 1, 0); }, {}, {}, {turn, frame, toEye}},
    };
    // A control: a program that uses an undeclared name must be refused, or the compile checks
    // below would pass for any text.
    ASSERT_FALSE(compiles(0, "void main(float4 position : POSITION) { undeclared = 1; }"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mivoDependencyNode* displacement = c.make();
        displaceWith(displacement);
        const std::array<std::string, 2> programs = authoredPrograms();
        EXPECT_TRUE(compiles(0, programs[0])) << programs[0] << logText();
        EXPECT_TRUE(compiles(1, programs[1])) << programs[1] << logText();
        for (const std::string& text : c.present)
            EXPECT_NE(programs[0].find(text), std::string::npos) << text << "\n" << programs[0];
        for (const std::string& text : c.absent)
            EXPECT_EQ(programs[0].find(text), std::string::npos) << text << "\n" << programs[0];
        // The search for a text begins where the last one ended, so the texts have to follow one
        // another, with anything in between. ASSERT is used because a failed search leaves no
        // position to go on from.
        size_t at = 0;
        for (const std::string& text : c.order)
        {
            const size_t found = programs[0].find(text, at);
            ASSERT_NE(found, std::string::npos) << text << " after " << at << "\n" << programs[0];
            at = found + text.size();
        }
        mivoStatus status;
        // Frees "dsc" for the next case, which connects its own displacement to the same material.
        displacement->findAttribute("ssc").disconnect(status, m_material->findAttribute("dsc"));
    }
}

// A tentacle surface for the tests: "tattr" shows 32 frames along a half
// circle of radius 0.6 around (0, -0.3) in the screen's plane, each with its
// normal pointing out of the circle, its tangent along it and its binormal
// towards the viewer.
class mivoArcTentacleNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0307;

    mivoArcTentacleNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
    {
        registerNodeType<mivoArcTentacleNode>();
        // 32 columns, one for each frame, by 4 rows with four channels. The rows are place,
        // normal, tangent and binormal, in the order of the array below.
        auto* image = new mivoImage("/internalImages/arcTentacle", 32, 4, 1, 4, UNCOMPRESSED_FLOAT32, false, 1);
        auto* texels = reinterpret_cast<float*>(image->levelData(0, 0));
        const float pi = 3.14159265f;
        for (int32_t i = 0; i < 32; ++i)
        {
            // Dividing by 31 puts the last frame right at pi: frame 0 stands at (0.6, -0.3) and
            // frame 31 at (-0.6, -0.3), with the top of the arc near (0, 0.3).
            const float angle = pi * static_cast<float>(i) / 31.0f;
            const float c = std::cos(angle), s = std::sin(angle);
            // The axes have unit length and stand at right angles, and normal x tangent gives the
            // binormal: its z is c * c + s * s = 1. Changing the sign of one of them would mirror
            // the tube.
            const float rows[4][4] = {{0.6f * c, 0.6f * s - 0.3f, 0.0f, 0.0f},
                                      {c, s, 0.0f, 0.0f},
                                      {-s, c, 0.0f, 0.0f},
                                      {0.0f, 0.0f, 1.0f, 0.0f}};
            // Frame i of a row starts at float 4 * (32 * row + i), so the normal of frame 0 begins
            // at 128.
            for (int32_t row = 0; row < 4; ++row)
                for (int32_t k = 0; k < 4; ++k)
                    texels[4 * (32 * row + i) + k] = rows[row][k];
        }
        mivoStatus status;
        m_holder.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
        // Clamping keeps a lookup past the last frame from coming back to the first. Nearest
        // filtering keeps the rows, which hold different kinds of value, from being mixed.
        m_holder.setSamplerState0(mivoSamplerState::kClampToEdge);
        m_holder.setSamplerState1(mivoSamplerState::kClampToEdge);
        m_holder.setSamplerState3(mivoSamplerState::kNearest);
        m_holder.setSamplerState4(mivoSamplerState::kNearest);
        image->release();
    }
    ~mivoArcTentacleNode() override { unregisterNodeType<mivoArcTentacleNode>(); }

    void initializeAttributes() override
    {
        mivoTypeAttributes attributes;
        // The frames are one compound output with four float channels, like the four channels of
        // the image. The children are added to it before it is added itself.
        mivoAttributeBlueprint* frames = createCompoundBlueprint("tattr");
        for (const char* channel : {"tattrr", "tattrg", "tattrb", "tattra"})
            attributes.addChild(frames, createFloatBlueprint(channel, 0.0f));
        attributes.add(frames, mivoTypeAttributes::kOutput);
    }
    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }
    mivoTextureHolder* textureForAttribute(const std::string& name) override
    {
        return name == "tattr" ? &m_holder : nullptr;
    }

private:
    mivoTextureHolder m_holder;
};

using Element = std::array<float, 4>;

// Two triangles per cell of a grid of columns x rows over the rectangle,
// with the corner's fractions as the first texture coordinate and the given
// normal.
DisplacementDraw::Streams grid(int32_t columns, int32_t rows, float x0, float y0, float x1, float y1,
                               const Element& normal)
{
    // The streams are filled by number below, so their order matters: 0 positions, 1 normals, 2
    // texture coordinates. draw() takes its vertex count from the first.
    DisplacementDraw::Streams streams = {{"position", {}}, {"normal", {}}, {"texCoord0", {}}};
    // Column and row steps of a cell's six corners: two triangles that share the diagonal from (0,
    // 0) to (1, 1).
    const int32_t corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < rows; ++j)
            for (const auto& corner : corners)
            {
                // The fractions come from whole corner numbers, so neighbouring cells get the very
                // same value at a shared corner and no gap opens. With 24 columns from -0.7 to
                // 0.7, corner 1 has u = 1 / 24 and x of about -0.642.
                const float u = static_cast<float>(i + corner[0]) / static_cast<float>(columns);
                const float v = static_cast<float>(j + corner[1]) / static_cast<float>(rows);
                streams[0].second.push_back({x0 + u * (x1 - x0), y0 + v * (y1 - y0), 0.0f, 1.0f});
                streams[1].second.push_back(normal);
                streams[2].second.push_back({u, v, 0.0f, 0.0f});
            }
    return streams;
}

// A flag on the wind: the one-axis wave bends the rectangle across x.
TEST_F(DisplacementDraw, OneAxisWaveBendsAFlag)
{
    auto* wave = add<mivoOneAxisDisplacementNode>("wind", nullptr);
    const mivoAttributeHandle centre = wave->findAttribute("sc");
    mivoStatus status;
    // The centre lies on the flag's left edge, so the distance from it along x runs from 0 to 1.4
    // at the right edge.
    centre.child(0).setFloat(status, -0.7f);
    setFloat(wave, "p1", 0.6f);
    setFloat(wave, "p2", 7.0f);
    displaceWith(wave);
    // The wave is worked out at the vertices, so the 24 columns are what makes the bend look
    // smooth. Another number of columns would change the picture and no longer fit the golden
    // frame.
    const mivoGoldenFrame::Frame frame = draw(grid(24, 8, -0.7f, -0.35f, 0.7f, 0.35f, {0, 0, 1, 0}));
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "oneAxisFlag"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// Bulbs travel along a strip whose normals point up.
TEST_F(DisplacementDraw, BulbsRiseAlongAStrip)
{
    auto* bulbs = add<mivoBulbDisplacementNode>("bulbs", nullptr);
    // The five bulbs have random places, speeds and heights. They can still be compared with a
    // stored picture, because the node seeds the generator itself and the same settings give the
    // same bulbs.
    setInt(bulbs, "nob", 5);
    setInt(bulbs, "texr", 0);
    // Size 12 makes bumps 25 texels wide on a row of 512. A column of the strip covers 512 / 96,
    // about 5.3 texels, so a bump spans nearly five columns.
    setInt(bulbs, "bs", 12);
    setFloat(bulbs, "mag0", 0.15f);
    setFloat(bulbs, "mag1", 0.45f);
    setFloat(bulbs, "t", 0.35f);
    displaceWith(bulbs);
    // The displacement is added along the normal, so normals of (0, 1, 0) turn the heights into
    // upward movement in the window.
    const mivoGoldenFrame::Frame frame = draw(grid(96, 1, -0.9f, -0.4f, 0.9f, -0.2f, {0, 1, 0, 0}));
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "bulbStrip"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// A straight tube bent along the frames of the tentacle surface drawn; the
// placeholder before any puts every vertex on the origin.
TEST_F(DisplacementDraw, TentacleFollowsTheSurfaceFrames)
{
    auto* tentacles = add<mivoTentacleDisplacementNode>("tentacles", nullptr);
    displaceWith(tentacles);
    // A tube of radius 0.08 around the y axis from 0 to 1.
    Streams tube = {{"position", {}}, {"normal", {}}};
    // 24 rings of 8 sides with six vertices each make 1152 vertices.
    const int32_t rings = 24, sides = 8;
    const float pi = 3.14159265f;
    const int32_t corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t a = 0; a < sides; ++a)
            for (const auto& corner : corners)
            {
                // The last side's far corner is 8 / 8 of a turn, the same direction as the first
                // side's near corner, so the tube closes.
                const float angle = 2.0f * pi * static_cast<float>(a + corner[1]) / static_cast<float>(sides);
                // The emitted code multiplies y by the 32 frames to find its place among them. The
                // factor 0.999 keeps the top ring at 31.97, within the last frame, where y = 1
                // would give 32, one past it.
                const float y = static_cast<float>(r + corner[0]) / static_cast<float>(rings) * 0.999f;
                tube[0].second.push_back({0.08f * std::cos(angle), y, 0.08f * std::sin(angle), 1.0f});
                // The radial direction without the radius, so the normal has unit length and no
                // part along the tube.
                tube[1].second.push_back({std::cos(angle), 0.0f, std::sin(angle), 0.0f});
            }
    // Naming the surface by hand takes the place of drawing a real tentacle first, and it has to
    // happen before draw().
    tentacles->setTentacleNode(add<mivoArcTentacleNode>("arc", nullptr));
    const mivoGoldenFrame::Frame frame = draw(tube);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "tentacleArc"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// Eight small triangles, one per boid, placed along a path through three
// locators at their own start, angle and distance, slid on by "toff".
TEST_F(DisplacementDraw, BoidsFollowThePathThroughLocators)
{
    auto* school = add<mivoStupidBoidsDisplacementNode>("school", nullptr);
    auto* path = add<mivoObjectSetNode>("schoolPath", nullptr);
    const float points[][2] = {{-0.75f, -0.5f}, {0.0f, 0.45f}, {0.75f, -0.3f}};
    mivoStatus status;
    for (int k = 0; k < 3; ++k)
    {
        auto* locator = add<mivoTransformNode>("point" + std::to_string(k), m_world);
        const mivoAttributeHandle t = locator->findAttribute("t");
        // The components are set one by one, so the compound is marked dirty once, after both. z
        // is left as it is.
        t.child(0).setFloat(status, points[k][0]);
        t.child(1).setFloat(status, points[k][1]);
        t.propagateDirty();
        locator->findAttribute("iog[0]").connect(status, path->findAttribute("dsm[" + std::to_string(k) + "]"));
    }
    path->findAttribute("pcnr").connect(status, school->findAttribute("pcnr"));
    ASSERT_TRUE(status.ok());
    setInt(school, "texr", 0);
    // Turning is switched on because without it the code does not read "boidsAttributes2" at all.
    setInt(school, "rotb", 1);
    setFloat(school, "toff", 0.05f);
    setFloat(school, "bs", 1.5f);
    displaceWith(school);

    Streams boids = {{"position", {}}, {"normal", {}}, {"boidsAttributes1", {}}, {"boidsAttributes2", {}}};
    // The triangle lies around the origin with its tip towards +x, and the code carries it from
    // there to its place on the path.
    const Element triangle[3] = {{-0.04f, -0.03f, 0, 1}, {0.05f, 0, 0, 1}, {-0.04f, 0.03f, 0, 1}};
    for (int32_t k = 0; k < 8; ++k)
        for (const Element& corner : triangle)
        {
            // The three corners of a boid get the same attributes, so it moves as one piece.
            // Differing values would pull the triangle apart.
            boids[0].second.push_back(corner);
            boids[1].second.push_back({0, 0, 1, 0});
            const float f = static_cast<float>(k);
            // Start along the path, angle around it and distance from it. The starts run from 0 to
            // 0.77, and the distances repeat 0.03, 0.04 and 0.05.
            boids[2].second.push_back({0.11f * f, 1.3f * f, 0.03f + 0.01f * (k % 3), 0.0f});
            // The first three components are the same for the school, while the fourth grows by
            // 0.4 a boid, from 0 to 2.8, so that the boids are turned differently.
            boids[3].second.push_back({0, 0, 1, 0.4f * f});
        }
    const mivoGoldenFrame::Frame frame = draw(boids);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "boidsPath"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

// A school of skinned fish: each triangle follows the path facing its way
// of travel, skinned by the baked pose of its own animation phase (the one
// joint bobs up and down).
TEST_F(DisplacementDraw, SkinnedBoidsSwimInTheirOwnPhase)
{
    auto* swarm = add<mivoStupidSkinnedBoidsDisplacementNode>("swarm", nullptr);
    auto* path = add<mivoObjectSetNode>("swarmPath", nullptr);
    const float points[][2] = {{-0.8f, 0.3f}, {-0.1f, -0.4f}, {0.8f, 0.2f}};
    mivoStatus status;
    for (int k = 0; k < 3; ++k)
    {
        auto* locator = add<mivoTransformNode>("point" + std::to_string(k), m_world);
        const mivoAttributeHandle t = locator->findAttribute("t");
        t.child(0).setFloat(status, points[k][0]);
        t.child(1).setFloat(status, points[k][1]);
        t.propagateDirty();
        locator->findAttribute("iog[0]").connect(status, path->findAttribute("dsm[" + std::to_string(k) + "]"));
    }
    path->findAttribute("pcnr").connect(status, swarm->findAttribute("pcnr"));
    // Has to come before the curve is connected, since this call is what sets m_joint.
    mivoMeshNode* fish = skinnedMesh();
    auto* bob = add<mivoAnimCurveNodeTL>("bob", nullptr);
    bob->curve().resizeKeys(3);
    // One bob goes from -0.06 up to 0.06 and back in 0.4 seconds and ends where it began. Poses
    // lie 1 / 24 second apart, so it covers 9.6 frames; pose 2, at 0.083 seconds, has y = -0.01.
    const float keys[3][2] = {{0.0f, -0.06f}, {0.2f, 0.06f}, {0.4f, -0.06f}};
    for (int k = 0; k < 3; ++k)
        *bob->curve().key(k) =
            mivoAnimCurveKey(keys[k][0], keys[k][1], 1, 0, 1, 0, kMivoTangentLinear, kMivoTangentLinear);
    bob->curve().computeTangents();
    bob->findAttribute("o").connect(status, m_joint->findAttribute("ty"));
    fish->findAttribute("o").connect(status, swarm->findAttribute("ig"));
    ASSERT_TRUE(status.ok());
    setInt(swarm, "texr", 0);
    setFloat(swarm, "toff", 0.1f);
    setFloat(swarm, "aoff", 3.0f);
    displaceWith(swarm);

    // In place of the second boid attributes of the test above, the skinned code reads a stream of
    // weights and one of bone indices.
    Streams school = {
        {"position", {}}, {"normal", {}}, {"boidsAttributes1", {}}, {"weights0", {}}, {"boneIndices0", {}}};
    const Element triangle[3] = {{-0.08f, -0.05f, 0, 1}, {0.1f, 0, 0, 1}, {-0.08f, 0.05f, 0, 1}};
    for (int32_t k = 0; k < 10; ++k)
        for (const Element& corner : triangle)
        {
            // Fish k starts 0.085 * k along the path and 0.1 * k into the animation, so fish 9 is
            // at 0.765 with the phase 0.9. The distances switch between 0.03 and 0.07, which puts
            // neighbours in two lanes.
            const float f = static_cast<float>(k);
            school[0].second.push_back(corner);
            school[1].second.push_back({0, 0, 1, 0});
            // A quarter turn around the path keeps each fish upright.
            school[2].second.push_back({0.085f * f, 1.5708f, 0.03f + 0.04f * (k % 2), 0.1f * f});
            // The whole weight lies on bone 0, the one joint, so a fish takes over that joint's
            // pose as a rigid piece. The other three weights are 0, so their indices have no
            // effect.
            school[3].second.push_back({1, 0, 0, 0});
            school[4].second.push_back({0, 0, 0, 0});
        }
    const mivoGoldenFrame::Frame frame = draw(school);
    EXPECT_TRUE(mivoGoldenFrame::matches(frame, "skinnedBoidsSchool"));
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}
} // namespace
