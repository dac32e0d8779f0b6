#include "render/opengl/mivoOpenGLCgRuntime.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>

static_assert(mivoCgRuntime::kProfileVP20 == CG_PROFILE_VP20 && mivoCgRuntime::kProfileVP30 == CG_PROFILE_VP30 &&
              mivoCgRuntime::kProfileVP40 == CG_PROFILE_VP40 && mivoCgRuntime::kProfileGP4VP == CG_PROFILE_GP4VP &&
              mivoCgRuntime::kProfileARBVP1 == CG_PROFILE_ARBVP1 && mivoCgRuntime::kProfileGLSLV == CG_PROFILE_GLSLV);
static_assert(mivoCgRuntime::kProfileFP30 == CG_PROFILE_FP30 && mivoCgRuntime::kProfileFP40 == CG_PROFILE_FP40 &&
              mivoCgRuntime::kProfileGP4FP == CG_PROFILE_GP4FP && mivoCgRuntime::kProfileARBFP1 == CG_PROFILE_ARBFP1 &&
              mivoCgRuntime::kProfileGLSLF == CG_PROFILE_GLSLF && mivoCgRuntime::kProfileUnknown == CG_PROFILE_UNKNOWN);
static_assert(mivoCgRuntime::kTypeStruct == CG_STRUCT && mivoCgRuntime::kTypeArray == CG_ARRAY &&
              mivoCgRuntime::kTypeFloat == CG_FLOAT && mivoCgRuntime::kTypeFloat2 == CG_FLOAT2 &&
              mivoCgRuntime::kTypeFloat3 == CG_FLOAT3 && mivoCgRuntime::kTypeFloat4 == CG_FLOAT4 &&
              mivoCgRuntime::kTypeFloat4x4 == CG_FLOAT4x4 && mivoCgRuntime::kTypeSampler1D == CG_SAMPLER1D &&
              mivoCgRuntime::kTypeSampler2D == CG_SAMPLER2D && mivoCgRuntime::kTypeSampler3D == CG_SAMPLER3D &&
              mivoCgRuntime::kTypeSamplerCube == CG_SAMPLERCUBE);
static_assert(mivoCgRuntime::kDirectionIn == CG_IN && mivoCgRuntime::kVarying == CG_VARYING &&
              mivoCgRuntime::kUniform == CG_UNIFORM);

void mivoOpenGLCgRuntime::setErrorCallbackEnabled(bool enabled)
{
    if (!enabled && !m_callbackOff)
    {
        m_savedCallback = cgGetErrorCallback();
        cgSetErrorCallback(nullptr);
        m_callbackOff = true;
    }
    else if (enabled && m_callbackOff)
    {
        cgSetErrorCallback(m_savedCallback);
        m_callbackOff = false;
    }
}

std::string mivoOpenGLCgRuntime::lastListing()
{
    const char* listing = cgGetLastListing(m_context);
    return listing ? listing : "";
}

bool mivoOpenGLCgRuntime::isProfileSupported(int32_t profile)
{
    return cgGLIsProfileSupported(static_cast<CGprofile>(profile)) == CG_TRUE;
}

int32_t mivoOpenGLCgRuntime::latestProfile(int32_t kind)
{
    return cgGLGetLatestProfile(kind == 0 ? CG_GL_VERTEX : CG_GL_FRAGMENT);
}

void mivoOpenGLCgRuntime::setOptimalOptions(int32_t profile)
{
    cgGLSetOptimalOptions(static_cast<CGprofile>(profile));
}

std::string mivoOpenGLCgRuntime::profileName(int32_t profile)
{
    const char* name = cgGetProfileString(static_cast<CGprofile>(profile));
    return name ? name : "";
}

mivoCgProgramHandle mivoOpenGLCgRuntime::createProgram(const char* source, int32_t profile,
                                                       const char* const* arguments)
{
    return cgCreateProgram(m_context, CG_SOURCE, source, static_cast<CGprofile>(profile), "main",
                           const_cast<const char**>(arguments));
}

void mivoOpenGLCgRuntime::compileProgram(mivoCgProgramHandle program)
{
    cgCompileProgram(program);
}

bool mivoOpenGLCgRuntime::isProgramCompiled(mivoCgProgramHandle program)
{
    return cgIsProgramCompiled(program) == CG_TRUE;
}

void mivoOpenGLCgRuntime::destroyProgram(mivoCgProgramHandle program)
{
    cgDestroyProgram(program);
}

mivoCgProgramHandle mivoOpenGLCgRuntime::combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment)
{
    return cgCombinePrograms2(vertex, fragment);
}

mivoCgProgramHandle mivoOpenGLCgRuntime::domainProgram(mivoCgProgramHandle combined, int32_t index)
{
    return cgGetProgramDomainProgram(combined, index);
}

mivoCgParameterHandle mivoOpenGLCgRuntime::firstParameter(mivoCgProgramHandle program)
{
    return cgGetFirstParameter(program, CG_PROGRAM);
}

mivoCgParameterHandle mivoOpenGLCgRuntime::nextParameter(mivoCgParameterHandle parameter)
{
    return cgGetNextParameter(parameter);
}

