#include "graph/mivoDagPath.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagWalk.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "render/mivoPassLog.h"

#include <algorithm>
#include <iterator>
#include <utility>

// --- mivoDagPath

mivoDagPath::mivoDagPath(mivoDagNode* node) : m_node(node), m_children(new mivoDagPaths) {}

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

void mivoDagPath::setParent(mivoDagPath* parent)
{
    m_parent = parent;
    forgetPathNames();
}

std::string mivoDagPath::parentPathName() const
{
    return m_parent ? m_parent->pathName() : std::string();
}

std::string mivoDagPath::nodePathSegment() const
{
    return "|" + m_node->name();
}

const std::string& mivoDagPath::pathName() const
{
    if (m_pathNameKnown)
        return m_pathName;
    // The segments up to the nearest path whose name is known, joined once.
    std::vector<const mivoDagPath*> chain;
    const mivoDagPath* known = m_parent;
    for (const mivoDagPath* path = this; path != nullptr && !path->m_pathNameKnown; path = path->m_parent)
    {
        chain.push_back(path);
        known = path->m_parent;
    }
    std::string name = known != nullptr ? known->m_pathName : std::string();
    for (size_t i = chain.size(); i-- > 0;)
        name.append("|").append(chain[i]->m_node->name());
    m_pathName = std::move(name);
    m_pathNameKnown = true;
    return m_pathName;
}

void mivoDagPath::forgetPathNames()
{
    std::vector<mivoDagPath*> pending{this};
    while (!pending.empty())
    {
        mivoDagPath* path = pending.back();
        pending.pop_back();
        path->m_pathNameKnown = false;
        path->m_pathName = std::string();
        pending.insert(pending.end(), path->m_children->paths().begin(), path->m_children->paths().end());
    }
}

void mivoDagPath::readWorldMatrix()
{
    if (!m_worldMatrixHandle.isNull())
    {
        mivoStatus status;
        m_worldMatrixHandle.getMatrix(status, m_worldMatrix);
    }
    m_worldMatrixDirty = 0;
}

const mivoMatrix& mivoDagPath::worldMatrix()
{
    if (m_worldMatrixDirty == 0)
        return m_worldMatrix;
    if (m_parent == nullptr || m_parent->m_worldMatrixDirty == 0)
    {
        readWorldMatrix();
        return m_worldMatrix;
    }
    // A parent's compute pushes its world matrix into its children's "pm":
    // the dirty paths above are read first, from the topmost one down.
    std::vector<mivoDagPath*> dirty;
    for (mivoDagPath* path = this; path != nullptr && path->m_worldMatrixDirty != 0; path = path->m_parent)
        dirty.push_back(path);
    for (size_t i = dirty.size(); i-- > 0;)
    {
        if (dirty[i]->m_worldMatrixDirty != 0)
            dirty[i]->readWorldMatrix();
    }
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
    std::vector<mivoDagPath*> pending{this};
    while (!pending.empty())
    {
        mivoDagPath* path = pending.back();
        pending.pop_back();
        if (path->m_worldMatrixDirty != 0)
            continue;
        path->m_worldMatrixDirty = 1;
        pending.insert(pending.end(), path->m_children->paths().begin(), path->m_children->paths().end());
    }
}

mivoDagPath* mivoDagPath::findByPathName(const std::string& name)
{
    const std::string& own = pathName();
    if (name.compare(0, own.size(), own) != 0)
        return nullptr;
    // A child's name is its parent's followed by "|" and the child node's
    // name: only paths whose name begins the one sought can lead to it. Each
    // pending path is paired with the length of its name.
    std::vector<std::pair<mivoDagPath*, size_t>> pending{{this, own.size()}};
    while (!pending.empty())
    {
        const auto [path, length] = pending.back();
        pending.pop_back();
        if (length == name.size())
            return path;
        const std::vector<mivoDagPath*>& children = path->m_children->paths();
        for (size_t i = children.size(); i-- > 0;)
        {
            const std::string& segment = children[i]->m_node->name();
            if (name.size() > length + segment.size() && name[length] == '|' &&
                name.compare(length + 1, segment.size(), segment) == 0)
                pending.emplace_back(children[i], length + 1 + segment.size());
        }
    }
    return nullptr;
}

mivoDagPath* mivoDagPath::removeDescendant(const std::string& name)
{
    return m_children->removeByPathName(name);
}

bool mivoDagPath::enterVisit(int32_t& cullMode, int32_t& inLayer) const
{
    if (m_node == nullptr)
        return false;
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoView* view = services ? services->currentView() : nullptr;
    if (view == nullptr)
        return false;

    if (cullMode == mivoFrustum::kPartlyInside)
        cullMode = view->frustum().classifyBox(m_boundingBox);
    if (view->cullingDisabled())
        cullMode = mivoFrustum::kPartlyInside;
    if (cullMode == mivoFrustum::kOutside || !m_boundingBox.nonEmpty)
        return false;

    if (inLayer == 0)
    {
        const mivoNodeContainer* scene = m_node->container();
        if (scene == nullptr || scene->renderLayerAttribute() != 0)
            inLayer = 1;
        else
            inLayer = m_node->isInRenderLayer(scene->renderLayerId()) ? 1 : 0;
    }
    return true;
}

void mivoDagPath::drawVisited()
{
    // What the node throws from its draw stops here, logged once: the node
    // is left out of this frame, the rest is drawn.
    try
    {
        const mivoDependencyNode* node = m_node;
        const mivoPassAsker asker([node] { return node->typeName() + " '" + node->name() + "'"; });
        m_node->draw(this);
    }
    catch (...)
    {
        m_node->reportEscapedException(mivoDependencyNode::Call::draw);
    }
}

