/*
 * Draws meshes that have nothing to show, two frames each, and checks the log, the GL error flag
 * and, for meshes without points, the centre pixel. The fixture makes its scene the pipeline's
 * current one and authors shader programs under numbers that rise by ten per material. One test
 * walks a table of material factories and joins an empty mesh to each engine; the other drives
 * text nodes that name a file which does not exist. Both clear the log after setup and before the
 * frames, so the lines compared are those written while drawing.
 */
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoTextSurfaceNode.h"
#include "nodes/materials/mivoBlitterObjectShaderNode.h"
#include "nodes/materials/mivoCloudShaderNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "nodes/materials/mivoNativeShaderNode.h"
#include "nodes/materials/mivoParticleShaderNode.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <GL/gl.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A mesh grown with no points (a legal count) in the shading group of each
// material type, drawn into the 64 x 64 window with the programs authored
// from the engine's templates.
class EmptyMeshDraw : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        m_app.pipeline()->setCurrentScene(&m_scene);
        // A fatal failure here keeps the test body from running. The number lies below the ranges
        // the tests use, which start at 9500 and 9600.
        ASSERT_TRUE(authorFrontFaceShader(9490));
        addWorld();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the pipeline was given the address of m_scene, so it is reset
        // before the base fixture is torn down.
        m_app.pipeline()->setCurrentScene(nullptr);
        mivoMaterialDrawFixture::TearDown();
    }

    // The material's colour and depth shaders, from the engine's template of its type.
    void author(mivoSurfaceShaderNode* node, int32_t firstNumber)
    {
        mivoShaderAuthor author(firstNumber);
        std::string error;
        // Cuts the path after its first slash, so "a/b.cg" gives "b.cg". Without a slash, find
        // returns npos, npos + 1 wraps to 0 and the whole path is kept.
        const std::string file = node->programPath().substr(node->programPath().find('/') + 1);
        ASSERT_TRUE(author.author(node, "", "sp", mivoTestMaterialNode::engineTemplate(file), error).ok()) << error;
        ASSERT_TRUE(author.author(node, "", "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error).ok())
            << error;
        // Writes the files only after both programs, "sp" and "dsp", have been authored.
        ASSERT_TRUE(author.writeFiles("mivo"));
    }
};

// An empty mesh draws nothing and says nothing, whatever its material: no
// "glGeometry()" complaint every frame.
TEST_F(EmptyMeshDraw, EveryMaterialDrawsAnEmptyMeshSilently)
{
    using Make = std::function<mivoSurfaceShaderNode*(mivoShadingEngineNode*&)>;
    // Each factory returns the shader and hands its shading engine back through the reference,
    // which joinEngine needs later.
    const struct
    {
        const char* type;
        Make make;
    } materials[] = {
        {"native", [this](mivoShadingEngineNode*& engine)
         { return material<mivoNativeShaderNode>("native", "nativeSG", engine); }},
        {"fur", [this](mivoShadingEngineNode*& engine) { return material<mivoFurShaderNode>("fur", "furSG", engine); }},
        {"particle", [this](mivoShadingEngineNode*& engine)
         { return material<mivoParticleShaderNode>("particle", "particleSG", engine); }},
        {"blitter object", [this](mivoShadingEngineNode*& engine)
         { return material<mivoBlitterObjectShaderNode>("blitter", "blitterSG", engine); }},
        {"cloud",
         [this](mivoShadingEngineNode*& engine) { return material<mivoCloudShaderNode>("cloud", "cloudSG", engine); }},
    };
    // Starting numbers go 9500, 9510 and so on up to 9540 for the cloud material, so each material
    // has its own.
    int32_t number = 9500;
    for (const auto& m : materials)
    {
        SCOPED_TRACE(m.type);
        mivoShadingEngineNode* engine = nullptr;
        mivoSurfaceShaderNode* shader = m.make(engine);
        author(shader, number);
        number += 10;
        // All materials share one scene, so the type goes into the node names to keep them
        // distinct.
        mivoTransformNode* place = add<mivoTransformNode>(std::string(m.type) + "Place", m_world);
        mivoMeshNode* node = add<mivoMeshNode>(std::string(m.type) + "Shape", place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, {}, false);
        joinEngine(node, mesh, engine, 0);

        clearLog();
        // The second frame shows up a message that is repeated with every draw.
        for (int frame = 0; frame < 2; ++frame)
        {
            mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
            renderer().clear(3);
            renderer().applyRenderState();
            node->draw(node->dagPath());
        }
        EXPECT_EQ(logLinesWithoutLocalReads(), std::vector<std::string>()) << logText();
        // The window is 64 x 64, so (32, 32) is at its centre. The fourth component is not
        // compared.
        const std::array<int, 4> centre = pixel(32, 32);
        EXPECT_EQ((std::array<int, 3>{centre[0], centre[1], centre[2]}), (std::array<int, 3>{0, 0, 0}))
            << "nothing drawn";
        // Reading the flag also resets it, so an error under one material is not counted against
        // the next.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A mesh its node never built (its font or text description is lost) has no
// streams: it draws nothing, and what is said names the lost file, once,
// not a stream of the mesh every frame.
TEST_F(EmptyMeshDraw, AMeshNeverBuiltDrawsNothingAndOnlyTheLostFileIsNamed)
{
    // The page holds the single letter G, which the font below lists. Each case swaps one of these
    // two files for a missing one and keeps the other, so just one loss can be reported.
    writeFile("text/title.xml",
              "<Document><Page number=\"1\"><TextRegion posX=\"0\" posY=\"0\"><p alignment=\"left\">G</p>"
              "</TextRegion></Page></Document>");
    writeFile("fonts/glyphs.fdes", "64 64 1\nG 0 0 8 8\n");
    struct Case
    {
        const char* node;
        const char* textDescription;
        const char* font;
        const char* lost;
    };
    const Case cases[] = {
        {"fontLostShape", "text/title.xml", "fonts/lost.fdes", "font description ./fonts/lost.fdes"},
        {"textLostShape", "text/lost.xml", "fonts/glyphs.fdes", "text description ./text/lost.xml"},
    };
    int32_t number = 9600;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        mivoShadingEngineNode* engine = nullptr;
        mivoNativeShaderNode* ink =
            material<mivoNativeShaderNode>(std::string(c.node) + "Ink", std::string(c.node) + "SG", engine);
        author(ink, number);
        number += 10;
        mivoTextSurfaceNode* node = add<mivoTextSurfaceNode>(c.node, m_world);
        mivoStatus status;
        node->findAttribute("td").setString(status, c.textDescription);
        node->findAttribute("fd").setString(status, c.font);
        node->findAttribute("iog[0]").connect(status, engine->findAttribute("dsm[0]"));
        ASSERT_TRUE(status.ok());

        clearLog();
        for (int frame = 0; frame < 2; ++frame)
        {
            mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
            renderer().clear(3);
            renderer().applyRenderState();
            node->drawLocator(node->dagPath());
        }
        // Takes what follows the last space: "font description ./fonts/lost.fdes" gives
        // "./fonts/lost.fdes".
        const std::string file = std::string(c.lost).substr(std::string(c.lost).rfind(' ') + 1);
        // Exactly two lines are expected from two frames, the missing file first and then the node
        // that wanted it; reporting again in the second frame would add lines and fail the
        // comparison.
        EXPECT_EQ(logLinesWithoutLocalReads(), (std::vector<std::string>{"ERROR: file not found: " + file,
                                                                         "ERROR: " + std::string(c.lost) + " of node " +
                                                                             c.node + " does not exist"}))
            << logText();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
} // namespace
