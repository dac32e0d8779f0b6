/*
 * Connects one program of a shader pass to its parameter values and to the pooled program that it
 * may share with other containers. A compile fetches the program and links it, which replaces the
 * parameters and rebuilds the value block. For a draw, updateParameters reads the values into the
 * block, and bind uploads them and makes the program current. The set...Parameter methods write
 * into the same block by name. Separately, the declare... methods and the temporaries collect Cg
 * source in m_code, keeping the interpolator slots of the pass's two programs in step.
 */
#include "render/mivoShadingProgramContainer.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "render/mivoCgShadingProgram.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramLinks.h"
#include "render/mivoShadingProgramPool.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

std::string bindingUniformName(int32_t kind, int32_t k)
{
    return (kind == mivoShadingProgram::kVertexProgram ? "vp" : "p") + std::to_string(k);
}

int32_t bindingOfUniform(int32_t kind, const std::string& name)
{
    int32_t k = -1;
    const char* text = name.c_str();
    // Skipping the "v" lets one pattern serve both spellings: "vp3" and "p3" both give 3 in a
    // vertex program. In a fragment program "vp3" does not match, and k stays -1.
    if (kind == mivoShadingProgram::kVertexProgram && name.rfind("vp", 0) == 0)
        ++text;
    std::sscanf(text, "p%d", &k);
    return k;
}

mivoShadingProgramContainer::mivoShadingProgramContainer(mivoShaderPass* pass, int32_t kind, int32_t profileMode)
    : m_pass(pass), m_kind(kind), m_profileMode(profileMode)
{
}

mivoShadingProgramContainer::~mivoShadingProgramContainer()
{
    // The program outlives the container. Were the pointer left behind, a later container created
    // at the same address would pass for the last uploader, and bind would send only its changed
    // values.
    if (m_program && m_program->lastUploader() == this)
        m_program->setLastUploader(nullptr);
}

mivoStatus mivoShadingProgramContainer::recompile()
{
    return mivoStatus(compile(nullptr).failed() ? mivoStatus::kFailure : mivoStatus::kSuccess);
}

mivoStatus mivoShadingProgramContainer::precompile()
{
    return mivoStatus();
}

mivoShader* mivoShadingProgramContainer::shader() const
{
    return m_pass ? m_pass->shader() : nullptr;
}

int32_t mivoShadingProgramContainer::passIndex() const
{
    const mivoShader* owner = shader();
    return owner ? owner->indexOfPass(m_pass) : -1;
}

mivoShadingProgramContainer* mivoShadingProgramContainer::otherProgram(int32_t kind) const
{
    return m_pass ? m_pass->program(kind) : nullptr;
}

int32_t mivoShadingProgramContainer::parameterByteSize(int32_t i) const
{
    return m_values.size(i);
}

int32_t mivoShadingProgramContainer::totalParameterBytes() const
{
    return m_values.total();
}

mivoStatus mivoShadingProgramContainer::parameterNameForAttribute(mivoAttribute* attribute, std::string& name)
{
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    // The node id and plug name are the two values that writeParameterBindings stores, so an
    // attribute also matches a binding that was read from a stream.
    const mivoParameterBinding binding{links.nodeId(links.attributeNode(attribute)),
                                       links.attributePlugName(attribute)};
    for (size_t k = 0; k < m_bindings.size(); ++k)
        if (m_bindings[k].nodeId == binding.nodeId && m_bindings[k].plugName == binding.plugName)
        {
            // kFailure here means "already bound", not an error; the name is valid in both cases.
            name = bindingUniformName(m_kind, static_cast<int32_t>(k));
            return mivoStatus(mivoStatus::kFailure);
        }
    // The name comes from the position in the list: with two bindings present, a fragment
    // program's next attribute becomes "p2". Reordering or removing bindings would make names
    // already handed out point at other attributes.
    name = bindingUniformName(m_kind, static_cast<int32_t>(m_bindings.size()));
    m_bindings.push_back(binding);
    return mivoStatus();
}

