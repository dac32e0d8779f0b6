#include "render/mivoShadingProgramLinks.h"

#include "core/mivoMatrix.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "render/mivoTextureHolder.h"

namespace
{
mivoShadingProgramLinks s_defaultLinks;
mivoShadingProgramLinks* s_links = &s_defaultLinks;
} // namespace

mivoShadingProgramLinks& mivoShadingProgramLinks::instance()
{
    return *s_links;
}

void mivoShadingProgramLinks::install(mivoShadingProgramLinks* links)
{
    s_links = links ? links : &s_defaultLinks;
}

int32_t mivoShadingProgramLinks::attributeType(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).type();
}

std::string mivoShadingProgramLinks::attributeShortName(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).name();
}

std::string mivoShadingProgramLinks::attributePlugName(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).plugName();
}

mivoDependencyNode* mivoShadingProgramLinks::attributeNode(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).node();
}

int32_t mivoShadingProgramLinks::numChildren(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).numChildren();
}

mivoAttribute* mivoShadingProgramLinks::child(mivoAttribute* attribute, int32_t index)
{
    return mivoAttributeHandle(attribute).child(index).attribute();
}

void mivoShadingProgramLinks::getFloat(mivoAttribute* attribute, mivoStatus& status, float& value)
{
    mivoAttributeHandle(attribute).getFloat(status, value);
}

void mivoShadingProgramLinks::getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value)
{
    mivoAttributeHandle(attribute).getMatrix(status, value);
}

mivoTextureHolder* mivoShadingProgramLinks::texture(mivoAttribute* attribute)
{
    return mivoAttributeHandle(attribute).texture();
}

int32_t mivoShadingProgramLinks::nodeId(mivoDependencyNode* node)
{
    return node ? node->id() : -1;
}

mivoAttribute* mivoShadingProgramLinks::findAttribute(mivoDependencyNode* owner, int32_t nodeId,
                                                      const std::string& name)
{
    mivoNodeContainer* scene = owner ? owner->container() : nullptr;
    mivoDependencyNode* node = scene ? scene->findById(nodeId) : nullptr;
    return node ? node->findAttribute(name).attribute() : nullptr;
}

void mivoShadingProgramLinks::setProgramParameters(mivoDependencyNode* owner, mivoShaderParameter& parameter)
{
    mivoStatus status;
    if (owner)
        owner->setProgramParameters(status, &parameter);
}

void mivoShadingProgramLinks::generateVertexCode(mivoDependencyNode* owner, const std::string& name,
                                                 mivoShadingProgramContainer& container)
{
    if (owner)
        owner->generateVertexCode(name, &container);
}

int32_t mivoShadingProgramLinks::textureKind(mivoTextureHolder* holder)
{
    return holder ? holder->textureKind() : 4;
}

void mivoShadingProgramLinks::applySamplerStates(mivoTextureHolder* holder)
{
    if (holder)
        holder->applySamplerStates();
}

uint32_t mivoShadingProgramLinks::textureName(mivoTextureHolder* holder)
{
    const mivoTexture* texture = holder ? holder->texture() : nullptr;
    return texture ? texture->apiName() : 0;
}
