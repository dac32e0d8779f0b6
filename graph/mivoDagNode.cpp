#include "graph/mivoDagNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDagWalk.h"

#include <ostream>
#include <unordered_set>

namespace
{
mivoAttributeBlueprint* notStorableNotWritable(mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    blueprint->setStorable(status, false);
    blueprint->setWritable(status, false);
    return blueprint;
}

mivoAttributeBlueprint* array(mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    blueprint->setArray(status, true);
    return blueprint;
}
} // namespace

mivoDagNode::mivoDagNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container),
      m_ownBox(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f))
{
    registerNodeType(kMivoDagNodeId);
}

mivoDagNode::~mivoDagNode()
{
    mivoStatus status;
    while (!m_paths.empty())
    {
        const size_t count = m_paths.size();
        removeParent(status, m_paths[count - 1]->parent(), true);
        if (m_paths.size() >= count)
            break;
    }
    unregisterNodeType(kMivoDagNodeId);
}

mivoDependencyNode* mivoDagNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDagNode(name, container);
}

void mivoDagNode::initializeAttributes()
{
    mivoStatus status;
    s_m = notStorableNotWritable(createMatrixBlueprint("m", mivoMatrix::identity));
    s_wm = array(notStorableNotWritable(createMatrixBlueprint("wm", mivoMatrix::identity)));
    s_pm = array(notStorableNotWritable(createMatrixBlueprint("pm", mivoMatrix::identity)));
    s_pvis = createIntBlueprint("pvis", 1);
    s_og = array(createIntBlueprint("og", 0));
    s_iog = createCompoundBlueprint("iog");
    s_iog->addChild(status, s_og);
    s_iog->setStorable(status, false);
    array(s_iog);
    s_rli = createIntBlueprint("rli", 0);
    s_rlr = createIntBlueprint("rlr", 1);
    s_rlio = createCompoundBlueprint("rlio");
    s_rlio->addChild(status, s_rli);
    s_rlio->addChild(status, s_rlr);
    array(s_rlio);

    for (mivoAttributeBlueprint* blueprint : {s_m, s_wm, s_pm, s_pvis, s_iog, s_rlio})
        addAttribute(status, blueprint);
    attributeAffects(status, s_m, s_wm);
    attributeAffects(status, s_pm, s_wm);
    attributeAffects(status, s_wm, s_iog);

    s_localMatrixCallback = mivoAttributeMessage::addDirtiedCallback(s_m, &onLocalMatrixDirtied, nullptr);
}

void mivoDagNode::releaseAttributes()
{
    // Reached for a derived type that keeps this release: the callback stays
    // while any node of the DAG type lives.
    if (s_localMatrixCallback != nullptr && instanceCount(kMivoDagNodeId) == 0)
    {
        mivoStatus status;
        mivoMessage::removeCallback(status, s_localMatrixCallback);
        s_localMatrixCallback = nullptr;
    }
}

void mivoDagNode::onLocalMatrixDirtied(mivoAttributeHandle attribute, void*)
{
    const mivoDagNode* node = static_cast<const mivoDagNode*>(attribute.node());
    for (mivoDagPath* path : node->m_paths.paths())
        path->invalidateWorldMatrix();
}

// --- Evaluation.

mivoDagPath* mivoDagNode::pathOfInstance(int32_t instance) const
{
    if (instance < 0 || instance >= static_cast<int32_t>(m_paths.size()))
        return nullptr;
    return m_paths[static_cast<size_t>(instance)];
}

void mivoDagNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() != s_wm)
    {
        mivoDependencyNode::compute(status, attribute);
        return;
    }
    status.set(mivoStatus::kSuccess);
    if (!attribute.isArrayElement())
        return;
    const int32_t instance = attribute.attribute()->arrayParentLink()->logicalIndex();
    mivoDagPath* path = pathOfInstance(instance);
    if (path == nullptr)
        return;

    mivoMatrix local;
    mivoMatrix parent;
    mivoStatus read;
    mivoAttributeHandle(this, s_m).getMatrix(read, local);
    mivoAttributeHandle(this, s_pm).elementByIndex(instance).getMatrix(read, parent);
    const mivoMatrix world = local.multiply(parent);
    attribute.setMatrix(status, world);

    // Every child instance gets this world matrix as its parent's; its "pm"
    // element is made when missing so that instances beyond the first are
    // placed as well.
    for (mivoDagPath* child : path->children()->paths())
    {
        if (child->parent() != path)
            continue;
        const mivoAttributeHandle parentMatrix =
            mivoAttributeHandle(child->node(), s_pm).elementByIndex(child->instanceNumber());
        if (parentMatrix.isNull())
            continue;
        parentMatrix.setMatrix(read, world);
        parentMatrix.propagateDirty();
    }
    status.set(mivoStatus::kSuccess);
}