void mivoDagPath::visit(int cullMode, int inLayer)
{
    // Stage 0: decide about the path and hand its children to the walk;
    // stage 1: draw it once everything below has been drawn.
    mivoDagWalk walk;
    walk.push({this, cullMode, inLayer, 0});
    while (!walk.empty())
    {
        const size_t top = walk.size() - 1;
        mivoDagWalk::Step step = walk.at(top);
        if (step.stage != 0)
        {
            walk.pop();
            if (step.inLayer != 0)
                step.path->drawVisited();
            continue;
        }
        if (!step.path->enterVisit(step.cullMode, step.inLayer))
        {
            walk.pop();
            continue;
        }
        walk.at(top) = {step.path, step.cullMode, step.inLayer, 1};
        // A node that throws from its own visit is not drawn this frame;
        // the children it handed over before are.
        try
        {
            walk.ask(step.path, [&] { step.path->m_node->visitChildren(step.path, step.cullMode, step.inLayer); });
        }
        catch (...)
        {
            walk.at(top).inLayer = 0;
            step.path->m_node->reportEscapedException(mivoDependencyNode::Call::draw);
        }
    }
}

void mivoDagPath::visitAll()
{
    // Stage 1 draws the path after its children; a node that threw from
    // its own visit (stage 2) is left out of this frame, logged once.
    mivoDagWalk walk;
    walk.push({this, 0, 0, 0});
    while (!walk.empty())
    {
        // Drawing a whole scene once is long work before its first frame,
        // which the program no longer wants once it has been asked to end.
        if (mivoEngineServices::isQuitRequested())
            return;
        const size_t top = walk.size() - 1;
        mivoDagPath* path = walk.at(top).path;
        const uint8_t stage = walk.at(top).stage;
        if (stage != 0)
        {
            walk.pop();
            if (stage == 1)
            {
                try
                {
                    path->m_node->drawUnculled(path);
                }
                catch (...)
                {
                    path->m_node->reportEscapedException(mivoDependencyNode::Call::draw);
                }
            }
            continue;
        }
        walk.at(top).stage = 1;
        try
        {
            walk.ask(path, [&] { path->m_node->visitChildrenAll(path); });
        }
        catch (...)
        {
            walk.at(top).stage = 2;
            path->m_node->reportEscapedException(mivoDependencyNode::Call::draw);
        }
    }
}

void mivoDagPath::serialize(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    status.set(mivoStatus::kSuccess);
    std::vector<mivoDagPath*> pending{this};
    while (!pending.empty())
    {
        mivoDagPath* path = pending.back();
        pending.pop_back();
        if (path->m_instanceNumber != 0)
            continue;
        path->m_node->writeCreateNodeLine(status, script, binary);
        if (status.failed())
            return;
        const std::vector<mivoDagPath*>& children = path->m_children->paths();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

int32_t mivoDagPath::instanceCount() const
{
    return static_cast<int32_t>(m_node->dagPaths().size());
}

// --- mivoDagPaths

void mivoDagPaths::add(mivoDagPath* path)
{
    m_paths.push_back(path);
    path->forgetPathNames();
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
    const auto found = std::find(m_paths.rbegin(), m_paths.rend(), path);
    const uint64_t passed = static_cast<uint64_t>(std::distance(m_paths.rbegin(), found));
    s_removalSteps += passed;
    if (found == m_paths.rend())
        return false;
    // The entry itself, and the ones after it that the erase moves down.
    s_removalSteps += 1 + passed;
    m_paths.erase(std::next(found).base());
    return true;
}

void mivoDagPaths::eraseAt(size_t index)
{
    s_removalSteps += m_paths.size() - index;
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index));
}

void mivoDagPaths::clear()
{
    s_removalSteps += m_paths.size();
    m_paths.clear();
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
    // Every listed path of a list is looked at before any list below it, and
    // the lists below in order. A list is searched only below a path whose
    // name begins the one sought; each pending list is paired with the
    // length of its parent's name (npos for this list, whose paths may have
    // different parents).
    std::vector<std::pair<mivoDagPaths*, size_t>> pending{{this, std::string::npos}};
    while (!pending.empty())
    {
        const auto [list, parentLength] = pending.back();
        pending.pop_back();
        std::vector<std::pair<mivoDagPaths*, size_t>> below;
        for (size_t i = 0; i < list->m_paths.size(); ++i)
        {
            mivoDagPath* path = list->m_paths[i];
            size_t length = 0;
            if (parentLength == std::string::npos)
            {
                const std::string& own = path->pathName();
                if (name.compare(0, own.size(), own) != 0)
                    continue;
                length = own.size();
            }
            else
            {
                const std::string& segment = path->node()->name();
                if (name.size() < parentLength + 1 + segment.size() || name[parentLength] != '|' ||
                    name.compare(parentLength + 1, segment.size(), segment) != 0)
                    continue;
                length = parentLength + 1 + segment.size();
            }
            if (length == name.size())
            {
                list->eraseAt(i);
                return path;
            }
            below.emplace_back(path->children(), length);
        }
        pending.insert(pending.end(), below.rbegin(), below.rend());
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

void mivoDagPaths::renumberInstances() const
{
    for (size_t i = 0; i < m_paths.size(); ++i)
        m_paths[i]->setInstanceNumber(static_cast<int32_t>(i));
}
