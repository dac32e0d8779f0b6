/*
 * Moves attribute values into the byte slots from which a shader's uniforms are fed. A parameter's
 * type must equal the type derived from its attribute; update checks this, then copies the value
 * into the slot it is given. The first successful read in a frame sets the parameter's flag and
 * puts it in a shared list, and clearBoundShaderParameters must run between frames or values other
 * than samplers stay as first read. The parameter block lays out one slot per parameter, in list
 * order, and must be rebuilt when that list changes.
 */
#include "render/mivoShaderParameter.h"

#include "core/mivoMatrix.h"
#include "core/mivoStaticObject.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramLinks.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kFloatAttribute = 0;
constexpr int32_t kMatrixAttribute = 2;
constexpr int32_t kCompoundAttribute = 5;

// Parameters whose attribute was read this frame; cleared at the frame's end.
std::vector<mivoShaderParameter*>& boundParameters()
{
    // Built on the first call, so it can be used during static initialization whatever the order
    // of the source files.
    static std::vector<mivoShaderParameter*> parameters;
    return parameters;
}

MIVO_STATIC_OBJECT(s_boundParameters, kMivoStaticBoundShaderParameters, [] { boundParameters(); });
} // namespace

std::string shaderParameterTypeName(int32_t code)
{
    static const char* const kNames[] = {"unknown",  "float",     "float2",    "float3",     "float4",
                                         "float4x4", "sampler2D", "sampler3D", "samplerCUBE"};
    // The code is the index into the table, here and in shaderParameterTypeSize; a new type code
    // needs an entry in both and a new upper bound.
    return code >= 0 && code <= kMivoShaderParameterSamplerCube ? kNames[code] : "error";
}

int32_t shaderParameterTypeSize(int32_t code)
{
    static const int32_t kSizes[] = {0, 4, 8, 12, 16, 64, 4, 4, 4};
    return code >= 0 && code <= kMivoShaderParameterSamplerCube ? kSizes[code] : 0;
}

int32_t shaderParameterSlotSize(int32_t code)
{
    // With 8-byte pointers a sampler takes 8 bytes in the block, though its type size is 4.
    return isShaderSamplerType(code) ? static_cast<int32_t>(sizeof(mivoTextureHolder*)) : shaderParameterTypeSize(code);
}

bool isShaderSamplerType(int32_t code)
{
    return code >= kMivoShaderParameterSampler2D && code <= kMivoShaderParameterSamplerCube;
}

int32_t shaderParameterTypeForAttribute(mivoAttribute* attribute)
{
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    // A texture is looked for first, so an attribute that gives one becomes a sampler even if it
    // is also a compound of floats.
    if (mivoTextureHolder* holder = links.texture(attribute))
    {
        switch (links.textureKind(holder))
        {
        case 0:
        case 1:
            return kMivoShaderParameterSampler2D;
        case 2:
            return kMivoShaderParameterSampler3D;
        case 3:
            return kMivoShaderParameterSamplerCube;
        default:
            return kMivoShaderParameterUnknown;
        }
    }
    switch (links.attributeType(attribute))
    {
    case kFloatAttribute:
        return kMivoShaderParameterFloat;
    case kMatrixAttribute:
        return kMivoShaderParameterFloat4x4;
    case kCompoundAttribute:
    {
        const int32_t children = links.numChildren(attribute);
        if (children < 2 || children > 4)
            return kMivoShaderParameterUnknown;
        for (int32_t i = 0; i < children; ++i)
        {
            mivoAttribute* child = links.child(attribute, i);
            if (!child || links.attributeType(child) != kFloatAttribute)
                return kMivoShaderParameterUnknown;
        }
        // The codes of float2 to float4 equal their component counts, so three float children give
        // code 3, float3. update relies on the same equality when it uses m_type as a loop limit.
        return children; // float2, float3 or float4
    }
    default:
        return kMivoShaderParameterUnknown;
    }
}

std::string shaderParameterTypeNameForAttribute(mivoAttribute* attribute)
{
    return shaderParameterTypeName(shaderParameterTypeForAttribute(attribute));
}

mivoShaderParameter::mivoShaderParameter(mivoAttribute* attribute, const std::string& name,
                                         mivoShadingProgramContainer* container, int32_t type, int32_t count,
                                         int32_t bindingLine)
    : m_name(name), m_container(container), m_type(type), m_count(count), m_attribute(attribute),
      m_bindingLine(bindingLine)
{
    // The list is made first, so that it outlives every parameter.
    boundParameters();
    if (!attribute)
        return;
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    if (links.attributeType(attribute) != kCompoundAttribute)
        return;
    // The children are taken once, here; update reads the components of a vector through this
    // list, in this order.
    for (int32_t i = 0; i < links.numChildren(attribute); ++i)
        m_children.push_back(links.child(attribute, i));
}

mivoShaderParameter::~mivoShaderParameter()
{
    // The flag is set exactly while the parameter is in the list, so an unread one skips the
    // search. Leaving the entry would have the next clearing call a destroyed object.
    if (m_readThisFrame)
        std::erase(boundParameters(), this);
}