// --- Names.

void mivoDagNode::setName(const std::string& name)
{
    mivoDependencyNode::setName(name);
    if (!m_paths.empty())
        m_paths[0]->forgetPathNames();
}

std::string mivoDagNode::pathName() const
{
    if (m_paths.empty() || m_paths[0]->parent() == nullptr)
        return std::string();
    return m_paths[0]->parent()->pathName();
}

mivoDagPath* mivoDagNode::dagPath() const
{
    return m_paths.empty() ? nullptr : m_paths[0];
}

bool mivoDagNode::isInRenderLayer(int32_t layerId) const
{
    const mivoAttributeHandle membership(this, s_rlio);
    const int count = membership.numElements();
    for (int i = 0; i < count; ++i)
    {
        const mivoAttributeHandle element = membership.elementAt(i);
        if (element.isNull() || element.attribute()->incomingConnection() == nullptr)
            continue;
        int32_t id = 0;
        mivoStatus status;
        element.child("rli").getInt(status, id);
        if (id == layerId)
            return true;
    }
    return false;
}

// --- Drawing.

void mivoDagNode::visitChildren(mivoDagPath* path, int cullMode, int inLayer)
{
    if (mivoDagWalk* walk = mivoDagWalk::askedFor(path))
    {
        walk->takeChildren(path, cullMode, inLayer);
        return;
    }
    const mivoDagPaths& children = *path->children();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->parent() == path)
            children[i]->visit(cullMode, inLayer);
    }
}

void mivoDagNode::visitChildrenAll(mivoDagPath* path)
{
    if (mivoDagWalk* walk = mivoDagWalk::askedFor(path))
    {
        walk->takeChildren(path);
        return;
    }
    const mivoDagPaths& children = *path->children();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->parent() == path)
            children[i]->visitAll();
    }
}

bool mivoDagNode::isHiddenBox(mivoDagPath* path, mivoBoundingBox& box) const
{
    int32_t visible = 1;
    mivoStatus read;
    mivoAttributeHandle(this, s_pvis).getInt(read, visible);
    if (visible != 0)
        return false;
    mivoBoundingBox empty;
    empty.nonEmpty = 0;
    path->boundingBox() = empty;
    box = empty;
    return true;
}

void mivoDagNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (mivoDagWalk* walk = mivoDagWalk::askedFor(path))
    {
        // One step of a walk: the children's boxes come first, then the
        // walk joins them (joinChildBoxes).
        if (!isHiddenBox(path, box))
            walk->takeChildren(path);
        return;
    }
    // Stage 0: ask the node for the path's box (a box of its own, or its
    // children handed to the walk); stage 1: join the children's boxes.
    mivoDagWalk walk;
    walk.push({path, 0, 0, 0});
    while (!walk.empty())
    {
        const size_t top = walk.size() - 1;
        mivoDagPath* step = walk.at(top).path;
        if (walk.at(top).stage != 0)
        {
            walk.pop();
            step->node()->joinChildBoxes(step);
            continue;
        }
        // Asking a node for its box computes its surface: a large scene takes
        // long, which a program asked to end no longer wants.
        if (mivoEngineServices::isQuitRequested())
            break;
        mivoStatus stepStatus;
        mivoBoundingBox stepBox;
        if (walk.ask(step, [&] { step->node()->boundingBox(stepStatus, step, stepBox); }))
            walk.at(top).stage = 1;
        else
            walk.pop();
    }
    box = path->boundingBox();
}

void mivoDagNode::joinChildBoxes(mivoDagPath* path)
{
    mivoBoundingBox empty;
    empty.nonEmpty = 0;

    mivoBoundingBox accumulated;
    int count = 0;
    for (mivoDagPath* child : path->children()->paths())
    {
        if (child->parent() != path)
            continue;
        const mivoBoundingBox& childBox = child->boundingBox();
        if (!childBox.bounded)
            accumulated.bounded = 0;
        if (!childBox.nonEmpty)
            continue;
        if (accumulated.bounded)
        {
            if (count == 0)
            {
                accumulated = childBox;
                accumulated.makeAxisAligned();
            }
            else
            {
                accumulated.merge(childBox);
            }
        }
        ++count;
    }
    path->boundingBox() = count > 0 ? accumulated : empty;
}

