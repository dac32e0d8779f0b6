#include "render/mivoShadingProgram.h"

int32_t nameHash(const char* text)
{
    uint32_t hash = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c; ++c)
    {
        hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        const uint32_t high = hash & 0xF0000000u;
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
