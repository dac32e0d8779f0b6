/*
 * Hashes parameter names for the lookup by vertex streams, holds what a compiled program was made
 * from, and explains why a vertex and a fragment program do not fit together. mivoProgramsMisfit
 * compares the passedValues() of both programs by semantic and builds one sentence from the
 * mismatches. An empty string means no objection.
 */
#include "render/mivoShadingProgram.h"

#include <algorithm>

int32_t nameHash(const char* text)
{
    // Each byte shifts the hash left by four bits, so "ab" gives 97 * 16 + 98 = 1650. An empty
    // text gives 0; a null pointer must not be passed.
    uint32_t hash = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c; ++c)
    {
        // Bytes above 127 are sign-extended: 0xE9 adds -23, modulo 2^32. Reading them as unsigned
        // would change the hashes of such names.
        hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        const uint32_t high = hash & 0xF0000000u;
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift loses
        // nothing.
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}

mivoShaderVaryingParameter::mivoShaderVaryingParameter(const std::string& name)
    : m_name(name), m_nameHash(::nameHash(name.c_str()))
{
}

mivoShadingProgram::mivoShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                       int32_t profileMode)
    : m_kind(kind), m_sourceText(sourceText), m_programId(programId), m_profileMode(profileMode)
{
}

namespace
{
// Values a fragment program gets from the rasterizer, not from the vertex program.
bool isRasterizerValue(const std::string& semantic)
{
    return semantic == "WPOS" || semantic == "VPOS" || semantic == "FACE" || semantic == "POSITION0";
}

std::string listed(const std::vector<std::string>& items)
{
    // Three items give "A, B and C", two give "A and B".
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}
} // namespace

std::string mivoProgramsMisfit(const mivoShadingProgram& vertex, const mivoShadingProgram& fragment)
{
    const std::vector<mivoPassedValue>& written = vertex.passedValues();
    if (written.empty())
        return std::string();
    std::vector<std::string> missing;
    std::vector<std::string> narrower;
    for (const mivoPassedValue& read : fragment.passedValues())
    {
        if (isRasterizerValue(read.semantic))
            continue;
        // Several outputs may share a semantic: the widest is what arrives.
        bool writes = false;
        int32_t floats = 0;
        for (const mivoPassedValue& value : written)
            if (value.semantic == read.semantic)
            {
                writes = true;
                // -1 marks an unknown width and sticks: once one output of the semantic is no
                // float vector, the width check below is off. Otherwise float2 and float4 outputs
                // give 4.
                floats = floats < 0 || value.floats == 0 ? -1 : std::max(floats, value.floats);
            }
        if (!writes)
            missing.push_back(read.semantic + " (" + read.name + ")");
        else if (floats > 0 && read.floats > floats)
            narrower.push_back(read.semantic + " (" + read.name + ") as " + std::to_string(read.floats) +
                               " floats, of which it writes " + std::to_string(floats));
    }
    if (missing.empty() && narrower.empty())
        return std::string();
    std::string why = "the fragment program reads ";
    if (!missing.empty())
        why += listed(missing) + ", which the vertex program does not write";
    // A float4 read of a float2 output ends as "TEXCOORD1 (uv) as 4 floats, of which it writes 2".
    if (!narrower.empty())
        why += std::string(missing.empty() ? "" : ", and ") + listed(narrower);
    return why;
}