void mivoDagNode::draw(mivoDagPath*) {}

void mivoDagNode::drawUnculled(mivoDagPath* path)
{
    draw(path);
}

void mivoDagNode::collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths)
{
    if (mivoDagWalk* walk = mivoDagWalk::askedFor(path))
    {
        walk->takeChildren(path);
        return;
    }
    // Depth first, in the children's order: each path is asked as it comes
    // off the walk, and what it hands over is done before its next sibling.
    mivoDagWalk walk;
    walk.takeChildren(path);
    while (!walk.empty())
    {
        mivoDagPath* step = walk.at(walk.size() - 1).path;
        walk.pop();
        walk.ask(step, [&] { step->node()->collectMeshes(step, meshes, paths); });
    }
}

// --- Hierarchy.

bool mivoDagNode::isInOwnSubtree(const mivoDagPath* path) const
{
    // A node not yet in the hierarchy has nothing below it.
    if (m_paths.empty())
        return false;
    for (const mivoDagPath* p = path; p != nullptr; p = p->parent())
    {
        if (p->node() == this)
            return true;
    }
    return false;
}

void mivoDagNode::requestParentWorldMatrix(mivoDagPath* path)
{
    mivoAttributeHandle(this, s_wm).propagateDirty();
    if (mivoDagPath* parent = path->parent())
    {
        // The parent pushes its world matrix into every child instance when
        // its own "wm" element computes: make it compute again.
        mivoAttributeHandle(parent->node(), s_wm).propagateDirty();
        parent->invalidateWorldMatrix();
    }
    else
    {
        mivoStatus status;
        const mivoAttributeHandle parentMatrix = mivoAttributeHandle(this, s_pm).elementByIndex(path->instanceNumber());
        parentMatrix.setMatrix(status, mivoMatrix::identity);
        parentMatrix.propagateDirty();
    }
    path->invalidateWorldMatrix();
}

void mivoDagNode::renumberPaths()
{
    m_paths.renumberInstances();
    const mivoAttributeHandle worldMatrices(this, s_wm);
    const mivoAttributeHandle parentMatrices(this, s_pm);
    for (size_t i = 0; i < m_paths.size(); ++i)
    {
        mivoDagPath* path = m_paths[i];
        const mivoAttributeHandle element = worldMatrices.elementByIndex(static_cast<int>(i));
        parentMatrices.elementByIndex(static_cast<int>(i));
        if (path->worldMatrixHandle() == element)
            continue;
        // A path that moved to another number reads that number's elements.
        path->setWorldMatrixHandle(element);
        requestParentWorldMatrix(path);
    }
}

mivoDagPath* mivoDagNode::attachUnder(mivoStatus& status, mivoDagPath* parentPath, bool underOwnInstance)
{
    status.set(mivoStatus::kSuccess);
    if (underOwnInstance)
    {
        logError("mivoDagNode::addParent(): " + name() + " cannot be parented under its own instance " +
                 parentPath->pathName());
        status.set(mivoStatus::kFailure);
        return nullptr;
    }
    mivoDagPath* path = nullptr;
    for (mivoDagPath* existing : m_paths.paths())
    {
        if (existing->parent() == parentPath)
            return nullptr;
        if (path == nullptr && existing->parent() == nullptr)
            path = existing;
    }
    if (path == nullptr)
    {
        path = new mivoDagPath(this);
        m_paths.add(path);
        renumberPaths();
    }

    if (parentPath != nullptr)
    {
        path->setParent(parentPath);
        parentPath->children()->add(path);
        requestParentWorldMatrix(path);
    }
    mivoAttributeHandle(this, s_wm).propagateDirty();
    return path;
}

