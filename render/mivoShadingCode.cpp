/*
 * Collects the parts of a shader's main function and joins them into source text. Each declare
 * method stores a finished declaration under its name in one of five lists, where the first
 * declaration of a name wins; source then writes the parameters, the locals and the body.
 */
#include "render/mivoShadingCode.h"

std::string mivoShadingCode::floatType(int32_t components)
{
    // Clamped to 1 to 4 components: 0 gives "float", 3 gives "float3" and 6 gives "float4".
    return components <= 1 ? "float" : "float" + std::to_string(components < 4 ? components : 4);
}

bool mivoShadingCode::add(std::vector<Parameter>& list, const std::string& name, const std::string& declaration)
{
    for (const Parameter& parameter : list)
        if (parameter.name == name)
            return false;
    list.push_back({name, declaration});
    return true;
}

void mivoShadingCode::declareVertexInput(const std::string& name, int32_t components, const std::string& semantic)
{
    // Tested before add does so, because a repeated name would otherwise use up a texture
    // coordinate number. Two different TEXCOORD inputs become TEXCOORD0 and TEXCOORD1; other
    // semantics are used as given.
    for (const Parameter& parameter : m_inputs)
        if (parameter.name == name)
            return;
    std::string binding = semantic;
    if (semantic == "TEXCOORD")
        binding += std::to_string(m_texCoordInputs++);
    add(m_inputs, name, floatType(components) + " " + name + " : " + binding);
}

void mivoShadingCode::declareUniform(const std::string& name, const std::string& type)
{
    add(m_uniforms, name, "uniform " + type + " " + name);
}

void mivoShadingCode::declareUniformArray(const std::string& name, const std::string& type, int32_t count)
{
    // Shares the list of plain uniforms, so a name already declared there keeps its first form,
    // array or not.
    add(m_uniforms, name, "uniform " + type + " " + name + "[" + std::to_string(count) + "]");
}

void mivoShadingCode::declareOutput(const std::string& name, const std::string& type, const std::string& semantic)
{
    add(m_outputs, name, "out " + type + " " + name + " : " + semantic);
}

bool mivoShadingCode::declareInterpolated(const std::string& name, const std::string& type, bool output, int32_t slot)
{
    // The slot is the caller's choice, apart from the counter for vertex inputs. The result tells
    // whether the name was new.
    return add(m_interpolated, name,
               std::string(output ? "out " : "") + type + " " + name + " : TEXCOORD" + std::to_string(slot));
}

bool mivoShadingCode::hasInterpolated(const std::string& name) const
{
    for (const Parameter& parameter : m_interpolated)
        if (parameter.name == name)
            return true;
    return false;
}

void mivoShadingCode::declareLocal(const std::string& name, const std::string& type)
{
    add(m_locals, name, type + " " + name + ";");
}

bool mivoShadingCode::empty() const
{
    return m_inputs.empty() && m_uniforms.empty() && m_outputs.empty() && m_interpolated.empty() && m_locals.empty() &&
           m_body.str().empty();
}

std::string mivoShadingCode::source() const
{
    std::string text = "void main(";
    // Empty until the first parameter is written and then kept across the lists, so empty lists
    // leave no stray comma. Its ten spaces match the length of "void main(" and line the
    // parameters up.
    const char* separator = "";
    for (const std::vector<Parameter>* list : {&m_inputs, &m_uniforms, &m_interpolated, &m_outputs})
        for (const Parameter& parameter : *list)
        {
            text += separator + parameter.declaration;
            separator = ",\n          ";
        }
    text += ")\n{\n";
    // Locals come before the body so that its statements can use them.
    for (const Parameter& local : m_locals)
        text += local.declaration + "\n";
    return text + m_body.str() + "}\n";
}
