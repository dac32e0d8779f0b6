/*
 * Binds Cg programs singly, except that a glslf fragment program following a glslv vertex program
 * on the same runtime is bound as a combined program. Binding the vertex program records it in a
 * static pointer, and the fragment program's bind reads that pointer to find or make the pair, so
 * the vertex program has to be bound first. A combined program has parameters of its own, so each
 * half keeps a mirror of its uniforms there, and uploads and texture disabling go to the program's
 * own parameters and its mirrors alike.
 */
#include "render/opengl/mivoOpenGLCgShadingProgram.h"

#include "core/mivoLog.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramLinks.h"

#include <algorithm>
#include <cstring>

namespace
{
// Floats in one element of a numeric parameter; 0 for samplers and unknown types.
int32_t floatCount(int32_t type)
{
    // The vector types return their own enumerator, which relies on Float to Float4 having the
    // values 1 to 4: a float3 gives 3. uploadUniform passes the type as the component count on the
    // same ground.
    switch (type)
    {
    case kMivoShaderParameterFloat:
    case kMivoShaderParameterFloat2:
    case kMivoShaderParameterFloat3:
    case kMivoShaderParameterFloat4:
        return type;
    case kMivoShaderParameterFloat4x4:
        return 16;
    default:
        return 0;
    }
}
} // namespace

std::vector<mivoOpenGLCgShadingProgram::Pairing>& mivoOpenGLCgShadingProgram::pairings()
{
    // A local static is destroyed after static objects whose construction finished later, so a
    // program that called this in its constructor can still reach the list in its destructor.
    static std::vector<Pairing> list;
    return list;
}

mivoOpenGLCgShadingProgram*& mivoOpenGLCgShadingProgram::boundGlslVertex()
{
    static mivoOpenGLCgShadingProgram* program = nullptr;
    return program;
}

mivoOpenGLCgShadingProgram::mivoOpenGLCgShadingProgram(mivoCgRuntime& cg, const std::string& chipClass, int32_t kind,
                                                       const std::string& sourceText, int32_t programId,
                                                       const std::string& sourceFileName, int32_t profileMode,
                                                       const std::string& user)
    : mivoCgShadingProgram(cg, kind, sourceText, programId, profileMode)
{
    // The shared state is made first, so that it outlives every program.
    pairings();
    build(chipClass, sourceFileName, user);
}

// Leaves no shared state pointing at this program. Its own mirrors go with the object, so only the
// partners' mirrors need removing.
mivoOpenGLCgShadingProgram::~mivoOpenGLCgShadingProgram()
{
    if (boundGlslVertex() == this)
        boundGlslVertex() = nullptr;
    std::erase_if(pairings(),
                  [this](const Pairing& pairing)
                  {
                      if (pairing.vertex != this && pairing.fragment != this)
                          return false;
                      mivoOpenGLCgShadingProgram* partner = pairing.vertex == this ? pairing.fragment : pairing.vertex;
                      // The partner lives on and would otherwise upload into parameters of a
                      // destroyed program. Matching by handle keeps its mirrors for other pairs.
                      std::erase_if(partner->m_mirrors,
                                    [&](const Mirror& mirror) { return mirror.combined == pairing.combined; });
                      m_cg.destroyProgram(pairing.combined);
                      return true;
                  });
}

mivoStatus mivoOpenGLCgShadingProgram::load(mivoCgProgramHandle program)
{
    if (!m_cg.isProgramLoaded(program))
        m_cg.loadProgram(program);
    // The outcome is read back from the runtime. A program that is not loaded but left no listing
    // passes as success here, so bindCombined, which cannot accept that, asks isProgramLoaded
    // again.
    if (!m_cg.isProgramLoaded(program))
    {
        const std::string listing = m_cg.lastListing();
        if (!listing.empty())
        {
            // The driver's listing counts the lines of the code Cg made, not of the source.
            logListing(listing, false);
            return mivoStatus(mivoStatus::kFailure);
        }
    }
    return mivoStatus();
}

