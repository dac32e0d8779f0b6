#pragma once

#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <string>

// The colour program: the material's colour as it is, unlit.
inline const char* const kMivoUnlitTemplate = "@vertex\n"
                                              "@uniform float4x4 mivoProjection\n"
                                              "@output float4 outPosition POSITION\n"
                                              "outPosition = mul(mivoProjection, vertexWorldPos);\n"
                                              "@fragment\n"
                                              "@output float4 outColor COLOR\n"
                                              "outColor = float4(@{col}, 1.0);\n";

// A square from (-0.5, -0.5) to (0.5, 0.5) drawn with identity matrices into
// the 64 x 64 window through a test material whose colour is the output of
// a texture node, with programs made by the shader-cache
// authoring from that node's own code.
class mivoTextureDrawFixture : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        mivoProductionData::installCacheFolders();
        registerImageLoaders();
        addWorld();
        m_material = material<mivoTestMaterialNode>("surface", "surfaceSG", m_engine);
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoMaterialDrawFixture::TearDown();
    }

    // The texture's colour output becomes the material's colour.
    void feedColor(mivoDependencyNode* texture)
    {
        mivoStatus status;
        for (const char* channel : {"r", "g", "b"})
        {
            texture->findAttribute(std::string("os") + channel)
                .connect(status, m_material->findAttribute(std::string("col") + channel));
            ASSERT_TRUE(status.ok()) << channel;
        }
    }

    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    // The three children of a vector ("t", "s") or colour ("bckg").
    static void setThree(mivoDependencyNode* node, const std::string& name, float x, float y, float z)
    {
        const mivoAttributeHandle three = node->findAttribute(name);
        const float values[] = {x, y, z};
        mivoStatus status;
        for (int i = 0; i < 3; ++i)
        {
            three.child(i).setFloat(status, values[i]);
            three.child(i).propagateDirty();
        }
    }

    // Authors the material's programs and draws the square.
    mivoGoldenFrame::Frame drawSquare()
    {
        EXPECT_TRUE(m_material->authorShaders("", kMivoUnlitTemplate));
        mivoTransformNode* place = add<mivoTransformNode>("square", m_world);
        mivoMeshNode* node = add<mivoMeshNode>("squareShape", place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::buildSquare(*mesh, true);
        if (m_mapSquare)
        {
            // "texCoord0" runs from 0 at the lower left corner to 1 at the upper right.
            static const float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
            mivoVertexStream* coordinates = mesh->findVertexStream("texCoord0");
            float* uv = coordinates->lock(6, true);
            for (int i = 0; i < 6; ++i)
            {
                uv[4 * i] = kCorners[i][0];
                uv[4 * i + 1] = kCorners[i][1];
            }
            coordinates->unlock();
        }
        joinEngine(node, mesh, m_engine, 0);

        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().clear(3);
        renderer().setDepthFunction(515);
        renderer().applyRenderState();
        node->draw(node->dagPath());
        return mivoGoldenFrame::readBack(renderer(), kWidth, kHeight);
    }

    mivoTestMaterialNode* m_material = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
    // The square's "texCoord0" spans the picture once (else it is 0 everywhere).
    bool m_mapSquare = false;
};
