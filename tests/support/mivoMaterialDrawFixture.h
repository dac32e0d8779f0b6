#pragma once

#include "app/mivoWindow.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "tests/support/mivoGLTestFixture.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

class mivoMesh;
class mivoMeshNode;

// Materials drawing meshes into the test window: a scene whose nodes are
// added the way the scene loader adds them (the next id, owned by the
// scene), materials feeding shading engines, meshes in those engines, and
// the window's pixels read back. The scene and the current view go after
// each test.
class mivoMaterialDrawFixture : public mivoGLAppTestFixture
{
protected:
    void TearDown() override;

    // The scene's root transform "world" (m_world).
    void addWorld();
    // A new node of type T in the scene; a DAG node goes under `parent`'s
    // first path, the root without one.
    template <class T> T* add(const std::string& name, mivoDagNode* parent)
    {
        T* node = adopt(new T(name, &m_scene));
        if constexpr (std::is_base_of_v<mivoDagNode, T>)
        {
            mivoStatus status;
            node->addParent(status, parent ? parent->dagPath() : nullptr);
        }
        return node;
    }
    // A node outside the hierarchy, given the next id and owned by the scene.
    template <class T> T* adopt(T* node)
    {
        node->setId(++m_lastId);
        m_scene.add(node);
        return node;
    }
    // A material of type T feeding a new shading engine `engineName`.
    template <class T>
    T* material(const std::string& name, const std::string& engineName, mivoShadingEngineNode*& engine)
    {
        T* node = adopt(new T(name, &m_scene));
        engine = adopt(new mivoShadingEngineNode(engineName, &m_scene));
        connectMaterial(node, engine);
        return node;
    }
    // The mesh node's mesh (its "o"), one shading group of `engine`, and the
    // node the engine's member `member`.
    static void joinEngine(mivoMeshNode* node, mivoMesh* mesh, mivoShadingEngineNode* engine, int32_t member);

    // The window's pixel at (x, y), RGBA.
    std::array<int, 4> pixel(int x, int y);

    // Writes the native shaders' class-wide front-face shader, which the
    // first native shader made loads, as the program numbered from
    // `programNumber`; false (reported) when it could not be written.
    static bool authorFrontFaceShader(int32_t programNumber);

    mivoNodeContainer m_scene;
    mivoTransformNode* m_world = nullptr;
    int32_t m_lastId = 0;

private:
    static void connectMaterial(mivoDependencyNode* material, mivoShadingEngineNode* engine);
};
