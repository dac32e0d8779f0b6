#include "graph/mivoDirtyPropagation.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDependencyNode.h"
#include "render/mivoPassLog.h"

#include <vector>

void addToStructuralSet(mivoAttribute* attribute)
{
    attribute->m_inStructuralSet = 1;
}

void removeFromStructuralSet(mivoAttribute* attribute)
{
    attribute->m_inStructuralSet = 0;
}

bool inStructuralSet(const mivoAttribute* attribute)
{
    return attribute->inStructuralSet();
}

namespace
{
// One attribute on the propagation walk: where its step list stands. The
// walk keeps these on one explicit stack, so graphs of any depth propagate
// without deep recursion; a callback that propagates again continues on the
// same stack above its caller's steps.
struct PropagationStep
{
    enum Phase : uint8_t
    {
        kAffects,
        kConnections,
        kCompoundParent,
        kChildren,
        kArrayParent,
        kElements,
        kFinished,
    };

    mivoAttribute* attribute;
    // The list of the current phase, read when the phase starts: callbacks
    // run inside the walk and may add relations.
    const void* list;
    uint32_t index;
    Phase phase;
};

std::vector<PropagationStep>& propagationSteps()
{
    static std::vector<PropagationStep>* steps = new std::vector<PropagationStep>();
    return *steps;
}

// Runs the attribute's dirtied callbacks and puts it on the walk.
void enter(mivoAttribute* attribute)
{
    if (attribute->blueprint()->dirtiedCallbacks() != nullptr)
    {
        mivoStatus status;
        mivoAttributeMessage::runDirtiedCallbacks(status, attribute);
    }
    propagationSteps().push_back({attribute, attribute->outgoingAffects(), 0, PropagationStep::kAffects});
}

// Marks the links of the step's attribute in order, until one lets the walk
// continue: returns the attribute beyond it, or null when the step is done.
template <class List> mivoAttribute* markList(PropagationStep& step, int kind, bool towardTo)
{
    const List* list = static_cast<const List*>(step.list);
    while (list != nullptr && step.index < list->size())
    {
        mivoAttributeLink* link = (*list)[step.index++];
        mivoAttribute* end = towardTo ? link->to() : link->from();
        if (link->mark(kind) && end != nullptr)
            return end;
    }
    return nullptr;
}

mivoAttribute* advance(PropagationStep& step, int kind)
{
    mivoAttribute* attribute = step.attribute;
    mivoAttribute* next = nullptr;
    switch (step.phase)
    {
    case PropagationStep::kAffects:
        if ((next = markList<mivoLinkList>(step, kind, true)))
            return next;
        step = {attribute, attribute->outgoingConnections(), 0, PropagationStep::kConnections};
        [[fallthrough]];
    case PropagationStep::kConnections:
        if ((next = markList<mivoLinkList>(step, kind, true)))
            return next;
        step.phase = PropagationStep::kCompoundParent;
        [[fallthrough]];
    case PropagationStep::kCompoundParent:
        step = {attribute, nullptr, 0, PropagationStep::kChildren};
        if (mivoAttributeLink* parent = attribute->compoundParentLink(); parent && parent->mark(kind) && parent->to())
            return parent->to();
        [[fallthrough]];
    case PropagationStep::kChildren:
        if (step.list == nullptr && step.index == 0)
            step.list = attribute->childLinks();
        if ((next = markList<mivoLinkList>(step, kind, false)))
            return next;
        step.phase = PropagationStep::kArrayParent;
        [[fallthrough]];
    case PropagationStep::kArrayParent:
        step = {attribute, nullptr, 0, PropagationStep::kElements};
        if (mivoArrayElementLink* array = attribute->arrayParentLink(); array && array->mark(kind) && array->to())
            return array->to();
        [[fallthrough]];
    case PropagationStep::kElements:
        if (step.list == nullptr && step.index == 0)
            step.list = attribute->elementLinks();
        if ((next = markList<mivoElementLinkList>(step, kind, false)))
            return next;
        step.phase = PropagationStep::kFinished;
        [[fallthrough]];
    case PropagationStep::kFinished:
        break;
    }
    return nullptr;
}
} // namespace

// Depth first, in the order of the steps: the same order as visiting each
// attribute's relations recursively, without the recursion.
void propagateDirty(mivoAttribute* attribute, int kind)
{
    std::vector<PropagationStep>& steps = propagationSteps();
    const size_t base = steps.size();
    enter(attribute);
    while (steps.size() > base)
    {
        if (mivoAttribute* next = advance(steps.back(), kind))
        {
            enter(next);
            continue;
        }
        mivoAttribute* done = steps.back().attribute;
        steps.pop_back();
        if (kind != kMivoPlainPropagation && done->blueprint()->isStructural())
            addToStructuralSet(done);
    }
}

