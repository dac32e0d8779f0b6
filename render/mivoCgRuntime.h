#pragma once

#include <cstdint>
#include <string>

struct _CGprogram;
struct _CGparameter;

using mivoCgProgramHandle = _CGprogram*;
using mivoCgParameterHandle = _CGparameter*;

// The calls the shading programs make into the Cg runtime, one operation per
// runtime call, on the renderer's Cg context. The OpenGL back-end supplies
// the real runtime; tests supply a fake so that profile choice and parameter
// walking run without a driver. Numbers are the Cg toolkit's enumerators.
class mivoCgRuntime
{
public:
    // Profiles.
    static constexpr int32_t kProfileUnknown = 6145;
    static constexpr int32_t kProfileVP20 = 6146;
    static constexpr int32_t kProfileFP30 = 6149;
    static constexpr int32_t kProfileVP30 = 6148;
    static constexpr int32_t kProfileARBVP1 = 6150;
    static constexpr int32_t kProfileFP40 = 6151;
    static constexpr int32_t kProfileARBFP1 = 7000;
    static constexpr int32_t kProfileVP40 = 7001;
    static constexpr int32_t kProfileGLSLV = 7007;
    static constexpr int32_t kProfileGLSLF = 7008;
    static constexpr int32_t kProfileGP4FP = 7010;
    static constexpr int32_t kProfileGP4VP = 7011;

    // Parameter types.
    static constexpr int32_t kTypeStruct = 1;
    static constexpr int32_t kTypeArray = 2;
    static constexpr int32_t kTypeFloat = 1045;
    static constexpr int32_t kTypeFloat2 = 1046;
    static constexpr int32_t kTypeFloat3 = 1047;
    static constexpr int32_t kTypeFloat4 = 1048;
    static constexpr int32_t kTypeFloat4x4 = 1064;
    static constexpr int32_t kTypeSampler1D = 1065;
    static constexpr int32_t kTypeSampler2D = 1066;
    static constexpr int32_t kTypeSampler3D = 1067;
    static constexpr int32_t kTypeSamplerCube = 1069;

    // Parameter directions and variabilities.
    static constexpr int32_t kDirectionIn = 4097;
    static constexpr int32_t kDirectionOut = 4098;
    static constexpr int32_t kVarying = 4101;
    static constexpr int32_t kUniform = 4102;

    virtual ~mivoCgRuntime() = default;

    // Switches the context's error callback off, or back to the one it had.
    virtual void setErrorCallbackEnabled(bool enabled) = 0;
    // The compiler listing of the last compilation; empty when there is none.
    virtual std::string lastListing() = 0;
    // Whether the runtime's last error was an allocation it could not make
    // (it is then forgotten).
    virtual bool ranOutOfMemory() { return false; }

    virtual bool isProfileSupported(int32_t profile) = 0;
    // The best profile the driver offers for kind 0 (vertex) or 1 (fragment).
    virtual int32_t latestProfile(int32_t kind) = 0;
    virtual void setOptimalOptions(int32_t profile) = 0;
    virtual std::string profileName(int32_t profile) = 0;

    // A program of the source's function "main"; `arguments` ends with null.
    // Null when the runtime refuses it.
    virtual mivoCgProgramHandle createProgram(const char* source, int32_t profile, const char* const* arguments) = 0;
    virtual void compileProgram(mivoCgProgramHandle program) = 0;
    virtual bool isProgramCompiled(mivoCgProgramHandle program) = 0;
    virtual void destroyProgram(mivoCgProgramHandle program) = 0;
    // One program running the vertex and the fragment program together.
    virtual mivoCgProgramHandle combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment) = 0;
    // The program of one domain of a combined program (0 vertex, 1 fragment).
    virtual mivoCgProgramHandle domainProgram(mivoCgProgramHandle combined, int32_t index) = 0;

    virtual mivoCgParameterHandle firstParameter(mivoCgProgramHandle program) = 0;
    virtual mivoCgParameterHandle nextParameter(mivoCgParameterHandle parameter) = 0;
    virtual mivoCgParameterHandle firstStructParameter(mivoCgParameterHandle parameter) = 0;
    virtual int32_t parameterType(mivoCgParameterHandle parameter) = 0;
    virtual int32_t parameterVariability(mivoCgParameterHandle parameter) = 0;
    virtual int32_t parameterDirection(mivoCgParameterHandle parameter) = 0;
    virtual std::string parameterName(mivoCgParameterHandle parameter) = 0;
    // The parameter's semantic ("COLOR1", "TEXCOORD0", ...); empty without one.
    virtual std::string parameterSemantic(mivoCgParameterHandle parameter) = 0;
    virtual int32_t arrayDimension(mivoCgParameterHandle parameter) = 0;
    virtual int32_t arraySize(mivoCgParameterHandle parameter, int32_t dimension) = 0;
    virtual int32_t arrayType(mivoCgParameterHandle parameter) = 0;

    virtual void enableProfile(int32_t profile) = 0;
    virtual void disableProfile(int32_t profile) = 0;
    virtual bool isProgramLoaded(mivoCgProgramHandle program) = 0;
    virtual void loadProgram(mivoCgProgramHandle program) = 0;
    virtual void bindProgram(mivoCgProgramHandle program) = 0;
    virtual void unbindProgram(int32_t profile) = 0;
    // Binds program 0 to the ARB vertex (kind 0) or fragment (kind 1) target.
    virtual void resetArbProgram(int32_t kind) = 0;

    // `components` floats (1 to 4).
    virtual void setParameter(mivoCgParameterHandle parameter, int32_t components, const float* values) = 0;
    // 16 floats, column by column.
    virtual void setMatrixParameter(mivoCgParameterHandle parameter, const float* values) = 0;
    // `count` elements of `components` floats from element `offset`.
    virtual void setParameterArray(mivoCgParameterHandle parameter, int32_t components, int32_t offset, int32_t count,
                                   const float* values) = 0;
    virtual void setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                         const float* values) = 0;
    // Sets one float through the runtime, whatever program is bound.
    virtual void setParameter1f(mivoCgParameterHandle parameter, float value) = 0;
    // The first `count` floats of the parameter's value, column by column.
    virtual void parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values) = 0;
    virtual void setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values) = 0;

    virtual void setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture) = 0;
    // The OpenGL texture set on a sampler; 0 when none.
    virtual uint32_t textureParameter(mivoCgParameterHandle parameter) = 0;
    virtual void enableTextureParameter(mivoCgParameterHandle parameter) = 0;
    virtual void disableTextureParameter(mivoCgParameterHandle parameter) = 0;
};
