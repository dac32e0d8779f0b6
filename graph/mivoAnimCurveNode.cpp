/*
 * Computes a node's output "o" by evaluating its keyed curve at the input "i". The base class does
 * all the work: it sets up the two attributes, answers compute, and hands the curve's binary form
 * to the node's serialization. The four kinds add their own type id and creator, and one of them
 * also turns on a division of the result. The attribute blueprints are static and shared by all
 * kinds, so initializeAttributes must have run before a node computes.
 */
#include "graph/mivoAnimCurveNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoSerializeMethod.h"

mivoAnimCurveNode::mivoAnimCurveNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    // A kind's constructor runs after this one and registers its own id as well, so a node carries
    // both ids; the destructors undo them in reverse order.
    registerNodeType(kMivoAnimCurveNodeId);
    addSerializeMethod(new mivoSerializeMethod<mivoAnimCurveNode>(this, &mivoAnimCurveNode::writeCurve,
                                                                  &mivoAnimCurveNode::readCurve));
}

mivoAnimCurveNode::~mivoAnimCurveNode()
{
    unregisterNodeType(kMivoAnimCurveNodeId);
}

// The kinds override this with an empty body: running it again for each of them would replace the
// shared blueprints that compute compares against.
void mivoAnimCurveNode::initializeAttributes()
{
    mivoStatus status;
    s_input = createFloatBlueprint("i", 0.0f);
    s_input->setStorable(status, false);
    s_input->setTimeDriven(status, true);
    s_output = createFloatBlueprint("o", 0.0f);
    s_output->setStorable(status, false);
    s_output->setWritable(status, false);

    addAttribute(status, s_input);
    addAttribute(status, s_output);
    attributeAffects(status, s_input, s_output);
}

void mivoAnimCurveNode::releaseAttributes() {}

void mivoAnimCurveNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    // Blueprints are compared by address; a plug of any other attribute is left to the base class.
    if (plug.blueprint() != s_output)
    {
        mivoDependencyNode::compute(status, plug);
        return;
    }
    float time = 0.0f;
    mivoAttributeHandle(this, s_input).getFloat(status, time);
    // Evaluation updates the curve's caches, so two threads must not compute the same node at
    // once.
    float value = m_curve.evaluate(time);
    // With the flag set, a curve value of 9000 gives 1.5.
    if (m_divideBy6000 != 0)
        value /= 6000.0f;
    plug.setFloat(status, value);
    status.set(mivoStatus::kSuccess);
}

void mivoAnimCurveNode::writeCurve(mivoStatus& status, std::ostream& file)
{
    m_curve.write(file);
    status.set(mivoStatus::kSuccess);
}

void mivoAnimCurveNode::readCurve(mivoStatus& status, mivoBinaryCursor& cursor)
{
    // Failure means the key count was refused and the curve now has no keys; keys left out for a
    // non-finite float still count as success.
    status.set(m_curve.read(cursor) ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

bool mivoAnimCurveNode::isCurveCreator(mivoNodeCreator creator)
{
    // A new kind must be listed here: script code that skips a create line asks this whether curve
    // bytes follow, and a missed curve would shift every later binary read.
    return creator != nullptr &&
           (creator == &mivoAnimCurveNodeTL::creator || creator == &mivoAnimCurveNodeTA::creator ||
            creator == &mivoAnimCurveNodeTU::creator || creator == &mivoAnimCurveNodeTT::creator);
}

// --- Kinds.

mivoAnimCurveNodeTL::mivoAnimCurveNodeTL(const std::string& name, mivoNodeContainer* container)
    : mivoAnimCurveNode(name, container)
{
    registerNodeType(kMivoAnimCurveNodeTLId);
}

mivoAnimCurveNodeTL::~mivoAnimCurveNodeTL()
{
    unregisterNodeType(kMivoAnimCurveNodeTLId);
}

mivoDependencyNode* mivoAnimCurveNodeTL::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoAnimCurveNodeTL(name, container);
}

mivoAnimCurveNodeTA::mivoAnimCurveNodeTA(const std::string& name, mivoNodeContainer* container)
    : mivoAnimCurveNode(name, container)
{
    registerNodeType(kMivoAnimCurveNodeTAId);
}

mivoAnimCurveNodeTA::~mivoAnimCurveNodeTA()
{
    unregisterNodeType(kMivoAnimCurveNodeTAId);
}

mivoDependencyNode* mivoAnimCurveNodeTA::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoAnimCurveNodeTA(name, container);
}

mivoAnimCurveNodeTU::mivoAnimCurveNodeTU(const std::string& name, mivoNodeContainer* container)
    : mivoAnimCurveNode(name, container)
{
    registerNodeType(kMivoAnimCurveNodeTUId);
}

mivoAnimCurveNodeTU::~mivoAnimCurveNodeTU()
{
    unregisterNodeType(kMivoAnimCurveNodeTUId);
}

mivoDependencyNode* mivoAnimCurveNodeTU::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoAnimCurveNodeTU(name, container);
}

mivoAnimCurveNodeTT::mivoAnimCurveNodeTT(const std::string& name, mivoNodeContainer* container)
    : mivoAnimCurveNode(name, container)
{
    registerNodeType(kMivoAnimCurveNodeTTId);
    // Set in the body because a base class member cannot go in this initializer list.
    m_divideBy6000 = 1;
}

mivoAnimCurveNodeTT::~mivoAnimCurveNodeTT()
{
    unregisterNodeType(kMivoAnimCurveNodeTTId);
}

mivoDependencyNode* mivoAnimCurveNodeTT::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoAnimCurveNodeTT(name, container);
}
