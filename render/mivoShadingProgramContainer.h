#pragma once

#include "core/mivoStatus.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingCode.h"
#include "render/mivoShadingProgram.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class mivoAttribute;
class mivoMatrix;
class mivoNodeContainer;
class mivoShader;
class mivoShaderPass;
class mivoTextureHolder;

// The binding uniform of binding k reads the attribute of that binding.
struct mivoParameterBinding
{
    int32_t nodeId = 0;
    // The attribute's path name, or an array element's name with its index.
    std::string plugName;
    // The line of the shader description it was read from; 0 for none.
    int32_t line = 0;
};

// The name of the uniform that reads binding k in a program of the kind:
// "vp<k>" in a vertex program, "p<k>" in a fragment program. The two
// programs of a pass may be linked into one GLSL program, where a name both
// declared would be one uniform: the link fails, or one value serves both.
std::string bindingUniformName(int32_t kind, int32_t k);
// The binding a uniform of a program of the kind reads: k of "p<k>", and in
// a vertex program of "vp<k>" too (programs made before vertex programs had
// names of their own); -1 for any other name.
int32_t bindingOfUniform(int32_t kind, const std::string& name);

// One program (vertex or fragment) of one pass of a shader: the compiled
// program it shares through the pool, the bindings of its parameters to node
// attributes, and the current value of every parameter, read before each
// draw and uploaded when changed. Main thread only.
class mivoShadingProgramContainer
{
public:
    // Transforms setStateMatrixParameter applies to the renderer's matrix;
    // any other value stores it unchanged.
    static constexpr int32_t kMatrixUnchanged = 0;
    static constexpr int32_t kMatrixTransposed = 2;
    static constexpr int32_t kMatrixInverted = 3;
    static constexpr int32_t kMatrixInverseTransposed = 4;

    mivoShadingProgramContainer(mivoShaderPass* pass, int32_t kind, int32_t profileMode);

    // Takes the program of the program id from the pool and links its
    // parameters; failure leaves the container not loaded. The scene is not used.
    virtual mivoStatus compile(mivoNodeContainer* scene) = 0;
    // Deletes the parameters and varyings; the program stays with the pool.
    virtual ~mivoShadingProgramContainer();
    // Compiles again; 1 when that failed, else 0.
    virtual mivoStatus recompile();
    virtual mivoStatus precompile();
    // Sets a float uniform of that name on the compiled program at once,
    // outside the value block; nothing without a program.
    virtual void setProgramFloat(const std::string& name, float value) = 0;

    mivoShadingProgramContainer(const mivoShadingProgramContainer&) = delete;
    mivoShadingProgramContainer& operator=(const mivoShadingProgramContainer&) = delete;

    int32_t kind() const { return m_kind; }
    // Set by the last updateParameters: every parameter could be read.
    bool isValid() const { return m_valid; }
    bool isLoaded() const { return m_loaded; }
    mivoShaderPass* pass() const { return m_pass; }
    mivoShader* shader() const;
    // The pass's index in its shader; -1 when not found.
    int32_t passIndex() const;
    mivoShadingProgram* program() const { return m_program; }
    int32_t profileMode() const { return m_profileMode; }
    const std::string& sourceFileName() const { return m_sourceFileName; }
    void setSourceFileName(const std::string& name) { m_sourceFileName = name; }
    int32_t programId() const { return m_programId; }
    void setProgramId(int32_t id) { m_programId = id; }
    // The line of the shader description that names the program; 0 for none.
    int32_t programLine() const { return m_programLine; }
    void setProgramLine(int32_t line) { m_programLine = line; }
    const std::string& sourceText() const { return m_sourceText; }
    const mivoShaderVaryingList& varyingParameters() const { return m_varyings; }
    // The container of the given kind in the same pass.
    mivoShadingProgramContainer* otherProgram(int32_t kind) const;
    int32_t parameterCount() const { return static_cast<int32_t>(m_parameters.size()); }
    // Bytes parameter i takes in the value block (a sampler slot holds a pointer).
    int32_t parameterByteSize(int32_t i) const;
    int32_t totalParameterBytes() const;
    const mivoShaderParameterList& parameters() const { return m_parameters; }
    const mivoShaderParameterBlock& values() const { return m_values; }
    const std::vector<mivoParameterBinding>& bindings() const { return m_bindings; }
    void setBindings(std::vector<mivoParameterBinding> bindings) { m_bindings = std::move(bindings); }

    // The binding uniform's name (bindingUniformName) for the attribute:
    // status 1 when binding k existed, 0 when it was appended now (the caller
    // then declares the uniform).
    mivoStatus parameterNameForAttribute(mivoAttribute* attribute, std::string& name);
    // The binding block of a shader description: the count, then one
    // "<node id> <plug name>" line per binding.
    void writeParameterBindings(std::ostream& stream) const;
    // Reading stops at the first missing or malformed token and leaves the
    // stream failed; a negative count fails it too.
    void readParameterBindings(std::istream& stream);

