/*
 * Each overridden operation raises its public counter, then throws if its bit is set in `throws`,
 * so a call that throws is counted too. Otherwise it does its small job or hands on to
 * mivoTestShapeNode.
 */
#include "tests/support/mivoThrowingNode.h"

#include "graph/mivoAttributeBlueprint.h"

#include <new>
#include <stdexcept>

mivoThrowingNode::mivoThrowingNode(const std::string& name, mivoNodeContainer* container)
    : mivoTestShapeNode(name, container)
{
    registerNodeType(kTypeId);
}

mivoThrowingNode::~mivoThrowingNode()
{
    unregisterNodeType(kTypeId);
}

void mivoThrowingNode::initializeAttributes()
{
    mivoStatus status;
    // The blueprints are static, shared by all instances; running this again replaces the
    // pointers.
    s_i = createFloatBlueprint("i", 0.0f);
    s_o = createFloatBlueprint("o", 0.0f);
    s_ot = createIntBlueprint("ot", 0);
    for (mivoAttributeBlueprint* output : {s_o, s_ot})
    {
        output->setWritable(status, false);
        output->setStorable(status, false);
    }
    for (mivoAttributeBlueprint* blueprint : {s_i, s_o, s_ot})
        addAttribute(status, blueprint);
    attributeAffects(status, s_i, s_o);
    attributeAffects(status, s_i, s_ot);
}

void mivoThrowingNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    // Other attributes, "ot" included, go to the base class uncounted.
    if (attribute.blueprint() != s_o)
        return mivoTestShapeNode::compute(status, attribute);
    ++computes;
    // Bits combine: with `throws` at 5 (1 + 4), compute and the texture pull throw, while draw and
    // renderView run.
    if (throws & kInCompute)
        throw std::bad_alloc();
    float input = 0.0f;
    mivoAttributeHandle(this, s_i).getFloat(status, input);
    attribute.setFloat(status, 2.0f * input);
}

void mivoThrowingNode::draw(mivoDagPath* path)
{
    ++draws;
    if (throws & kInDraw)
        throw std::runtime_error("vertex buffer lost");
    mivoTestShapeNode::draw(path);
}

mivoTextureHolder* mivoThrowingNode::textureForAttribute(const std::string& name)
{
    if (name != "ot")
        return mivoTestShapeNode::textureForAttribute(name);
    ++texturePulls;
    // An int is no std::exception, so only a handler for int or `catch (...)` stops it.
    if (throws & kInTexturePull)
        throw 42;
    // The node owns the texture; the pointer dies with it.
    return &texture;
}

void mivoThrowingNode::renderView(mivoStatus& status, const std::string&)
{
    ++viewRenders;
    if (throws & kInViewRender)
        throw std::logic_error("no render target");
    status.set(mivoStatus::kSuccess);
}
