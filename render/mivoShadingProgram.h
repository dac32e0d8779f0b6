#pragma once

#include "core/mivoStatus.h"
#include "render/mivoRenderingResource.h"
#include "render/mivoResourceCounts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mivoShaderParameterBlock;
class mivoShadingProgramContainer;

// The ELF hash of a name, masked to 31 bits: how vertex streams find the
// varying parameter they feed.
int32_t nameHash(const char* text);

// A per-vertex input of a vertex program.
class mivoShaderVaryingParameter
{
public:
    explicit mivoShaderVaryingParameter(const std::string& name);
    virtual ~mivoShaderVaryingParameter() = default;

    const std::string& name() const { return m_name; }
    int32_t nameHash() const { return m_nameHash; }
    // Where the input's data starts in the bound vertex buffer.
    int32_t byteOffset() const { return m_byteOffset; }
    void setByteOffset(int32_t offset) { m_byteOffset = offset; }

private:
    std::string m_name;
    int32_t m_nameHash;
    int32_t m_byteOffset = 0;
};

using mivoShaderVaryingList = std::vector<std::unique_ptr<mivoShaderVaryingParameter>>;

// A value a vertex program writes for the fragment program after it, or a
// fragment program reads from the vertex program before it.
struct mivoPassedValue
{
    // What it travels under, upper case and numbered: "TEXCOORD1", "COLOR0".
    std::string semantic;
    // The parameter's name in the program.
    std::string name;
    // 1 to 4 for a float vector; 0 for any other type.
    int32_t floats = 0;
};

class mivoShadingProgram;

// Why the fragment program cannot run after the vertex program, as "the
// fragment program reads ...": the values it reads that the vertex program
// does not write, or writes with fewer floats (the rest would be undefined).
// Empty when they fit, and when the vertex program tells nothing of what it
// writes.
std::string mivoProgramsMisfit(const mivoShadingProgram& vertex, const mivoShadingProgram& fragment);

// One compiled vertex or fragment program, shared through the shading-program
// pool by every container naming its program id. Main thread only, with the
// renderer's context current.
class mivoShadingProgram : public mivoRenderingResource
{
public:
    static constexpr int32_t kVertexProgram = 0;
    static constexpr int32_t kFragmentProgram = 1;
    // A program's source file runs to a few thousand lines at most: a larger
    // one is refused unread.
    static constexpr uint32_t kMaxSourceBytes = uint32_t(4) << 20;

    mivoShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId, int32_t profileMode);

    void dump() override {}
    // Makes the program the current one of its kind; failure when it cannot be loaded.
    virtual mivoStatus bind() = 0;
    virtual mivoStatus unbind() = 0;
    // Gives the container its parameters and varyings and consumes its bindings.
    virtual mivoStatus linkParameters(mivoShadingProgramContainer& container) = 0;
    // Sends the values whose changed flag is set; value i belongs to uniform i.
    virtual void uploadParameters(const mivoShaderParameterBlock& values) = 0;
    virtual void disableTextureParameters() = 0;
    virtual mivoStatus compile() = 0;

    int32_t kind() const { return m_kind; }
    bool isValid() const { return m_valid; }
    // The colour outputs a fragment program writes: one past the highest
    // colour output it declares (at least 1).
    int32_t colorOutputs() const { return m_colorOutputs; }
    int32_t programId() const { return m_programId; }
    bool hasProgramId(int32_t id) const { return m_programId == id; }
    int32_t profileMode() const { return m_profileMode; }
    const std::string& sourceText() const { return m_sourceText; }
    // What a vertex program writes, or a fragment program reads, that
    // passes between the two.
    const std::vector<mivoPassedValue>& passedValues() const { return m_passedValues; }

    // The container whose values the program holds since its last upload.
    // Containers sharing the program compare it to know when the program
    // holds another container's values.
    const mivoShadingProgramContainer* lastUploader() const { return m_lastUploader; }
    void setLastUploader(const mivoShadingProgramContainer* container) { m_lastUploader = container; }

protected:
    int32_t m_kind;
    bool m_valid = true;
    std::string m_sourceText;
    int32_t m_programId;
    int32_t m_profileMode;
    int32_t m_colorOutputs = 1;
    std::vector<mivoPassedValue> m_passedValues;

private:
    const mivoShadingProgramContainer* m_lastUploader = nullptr;
    mivoLiveCount<mivoResourceKind::shader> m_liveCount;
};
