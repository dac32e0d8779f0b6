#pragma once

#include "render/mivoCgRuntime.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct _CGcontext;
class mivoPlatformGLWindow;

// The Cg runtime with its OpenGL binding, on one Cg context. Every call needs
// the renderer's OpenGL context current.
//
// A combined program is made from copies of its two programs taken from
// their compiled text: combining the programs themselves has Cg compile both
// sources again, which costs ten times what the copies and the link cost.
// Cg keeps no texture units for the samplers of such copies, so the runtime
// gives each sampler of a combined program a unit of its own, sets it once
// the program is loaded, and binds and unbinds the sampler's texture there.
// Without the window's shader-object entry points, the programs themselves
// are combined.
class mivoOpenGLCgRuntime : public mivoCgRuntime
{
public:
    explicit mivoOpenGLCgRuntime(_CGcontext* context, const mivoPlatformGLWindow* window = nullptr);

    void setErrorCallbackEnabled(bool enabled) override;
    std::string lastListing() override;
    bool ranOutOfMemory() override;

    bool isProfileSupported(int32_t profile) override;
    int32_t latestProfile(int32_t kind) override;
    void setOptimalOptions(int32_t profile) override;
    std::string profileName(int32_t profile) override;

    mivoCgProgramHandle createProgram(const char* source, int32_t profile, const char* const* arguments) override;
    void compileProgram(mivoCgProgramHandle program) override;
    bool isProgramCompiled(mivoCgProgramHandle program) override;
    void destroyProgram(mivoCgProgramHandle program) override;
    mivoCgProgramHandle combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment) override;
    mivoCgProgramHandle domainProgram(mivoCgProgramHandle combined, int32_t index) override;

    mivoCgParameterHandle firstParameter(mivoCgProgramHandle program) override;
    mivoCgParameterHandle nextParameter(mivoCgParameterHandle parameter) override;
    mivoCgParameterHandle firstStructParameter(mivoCgParameterHandle parameter) override;
    int32_t parameterType(mivoCgParameterHandle parameter) override;
    int32_t parameterVariability(mivoCgParameterHandle parameter) override;
    int32_t parameterDirection(mivoCgParameterHandle parameter) override;
    std::string parameterName(mivoCgParameterHandle parameter) override;
    std::string parameterSemantic(mivoCgParameterHandle parameter) override;
    int32_t arrayDimension(mivoCgParameterHandle parameter) override;
    int32_t arraySize(mivoCgParameterHandle parameter, int32_t dimension) override;
    int32_t arrayType(mivoCgParameterHandle parameter) override;

    void enableProfile(int32_t profile) override;
    void disableProfile(int32_t profile) override;
    bool isProgramLoaded(mivoCgProgramHandle program) override;
    void loadProgram(mivoCgProgramHandle program) override;
    void bindProgram(mivoCgProgramHandle program) override;
    void unbindProgram(int32_t profile) override;
    void resetArbProgram(int32_t kind) override;

    void setParameter(mivoCgParameterHandle parameter, int32_t components, const float* values) override;
    void setMatrixParameter(mivoCgParameterHandle parameter, const float* values) override;
    void setParameterArray(mivoCgParameterHandle parameter, int32_t components, int32_t offset, int32_t count,
                           const float* values) override;
    void setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                 const float* values) override;
    void setParameter1f(mivoCgParameterHandle parameter, float value) override;
    void parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values) override;
    void setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values) override;

    void setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture) override;
    uint32_t textureParameter(mivoCgParameterHandle parameter) override;
    void enableTextureParameter(mivoCgParameterHandle parameter) override;
    void disableTextureParameter(mivoCgParameterHandle parameter) override;

private:
    struct SamplerUnit
    {
        GLenum target;
        GLint unit;
    };
    // The texture unit a sampler of a combined program samples, when the
    // runtime gave it one; null when Cg manages the sampler.
    const SamplerUnit* samplerUnit(mivoCgParameterHandle parameter) const;
    // Binds the texture to the sampler's unit, leaving the active unit as it was.
    void bindUnit(const SamplerUnit& sampler, GLuint texture) const;

    _CGcontext* m_context;
    PFNGLUSEPROGRAMOBJECTARBPROC m_useProgram = nullptr;
    PFNGLGETHANDLEARBPROC m_currentProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC m_uniformLocation = nullptr;
    PFNGLUNIFORM1IARBPROC m_uniform1i = nullptr;
    PFNGLACTIVETEXTUREARBPROC m_activeTexture = nullptr;
    std::unordered_map<mivoCgParameterHandle, SamplerUnit> m_samplerUnits;
    // Per combined program made from copies: its samplers, and the units
    // still to set in the linked program (uniform name, unit) until it is loaded.
    std::unordered_map<mivoCgProgramHandle, std::vector<mivoCgParameterHandle>> m_combinedSamplers;
    std::unordered_map<mivoCgProgramHandle, std::vector<std::pair<std::string, GLint>>> m_unitsToSet;
    // The callback switched off by setErrorCallbackEnabled(false).
    void (*m_savedCallback)() = nullptr;
    bool m_callbackOff = false;
};
