/*
 * Makes a square texture with the node and hands it out under the name "os", while the int
 * attributes "i" and "os" only carry the dependency of output on input.
 */
#include "tests/support/mivoTestRenderTargetNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "media/mivoImage.h"

mivoTestRenderTargetNode::mivoTestRenderTargetNode(const std::string& name, mivoNodeContainer* container, int32_t size,
                                                   mivoTextureFormat format, int32_t components)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kTypeId);
    mivoStatus status;
    m_holder.createRenderTarget(status, size, size, format, components, name, false);
}

mivoTestRenderTargetNode::~mivoTestRenderTargetNode()
{
    unregisterNodeType(kTypeId);
}

void mivoTestRenderTargetNode::initializeAttributes()
{
    mivoStatus status;
    mivoAttributeBlueprint* input = createIntBlueprint("i", 0);
    mivoAttributeBlueprint* output = createIntBlueprint("os", 0);
    output->setStorable(status, false);
    addAttribute(status, input);
    addAttribute(status, output);
    attributeAffects(status, input, output);
}

mivoTextureHolder* mivoTestRenderTargetNode::textureForAttribute(const std::string& name)
{
    // The match is on the exact name; any other, "i" included, gives null, so a caller must check
    // the result before using it.
    return name == "os" ? &m_holder : nullptr;
}