bool isDirty(const mivoAttribute* attribute)
{
    if (const mivoAttributeLink* parent = attribute->compoundParentLink(); parent && parent->isDirty())
        return true;
    if (const mivoLinkList* children = attribute->childLinks())
    {
        for (const mivoAttributeLink* link : *children)
        {
            if (link->isDirty())
                return true;
        }
    }
    const mivoAttributeConnections* record = attribute->connections();
    if (record == nullptr)
        return false;
    if (const mivoArrayInfo* info = record->arrayInfo)
    {
        if (info->arrayParentLink != nullptr && info->arrayParentLink->isDirty())
            return true;
        if (info->elementLinks != nullptr)
        {
            for (const mivoArrayElementLink* link : *info->elementLinks)
            {
                if (link->isDirty())
                    return true;
            }
        }
    }
    if (record->incomingAffects != nullptr)
    {
        for (const mivoAttributeLink* link : *record->incomingAffects)
        {
            if (link->isDirty())
                return true;
        }
    }
    return record->incomingConnection != nullptr && record->incomingConnection->isDirty();
}

namespace
{
// Evaluates the far end of one dirty incoming link and cleans the link.
bool pull(mivoAttributeLink* link, mivoAttribute* end)
{
    if (!link->isDirty())
        return true;
    mivoStatus status;
    evaluate(status, end);
    if (status.failed())
        return false;
    link->clean();
    return true;
}

template <class List> bool pullFrom(const List* links)
{
    if (links == nullptr)
        return true;
    for (size_t i = 0; i < links->size(); ++i)
    {
        if (!pull((*links)[i], (*links)[i]->from()))
            return false;
    }
    return true;
}

bool pullInputs(mivoAttribute* attribute)
{
    if (!pullFrom(attribute->incomingAffects()))
        return false;
    if (mivoAttributeLink* parent = attribute->compoundParentLink(); parent && !pull(parent, parent->to()))
        return false;
    if (!pullFrom(attribute->childLinks()))
        return false;
    if (mivoArrayElementLink* array = attribute->arrayParentLink(); array && !pull(array, array->to()))
        return false;
    return pullFrom(attribute->elementLinks());
}
} // namespace

// Gives the deep evaluation its marks on attributes.
struct mivoEvaluationAccess
{
    static bool needsEvaluation(const mivoAttribute* attribute)
    {
        return (attribute->m_evaluating == 0 && isDirty(attribute)) || attribute->m_neverEvaluated != 0;
    }
    static void evaluateHere(mivoStatus& status, mivoAttribute* attribute);
    static void settleUpstream(mivoAttribute* root);
};

namespace
{
// Evaluations nest once per attribute that a compute or a copy reads while
// it is out of date. Beyond this depth an evaluation first brings what it
// pulls up to date from an explicit stack, deepest first, so that the reads
// nested inside find their inputs clean.
constexpr int kMaxNestedEvaluations = 100;
int s_nestedEvaluations = 0;

// Counts one nesting for its lifetime, however the evaluation inside ends.
struct NestedEvaluation
{
    NestedEvaluation() { ++s_nestedEvaluations; }
    ~NestedEvaluation() { --s_nestedEvaluations; }
    NestedEvaluation(const NestedEvaluation&) = delete;
    NestedEvaluation& operator=(const NestedEvaluation&) = delete;
};

// One attribute on the deep evaluation's walk and where the look at its
// incoming links stands, in the order evaluate pulls them.
struct SettleStep
{
    enum Phase : uint8_t
    {
        kAffects,
        kCompoundParent,
        kChildren,
        kArrayParent,
        kElements,
        kConnection,
        kFinished,
    };

    mivoAttribute* attribute;
    const void* list;
    uint32_t index;
    Phase phase;
};

std::vector<SettleStep>& settleSteps()
{
    static std::vector<SettleStep>* steps = new std::vector<SettleStep>();
    return *steps;
}

template <class List> mivoAttribute* nextDirtySource(SettleStep& step)
{
    const List* list = static_cast<const List*>(step.list);
    while (list != nullptr && step.index < list->size())
    {
        const mivoAttributeLink* link = (*list)[step.index++];
        if (link->isDirty())
            return link->from();
    }
    return nullptr;
}

// The far end of the step's next dirty incoming link, or null when there is
// none left.
mivoAttribute* nextPulled(SettleStep& step)
{
    const mivoAttribute* attribute = step.attribute;
    mivoAttribute* next = nullptr;
    switch (step.phase)
    {
    case SettleStep::kAffects:
        if ((next = nextDirtySource<mivoLinkList>(step)))
            return next;
        [[fallthrough]];
    case SettleStep::kCompoundParent:
        step = {step.attribute, attribute->childLinks(), 0, SettleStep::kChildren};
        if (const mivoAttributeLink* parent = attribute->compoundParentLink(); parent && parent->isDirty())
            return parent->to();
        [[fallthrough]];
    case SettleStep::kChildren:
        if ((next = nextDirtySource<mivoLinkList>(step)))
            return next;
        [[fallthrough]];
    case SettleStep::kArrayParent:
        step = {step.attribute, attribute->elementLinks(), 0, SettleStep::kElements};
        if (const mivoAttributeLink* array = attribute->arrayParentLink(); array && array->isDirty())
            return array->to();
        [[fallthrough]];
    case SettleStep::kElements:
        if ((next = nextDirtySource<mivoElementLinkList>(step)))
            return next;
        [[fallthrough]];
    case SettleStep::kConnection:
        step.phase = SettleStep::kFinished;
        if (const mivoAttributeLink* connection = attribute->incomingConnection(); connection && connection->isDirty())
            return connection->from();
        [[fallthrough]];
    case SettleStep::kFinished:
        break;
    }
    return nullptr;
}
} // namespace

