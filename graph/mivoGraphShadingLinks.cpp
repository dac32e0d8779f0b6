/*
 * Answers the shading programs' questions about attributes, nodes and scenes by passing them on to
 * the graph. Attribute calls wrap the given pointer in a temporary handle and forward to it, so no
 * state is kept here between calls. Node and scene calls check their pointer first and answer a
 * null one with -1, a null pointer or an empty string, or do nothing. A node id is resolved
 * through the scene of the owner passed with it, and findAttribute builds on that lookup.
 */
#include "graph/mivoGraphShadingLinks.h"

#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"

mivoGraphShadingLinks& mivoGraphShadingLinks::instance()
{
    // Allocated once and never deleted, so it can still be called while other static objects are
    // destroyed at exit.
    static mivoGraphShadingLinks* links = new mivoGraphShadingLinks;
    return *links;
}

int32_t mivoGraphShadingLinks::attributeType(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).type();
}

std::string mivoGraphShadingLinks::attributeShortName(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).name();
}

std::string mivoGraphShadingLinks::attributePlugName(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).plugName();
}

mivoDependencyNode* mivoGraphShadingLinks::attributeNode(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).node();
}

int32_t mivoGraphShadingLinks::numChildren(mivoAttribute* attribute)
{
    // A compound's children are made as they are first set or read (an
    // array element read from a scene has only the children its script
    // set): its shape is its blueprint's, and child() makes the rest.
    const mivoAttributeHandle handle(attribute);
    const int32_t declared = handle.blueprint() ? handle.blueprint()->numChildren() : 0;
    // With three children declared and only one made so far this gives 3; without a blueprint, or
    // with none declared, it gives the children that exist.
    return declared > 0 ? declared : handle.numChildren();
}

mivoAttribute* mivoGraphShadingLinks::child(mivoAttribute* attribute, int32_t index)
{
    return mivoAttributeHandle(attribute).child(index).attribute();
}

void mivoGraphShadingLinks::getFloat(mivoAttribute* attribute, mivoStatus& status, float& value)
{
    mivoAttributeHandle(attribute).getFloat(status, value);
}

void mivoGraphShadingLinks::getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value)
{
    mivoAttributeHandle(attribute).getMatrix(status, value);
}

mivoTextureHolder* mivoGraphShadingLinks::texture(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).texture();
}

int32_t mivoGraphShadingLinks::nodeId(mivoDependencyNode* node)
{
    return node ? node->id() : -1;
}

mivoDependencyNode* mivoGraphShadingLinks::findNode(mivoDependencyNode* owner, int32_t nodeId)
{
    mivoNodeContainer* scene = owner ? owner->container() : nullptr;
    // The id is looked up in the owner's scene alone: an owner that is null or in no scene finds
    // nothing.
    return scene ? scene->findById(nodeId) : nullptr;
}

mivoAttribute* mivoGraphShadingLinks::findAttribute(mivoDependencyNode* owner, int32_t nodeId, const std::string& name)
{
    mivoDependencyNode* node = findNode(owner, nodeId);
    return node ? node->findAttribute(name).attribute() : nullptr;
}

void mivoGraphShadingLinks::setProgramParameters(mivoDependencyNode* owner, mivoShaderParameter& parameter)
{
    mivoStatus status;
    if (owner)
        owner->setProgramParameters(status, &parameter);
}

void mivoGraphShadingLinks::generateVertexCode(mivoDependencyNode* owner, const std::string& name,
                                               mivoShadingProgramContainer& container)
{
    if (owner)
        owner->generateVertexCode(name, &container);
}

mivoNodeContainer* mivoGraphShadingLinks::nodeScene(mivoDependencyNode* node)
{
    return node ? node->container() : nullptr;
}

std::string mivoGraphShadingLinks::nodeName(mivoDependencyNode* node)
{
    return node ? node->name() : std::string();
}

std::string mivoGraphShadingLinks::sceneName(mivoNodeContainer* scene)
{
    return scene ? scene->sceneName() : std::string();
}

void mivoGraphShadingLinks::pullAttribute(mivoDependencyNode* node, const std::string& name)
{
    const mivoAttributeHandle attribute = node ? node->findAttribute(name) : mivoAttributeHandle();
    // Covers both a null node and a name the node does not have.
    if (attribute.isNull())
        return;
    mivoStatus status;
    int32_t unused = 0;
    // The read is made for its side effect, bringing the attribute up to date; the number is
    // dropped.
    attribute.getInt(status, unused);
}
