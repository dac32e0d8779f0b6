#include "render/mivoAuthoringProgramContainer.h"

#include "render/mivoShaderParameter.h"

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

std::string mivoAuthoringProgramContainer::attributeParameterName(mivoAttribute* attribute)
{
    std::string name;
    if (parameterNameForAttribute(attribute, name).ok())
        declareUniform(name, shaderParameterTypeNameForAttribute(attribute));
    return name;
}

std::string mivoAuthoringProgramContainer::samplerNameForAttribute(mivoAttribute* attribute)
{
    return attributeParameterName(attribute);
}

std::string mivoAuthoringProgramContainer::newTemporary(const std::string& type)
{
    const std::string name = "mivoValue" + std::to_string(m_temporaries++);
    codeStream() << type << " " << name << ";\n";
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
