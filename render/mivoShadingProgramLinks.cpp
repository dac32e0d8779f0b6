#include "render/mivoShadingProgramLinks.h"

#include "core/mivoMatrix.h"

namespace
{
mivoShadingProgramLinks s_emptyLinks;
mivoShadingProgramLinks* s_links = &s_emptyLinks;
} // namespace

mivoShadingProgramLinks& mivoShadingProgramLinks::instance()
{
    return *s_links;
}

void mivoShadingProgramLinks::install(mivoShadingProgramLinks* links)
{
    s_links = links ? links : &s_emptyLinks;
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

void mivoShadingProgramLinks::getFloat(mivoAttribute*, mivoStatus& status, float& value)
{
    value = 0.0f;
    status.set(mivoStatus::kFailure);
}

void mivoShadingProgramLinks::getMatrix(mivoAttribute*, mivoStatus& status, mivoMatrix& value)
{
    value = mivoMatrix();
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

mivoAttribute* mivoShadingProgramLinks::findAttribute(mivoDependencyNode*, int32_t, const std::string&)
{
    return nullptr;
}

void mivoShadingProgramLinks::setProgramParameters(mivoDependencyNode*, mivoShaderParameter&) {}

void mivoShadingProgramLinks::generateVertexCode(mivoDependencyNode*, const std::string&, mivoShadingProgramContainer&)
{
}

int32_t mivoShadingProgramLinks::textureKind(mivoTextureHolder*)
{
    return 4;
}

void mivoShadingProgramLinks::applySamplerStates(mivoTextureHolder*) {}

uint32_t mivoShadingProgramLinks::textureName(mivoTextureHolder*)
{
    return 0;
}
