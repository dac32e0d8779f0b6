/*
 * Gives tests a small scene of DAG nodes under one root, with short ways to write attributes and
 * read results. The constructor registers the node types and empties the shared draw log before it
 * makes the root. Each setter writes a value and then calls propagateDirty on the same handle.
 */
#include "tests/support/mivoDagFixture.h"

mivoDagFixture::mivoDagFixture()
{
    registerTestDagNodeTypeNames(*m_app.pipeline());
    mivoTestShapeNode::drawLog.clear();
    m_world = shape("world", nullptr);
    m_scene.setRootNode(m_world);
}

// Ids come from a counter raised before use, so the root, made first with a null parent, gets id 1
// and the next node 2.
void mivoDagFixture::own(mivoDagNode* node, mivoDagNode* parent)
{
    node->setId(++m_nextId);
    m_scene.add(node);
    mivoStatus status;
    node->addParent(status, parent ? parent->dagPath() : nullptr);
}

void mivoDagFixture::setVector(mivoDependencyNode* node, const std::string& name, float x, float y, float z)
{
    const mivoAttributeHandle vector = node->findAttribute(name);
    const float values[] = {x, y, z};
    mivoStatus status;
    for (int i = 0; i < 3; ++i)
    {
        vector.child(i).setFloat(status, values[i]);
        vector.child(i).propagateDirty();
    }
}

void mivoDagFixture::setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
{
    const mivoAttributeHandle attribute = node->findAttribute(name);
    mivoStatus status;
    attribute.setInt(status, value);
    attribute.propagateDirty();
}

void mivoDagFixture::setFloat(mivoDependencyNode* node, const std::string& name, float value)
{
    const mivoAttributeHandle attribute = node->findAttribute(name);
    mivoStatus status;
    attribute.setFloat(status, value);
    attribute.propagateDirty();
}

std::vector<float> mivoDagFixture::readStream(mivoVertexStream* stream)
{
    if (stream == nullptr || stream->count() == 0)
        return {};
    const float* data = stream->lock(stream->count(), false);
    // Copies the locked data, four floats an element: 3 elements give 12 floats.
    return std::vector<float>(data, data + 4 * stream->count());
}

mivoVector4 mivoDagFixture::worldPosition(mivoDagPath* path)
{
    return path->worldMatrix().row(3);
}

void mivoDagFixture::computeBoxes()
{
    mivoStatus status;
    mivoBoundingBox box;
    m_world->boundingBox(status, m_world->dagPath(), box);
}
