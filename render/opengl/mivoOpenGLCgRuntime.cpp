/*
 * Carries out the renderer's Cg calls through the Cg and cgGL libraries, and assigns texture units
 * itself for the samplers of combined programs. combinePrograms numbers the samplers and notes
 * their uniform names, loadProgram writes the numbers into the linked GLSL program, and enabling
 * or disabling a texture parameter then binds on the noted unit. Samplers without a noted unit are
 * left to cgGL. The tables that link these steps are keyed by Cg handles, so a combined program
 * has to be destroyed through destroyProgram, which clears its entries.
 */
#include "render/opengl/mivoOpenGLCgRuntime.h"

#include "platform/mivoPlatformGLWindow.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <cstring>

// The methods below cast plain integers to Cg's enumerations and back, which holds only while
// these constants equal Cg's own; a mismatch stops the build.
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

namespace
{
// The texture target a sampler of that Cg type samples; 0 for other types.
GLenum samplerTarget(CGtype type)
{
    switch (type)
    {
    case CG_SAMPLER1D:
        return GL_TEXTURE_1D;
    case CG_SAMPLER2D:
        return GL_TEXTURE_2D;
    case CG_SAMPLER3D:
        return GL_TEXTURE_3D;
    case CG_SAMPLERCUBE:
        return GL_TEXTURE_CUBE_MAP;
    case CG_SAMPLERRECT:
        return GL_TEXTURE_RECTANGLE_ARB;
    default:
        return 0;
    }
}

// Appends the uniform samplers from `first` on, structure members included.
void collectSamplers(CGparameter first, std::vector<CGparameter>& samplers)
{
    for (CGparameter parameter = first; parameter; parameter = cgGetNextParameter(parameter))
    {
        const CGtype type = cgGetParameterType(parameter);
        if (type == CG_STRUCT)
            collectSamplers(cgGetFirstStructParameter(parameter), samplers);
        else if (samplerTarget(type) != 0 && cgGetParameterVariability(parameter) == CG_UNIFORM &&
                 cgGetParameterDirection(parameter) == CG_IN)
            samplers.push_back(parameter);
    }
}

// A program of the same profile made from the program's compiled text; null
// when the runtime refuses it.
CGprogram compiledCopy(CGcontext context, CGprogram program)
{
    const char* compiled = cgGetProgramString(program, CG_COMPILED_PROGRAM);
    if (!compiled || !*compiled)
        return nullptr;
    return cgCreateProgram(context, CG_OBJECT, compiled, cgGetProgramProfile(program), "main", nullptr);
}
} // namespace

// Looks up the entry points that combinePrograms, loadProgram and bindUnit need to manage texture
// units. Without a window none of them is looked up.
mivoOpenGLCgRuntime::mivoOpenGLCgRuntime(_CGcontext* context, const mivoPlatformGLWindow* window) : m_context(context)
{
    if (!window)
        return;
    const std::string objects = "GL_ARB_shader_objects";
    m_useProgram =
        reinterpret_cast<PFNGLUSEPROGRAMOBJECTARBPROC>(window->procAddress(objects, "glUseProgramObjectARB"));
    m_currentProgram = reinterpret_cast<PFNGLGETHANDLEARBPROC>(window->procAddress(objects, "glGetHandleARB"));
    m_uniformLocation =
        reinterpret_cast<PFNGLGETUNIFORMLOCATIONARBPROC>(window->procAddress(objects, "glGetUniformLocationARB"));
    m_uniform1i = reinterpret_cast<PFNGLUNIFORM1IARBPROC>(window->procAddress(objects, "glUniform1iARB"));
    m_activeTexture =
        reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(window->procAddress("GL_ARB_multitexture", "glActiveTextureARB"));
}

// Null means that cgGL manages the parameter's texture unit. The test for an empty table spares
// the lookup as long as no combined program has samplers.
const mivoOpenGLCgRuntime::SamplerUnit* mivoOpenGLCgRuntime::samplerUnit(mivoCgParameterHandle parameter) const
{
    if (m_samplerUnits.empty())
        return nullptr;
    const auto found = m_samplerUnits.find(parameter);
    return found == m_samplerUnits.end() ? nullptr : &found->second;
}

// The active unit is read first and restored last, so code that binds textures on the current unit
// is not disturbed. m_activeTexture can be called unchecked: units are noted only after
// combinePrograms has found it.
void mivoOpenGLCgRuntime::bindUnit(const SamplerUnit& sampler, GLuint texture) const
{
    GLint active = GL_TEXTURE0_ARB;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    m_activeTexture(static_cast<GLenum>(GL_TEXTURE0_ARB + sampler.unit));
    glBindTexture(sampler.target, texture);
    m_activeTexture(static_cast<GLenum>(active));
}