void mivoShadingProgramContainer::writeParameterBindings(std::ostream& stream) const
{
    stream << m_bindings.size() << '\n';
    for (const mivoParameterBinding& binding : m_bindings)
        stream << binding.nodeId << ' ' << binding.plugName << '\n';
}

void mivoShadingProgramContainer::readParameterBindings(std::istream& stream)
{
    // The count comes from a file: bindings are taken one by one while the
    // stream holds them, never allocated up front.
    int32_t count = 0;
    stream >> count;
    // The loop below would just read nothing for a negative count; the fail bit is what tells the
    // caller that the block was malformed.
    if (count < 0)
        stream.setstate(std::ios::failbit);
    m_bindings.clear();
    for (int32_t k = 0; k < count && stream; ++k)
    {
        mivoParameterBinding binding;
        // A binding is kept only when both tokens were read, so a truncated block leaves the
        // complete ones before it. The plug name ends at white space, so a name containing a blank
        // would not survive writing and reading.
        if (stream >> binding.nodeId >> binding.plugName)
            m_bindings.push_back(binding);
    }
}

void mivoShadingProgramContainer::generateVertexCode(const std::string& name)
{
    const mivoShader* owner = shader();
    // Without a pass, a shader or an owning node nothing is generated.
    if (mivoDependencyNode* node = owner ? owner->owner() : nullptr)
        mivoShadingProgramLinks::instance().generateVertexCode(node, name, *this);
}

void mivoShadingProgramContainer::declareVertexInput(const std::string& name, int32_t components,
                                                     const std::string& semantic)
{
    m_code.declareVertexInput(name, components, semantic);
}

void mivoShadingProgramContainer::declareUniform(const std::string& name, const std::string& type)
{
    m_code.declareUniform(name, type);
}

void mivoShadingProgramContainer::declareUniformArray(const std::string& name, const std::string& type, int32_t count)
{
    m_code.declareUniformArray(name, type, count);
}

void mivoShadingProgramContainer::declareOutput(const std::string& name, const std::string& type,
                                                const std::string& semantic)
{
    m_code.declareOutput(name, type, semantic);
}

void mivoShadingProgramContainer::declareVarying(const std::string& outName, const std::string& inName,
                                                 int32_t components)
{
    // Either program of the pass may make the call; both sides are found from here, and one of
    // them may be null.
    mivoShadingProgramContainer* vertex = m_kind == 0 ? this : otherProgram(0);
    mivoShadingProgramContainer* fragment = m_kind == 1 ? this : otherProgram(1);
    const std::string type = mivoShadingCode::floatType(components);
    // The slot is the vertex program's count before the declaration: with two values declared, the
    // new one travels in TEXCOORD2 on both sides. Only without a vertex program does the fragment
    // program number its own slots.
    const int32_t slot = vertex ? vertex->m_code.interpolatedCount() : fragment->m_code.interpolatedCount();
    // A repeated name stops here, before the fragment program is touched. Going on could declare
    // the input in a slot that the vertex program does not write under that name.
    if (vertex && !vertex->m_code.declareInterpolated(outName, type, true, slot))
        return;
    if (fragment)
        fragment->m_code.declareInterpolated(inName, type, false, slot);
}

std::string mivoShadingProgramContainer::newTemporary(const std::string& type)
{
    // A type from float to float4 becomes an interpolated value; any other, such as "float4x4",
    // becomes a local numbered by this container's own counter.
    for (int32_t components = 1; components <= 4; ++components)
        if (type == mivoShadingCode::floatType(components))
            return interpolatedTemporary(components);
    const std::string name = "mivoLocal" + std::to_string(m_localCount++);
    m_code.declareLocal(name, type);
    return name;
}

