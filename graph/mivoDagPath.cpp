#include "graph/mivoDagPath.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "render/mivoPassLog.h"

#include <algorithm>

// --- mivoDagPath

mivoDagPath::mivoDagPath(mivoDagNode* node)
    : m_node(node), m_pathName(internPathName(std::string())), m_children(new mivoDagPaths)
{
}

mivoDagPath::~mivoDagPath()
{
    if (!m_children->empty())
    {
        logError("dag children vector not empty while deleting!");
        // The children outlive this path: they must not point back at it.
        for (mivoDagPath* child : m_children->paths())
        {
            if (child->m_parent == this)
                child->setParent(nullptr);
        }
    }
    if (m_parent != nullptr)
        m_parent->m_children->remove(this);
    delete m_children;
}

const std::string* mivoDagPath::internPathName(const std::string& name)
{
    return mivoDependencyNode::internName(name);
}

void mivoDagPath::setParent(mivoDagPath* parent)
{
    m_parent = parent;
    rebuildPathName();
}

std::string mivoDagPath::parentPathName() const
{
    return m_parent ? m_parent->pathName() : std::string();
}

std::string mivoDagPath::nodePathSegment() const
{
    return "|" + m_node->name();
}

void mivoDagPath::rebuildPathName()
{
    m_pathName = internPathName(parentPathName() + nodePathSegment());
    m_children->rebuildPathNames();
}

const mivoMatrix& mivoDagPath::worldMatrix()
{
    if (m_worldMatrixDirty == 0)
        return m_worldMatrix;
    // The parent's compute pushes its world matrix into this instance's "pm".
    if (m_parent != nullptr)
        m_parent->worldMatrix();
    if (!m_worldMatrixHandle.isNull())
    {
        mivoStatus status;
        m_worldMatrixHandle.getMatrix(status, m_worldMatrix);
    }
    m_worldMatrixDirty = 0;
    return m_worldMatrix;
}

const mivoMatrix& mivoDagPath::parentWorldMatrix()
{
    return m_parent ? m_parent->worldMatrix() : mivoMatrix::identity;
}

void mivoDagPath::invalidateWorldMatrix()
{
    if (m_worldMatrixDirty != 0)
        return;
    m_worldMatrixDirty = 1;
    for (mivoDagPath* child : m_children->paths())
        child->invalidateWorldMatrix();
}

mivoDagPath* mivoDagPath::findByPathName(const std::string& name)
{
    if (pathName() == name)
        return this;
    return m_children->findByPathName(name);
}

mivoDagPath* mivoDagPath::removeDescendant(const std::string& name)
{
    return m_children->removeByPathName(name);
}

void mivoDagPath::visit(int cullMode, int inLayer)
{
    if (m_node == nullptr)
        return;
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoView* view = services ? services->currentView() : nullptr;
    if (view == nullptr)
        return;

    if (cullMode == mivoFrustum::kPartlyInside)
        cullMode = view->frustum().classifyBox(m_boundingBox);
    if (view->cullingDisabled())
        cullMode = mivoFrustum::kPartlyInside;
    if (cullMode == mivoFrustum::kOutside || !m_boundingBox.nonEmpty)
        return;

    if (inLayer == 0)
    {
        const mivoNodeContainer* scene = m_node->container();
        if (scene == nullptr || scene->renderLayerAttribute() != 0)
            inLayer = 1;
        else
            inLayer = m_node->isInRenderLayer(scene->renderLayerId()) ? 1 : 0;
    }

    // What the node throws from its own visit or draw stops here, logged
    // once: the node is left out of this frame, the rest is drawn. A child's
    // fault stops at the child's own visit.
    try
    {
        m_node->visitChildren(this, cullMode, inLayer);
        if (inLayer != 0)
        {
            const mivoDependencyNode* node = m_node;
            const mivoPassAsker asker([node] { return node->typeName() + " '" + node->name() + "'"; });
            m_node->draw(this);
        }
    }
    catch (...)
    {
        m_node->reportEscapedException(mivoDependencyNode::Call::draw);
    }
}

void mivoDagPath::visitAll()
{
    try
    {
        m_node->visitChildrenAll(this);
        m_node->drawUnculled(this);
    }
    catch (...)
    {
        m_node->reportEscapedException(mivoDependencyNode::Call::draw);
    }
}

void mivoDagPath::serialize(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    status.set(mivoStatus::kSuccess);
    if (m_instanceNumber != 0)
        return;
    m_node->writeCreateNodeLine(status, script, binary);
    if (status.ok())
        m_children->serialize(status, script, binary);
}

int32_t mivoDagPath::instanceCount() const
{
    return static_cast<int32_t>(m_node->dagPaths().size());
}

// --- mivoDagPaths

void mivoDagPaths::add(mivoDagPath* path)
{
    m_paths.push_back(path);
    path->rebuildPathName();
}

mivoStatus mivoDagPaths::insertAt(mivoDagPath* path, size_t index)
{
    if (index > m_paths.size())
        return mivoStatus(mivoStatus::kFailure);
    m_paths.insert(m_paths.begin() + static_cast<std::ptrdiff_t>(index), path);
    return mivoStatus();
}

bool mivoDagPaths::remove(const mivoDagPath* path)
{
    const auto found = std::find(m_paths.begin(), m_paths.end(), path);
    if (found == m_paths.end())
        return false;
    m_paths.erase(found);
    return true;
}

void mivoDagPaths::eraseAt(size_t index)
{
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index));
}

mivoDagPath* mivoDagPaths::findByPathName(const std::string& name) const
{
    for (mivoDagPath* path : m_paths)
    {
        if (mivoDagPath* found = path->findByPathName(name))
            return found;
    }
    return nullptr;
}

mivoDagPath* mivoDagPaths::removeByPathName(const std::string& name)
{
    for (size_t i = 0; i < m_paths.size(); ++i)
    {
        if (m_paths[i]->pathName() == name)
        {
            mivoDagPath* path = m_paths[i];
            eraseAt(i);
            return path;
        }
    }
    for (mivoDagPath* path : m_paths)
    {
        if (mivoDagPath* found = path->removeDescendant(name))
            return found;
    }
    return nullptr;
}

void mivoDagPaths::serialize(mivoStatus& status, std::ostream& script, std::ostream& binary) const
{
    status.set(mivoStatus::kSuccess);
    for (mivoDagPath* path : m_paths)
    {
        path->serialize(status, script, binary);
        if (status.failed())
            return;
    }
}

void mivoDagPaths::rebuildPathNames() const
{
    for (mivoDagPath* path : m_paths)
        path->rebuildPathName();
}

void mivoDagPaths::renumberInstances() const
{
    for (size_t i = 0; i < m_paths.size(); ++i)
        m_paths[i]->setInstanceNumber(static_cast<int32_t>(i));
}
