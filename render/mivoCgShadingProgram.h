#pragma once

#include "render/mivoCgRuntime.h"
#include "render/mivoShadingProgram.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One uniform input of a Cg program, in the runtime's enumeration order.
struct mivoCgProgramUniform
{
    // Elements: 1, or the product of every array dimension.
    int32_t count = 1;
    std::string name;
    // Shader parameter type code (kMivoShaderParameter...).
    int32_t type = 0;
    mivoCgParameterHandle parameter = nullptr;
    // An array, even of one element: its values go through the array setters.
    bool isArray = false;
};

// A varying input of a Cg vertex program, which a vertex buffer feeds.
class mivoCgShadingProgramVaryingParameter : public mivoShaderVaryingParameter
{
public:
    mivoCgShadingProgramVaryingParameter(const std::string& name, mivoCgParameterHandle parameter)
        : mivoShaderVaryingParameter(name), m_parameter(parameter)
    {
    }

    mivoCgParameterHandle parameter() const { return m_parameter; }

private:
    mivoCgParameterHandle m_parameter;
};

// The shader parameter type code of a Cg type: 1-5 for float .. float4x4,
// 6 for both 1D and 2D samplers, 7 and 8 for 3D and cube samplers, else 0.
int32_t shaderParameterTypeForCgType(int32_t cgType);

// Logs each line of a Cg listing as an error, printable, followed by
// `place(line)`: line is the source line that the listing line names in
// the compiler's form "(29) : error ...", 0 when it names none.
void mivoLogCgListing(std::string_view listing, const std::function<std::string(int32_t)>& place);

// A Cg program: chooses its profile, compiles its source, enumerates its
// parameters and links them to a container's bindings.
class mivoCgShadingProgram : public mivoShadingProgram
{
public:
    mivoCgShadingProgram(mivoCgRuntime& cg, int32_t kind, const std::string& sourceText, int32_t programId,
                         int32_t profileMode);
    // Destroys the Cg program.
    ~mivoCgShadingProgram() override;

    // One line on the standard output stream: kind, profile and use count.
    void dump() override;
    mivoStatus linkParameters(mivoShadingProgramContainer& container) override;
    // The program is compiled when it is made.
    mivoStatus compile() override { return mivoStatus(); }
    // Sets every uniform of that name at once, outside any value block.
    void setFloatByName(const std::string& name, float value);

    // The profiles to try, in order, for a program kind, profile mode (0
    // fixed list, 1 latest, 3 latest or GLSL on "ATI" chips) and chip class;
    // in modes 1 and 3 a fragment program is never assembly arbfp1 where the
    // vertex programs are GLSL. Empty, with the error logged, for any other mode.
    static std::vector<int32_t> profileList(mivoCgRuntime& cg, int32_t kind, int32_t profileMode,
                                            const std::string& chipClass);

    mivoCgProgramHandle cgProgram() const { return m_program; }
    int32_t profile() const { return m_profile; }
    const std::vector<mivoCgProgramUniform>& uniforms() const { return m_uniforms; }
    const std::vector<std::unique_ptr<mivoCgShadingProgramVaryingParameter>>& varyings() const { return m_varyings; }

protected:
    // Construction: the source (the file's content when a file is named),
    // then the first profile of the list that compiles it, then the parameters.
    // Lines end for the compiler as for every reader of the engine. A text
    // holding a zero byte, where the compiler would stop reading, is refused.
    // A program that does not compile is named with its file, the compiler's
    // lines and `user` (mivoShader::place of the shader asking for it).
    void build(const std::string& chipClass, const std::string& sourceFileName, const std::string& user);
    // Logs the runtime's listing about this program; `sourceLines`: its line
    // numbers count the lines of the program's source.
    void logListing(std::string_view listing, bool sourceLines) const;
    // Appends the uniform inputs (and, for vertex programs, the varying
    // inputs) from `first` on, structure members included.
    // With `passed`, the values passed between the vertex and the fragment
    // program are appended there too.
    void enumerateParameters(mivoCgParameterHandle first, std::vector<mivoCgProgramUniform>& uniforms,
                             std::vector<std::unique_ptr<mivoCgShadingProgramVaryingParameter>>* varyings,
                             std::vector<mivoPassedValue>* passed = nullptr);
    // Counts a fragment program's output of that semantic in colorOutputs().
    void countColorOutput(const std::string& semantic);
    // " in <source name> line <N> (<user>)", without the line when it is 0.
    std::string at(int32_t line) const;
    // Names a text that is not UTF-8 (compiled as its bytes stand) and
    // refuses one that holds a zero byte; false when refused.
    bool acceptSource(std::string_view text) const;
    // Logs the text of a program that did not compile, line by line, numbered
    // as the compiler numbers them.
    void logSource(std::string_view text) const;

    // The same uniforms in a combined program made of this one and a partner:
    // values sent to this program go to each copy as well.
    struct Mirror
    {
        mivoCgProgramHandle combined;
        std::vector<mivoCgParameterHandle> uniforms;
    };

    mivoCgRuntime& m_cg;
    // How messages name the program: "shading program " and its file, or its
    // id when its text was given, and whose shader asked for it.
    std::string m_sourceName;
    std::string m_user;
    mivoCgProgramHandle m_program = nullptr;
    int32_t m_profile = mivoCgRuntime::kProfileUnknown;
    std::vector<mivoCgProgramUniform> m_uniforms;
    std::vector<std::unique_ptr<mivoCgShadingProgramVaryingParameter>> m_varyings;
    std::vector<Mirror> m_mirrors;
};