    // Code generation: the player's programs come from the shader cache, so
    // these only hand names through; the authoring side of the cache
    // (mivoAuthoringProgramContainer) overrides the virtual ones with real
    // names.
    //
    // Asks the shader's owning node for the named vertex value.
    virtual void generateVertexCode(const std::string& name);
    // The body lines emitted so far.
    std::string code() const { return m_code.bodyText(); }
    std::string temporaryName() const { return std::string(); }
    // The uniform (or sampler) that carries the attribute's value; empty here.
    virtual std::string attributeParameterName(mivoAttribute*) { return std::string(); }
    virtual std::string samplerNameForAttribute(mivoAttribute*) { return std::string(); }
    // The expression recorded as the attribute's value in this program;
    // nothing is recorded here.
    virtual std::string programVariable(mivoAttribute*) const { return std::string(); }
    virtual void setProgramVariable(mivoAttribute*, const std::string&) {}
    // True when expressions are recorded: asking for an attribute's
    // expression then generates its code first.
    virtual bool recordsProgramVariables() const { return false; }
    // The graphics-chip class the programs are made for (VENDOR_NAME): the
    // renderer's, empty without one.
    virtual std::string vendorName() const;
    std::string uniformName(const std::string& name) const { return name; }
    std::string uniformArrayName(const std::string& name) const { return name; }
    std::string varyingName(const std::string& name) const { return name; }
    std::string vertexInputName(const std::string& name) const { return name; }
    void releaseTextureParameter(const std::string&) {}

    // Building a program from what nodes emit (generateVertexCode of the
    // owner and the nodes it asks): declarations merge by name.
    void declareVertexInput(const std::string& name, int32_t components, const std::string& semantic);
    void declareUniform(const std::string& name, const std::string& type);
    void declareUniformArray(const std::string& name, const std::string& type, int32_t count);
    void declareOutput(const std::string& name, const std::string& type, const std::string& semantic);
    // An interpolated value of the pass: written to `outName` by the vertex
    // program, read as `inName` by the fragment program, in the same slot.
    void declareVarying(const std::string& outName, const std::string& inName, int32_t components);
    // A fresh variable of the type that both programs of the pass share (an
    // interpolated value for float .. float4, a local of this program otherwise).
    virtual std::string newTemporary(const std::string& type);
    // A fresh value of that many floats that the pass's vertex program writes
    // and its fragment program reads.
    std::string interpolatedTemporary(int32_t components);
    // Append a line as text followed by '\n'.
    std::ostream& codeStream() { return m_code.body(); }
    // The whole Cg program built so far, entry "main".
    std::string programSource() const { return m_code.source(); }

    // Values by parameter name: the first parameter of that name takes the
    // value (never more than its slot holds) and is marked changed; a name
    // the program lacks is ignored.
    void setFloatParameter(const std::string& name, float value);
    void setFloat2Parameter(const std::string& name, float x, float y);
    void setFloat3Parameter(const std::string& name, float x, float y, float z);
    void setFloat4Parameter(const std::string& name, float x, float y, float z, float w);
    void setMatrixParameter(const std::string& name, const mivoMatrix& matrix);
    // n elements, at most the parameter's element count.
    void setFloatArrayParameter(const std::string& name, const float* values, int32_t n);
    void setFloat2ArrayParameter(const std::string& name, const float* values, int32_t n);
    void setFloat3ArrayParameter(const std::string& name, const float* values, int32_t n);
    void setFloat4ArrayParameter(const std::string& name, const float* values, int32_t n);
    void setMatrixArrayParameter(const std::string& name, const mivoMatrix* matrices, int32_t n);
    // The renderer's matrix `which` (mivoRenderer::kModelView, kProjection or
    // kModelViewProjection) after the transform (kMatrix...).
    void setStateMatrixParameter(const std::string& name, int32_t which, int32_t transform);
    // Stores the holder and lets it apply its sampler settings.
    void setTextureParameter(const std::string& name, mivoTextureHolder* holder);

    // Reads every parameter into the block before a bind; a container that is
    // not loaded reads nothing and is not valid.
    mivoStatus updateParameters();
    // Uploads the block to the program and binds it.
    mivoStatus bind();
    mivoStatus unbind();
    // Not loaded any more: the shader's first pass is unbound and the message
    // logged as an error, ending with the place of the description's line
    // (a binding's or the program number's; 0 for none) and the shader's owner.
    void fail(const std::string& message, int32_t line);

    // The program's link: the container's parameters and varyings are
    // replaced, the block rebuilt and the bindings consumed.
    void setLinkedParameters(mivoShaderParameterList parameters, mivoShaderVaryingList varyings);

protected:
    // The program of this container's id from the renderer's pool; null
    // without one, and once the program has been asked to end: from then on
    // no program is compiled, neither by a compile nor by a bind, so that
    // loading and precompiling stop at once.
    mivoShadingProgram* programFromPool();
    // The slot of the first parameter of that name, marked changed; null when none.
    uint8_t* changedSlot(const std::string& name, int32_t& bytes);
    void setBytes(const std::string& name, const void* data, size_t bytes);

    mivoShaderPass* m_pass;
    int32_t m_kind;
    bool m_valid = false;
    std::string m_sourceFileName;
    mivoShadingProgram* m_program = nullptr;
    int32_t m_profileMode;
    bool m_loaded = false;
    int32_t m_programId = 0;
    int32_t m_programLine = 0;
    std::string m_sourceText;
    std::vector<mivoParameterBinding> m_bindings;
    mivoShaderParameterList m_parameters;
    mivoShaderVaryingList m_varyings;
    mivoShaderParameterBlock m_values;
    mivoShadingCode m_code;
    int32_t m_localCount = 0;
};

// The container of the Cg back-end.
class mivoCgShadingProgramContainer : public mivoShadingProgramContainer
{
public:
    using mivoShadingProgramContainer::mivoShadingProgramContainer;

    mivoStatus compile(mivoNodeContainer* scene) override;
    void setProgramFloat(const std::string& name, float value) override;
};
