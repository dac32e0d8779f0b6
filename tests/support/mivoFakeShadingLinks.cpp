/*
 * Builds a small graph of nodes, attributes and texture holders, then answers the shading link
 * queries from it. A test adds entries with the add methods, which return references it can go on
 * editing, for instance to attach a texture or a matrix. Queries receive opaque handles, turn them
 * back into those entries with get, and hand out further handles the same way. Lookups walk the
 * lists from the front, so the first of two matching entries wins.
 */
#include "tests/support/mivoFakeShadingLinks.h"

// Finds or creates: asking twice for id 7 gives the same node, so attributes added under one id
// share it.
mivoFakeShadingLinks::Node& mivoFakeShadingLinks::node(int32_t id)
{
    for (Node& existing : m_nodes)
        if (existing.id == id)
            return existing;
    return m_nodes.emplace_back(Node{id});
}

mivoFakeShadingLinks::Attribute& mivoFakeShadingLinks::addAttribute(int32_t nodeId, const std::string& plugName,
                                                                    int32_t type)
{
    Attribute& added = m_attributes.emplace_back();
    added.type = type;
    added.plugName = plugName;
    // The short name is what follows the last dot: "lamp.color.x" gives "x". Without a dot rfind
    // returns npos, and adding 1 wraps to 0, which keeps the whole name.
    added.shortName = plugName.substr(plugName.rfind('.') + 1);
    added.node = &node(nodeId);
    return added;
}

mivoFakeShadingLinks::Attribute& mivoFakeShadingLinks::addFloat(int32_t nodeId, const std::string& plugName,
                                                                float value)
{
    Attribute& added = addAttribute(nodeId, plugName, 0);
    added.value = value;
    return added;
}

mivoFakeShadingLinks::Attribute& mivoFakeShadingLinks::addVector(int32_t nodeId, const std::string& plugName,
                                                                 const std::vector<float>& values)
{
    Attribute& compound = addAttribute(nodeId, plugName, 5);
    static const char* const kAxes[] = {"x", "y", "z", "w"};
    // The children are ordinary float attributes of the same node, so findAttribute also finds
    // them by their full plug name. Adding them leaves the compound reference valid because a
    // deque does not move its elements when it grows at the end. Axis names repeat after four
    // values.
    for (size_t i = 0; i < values.size(); ++i)
        compound.children.push_back(&addFloat(nodeId, plugName + "." + kAxes[i % 4], values[i]));
    return compound;
}

mivoFakeShadingLinks::Holder& mivoFakeShadingLinks::addHolder(int32_t kind, uint32_t textureName)
{
    return m_holders.emplace_back(Holder{kind, textureName, 0});
}

mivoDependencyNode* mivoFakeShadingLinks::attributeNode(mivoAttribute* attribute)
{
    return get(attribute)->node ? handle(*get(attribute)->node) : nullptr;
}

int32_t mivoFakeShadingLinks::numChildren(mivoAttribute* attribute)
{
    return static_cast<int32_t>(get(attribute)->children.size());
}

mivoAttribute* mivoFakeShadingLinks::child(mivoAttribute* attribute, int32_t index)
{
    const auto& children = get(attribute)->children;
    // An index below zero or past the last child gives null. The sign is tested first, since a
    // negative index cast to size_t would become huge.
    return index >= 0 && static_cast<size_t>(index) < children.size() ? handle(*children[static_cast<size_t>(index)])
                                                                      : nullptr;
}

void mivoFakeShadingLinks::getFloat(mivoAttribute* attribute, mivoStatus& status, float& value)
{
    ++get(attribute)->reads;
    value = get(attribute)->value;
    // The read is counted and the value written for any type, but only type 0 reports success.
    // Reading a compound of type 5 thus fails.
    status.set(get(attribute)->type == 0 ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

void mivoFakeShadingLinks::getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value)
{
    ++get(attribute)->reads;
    value = get(attribute)->matrix;
    // Unlike getFloat this does not look at the type, so an attribute whose matrix was never set
    // yields the default one.
    status.set(mivoStatus::kSuccess);
}

mivoTextureHolder* mivoFakeShadingLinks::texture(mivoAttribute* attribute)
{
    return get(attribute)->texture ? handle(*get(attribute)->texture) : nullptr;
}

mivoDependencyNode* mivoFakeShadingLinks::findNode(mivoDependencyNode*, int32_t nodeId)
{
    // The owner is ignored: ids are looked up across the whole graph. Unlike node(), an unknown id
    // gives null and creates nothing.
    for (Node& node : m_nodes)
        if (node.id == nodeId)
            return handle(node);
    return nullptr;
}

mivoAttribute* mivoFakeShadingLinks::findAttribute(mivoDependencyNode*, int32_t nodeId, const std::string& name)
{
    for (Attribute& attribute : m_attributes)
        if (attribute.node && attribute.node->id == nodeId && attribute.plugName == name)
            return handle(attribute);
    return nullptr;
}

void mivoFakeShadingLinks::setProgramParameters(mivoDependencyNode*, mivoShaderParameter& parameter)
{
    // Calling an empty std::function throws, so a test that sets no callback needs this check.
    if (onSetProgramParameters)
        onSetProgramParameters(parameter);
}

void mivoFakeShadingLinks::generateVertexCode(mivoDependencyNode*, const std::string& name,
                                              mivoShadingProgramContainer&)
{
    generatedVertexCode.push_back(name);
}