void mivoEvaluationAccess::settleUpstream(mivoAttribute* root)
{
    std::vector<SettleStep>& steps = settleSteps();
    const size_t base = steps.size();
    // What a node throws from outside its compute (a set callback of a copy)
    // leaves the walk here: its marks and steps go with it.
    struct WalkUnwind
    {
        std::vector<SettleStep>& steps;
        size_t base;
        ~WalkUnwind()
        {
            for (size_t i = base; i < steps.size(); ++i)
                steps[i].attribute->m_onEvaluationWalk = 0;
            steps.resize(base);
        }
    } unwind{steps, base};
    root->m_onEvaluationWalk = 1;
    steps.push_back({root, root->incomingAffects(), 0, SettleStep::kAffects});
    while (steps.size() > base)
    {
        SettleStep& step = steps.back();
        if (step.phase != SettleStep::kFinished)
        {
            mivoAttribute* next = nextPulled(step);
            if (next != nullptr && next->m_onEvaluationWalk == 0 && needsEvaluation(next))
            {
                next->m_onEvaluationWalk = 1;
                steps.push_back({next, next->incomingAffects(), 0, SettleStep::kAffects});
            }
            continue;
        }
        mivoAttribute* settled = step.attribute;
        steps.pop_back();
        settled->m_onEvaluationWalk = 0;
        if (settled != root && needsEvaluation(settled))
        {
            mivoStatus status;
            const NestedEvaluation nested;
            evaluateHere(status, settled);
        }
    }
}

void evaluate(mivoStatus& status, mivoAttribute* attribute)
{
    status.set(mivoStatus::kSuccess);
    if (!mivoEvaluationAccess::needsEvaluation(attribute))
        return;
    if (s_nestedEvaluations >= kMaxNestedEvaluations)
        mivoEvaluationAccess::settleUpstream(attribute);
    const NestedEvaluation nested;
    mivoEvaluationAccess::evaluateHere(status, attribute);
}

namespace
{
// Calls the node's compute for the attribute. Whatever the compute throws
// stops here, logged once for the node: the attribute keeps the value it
// held, and the evaluation around it goes on.
void computeGuarded(mivoAttribute* attribute)
{
    mivoDependencyNode* node = attribute->node();
    try
    {
        mivoStatus computed;
        node->compute(computed, mivoAttributeHandle(attribute));
    }
    catch (...)
    {
        node->reportEscapedException(mivoDependencyNode::Call::compute);
    }
}
} // namespace

void mivoEvaluationAccess::evaluateHere(mivoStatus& status, mivoAttribute* attribute)
{
    status.set(mivoStatus::kSuccess);
    attribute->m_neverEvaluated = 0;
    attribute->m_evaluating = 1;
    // Cleared however the evaluation ends, so that an exception passing
    // through (from a callback of a copy further up) never leaves the
    // attribute marked as being evaluated, which would stop it for good.
    struct EvaluatingMark
    {
        mivoAttribute* attribute;
        ~EvaluatingMark() { attribute->m_evaluating = 0; }
    } mark{attribute};

    if (attribute->connections() != nullptr && !attribute->isWritable())
    {
        const mivoDependencyNode* node = attribute->node();
        const mivoPassAsker asker([node] { return node->typeName() + " '" + node->name() + "'"; });
        if (!attribute->blueprint()->isStructural())
        {
            computeGuarded(attribute);
        }
        else if (attribute->inStructuralSet())
        {
            computeGuarded(attribute);
            removeFromStructuralSet(attribute);
        }
    }

    if (!pullInputs(attribute))
    {
        status.set(mivoStatus::kFailure);
        return;
    }

    if (mivoAttributeLink* connection = attribute->incomingConnection(); connection && connection->isDirty())
    {
        connection->from()->copyValueTo(attribute);
        connection->clean();
    }
}