mivoStatus mivoShaderParameter::update(uint8_t* value, bool& changed)
{
    if (!value)
        return mivoStatus(mivoStatus::kFailure);
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    if (!m_attribute)
    {
        // An unbound parameter never enters the frame list: its owner is asked again at every
        // update, and the slot counts as changed even when there is no container, shader or owner
        // to ask.
        const mivoShader* shader = m_container ? m_container->shader() : nullptr;
        if (mivoDependencyNode* owner = shader ? shader->owner() : nullptr)
            links.setProgramParameters(owner, *this);
        changed = true;
        return mivoStatus();
    }

    const int32_t attributeType = shaderParameterTypeForAttribute(m_attribute);
    // Samplers go on past this point, so their holder and sampler states are applied at each
    // update. For the others the slot must still hold the value from the earlier read this frame.
    if (m_readThisFrame && !isShaderSamplerType(m_type))
    {
        changed = false;
        return mivoStatus();
    }
    // A float3 parameter on a compound of four floats stops here with "shader requested: float3
    // and got: float4", before anything is written to the slot.
    if (m_type != attributeType)
    {
        m_container->fail("shader requested: " + shaderParameterTypeName(m_type) +
                              " and got: " + shaderParameterTypeName(attributeType) + " (" +
                              links.attributeShortName(m_attribute) + ")",
                          m_bindingLine);
        return mivoStatus(mivoStatus::kFailure);
    }

    mivoStatus status;
    switch (m_type)
    {
    case kMivoShaderParameterFloat:
    {
        float x = 0.0f;
        links.getFloat(m_attribute, status, x);
        // Slots are packed without padding, so a sampler after a single float starts at offset 4,
        // which may be misaligned for a pointer. Copying bytes avoids a typed write to such an
        // address; the other cases do the same.
        std::memcpy(value, &x, sizeof x);
        break;
    }
    case kMivoShaderParameterFloat2:
    case kMivoShaderParameterFloat3:
    case kMivoShaderParameterFloat4:
        for (int32_t i = 0; i < m_type && i < static_cast<int32_t>(m_children.size()); ++i)
        {
            float x = 0.0f;
            links.getFloat(m_children[i], status, x);
            std::memcpy(value + i * sizeof(float), &x, sizeof x);
        }
        break;
    case kMivoShaderParameterFloat4x4:
    {
        mivoMatrix matrix;
        links.getMatrix(m_attribute, status, matrix);
        // The slot of a float4x4 is 64 bytes, so matrix.m must not be larger.
        std::memcpy(value, matrix.m, sizeof matrix.m);
        break;
    }
    case kMivoShaderParameterSampler2D:
    case kMivoShaderParameterSampler3D:
    case kMivoShaderParameterSamplerCube:
    {
        mivoTextureHolder* holder = links.texture(m_attribute);
        std::memcpy(value, &holder, sizeof holder);
        if (holder)
            links.applySamplerStates(holder);
        break;
    }
    // Reached when both types are unknown: they are equal, so the mismatch test lets them through.
    default:
        m_container->fail("unknown attribute: " + links.attributeShortName(m_attribute), m_bindingLine);
        return mivoStatus(mivoStatus::kFailure);
    }

    // A sampler gets here at every update; the test keeps it from being listed twice.
    if (!m_readThisFrame)
    {
        m_readThisFrame = true;
        boundParameters().push_back(this);
    }
    changed = true;
    return mivoStatus();
}

int32_t shaderParameterIndex(const mivoShaderParameterList& parameters, const std::string& name)
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i]->name() == name)
            return static_cast<int32_t>(i);
    return -1;
}

std::string shaderParameterNameForAttribute(const mivoShaderParameterList& parameters, mivoAttribute* attribute)
{
    // Unbound parameters hold a null attribute, so a null argument finds the first of them.
    for (const auto& parameter : parameters)
        if (parameter->attribute() == attribute)
            return parameter->name();
    return std::string();
}

void clearBoundShaderParameters()
{
    // The flags go down before the list is emptied; a flag left set would block later reads with
    // no entry left to clear it.
    for (mivoShaderParameter* parameter : boundParameters())
        parameter->clearReadThisFrame();
    boundParameters().clear();
}

size_t boundShaderParameterCount()
{
    return boundParameters().size();
}

void mivoShaderParameterBlock::rebuild(const mivoShaderParameterList& parameters)
{
    m_sizes.clear();
    m_offsets.clear();
    int32_t total = 0;
    for (const auto& parameter : parameters)
    {
        // A negative count takes no room. With 8-byte pointers, a float3, a sampler and an array
        // of 4 floats get sizes 12, 8 and 16 at offsets 0, 12 and 20, for a total of 36.
        const int32_t size = shaderParameterSlotSize(parameter->type()) * std::max(parameter->count(), 0);
        m_offsets.push_back(total);
        m_sizes.push_back(size);
        total += size;
    }
    // One spare byte, so that even a block of zero-sized parameters hands out slots.
    m_values.assign(static_cast<size_t>(total) + 1, 0);
    m_total = total;
    // Every slot starts as changed, so the zeroed values count as not yet uploaded. Pointers
    // obtained from value before a rebuild must not be used after it.
    m_changed.assign(m_sizes.size(), 1);
}

uint8_t* mivoShaderParameterBlock::value(int32_t i)
{
    return i >= 0 && i < count() ? m_values.data() + m_offsets[i] : nullptr;
}

const uint8_t* mivoShaderParameterBlock::value(int32_t i) const
{
    return i >= 0 && i < count() ? m_values.data() + m_offsets[i] : nullptr;
}

bool mivoShaderParameterBlock::changed(int32_t i) const
{
    return i >= 0 && i < count() && m_changed[i] != 0;
}

void mivoShaderParameterBlock::setChanged(int32_t i, bool changed)
{
    if (i >= 0 && i < count())
        m_changed[i] = changed ? 1 : 0;
}

void mivoShaderParameterBlock::markAllChanged()
{
    std::fill(m_changed.begin(), m_changed.end(), 1);
}
