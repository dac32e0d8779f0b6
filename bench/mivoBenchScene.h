#pragma once

#include "graph/mivoNodeContainer.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoNativeMeshNode.h"

#include <benchmark/benchmark.h>
#include <string>

// The scene of a mesh node's benchmark: a root transform "world", nodes
// added the way the scene loader adds them (the next id, owned by the
// scene), and one evaluation of the mesh with a float input switched
// between two values, so that every call rebuilds it.
class mivoBenchScene
{
public:
    mivoBenchScene()
    {
        world = new mivoTransformNode("world", &container);
        add(world, nullptr);
    }

    // A node outside the hierarchy (a set).
    void add(mivoDependencyNode* node)
    {
        node->setId(++m_ids);
        container.add(node);
    }

    // A DAG node under `parent`'s first path; the root without one.
    void add(mivoDagNode* node, mivoDagNode* parent)
    {
        add(node);
        mivoStatus status;
        node->addParent(status, parent ? parent->dagPath() : nullptr);
    }

    // Sets `input` of `mesh` to the one of `first` and `second` it did not
    // hold last time, then pulls the mesh.
    void rebuild(mivoNativeMeshNode* mesh, const std::string& input, float first, float second)
    {
        m_second = !m_second;
        mivoStatus status;
        const mivoAttributeHandle plug = mesh->findAttribute(input);
        plug.setFloat(status, m_second ? second : first);
        plug.propagateDirty();
        benchmark::DoNotOptimize(mesh->outputMesh());
    }

    mivoNodeContainer container;
    mivoTransformNode* world = nullptr;

private:
    int m_ids = 0;
    bool m_second = false;
};