// Calls do not nest: the first disable saves the callback, further ones do nothing, and a single
// enable restores it. Without the flag a second disable would save the null callback and lose the
// real one.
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

// Cg returns null when there is no listing, which a std::string must not be built from.
std::string mivoOpenGLCgRuntime::lastListing()
{
    const char* listing = cgGetLastListing(m_context);
    return listing ? listing : "";
}

bool mivoOpenGLCgRuntime::ranOutOfMemory()
{
    // The compiler words its own failed allocation in the listing.
    const char* listing = cgGetLastListing(m_context);
    // cgGetError also resets the error it returns, so ask once after a compilation; a repeated
    // call can rely on the listing alone.
    return cgGetError() == CG_MEMORY_ALLOC_ERROR || (listing && std::strstr(listing, "malloc failed"));
}

bool mivoOpenGLCgRuntime::isProfileSupported(int32_t profile)
{
    return cgGLIsProfileSupported(static_cast<CGprofile>(profile)) == CG_TRUE;
}

// Kind 0 asks for the vertex profile, any other value for the fragment profile.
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

// The entry function has to be called main. `arguments` is a list of compiler options ended by a
// null pointer; the cast only meets Cg's older signature.
mivoCgProgramHandle mivoOpenGLCgRuntime::createProgram(const char* source, int32_t profile,
                                                       const char* const* arguments)
{
    return cgCreateProgram(m_context, CG_SOURCE, source, static_cast<CGprofile>(profile), "main",
                           const_cast<const char**>(arguments));
}

// Returns no result: the outcome is read afterwards with isProgramCompiled and lastListing.
void mivoOpenGLCgRuntime::compileProgram(mivoCgProgramHandle program)
{
    cgCompileProgram(program);
}

bool mivoOpenGLCgRuntime::isProgramCompiled(mivoCgProgramHandle program)
{
    return cgIsProgramCompiled(program) == CG_TRUE;
}

// The sampler handles die with the program, and Cg may give the same values to later parameters.
// Their entries go first, so that a new parameter cannot inherit an old texture unit.
void mivoOpenGLCgRuntime::destroyProgram(mivoCgProgramHandle program)
{
    if (const auto found = m_combinedSamplers.find(program); found != m_combinedSamplers.end())
    {
        for (mivoCgParameterHandle sampler : found->second)
            m_samplerUnits.erase(sampler);
        m_combinedSamplers.erase(found);
        m_unitsToSet.erase(program);
    }
    cgDestroyProgram(program);
}

// Joins a vertex and a fragment program into one, which the caller destroys with destroyProgram;
// the two inputs are left alive. Unless all five entry points were found, the inputs are combined
// directly and cgGL keeps charge of the texture units. Otherwise compiled copies are combined, and
// null is returned when either copy or the combination fails.
mivoCgProgramHandle mivoOpenGLCgRuntime::combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment)
{
    if (!m_useProgram || !m_currentProgram || !m_uniformLocation || !m_uniform1i || !m_activeTexture)
        return cgCombinePrograms2(vertex, fragment);
    const CGprogram copies[] = {compiledCopy(m_context, vertex), compiledCopy(m_context, fragment)};
    const CGprogram combined = copies[0] && copies[1] ? cgCombinePrograms2(copies[0], copies[1]) : nullptr;
    // The combined program keeps copies of its own.
    for (const CGprogram copy : copies)
        if (copy)
            cgDestroyProgram(copy);
    if (!combined)
        return nullptr;

    std::vector<CGparameter> samplers;
    // Gathers the samplers of all domains into one list, so that no two of them share a unit: with
    // one vertex and two fragment samplers the vertex sampler gets unit 0 and the others 1 and 2.
    for (int domain = 0; domain < cgGetNumProgramDomains(combined); ++domain)
        collectSamplers(cgGetFirstParameter(cgGetProgramDomainProgram(combined, domain), CG_PROGRAM), samplers);
    // The uniforms cannot be set yet, as they have no location before the program is linked; the
    // names wait here for loadProgram.
    std::vector<std::pair<std::string, GLint>>& units = m_unitsToSet[combined];
    GLint unit = 0;
    for (const CGparameter sampler : samplers)
    {
        m_samplerUnits[sampler] = {samplerTarget(cgGetParameterType(sampler)), unit};
        // A sampler the program does not read has no uniform.
        if (const char* uniform = cgGetParameterResourceName(sampler))
            units.emplace_back(uniform, unit);
        // Counts up for samplers without a uniform too, so units may have gaps among the uniforms
        // that are set.
        ++unit;
    }
    // The list is kept for destroyProgram, which needs it to find the entries in m_samplerUnits.
    m_combinedSamplers[combined] = std::move(samplers);
    return combined;
}