std::string mivoShadingProgramContainer::interpolatedTemporary(int32_t components)
{
    mivoShadingProgramContainer* vertex = m_kind == 0 ? this : otherProgram(0);
    // The name is numbered by the count that declareVarying also takes as the slot: with three
    // values declared, "mivoTemporary3" goes into slot 3. Reading the count from the vertex
    // program keeps a request from either side from reusing a number.
    const mivoShadingCode& slots = vertex ? vertex->m_code : m_code;
    const std::string name = "mivoTemporary" + std::to_string(slots.interpolatedCount());
    declareVarying(name, name, components);
    return name;
}

std::string mivoShadingProgramContainer::vendorName() const
{
    const mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    return renderer ? renderer->graphicsChipClass() : std::string();
}

// The slot is marked changed before anything is written, even if the new value equals the old one.
// The pointer leads into the value block and must not be kept across setLinkedParameters, which
// rebuilds it.
uint8_t* mivoShadingProgramContainer::changedSlot(const std::string& name, int32_t& bytes)
{
    const int32_t i = shaderParameterIndex(m_parameters, name);
    if (i < 0)
        return nullptr;
    bytes = m_values.size(i);
    m_values.setChanged(i, true);
    return m_values.value(i);
}

void mivoShadingProgramContainer::setBytes(const std::string& name, const void* data, size_t bytes)
{
    int32_t slotBytes = 0;
    // The shorter of the two sizes wins: 16 bytes for a 12-byte slot lose the last four, while 4
    // bytes for a 16-byte slot leave the other twelve as they were.
    if (uint8_t* slot = changedSlot(name, slotBytes))
        std::memcpy(slot, data, std::min(bytes, static_cast<size_t>(slotBytes)));
}

void mivoShadingProgramContainer::setFloatParameter(const std::string& name, float value)
{
    setBytes(name, &value, sizeof value);
}

void mivoShadingProgramContainer::setFloat2Parameter(const std::string& name, float x, float y)
{
    const float values[] = {x, y};
    setBytes(name, values, sizeof values);
}

void mivoShadingProgramContainer::setFloat3Parameter(const std::string& name, float x, float y, float z)
{
    const float values[] = {x, y, z};
    setBytes(name, values, sizeof values);
}

void mivoShadingProgramContainer::setFloat4Parameter(const std::string& name, float x, float y, float z, float w)
{
    const float values[] = {x, y, z, w};
    setBytes(name, values, sizeof values);
}

void mivoShadingProgramContainer::setMatrixParameter(const std::string& name, const mivoMatrix& matrix)
{
    setBytes(name, matrix.m, sizeof matrix.m);
}

namespace
{
size_t arrayBytes(const mivoShaderParameterList& parameters, const std::string& name, int32_t n, size_t elementBytes)
{
    const int32_t i = shaderParameterIndex(parameters, name);
    // Capping n at the element count also bounds what is read: n = 10 for a parameter of 4 float3
    // elements gives 4 * 12 = 48 bytes. A negative n or an unknown name gives 0.
    const int32_t elements = i < 0 ? 0 : std::min(std::max(n, 0), parameters[i]->count());
    return static_cast<size_t>(elements) * elementBytes;
}
} // namespace

void mivoShadingProgramContainer::setFloatArrayParameter(const std::string& name, const float* values, int32_t n)
{
    setBytes(name, values, arrayBytes(m_parameters, name, n, sizeof(float)));
}

void mivoShadingProgramContainer::setFloat2ArrayParameter(const std::string& name, const float* values, int32_t n)
{
    setBytes(name, values, arrayBytes(m_parameters, name, n, 2 * sizeof(float)));
}

void mivoShadingProgramContainer::setFloat3ArrayParameter(const std::string& name, const float* values, int32_t n)
{
    setBytes(name, values, arrayBytes(m_parameters, name, n, 3 * sizeof(float)));
}

void mivoShadingProgramContainer::setFloat4ArrayParameter(const std::string& name, const float* values, int32_t n)
{
    setBytes(name, values, arrayBytes(m_parameters, name, n, 4 * sizeof(float)));
}

