/*
 * Process-wide access point through which render code asks about graph attributes and nodes. Calls
 * go through instance(), which picks the installed object if there is one and the default
 * otherwise. The methods here are the fallback answers: graph queries return empty, null or
 * failing results, while texture queries are forwarded to the holder they are given.
 */
#include "render/mivoShadingProgramLinks.h"

#include "render/mivoTextureHolder.h"

namespace
{
mivoShadingProgramLinks s_baseLinks;
// Not null at any time: it starts at the base object and setDefault() turns null back into it, so
// instance() can dereference it unchecked.
mivoShadingProgramLinks* s_defaultLinks = &s_baseLinks;
mivoShadingProgramLinks* s_installedLinks = nullptr;
} // namespace

mivoShadingProgramLinks& mivoShadingProgramLinks::instance()
{
    return s_installedLinks ? *s_installedLinks : *s_defaultLinks;
}

void mivoShadingProgramLinks::install(mivoShadingProgramLinks* links)
{
    // Only the pointer is kept, so the caller owns the object and must keep it alive until another
    // install() replaces it.
    s_installedLinks = links;
}

void mivoShadingProgramLinks::setDefault(mivoShadingProgramLinks* links)
{
    s_defaultLinks = links ? links : &s_baseLinks;
}

int32_t mivoShadingProgramLinks::attributeType(mivoAttribute*)
{
    return 6;
}

std::string mivoShadingProgramLinks::attributeShortName(mivoAttribute*)
{
    return std::string();
}

std::string mivoShadingProgramLinks::attributePlugName(mivoAttribute*)
{
    return std::string();
}

mivoDependencyNode* mivoShadingProgramLinks::attributeNode(mivoAttribute*)
{
    return nullptr;
}

int32_t mivoShadingProgramLinks::numChildren(mivoAttribute*)
{
    return 0;
}

mivoAttribute* mivoShadingProgramLinks::child(mivoAttribute*, int32_t)
{
    return nullptr;
}

void mivoShadingProgramLinks::getFloat(mivoAttribute*, mivoStatus& status, float&)
{
    // The output value is left untouched, so a caller has to look at the status before using it.
    status.set(mivoStatus::kFailure);
}

void mivoShadingProgramLinks::getMatrix(mivoAttribute*, mivoStatus& status, mivoMatrix&)
{
    status.set(mivoStatus::kFailure);
}

mivoTextureHolder* mivoShadingProgramLinks::texture(mivoAttribute*)
{
    return nullptr;
}

int32_t mivoShadingProgramLinks::nodeId(mivoDependencyNode*)
{
    return -1;
}

mivoDependencyNode* mivoShadingProgramLinks::findNode(mivoDependencyNode*, int32_t)
{
    return nullptr;
}

mivoAttribute* mivoShadingProgramLinks::findAttribute(mivoDependencyNode*, int32_t, const std::string&)
{
    return nullptr;
}

void mivoShadingProgramLinks::setProgramParameters(mivoDependencyNode*, mivoShaderParameter&) {}

void mivoShadingProgramLinks::generateVertexCode(mivoDependencyNode*, const std::string&, mivoShadingProgramContainer&)
{
}

mivoNodeContainer* mivoShadingProgramLinks::nodeScene(mivoDependencyNode*)
{
    return nullptr;
}

std::string mivoShadingProgramLinks::nodeName(mivoDependencyNode*)
{
    return std::string();
}

std::string mivoShadingProgramLinks::sceneName(mivoNodeContainer*)
{
    return std::string();
}

void mivoShadingProgramLinks::pullAttribute(mivoDependencyNode*, const std::string&) {}

int32_t mivoShadingProgramLinks::textureKind(mivoTextureHolder* holder)
{
    // Without a holder the answer is 4, the kind for no texture, so callers need no null check of
    // their own.
    return holder ? holder->textureKind() : 4;
}

void mivoShadingProgramLinks::applySamplerStates(mivoTextureHolder* holder)
{
    if (holder)
        holder->applySamplerStates();
}

uint32_t mivoShadingProgramLinks::textureName(mivoTextureHolder* holder)
{
    // Both a missing holder and a holder without a texture end in name 0, which OpenGL reserves
    // for no texture.
    const mivoTexture* texture = holder ? holder->texture() : nullptr;
    return texture ? texture->apiName() : 0;
}