mivoCgProgramHandle mivoOpenGLCgRuntime::domainProgram(mivoCgProgramHandle combined, int32_t index)
{
    return cgGetProgramDomainProgram(combined, index);
}

// Starts the walk that nextParameter continues until it returns null. Members of a structure are
// not part of that walk and are reached through firstStructParameter.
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

// The number is a Cg enumerant and can be compared with the kType constants asserted above.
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

// Loads the program and, the first time this succeeds for a combined one, sets its sampler
// uniforms to the units chosen in combinePrograms.
void mivoOpenGLCgRuntime::loadProgram(mivoCgProgramHandle program)
{
    cgGLLoadProgram(program);
    const auto units = m_unitsToSet.find(program);
    // After a failed load the entry stays, so a later load can still set the units.
    if (units == m_unitsToSet.end() || !cgGLIsProgramLoaded(program))
        return;
    // glUniform1iARB writes to the program in use, so the linked program is made current for the
    // loop and the previous one is put back afterwards.
    const GLhandleARB previous = m_currentProgram(GL_PROGRAM_OBJECT_ARB);
    const GLhandleARB linked = cgGLGetProgramID(program);
    m_useProgram(linked);
    // A uniform the linker dropped has location -1 and is passed over.
    for (const auto& [uniform, unit] : units->second)
        if (const GLint location = m_uniformLocation(linked, uniform.c_str()); location >= 0)
            m_uniform1i(location, unit);
    m_useProgram(previous);
    // GLSL uniforms keep their values in the program object, so setting them once is enough.
    m_unitsToSet.erase(units);
}

void mivoOpenGLCgRuntime::bindProgram(mivoCgProgramHandle program)
{
    cgGLBindProgram(program);
}

void mivoOpenGLCgRuntime::unbindProgram(int32_t profile)
{
    cgGLUnbindProgram(static_cast<CGprofile>(profile));
}

// Binds program 0 for the vertex target when kind is 0 and for the fragment target otherwise. Does
// nothing where the entry point was not found.
void mivoOpenGLCgRuntime::resetArbProgram(int32_t kind)
{
    if (mivoGL::glBindProgramARB)
        mivoGL::glBindProgramARB(kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB, 0);
}

// `values` must hold at least `components` floats; counts outside 1 to 4 are ignored without an
// error.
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

// Reads 16 floats for a 4 x 4 matrix, column by column; a row-major matrix would arrive
// transposed.
void mivoOpenGLCgRuntime::setMatrixParameter(mivoCgParameterHandle parameter, const float* values)
{
    cgGLSetMatrixParameterfc(parameter, values);
}

// `offset` and `count` are in array elements, not floats: 3 components, offset 2 and count 4 read
// 12 floats and set elements 2 to 5. As in setParameter, other component counts are ignored.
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

// Takes the matrices one after another, each column by column as in setMatrixParameter.
void mivoOpenGLCgRuntime::setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                                  const float* values)
{
    cgGLSetMatrixParameterArrayfc(parameter, offset, count, values);
}

// Goes through the Cg core call, not the cgGL one that setParameter uses.
void mivoOpenGLCgRuntime::setParameter1f(mivoCgParameterHandle parameter, float value)
{
    cgSetParameter1f(parameter, value);
}

// `values` must have room for `count` floats; matrices come out column by column, the layout
// setParameterValues takes.
void mivoOpenGLCgRuntime::parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values)
{
    cgGetParameterValuefc(parameter, count, values);
}

void mivoOpenGLCgRuntime::setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values)
{
    cgSetParameterValuefc(parameter, count, values);
}

// Notes the texture for the parameter; enableTextureParameter reads it back, so this call has to
// come first.
void mivoOpenGLCgRuntime::setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture)
{
    cgGLSetTextureParameter(parameter, texture);
}

uint32_t mivoOpenGLCgRuntime::textureParameter(mivoCgParameterHandle parameter)
{
    return cgGLGetTextureParameter(parameter);
}

// For a sampler of a combined program the texture is bound on the unit its uniform was set to;
// leaving this to cgGL could pick another unit than the one the shader reads.
void mivoOpenGLCgRuntime::enableTextureParameter(mivoCgParameterHandle parameter)
{
    if (const SamplerUnit* sampler = samplerUnit(parameter))
        bindUnit(*sampler, cgGLGetTextureParameter(parameter));
    else
        cgGLEnableTextureParameter(parameter);
}

// Binds texture 0 on the noted unit, for that sampler's target only. The texture noted in the
// parameter is kept, so a later enable binds it again.
void mivoOpenGLCgRuntime::disableTextureParameter(mivoCgParameterHandle parameter)
{
    if (const SamplerUnit* sampler = samplerUnit(parameter))
        bindUnit(*sampler, 0);
    else
        cgGLDisableTextureParameter(parameter);
}