void mivoShadingProgramContainer::setMatrixArrayParameter(const std::string& name, const mivoMatrix* matrices,
                                                          int32_t n)
{
    setBytes(name, matrices, arrayBytes(m_parameters, name, n, sizeof(mivoMatrix)));
}

void mivoShadingProgramContainer::setStateMatrixParameter(const std::string& name, int32_t which, int32_t transform)
{
    // Without a renderer the default-constructed matrix is transformed and stored instead.
    mivoMatrix matrix;
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
        renderer->getMatrix(which, matrix);
    switch (transform)
    {
    case kMatrixTransposed:
        matrix = matrix.transposed();
        break;
    case kMatrixInverted:
        matrix.invert();
        break;
    case kMatrixInverseTransposed:
        matrix = matrix.inverse().transposed();
        break;
    default:
        break;
    }
    setMatrixParameter(name, matrix);
}

void mivoShadingProgramContainer::setTextureParameter(const std::string& name, mivoTextureHolder* holder)
{
    // The slot receives the pointer itself, not the texture. bind follows it later, so the holder
    // must live until the slot is overwritten or cleared. A null holder is stored too, but has no
    // sampler states to apply.
    setBytes(name, &holder, sizeof holder);
    if (holder)
        mivoShadingProgramLinks::instance().applySamplerStates(holder);
}

mivoStatus mivoShadingProgramContainer::updateParameters()
{
    if (!m_loaded)
    {
        // The status returned here is not a failure; a caller learns from isValid() that nothing
        // was read.
        m_valid = false;
        return mivoStatus();
    }
    m_valid = true;
    // Parameters are read in order and the first failure ends the pass, so later ones are not
    // updated.
    for (int32_t i = 0; i < parameterCount(); ++i)
    {
        bool changed = false;
        if (m_parameters[i]->update(m_values.value(i), changed).failed())
        {
            // The values were not all read again: no sampler may keep a
            // holder that its node has since deleted (a texture that went
            // away is what fails a sampler), so none keeps any.
            for (int32_t j = 0; j < parameterCount(); ++j)
                if (isShaderSamplerType(m_parameters[j]->type()) && m_values.value(j) != nullptr)
                {
                    // Zero bytes read back as a null holder, for which bind prepares no texture.
                    // The changed flag is needed so that the next upload sends the null in place
                    // of the former holder.
                    std::memset(m_values.value(j), 0, static_cast<size_t>(m_values.size(j)));
                    m_values.setChanged(j, true);
                }
            m_valid = false;
            // A parameter that failed its container draws nothing from now on.
            if (!m_loaded)
                if (mivoShader* owner = shader())
                    owner->reportUnusable();
            return mivoStatus(mivoStatus::kFailure);
        }
        // The flag is replaced, not merged: a mark set earlier by a set...Parameter call is
        // dropped when update reports no change. Values set by name therefore belong between this
        // call and bind.
        m_values.setChanged(i, changed);
    }
    return mivoStatus();
}

mivoShadingProgram* mivoShadingProgramContainer::programFromPool()
{
    // A bind of a container that was not compiled asks the pool too, which
    // would compile the program there.
    if (mivoEngineServices::isQuitRequested())
        return nullptr;
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoShadingProgramPool* pool = renderer ? renderer->shadingProgramPool() : nullptr;
    return pool ? pool->getProgram(*this) : nullptr;
}

