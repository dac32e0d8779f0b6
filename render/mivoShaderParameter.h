#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mivoAttribute;
class mivoShadingProgramContainer;

// Type codes of shader parameters.
constexpr int32_t kMivoShaderParameterUnknown = 0;
constexpr int32_t kMivoShaderParameterFloat = 1;
constexpr int32_t kMivoShaderParameterFloat2 = 2;
constexpr int32_t kMivoShaderParameterFloat3 = 3;
constexpr int32_t kMivoShaderParameterFloat4 = 4;
constexpr int32_t kMivoShaderParameterFloat4x4 = 5;
constexpr int32_t kMivoShaderParameterSampler2D = 6;
constexpr int32_t kMivoShaderParameterSampler3D = 7;
constexpr int32_t kMivoShaderParameterSamplerCube = 8;

// "unknown", "float" .. "samplerCUBE"; "error" for any other code.
std::string shaderParameterTypeName(int32_t code);
// Bytes of one element as the shading language counts them (4 for a sampler).
int32_t shaderParameterTypeSize(int32_t code);
// Bytes one element takes in a value block: the type size, except that a
// sampler keeps a whole texture-holder pointer.
int32_t shaderParameterSlotSize(int32_t code);
bool isShaderSamplerType(int32_t code);
// The code a parameter bound to the attribute must have: from the holder's
// texture kind when the attribute gives a texture, else from its kind.
int32_t shaderParameterTypeForAttribute(mivoAttribute* attribute);
std::string shaderParameterTypeNameForAttribute(mivoAttribute* attribute);

// One uniform of a linked program: its name, type, element count, the
// attribute it reads (or none) and the container it belongs to.
class mivoShaderParameter
{
public:
    // bindingLine: the line of the shader description that binds it; 0 for none.
    mivoShaderParameter(mivoAttribute* attribute, const std::string& name, mivoShadingProgramContainer* container,
                        int32_t type, int32_t count, int32_t bindingLine = 0);
    // Leaves the list of parameters read this frame.
    virtual ~mivoShaderParameter();

    mivoShaderParameter(const mivoShaderParameter&) = delete;
    mivoShaderParameter& operator=(const mivoShaderParameter&) = delete;

    // Reads the parameter's value into its slot. Unbound parameters are set
    // by the shader's owner; an attribute is read at most once per frame,
    // samplers at every update. `changed` tells whether the slot must be
    // uploaded. Failure when there is no slot or the attribute does not fit.
    mivoStatus update(uint8_t* value, bool& changed);

    const std::string& name() const { return m_name; }
    int32_t type() const { return m_type; }
    int32_t count() const { return m_count; }
    mivoAttribute* attribute() const { return m_attribute; }
    mivoShadingProgramContainer* container() const { return m_container; }
    int32_t bindingLine() const { return m_bindingLine; }
    bool readThisFrame() const { return m_readThisFrame; }
    void clearReadThisFrame() { m_readThisFrame = false; }

private:
    bool m_readThisFrame = false;
    std::string m_name;
    mivoShadingProgramContainer* m_container;
    int32_t m_type;
    int32_t m_count;
    mivoAttribute* m_attribute;
    int32_t m_bindingLine;
    std::vector<mivoAttribute*> m_children;
};

using mivoShaderParameterList = std::vector<std::unique_ptr<mivoShaderParameter>>;

// The index of the first parameter of that name; -1 when none.
int32_t shaderParameterIndex(const mivoShaderParameterList& parameters, const std::string& name);
// The name of the first parameter bound to the attribute; empty when none.
std::string shaderParameterNameForAttribute(const mivoShaderParameterList& parameters, mivoAttribute* attribute);

// Clears the read-this-frame flag of every parameter read since the last
// call and empties that list; the renderer's end-of-frame housekeeping.
void clearBoundShaderParameters();
size_t boundShaderParameterCount();

// The current value of every parameter of a container, back to back in one
// zero-filled block, with a changed flag per parameter.
class mivoShaderParameterBlock
{
public:
    // Sizes and offsets from the parameters; values zeroed, every flag set.
    void rebuild(const mivoShaderParameterList& parameters);

    // Null when i is not below the count.
    uint8_t* value(int32_t i);
    const uint8_t* value(int32_t i) const;
    // False when i is not below the count.
    bool changed(int32_t i) const;
    // Ignored when i is not below the count.
    void setChanged(int32_t i, bool changed);
    void markAllChanged();

    int32_t count() const { return static_cast<int32_t>(m_sizes.size()); }
    int32_t total() const { return m_total; }
    int32_t size(int32_t i) const { return i >= 0 && i < count() ? m_sizes[i] : 0; }

private:
    std::vector<uint8_t> m_values;
    std::vector<int32_t> m_sizes;
    std::vector<int32_t> m_offsets;
    std::vector<uint8_t> m_changed;
    int32_t m_total = 0;
};
