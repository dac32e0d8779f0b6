/*
 * Builds small scenes by connecting node attributes and reads the window's pixels back.
 * connectMaterial links a material to its shading engine, and joinEngine ties a mesh to that
 * engine twice, by the engine's id in the mesh data and by a connection between the nodes.
 * TearDown takes this apart in the reverse direction, ahead of the base fixture.
 */
#include "tests/support/mivoMaterialDrawFixture.h"

#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoShaderAuthor.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <gtest/gtest.h>

void mivoMaterialDrawFixture::TearDown()
{
    // The window lets go of its view before the scene's nodes go, so it is never left with a view
    // of a cleared scene.
    m_app.window()->setCurrentView(nullptr);
    m_scene.clear();
    mivoGLAppTestFixture::TearDown();
}

bool mivoMaterialDrawFixture::authorFrontFaceShader(int32_t programNumber)
{
    mivoShaderAuthor author(programNumber);
    std::string error;
    const bool authored =
        author.author(nullptr, "", "frontFaceShader", mivoTestMaterialNode::engineTemplate("frontFaceShader.cg"), error)
            .ok();
    EXPECT_TRUE(authored) << error;
    return authored && author.writeFiles("mivo");
}

void mivoMaterialDrawFixture::addWorld()
{
    m_world = add<mivoTransformNode>("world", nullptr);
    m_scene.setRootNode(m_world);
}

void mivoMaterialDrawFixture::connectMaterial(mivoDependencyNode* material, mivoShadingEngineNode* engine)
{
    mivoStatus status;
    material->findAttribute("oc").connect(status, engine->findAttribute("ss"));
    EXPECT_TRUE(status.ok()) << material->name();
}

void mivoMaterialDrawFixture::joinEngine(mivoMeshNode* node, mivoMesh* mesh, mivoShadingEngineNode* engine,
                                         int32_t member)
{
    // The id goes to entry [0][0], which is the entry just added only when the list was empty
    // before.
    mesh->shaderDataLists().resize(1);
    mesh->shaderDataLists()[0].emplace_back();
    mesh->shaderDataLists()[0][0].shadingEngineId = engine->id();
    mivoStatus status;
    node->findAttribute("iog[0]").connect(status, engine->findAttribute("dsm[" + std::to_string(member) + "]"));
    EXPECT_TRUE(status.ok()) << node->name();
}

std::array<int, 4> mivoMaterialDrawFixture::pixel(int x, int y)
{
    uint8_t rgba[4] = {};
    mivoStatus status;
    renderer().readPixels(status, x, y, 1, 1, rgba, sizeof rgba, false);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