// When containers A and B share a program and bind in turn, each finds the other as last uploader
// and sends its whole block. When A binds twice in a row, the second bind relies on the changed
// flags alone.
mivoStatus mivoShadingProgramContainer::bind()
{
    if (!m_program)
        m_program = programFromPool();
    if (!m_program)
        return mivoStatus(mivoStatus::kFailure);
    // A program shared with other containers may hold their values: then
    // every value of this one is sent, not only those changed since its last bind.
    if (m_program->lastUploader() != this)
        m_values.markAllChanged();
    // The textures sampled: one that owes a clear gets it before it is read.
    if (mivoTexture::owingClears() > 0 || mivoPassLog::active())
    {
        // The loop costs a walk over the parameters, so it runs only while some texture owes a
        // clear or the pass log is active.
        mivoRenderer* renderer = mivoEngineServices::currentRenderer();
        for (int32_t i = 0; i < parameterCount(); ++i)
            if (isShaderSamplerType(m_parameters[i]->type()) && m_values.value(i) &&
                m_values.size(i) == sizeof(mivoTextureHolder*))
            {
                const mivoTextureHolder* holder = nullptr;
                // The block stores plain bytes, so the pointer is copied out, not read through a
                // cast. The size check above ensures that the slot holds exactly one pointer.
                std::memcpy(&holder, m_values.value(i), sizeof holder);
                if (renderer && holder && holder->texture() && holder->texture()->owedClear())
                    renderer->prepareToSample(holder);
                mivoPassLog::read(holder);
            }
    }
    m_program->uploadParameters(m_values);
    // Recorded after the upload, when the program really holds this container's values; the
    // comparison at the next bind depends on it.
    m_program->setLastUploader(this);
    const mivoStatus bound = m_program->bind();
    // Only the fragment program decides the colour outputs: with output 2 as its highest, 3 are
    // set. After a failed bind the count falls back to 1.
    if (m_kind == mivoShadingProgram::kFragmentProgram)
        if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
            renderer->setColorOutputs(bound.ok() ? m_program->colorOutputs() : 1);
    return bound;
}

mivoStatus mivoShadingProgramContainer::unbind()
{
    if (!m_program)
        m_program = programFromPool();
    if (!m_program)
        return mivoStatus(mivoStatus::kFailure);
    // Textures are disabled while the program is still current, before it is unbound.
    m_program->disableTextureParameters();
    const mivoStatus unbound = m_program->unbind();
    // Back to one output, even when unbind failed, so that a count set by bind does not carry over
    // to later drawing.
    if (m_kind == mivoShadingProgram::kFragmentProgram)
        if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
            renderer->setColorOutputs(1);
    return unbound;
}

void mivoShadingProgramContainer::fail(const std::string& message, int32_t line)
{
    // From here on updateParameters reads nothing and reports the container as not valid.
    m_loaded = false;
    mivoShader* owner = shader();
    if (owner)
        owner->unbindPass(0);
    // Without a shader the message is logged as it is, with no place added.
    logError(message + (owner ? owner->placeOfLine(line) : std::string()));
}

void mivoShadingProgramContainer::setLinkedParameters(mivoShaderParameterList parameters,
                                                      mivoShaderVaryingList varyings)
{
    // The container takes ownership of both lists. The block is rebuilt from the member, so the
    // move must come first: the argument is empty afterwards.
    m_parameters = std::move(parameters);
    m_varyings = std::move(varyings);
    m_values.rebuild(m_parameters);
    m_bindings.clear();
}

mivoStatus mivoCgShadingProgramContainer::compile(mivoNodeContainer*)
{
    m_sourceText.clear();
    if (m_program)
    {
        m_program->release();
        // The pool may hand back the same program. Were this container still its last uploader,
        // the next bind would send only changed values, though the link has replaced the block.
        if (m_program->lastUploader() == this)
            m_program->setLastUploader(nullptr);
    }
    m_program = programFromPool();
    if (!m_program)
    {
        // Parameters of an earlier link stay in place, but updateParameters no longer reads them
        // while the container is not loaded.
        m_loaded = false;
        return mivoStatus(mivoStatus::kFailure);
    }
    m_program->linkParameters(*this);
    m_loaded = true;
    return mivoStatus();
}

void mivoCgShadingProgramContainer::setProgramFloat(const std::string& name, float value)
{
    // The cast is unchecked: the pool must give this container a mivoCgShadingProgram. The value
    // bypasses m_values, so the block does not know of it and cannot send it again.
    if (m_program)
        static_cast<mivoCgShadingProgram*>(m_program)->setFloatByName(name, value);
}