mivoStatus mivoOpenGLCgShadingProgram::bind()
{
    mivoOpenGLCgShadingProgram* vertex = boundGlslVertex();
    // Both halves must belong to one runtime, because their handles are combined through m_cg.
    // Otherwise the fragment program is bound by itself below.
    if (m_profile == mivoCgRuntime::kProfileGLSLF && vertex && &vertex->m_cg == &m_cg)
        return bindCombined(*vertex);

    m_cg.enableProfile(m_profile);
    if (load(m_program).failed())
        return mivoStatus(mivoStatus::kFailure);
    m_cg.bindProgram(m_program);
    // From here on a glslf program bound on this runtime pairs with this one, until it is unbound
    // or destroyed or another glslv program takes its place.
    if (m_profile == mivoCgRuntime::kProfileGLSLV)
        boundGlslVertex() = this;
    return mivoStatus();
}

mivoStatus mivoOpenGLCgShadingProgram::bindCombined(mivoOpenGLCgShadingProgram& vertex)
{
    auto found =
        std::find_if(pairings().begin(), pairings().end(),
                     [&](const Pairing& pairing) { return pairing.vertex == &vertex && pairing.fragment == this; });
    mivoCgProgramHandle combined = found == pairings().end() ? nullptr : found->combined;
    if (!combined)
    {
        combined = m_cg.combinePrograms(vertex.m_program, m_program);
        if (!combined)
        {
            logError("cannot combine the vertex and fragment programs " + std::to_string(vertex.m_programId) + " and " +
                     std::to_string(m_programId));
            return mivoStatus(mivoStatus::kFailure);
        }
        // Domain 0 is the vertex half and 1 the fragment half, the order given to combinePrograms.
        // The mirrors also carry over values uploaded before the pair existed, which the combined
        // program has not received.
        vertex.m_mirrors.push_back(vertex.makeMirror(combined, 0));
        m_mirrors.push_back(makeMirror(combined, 1));
        // The pair is kept even when loading fails below, so a later bind retries the load without
        // combining again.
        pairings().push_back({&vertex, this, combined});
    }

    m_cg.enableProfile(m_profile);
    // A pair that does not link (two uniforms of one name and different
    // types, say) fails whether or not the runtime kept a listing: bound
    // anyway, the draw would run the vertex program alone.
    if (load(combined).failed() || !m_cg.isProgramLoaded(combined))
    {
        logError("the combined program of the vertex and fragment programs " + std::to_string(vertex.m_programId) +
                 " and " + std::to_string(m_programId) + " cannot be loaded");
        return mivoStatus(mivoStatus::kFailure);
    }
    m_cg.bindProgram(combined);
    // The samplers of a GLSL program reach their textures only while it is bound.
    const mivoOpenGLCgShadingProgram* const pair[] = {&vertex, this};
    for (const mivoOpenGLCgShadingProgram* program : pair)
        for (const Mirror& mirror : program->m_mirrors)
        {
            if (mirror.combined != combined)
                continue;
            // Mirror entries run parallel to m_uniforms, so index i names the same uniform in
            // both. Entries without a counterpart and samplers with texture name 0 are passed
            // over.
            for (size_t i = 0; i < program->m_uniforms.size(); ++i)
                if (isShaderSamplerType(program->m_uniforms[i].type) && mirror.uniforms[i] &&
                    m_cg.textureParameter(mirror.uniforms[i]) != 0)
                    m_cg.enableTextureParameter(mirror.uniforms[i]);
        }
    return mivoStatus();
}

mivoCgShadingProgram::Mirror mivoOpenGLCgShadingProgram::makeMirror(mivoCgProgramHandle combined, int32_t domain)
{
    std::vector<mivoCgProgramUniform> domainUniforms;
    enumerateParameters(m_cg.firstParameter(m_cg.domainProgram(combined, domain)), domainUniforms, nullptr);

    Mirror mirror{combined, {}};
    for (size_t i = 0; i < m_uniforms.size(); ++i)
    {
        const mivoCgProgramUniform& uniform = m_uniforms[i];
        auto match =
            std::find_if(domainUniforms.begin(), domainUniforms.end(),
                         [&](const mivoCgProgramUniform& candidate) { return candidate.name == uniform.name; });
        // The same position wins over the first match by name, which matters when a name occurs
        // twice: with it at 1 and 3 in both lists, uniform 3 takes entry 3, not entry 1.
        if (i < domainUniforms.size() && domainUniforms[i].name == uniform.name)
            match = domainUniforms.begin() + static_cast<std::ptrdiff_t>(i);
        mivoCgParameterHandle copy = match == domainUniforms.end() ? nullptr : match->parameter;
        // Null is stored as well, since leaving an entry out would shift all later ones against
        // m_uniforms.
        mirror.uniforms.push_back(copy);
        if (!copy)
            continue;
        // Four float3 elements take 3 * 4 = 12 floats and one float4x4 takes 16. Samplers give 0
        // and fall to the next branch, where a single sampler has its texture name copied.
        if (const int32_t floats = floatCount(uniform.type) * uniform.count; floats > 0)
        {
            std::vector<float> values(static_cast<size_t>(floats));
            m_cg.parameterValues(uniform.parameter, floats, values.data());
            m_cg.setParameterValues(copy, floats, values.data());
        }
        else if (isShaderSamplerType(uniform.type) && uniform.count == 1)
        {
            if (const uint32_t texture = m_cg.textureParameter(uniform.parameter))
                m_cg.setTextureParameter(copy, texture);
        }
    }
    return mirror;
}