void mivoDagNode::addParent(mivoStatus& status, mivoDagPath* parentPath)
{
    mivoDagPath* path = attachUnder(status, parentPath, parentPath != nullptr && isInOwnSubtree(parentPath));
    if (path == nullptr || m_paths[0]->children()->empty())
        return;

    // Everything below the first instance gets an instance below the new
    // path, depth first in the children's order, as nested calls would do
    // it. A pending entry without a node leaves its path's chain.
    struct Pending
    {
        mivoDagNode* node;
        mivoDagPath* parent;
    };
    std::vector<Pending> pending;
    const auto pendBelow = [&pending](mivoDagNode* node, mivoDagPath* newPath)
    {
        const std::vector<mivoDagPath*> below = node->m_paths[0]->children()->paths();
        for (size_t i = below.size(); i-- > 0;)
        {
            if (below[i]->parent() != newPath)
                pending.push_back({below[i]->node(), newPath});
        }
    };
    // The nodes on the chain above the path being attached under: a node
    // found there would go under its own instance.
    std::unordered_set<const mivoDagNode*> chain;
    for (const mivoDagPath* above = path; above != nullptr; above = above->parent())
        chain.insert(above->node());
    pendBelow(this, path);
    while (!pending.empty())
    {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.node == nullptr)
        {
            chain.erase(next.parent->node());
            continue;
        }
        mivoStatus childStatus;
        mivoDagPath* childPath = next.node->attachUnder(childStatus, next.parent, chain.contains(next.node));
        if (childPath == nullptr || next.node->m_paths[0]->children()->empty())
            continue;
        pending.push_back({nullptr, childPath});
        chain.insert(next.node);
        pendBelow(next.node, childPath);
    }
}

mivoDagPath* mivoDagNode::detachFrom(mivoDagPath* parentPath, bool force, bool parentGoes)
{
    for (mivoDagPath* existing : m_paths.paths())
    {
        if (existing->parent() != nullptr)
            mivoAttributeHandle(existing->parent()->node(), s_wm).propagateDirty();
    }

    size_t index = 0;
    while (index < m_paths.size() && m_paths[index]->parent() != parentPath)
        ++index;
    if (index == m_paths.size())
        return nullptr;
    mivoDagPath* path = m_paths[index];
    if (parentPath != nullptr)
    {
        mivoAttributeHandle(this, s_wm).propagateDirty();
        // By identity: siblings of equal names share their path name.
        if (!parentGoes)
            parentPath->children()->remove(path);
    }
    if (force || m_paths.size() > 1)
    {
        // No longer listed: its deletion does not look for it again, which
        // would cost a pass over every sibling left.
        path->forgetParent();
        return path;
    }
    path->setParent(nullptr);
    requestParentWorldMatrix(path);
    return nullptr;
}

void mivoDagNode::deletePath(mivoDagPath* path)
{
    for (size_t i = 0; i < m_paths.size(); ++i)
    {
        if (m_paths[i] == path)
        {
            m_paths.eraseAt(i);
            break;
        }
    }
    delete path;
    renumberPaths();
}

void mivoDagNode::removeParent(mivoStatus& status, mivoDagPath* parentPath, bool force)
{
    status.set(mivoStatus::kSuccess);
    // A detached path that is to go takes the instances below it first,
    // depth first in their order, as nested calls would do it.
    struct Removal
    {
        mivoDagNode* node;
        mivoDagPath* path;
        std::vector<mivoDagPath*> below;
        size_t next;
    };
    std::vector<Removal> removals;
    // The children of a path that goes leave its list all at once, after the
    // last of them, rather than each searched for and erased.
    const auto detach = [&removals, force](mivoDagNode* node, mivoDagPath* parent, bool parentGoes)
    {
        if (mivoDagPath* path = node->detachFrom(parent, force, parentGoes))
            removals.push_back({node, path, path->children()->paths(), 0});
    };
    detach(this, parentPath, false);
    while (!removals.empty())
    {
        Removal& top = removals.back();
        if (top.next < top.below.size())
        {
            mivoDagPath* child = top.below[top.next++];
            detach(child->node(), top.path, true);
            continue;
        }
        mivoDagNode* node = top.node;
        mivoDagPath* path = top.path;
        removals.pop_back();
        path->children()->clear();
        node->deletePath(path);
    }
}

void mivoDagNode::collectDescendantsOfType(std::vector<mivoDagNode*>& nodes, int32_t typeId)
{
    std::vector<mivoDagNode*> pending{this};
    while (!pending.empty())
    {
        mivoDagNode* node = pending.back();
        pending.pop_back();
        if (node->isOfType(typeId))
            nodes.push_back(node);
        if (node->m_paths.empty())
            continue;
        const std::vector<mivoDagPath*>& children = node->m_paths[0]->children()->paths();
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back(children[i]->node());
    }
}

void mivoDagNode::writeParentLines(std::ostream& script) const
{
    for (size_t i = 1; i < m_paths.size(); ++i)
    {
        // A further root instance has no parent to name.
        if (const mivoDagPath* parent = m_paths[i]->parent())
            script << "PA " << id() << " " << parent->pathName() << "\n";
    }
}