mivoCgParameterHandle mivoOpenGLCgRuntime::firstStructParameter(mivoCgParameterHandle parameter)
{
    return cgGetFirstStructParameter(parameter);
}

int32_t mivoOpenGLCgRuntime::parameterType(mivoCgParameterHandle parameter)
{
    return cgGetParameterType(parameter);
}

int32_t mivoOpenGLCgRuntime::parameterVariability(mivoCgParameterHandle parameter)
{
    return cgGetParameterVariability(parameter);
}

int32_t mivoOpenGLCgRuntime::parameterDirection(mivoCgParameterHandle parameter)
{
    return cgGetParameterDirection(parameter);
}

std::string mivoOpenGLCgRuntime::parameterName(mivoCgParameterHandle parameter)
{
    const char* name = cgGetParameterName(parameter);
    return name ? name : "";
}

std::string mivoOpenGLCgRuntime::parameterSemantic(mivoCgParameterHandle parameter)
{
    const char* semantic = cgGetParameterSemantic(parameter);
    return semantic ? semantic : "";
}

int32_t mivoOpenGLCgRuntime::arrayDimension(mivoCgParameterHandle parameter)
{
    return cgGetArrayDimension(parameter);
}

int32_t mivoOpenGLCgRuntime::arraySize(mivoCgParameterHandle parameter, int32_t dimension)
{
    return cgGetArraySize(parameter, dimension);
}

int32_t mivoOpenGLCgRuntime::arrayType(mivoCgParameterHandle parameter)
{
    return cgGetArrayType(parameter);
}

void mivoOpenGLCgRuntime::enableProfile(int32_t profile)
{
    cgGLEnableProfile(static_cast<CGprofile>(profile));
}

void mivoOpenGLCgRuntime::disableProfile(int32_t profile)
{
    cgGLDisableProfile(static_cast<CGprofile>(profile));
}

bool mivoOpenGLCgRuntime::isProgramLoaded(mivoCgProgramHandle program)
{
    return cgGLIsProgramLoaded(program) == CG_TRUE;
}

void mivoOpenGLCgRuntime::loadProgram(mivoCgProgramHandle program)
{
    cgGLLoadProgram(program);
}

void mivoOpenGLCgRuntime::bindProgram(mivoCgProgramHandle program)
{
    cgGLBindProgram(program);
}

void mivoOpenGLCgRuntime::unbindProgram(int32_t profile)
{
    cgGLUnbindProgram(static_cast<CGprofile>(profile));
}

void mivoOpenGLCgRuntime::resetArbProgram(int32_t kind)
{
    if (mivoGL::glBindProgramARB)
        mivoGL::glBindProgramARB(kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB, 0);
}

void mivoOpenGLCgRuntime::setParameter(mivoCgParameterHandle parameter, int32_t components, const float* values)
{
    switch (components)
    {
    case 1:
        cgGLSetParameter1fv(parameter, values);
        break;
    case 2:
        cgGLSetParameter2fv(parameter, values);
        break;
    case 3:
        cgGLSetParameter3fv(parameter, values);
        break;
    case 4:
        cgGLSetParameter4fv(parameter, values);
        break;
    default:
        break;
    }
}

void mivoOpenGLCgRuntime::setMatrixParameter(mivoCgParameterHandle parameter, const float* values)
{
    cgGLSetMatrixParameterfc(parameter, values);
}

void mivoOpenGLCgRuntime::setParameterArray(mivoCgParameterHandle parameter, int32_t components, int32_t offset,
                                            int32_t count, const float* values)
{
    switch (components)
    {
    case 1:
        cgGLSetParameterArray1f(parameter, offset, count, values);
        break;
    case 2:
        cgGLSetParameterArray2f(parameter, offset, count, values);
        break;
    case 3:
        cgGLSetParameterArray3f(parameter, offset, count, values);
        break;
    case 4:
        cgGLSetParameterArray4f(parameter, offset, count, values);
        break;
    default:
        break;
    }
}

void mivoOpenGLCgRuntime::setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                                  const float* values)
{
    cgGLSetMatrixParameterArrayfc(parameter, offset, count, values);
}

void mivoOpenGLCgRuntime::setParameter1f(mivoCgParameterHandle parameter, float value)
{
    cgSetParameter1f(parameter, value);
}

void mivoOpenGLCgRuntime::parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values)
{
    cgGetParameterValuefc(parameter, count, values);
}

void mivoOpenGLCgRuntime::setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values)
{
    cgSetParameterValuefc(parameter, count, values);
}

void mivoOpenGLCgRuntime::setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture)
{
    cgGLSetTextureParameter(parameter, texture);
}

uint32_t mivoOpenGLCgRuntime::textureParameter(mivoCgParameterHandle parameter)
{
    return cgGLGetTextureParameter(parameter);
}

void mivoOpenGLCgRuntime::enableTextureParameter(mivoCgParameterHandle parameter)
{
    cgGLEnableTextureParameter(parameter);
}

void mivoOpenGLCgRuntime::disableTextureParameter(mivoCgParameterHandle parameter)
{
    cgGLDisableTextureParameter(parameter);
}
