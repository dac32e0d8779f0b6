/*
 * Supplies one field source per instance path of a node to whoever gathers metaobjects. The static
 * blueprints must be set by initializeAttributes before appendMetaObjects reads through them.
 * compute adds nothing to the base class: the sources are refreshed each time a list is gathered.
 */
#include "nodes/geometry/mivoMetaballNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoMetaObject.h"

mivoMetaballNode::mivoMetaballNode(const std::string& name, mivoNodeContainer* container)
    : mivoMetaObjectNode(name, container)
{
    registerNodeType<mivoMetaballNode>();
}

mivoMetaballNode::~mivoMetaballNode()
{
    unregisterNodeType<mivoMetaballNode>();
}

mivoDependencyNode* mivoMetaballNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMetaballNode(name, container);
}

void mivoMetaballNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_strength = attributes.add(createFloatBlueprint("mgn", 1.0f));
    s_cutOff = attributes.add(createFloatBlueprint("mgncoff", 0.0f));
    attributes.affects(s_strength, s_iog);
    attributes.affects(s_cutOff, s_iog);
}

void mivoMetaballNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDagNode::compute(status, plug);
}

void mivoMetaballNode::appendMetaObjects(std::vector<mivoMetaObject*>& list)
{
    float strength = 1.0f;
    float cutOff = 0.0f;
    mivoStatus status;
    mivoAttributeHandle(this, s_strength).getFloat(status, strength);
    mivoAttributeHandle(this, s_cutOff).getFloat(status, cutOff);

    const mivoDagPaths& paths = dagPaths();
    while (m_metaballs.size() < paths.size())
        m_metaballs.push_back(std::make_unique<mivoMetaball>());
    // Drops metaballs whose paths have gone: with 5 metaballs and 3 paths the last 2 are
    // destroyed, so a list gathered before this call must not be used after it.
    m_metaballs.resize(paths.size());
    for (size_t j = 0; j < paths.size(); ++j)
    {
        const mivoVector4 centre = paths[j]->worldMatrix().transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f));
        m_metaballs[j]->set(centre, strength, cutOff);
        // The list only borrows the pointer; m_metaballs stays the owner.
        list.push_back(m_metaballs[j].get());
    }
}
