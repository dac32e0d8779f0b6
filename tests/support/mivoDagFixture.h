#pragma once

#include "graph/mivoNodeContainer.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGraphFixture.h"
#include "tests/support/mivoTestDagNodes.h"

#include <string>
#include <vector>

// A scene with a root DAG node "world" (a test shape without a box of its
// own) and helpers that add nodes under it the way the scene loader does:
// with the next id, owned by the scene.
class mivoDagFixture : public mivoGraphFixture
{
protected:
    mivoDagFixture();

    // A new node of type T in the scene, attached under parent's first path.
    template <class T> T* add(const std::string& name, mivoDagNode* parent)
    {
        T* node = new T(name, &m_scene);
        own(node, parent);
        return node;
    }
    mivoTestShapeNode* shape(const std::string& name, mivoDagNode* parent)
    {
        return add<mivoTestShapeNode>(name, parent);
    }

public:
    // Sets a vector attribute ("t", "r", "s"...) and propagates.
    static void setVector(mivoDependencyNode* node, const std::string& name, float x, float y, float z);
    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value);
    static void setFloat(mivoDependencyNode* node, const std::string& name, float value);
    // A vertex stream's elements (four floats each); empty without a stream.
    static std::vector<float> readStream(mivoVertexStream* stream);
    // The translation row of the path's world matrix.
    static mivoVector4 worldPosition(mivoDagPath* path);

protected:
    // Fills every path's box from the root.
    void computeBoxes();

    mivoNodeContainer m_scene;
    mivoTestShapeNode* m_world = nullptr;

private:
    void own(mivoDagNode* node, mivoDagNode* parent);

    int32_t m_nextId = 0;
};
