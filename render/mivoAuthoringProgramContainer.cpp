#include "render/mivoAuthoringProgramContainer.h"

#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramLinks.h"

#include <algorithm>
#include <iterator>

mivoAuthoringProgramContainer::mivoAuthoringProgramContainer(mivoShaderPass* pass, int32_t kind,
                                                             const std::string& vendorName)
    : mivoCgShadingProgramContainer(pass, kind, 1), m_vendorName(vendorName)
{
}

std::set<std::string>& mivoAuthoringProgramContainer::requested()
{
    auto* vertex = dynamic_cast<mivoAuthoringProgramContainer*>(otherProgram(0));
    return vertex ? vertex->m_requested : m_requested;
}

bool mivoAuthoringProgramContainer::wasRequested(const std::string& name) const
{
    const auto* vertex = dynamic_cast<const mivoAuthoringProgramContainer*>(otherProgram(0));
    return (vertex ? vertex->m_requested : m_requested).count(name) != 0;
}

void mivoAuthoringProgramContainer::generateVertexCode(const std::string& name)
{
    // Marked first: a value whose code asks for itself again (the normal of
    // a bump-mapped surface asks for the tangent space, which asks for the
    // normal) is emitted once.
    if (!requested().insert(name).second)
        return;
    mivoCgShadingProgramContainer::generateVertexCode(name);
}

namespace
{
// The uniform type of the attribute; a texture whose holder has no texture
// yet (nothing is uploaded while authoring) is sampled in 2D.
std::string uniformType(mivoAttribute* attribute)
{
    const int32_t type = shaderParameterTypeForAttribute(attribute);
    if (type == kMivoShaderParameterUnknown && mivoShadingProgramLinks::instance().texture(attribute))
        return shaderParameterTypeName(kMivoShaderParameterSampler2D);
    return shaderParameterTypeName(type);
}
} // namespace

std::string mivoAuthoringProgramContainer::attributeParameterName(mivoAttribute* attribute)
{
    std::string name;
    if (parameterNameForAttribute(attribute, name).ok())
        declareUniform(name, uniformType(attribute));
    return name;
}

std::string mivoAuthoringProgramContainer::samplerNameForAttribute(mivoAttribute* attribute)
{
    return attributeParameterName(attribute);
}

std::string mivoAuthoringProgramContainer::newTemporary(const std::string& type)
{
    const std::string name = "mivoValue" + std::to_string(m_temporaries++);
    // Float values start at zero: a generator may leave one unassigned on
    // some paths (a light without a specular term, say) and read it later.
    static const char* const kFloatTypes[] = {"float", "float2", "float3", "float4"};
    const auto found = std::find(std::begin(kFloatTypes), std::end(kFloatTypes), type);
    if (found == std::end(kFloatTypes))
    {
        codeStream() << type << " " << name << ";\n";
        return name;
    }
    std::string zeros = "0.0";
    for (auto extra = std::begin(kFloatTypes); extra != found; ++extra)
        zeros += ",0.0";
    codeStream() << type << " " << name << "=" << type << "(" << zeros << ");\n";
    return name;
}

std::string mivoAuthoringProgramContainer::programVariable(mivoAttribute* attribute) const
{
    const auto found = m_variables.find(attribute);
    return found == m_variables.end() ? std::string() : found->second;
}

void mivoAuthoringProgramContainer::setProgramVariable(mivoAttribute* attribute, const std::string& expression)
{
    m_variables[attribute] = expression;
}
