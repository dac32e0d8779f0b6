#pragma once

#include "render/mivoCgRuntime.h"

struct _CGcontext;

// The Cg runtime with its OpenGL binding, on one Cg context. Every call needs
// the renderer's OpenGL context current.
class mivoOpenGLCgRuntime : public mivoCgRuntime
{
public:
    explicit mivoOpenGLCgRuntime(_CGcontext* context) : m_context(context) {}

    void setErrorCallbackEnabled(bool enabled) override;
    std::string lastListing() override;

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
    _CGcontext* m_context;
    // The callback switched off by setErrorCallbackEnabled(false).
    void (*m_savedCallback)() = nullptr;
    bool m_callbackOff = false;
};
