#include "core/mivoStaticObject.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "render/mivoShadingProgramContainer.h"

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

void mivoAttributeHandle::outputExpression(mivoStatus& status, std::string& expression,
                                           mivoShadingProgramContainer* context, uint8_t flag) const
{
    status.set(mivoStatus::kSuccess);
    // The player's containers record nothing: there is nothing to give.
    if (!context || !context->recordsProgramVariables())
        return;
    // A plug fed by another node's output reads that output's expression;
    // one fed by an animation curve is a parameter of its own.
    const mivoAttributeHandle from = source();
    if (!from.isNull() && animCurveSource().isNull())
    {
        from.outputExpression(status, expression, context, flag);
        return;
    }
    expression = context->programVariable(m_attribute);
    if (expression.empty() && !isGeneratingCode())
    {
        generateCode(status, context, flag);
        expression = context->programVariable(m_attribute);
    }
}

void mivoAttributeHandle::assignExpression(mivoStatus& status, const std::string& expression,
                                           mivoShadingProgramContainer* context) const
{
    status.set(mivoStatus::kSuccess);
    if (context)
        context->setProgramVariable(m_attribute, expression);
}