mivoStatus mivoOpenGLCgShadingProgram::unbind()
{
    m_cg.unbindProgram(m_profile);
    m_cg.disableProfile(m_profile);
    m_cg.resetArbProgram(m_kind);
    // Unbinding a fragment program leaves the recorded vertex program in place, so the next glslf
    // program can still pair with it.
    if (boundGlslVertex() == this)
        boundGlslVertex() = nullptr;
    return mivoStatus();
}

void mivoOpenGLCgShadingProgram::uploadUniform(const mivoCgProgramUniform& uniform, mivoCgParameterHandle parameter,
                                               const uint8_t* value)
{
    const float* floats = reinterpret_cast<const float*>(value);
    // An array of one element is still an array and goes through the array calls below.
    if (uniform.count == 1 && !uniform.isArray)
    {
        switch (uniform.type)
        {
        case kMivoShaderParameterFloat:
        case kMivoShaderParameterFloat2:
        case kMivoShaderParameterFloat3:
        case kMivoShaderParameterFloat4:
            m_cg.setParameter(parameter, uniform.type, floats);
            break;
        case kMivoShaderParameterFloat4x4:
            m_cg.setMatrixParameter(parameter, floats);
            break;
        case kMivoShaderParameterSampler2D:
        case kMivoShaderParameterSampler3D:
        case kMivoShaderParameterSamplerCube:
        {
            mivoTextureHolder* holder = nullptr;
            // A sampler's value is the address of its texture holder. Copying the bytes makes no
            // assumption about their alignment.
            std::memcpy(&holder, value, sizeof holder);
            const uint32_t texture = holder ? mivoShadingProgramLinks::instance().textureName(holder) : 0;
            // With no holder or no texture name, the parameter keeps the texture it had.
            if (texture != 0)
            {
                m_cg.setTextureParameter(parameter, texture);
                m_cg.enableTextureParameter(parameter);
            }
            break;
        }
        default:
            break;
        }
        return;
    }
    // Only float vectors and 4x4 matrices are uploaded as arrays; an array of samplers matches
    // neither branch.
    if (uniform.type >= kMivoShaderParameterFloat && uniform.type <= kMivoShaderParameterFloat4)
        m_cg.setParameterArray(parameter, uniform.type, 0, uniform.count, floats);
    else if (uniform.type == kMivoShaderParameterFloat4x4)
        m_cg.setMatrixParameterArray(parameter, 0, uniform.count, floats);
}

void mivoOpenGLCgShadingProgram::uploadParameters(const mivoShaderParameterBlock& values)
{
    for (size_t i = 0; i < m_uniforms.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        const uint8_t* value = values.value(index);
        if (!values.changed(index) || !value)
            continue;
        uploadUniform(m_uniforms[i], m_uniforms[i].parameter, value);
        // Every mirror takes the value, not just that of the bound pair: makeMirror copies values
        // only once, so a mirror passed over here would go stale.
        for (const Mirror& mirror : m_mirrors)
            if (mirror.uniforms[i])
                uploadUniform(m_uniforms[i], mirror.uniforms[i], value);
    }
}

void mivoOpenGLCgShadingProgram::disableTextureParameters()
{
    for (size_t i = 0; i < m_uniforms.size(); ++i)
    {
        if (!isShaderSamplerType(m_uniforms[i].type))
            continue;
        m_cg.disableTextureParameter(m_uniforms[i].parameter);
        // Binding a pair enables textures on the mirrored samplers, so these have to be disabled
        // along with the program's own.
        for (const Mirror& mirror : m_mirrors)
            if (mirror.uniforms[i])
                m_cg.disableTextureParameter(mirror.uniforms[i]);
    }
}
