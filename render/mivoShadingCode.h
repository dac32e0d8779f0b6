#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The Cg source of one program being built by nodes at run time: its
// parameters (vertex inputs, uniforms, interpolated inputs and outputs) and
// the lines of its body. A declaration repeated under the same name is
// merged into the first. The player draws programs from the shader cache;
// this text is what the authoring side compiles and stores there.
class mivoShadingCode
{
public:
    // The Cg type of a float vector of 1 to 4 components ("float" .. "float4").
    static std::string floatType(int32_t components);

    // A per-vertex input. "TEXCOORD" inputs are numbered in declaration order.
    void declareVertexInput(const std::string& name, int32_t components, const std::string& semantic);
    void declareUniform(const std::string& name, const std::string& type);
    void declareUniformArray(const std::string& name, const std::string& type, int32_t count);
    // An out parameter with a fixed semantic ("POSITION", "COLOR").
    void declareOutput(const std::string& name, const std::string& type, const std::string& semantic);
    // An interpolated value in slot TEXCOORD<slot>: an out parameter of a
    // vertex program, an input of a fragment program. False when the name
    // was declared before (nothing changes).
    bool declareInterpolated(const std::string& name, const std::string& type, bool output, int32_t slot);
    bool hasInterpolated(const std::string& name) const;
    int32_t interpolatedCount() const { return static_cast<int32_t>(m_interpolated.size()); }
    // A local variable declared at the top of the body.
    void declareLocal(const std::string& name, const std::string& type);

    // The body; append a line as text followed by '\n'.
    std::ostringstream& body() { return m_body; }
    std::string bodyText() const { return m_body.str(); }
    // "void main(<parameters>)\n{\n<locals><body>}\n".
    std::string source() const;
    bool empty() const;

private:
    struct Parameter
    {
        std::string name;
        std::string declaration;
    };
    // Appends unless a parameter of the name exists; false when it did.
    static bool add(std::vector<Parameter>& list, const std::string& name, const std::string& declaration);

    std::vector<Parameter> m_inputs;
    std::vector<Parameter> m_uniforms;
    std::vector<Parameter> m_outputs;
    std::vector<Parameter> m_interpolated;
    std::vector<Parameter> m_locals;
    int32_t m_texCoordInputs = 0;
    std::ostringstream m_body;
};
