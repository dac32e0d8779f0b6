#include "core/mivoStaticObject.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"

#include <unordered_set>

namespace
{
// The attributes whose code is being generated. Main thread only.
std::unordered_set<const mivoAttribute*>& codeGenerationSet()
{
    static std::unordered_set<const mivoAttribute*> set;
    return set;
}

MIVO_STATIC_OBJECT(s_codeGenerationSet, kMivoStaticAttributeTables, [] { codeGenerationSet(); });
} // namespace

void mivoAttributeHandle::generateCode(mivoStatus& status, mivoShadingProgramContainer* context, uint8_t flag) const
{
    codeGenerationSet().insert(m_attribute);
    mivoStatus generated;
    if (mivoDependencyNode* owner = node())
        owner->generateOutputCode(generated, *this, context, flag);
    codeGenerationSet().erase(m_attribute);
    status.assign(generated);
}

bool mivoAttributeHandle::isGeneratingCode() const
{
    return codeGenerationSet().count(m_attribute) != 0;
}

void mivoAttributeHandle::outputExpression(mivoStatus& status, std::string&, mivoShadingProgramContainer*,
                                           uint8_t) const
{
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeHandle::assignExpression(mivoStatus& status, const std::string&, mivoShadingProgramContainer*) const
{
    status.set(mivoStatus::kSuccess);
}
