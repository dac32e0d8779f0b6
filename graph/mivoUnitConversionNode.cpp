/*
 * Implements three converter nodes that derive a float "o" from a float "i", two of them with a
 * factor "cf". The attribute blueprints are static, so one set serves every node of a class, and
 * compute() reads the values of its own node through handles. Setting up comes first:
 * initializeAttributes() makes the blueprints, adds them and links inputs to output, and compute()
 * later recognises the output by comparing blueprint pointers. A request for another attribute
 * goes on to mivoDependencyNode::compute().
 */
#include "graph/mivoUnitConversionNode.h"

#include "graph/mivoAttributeBlueprint.h"

namespace
{
// An output is derived from the inputs, so it is marked neither storable nor writable; compute()
// sets it through the plug it is given.
mivoAttributeBlueprint* computedFloat(const char* name)
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createFloatBlueprint(name, 0.0f);
    blueprint->setStorable(status, false);
    blueprint->setWritable(status, false);
    return blueprint;
}

// The blueprint says which attribute and the node says whose value, as the blueprint is shared by
// the nodes of the class. The value starts at 0 so that the result is defined before getFloat()
// runs.
float inputValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    float value = 0.0f;
    mivoAttributeHandle(node, blueprint).getFloat(status, value);
    return value;
}
} // namespace

// --- unitConversion.

mivoUnitConversionNode::mivoUnitConversionNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoUnitConversionNodeId);
}

mivoUnitConversionNode::~mivoUnitConversionNode()
{
    // Must name the same type id as the constructor, so that the two calls stay paired.
    unregisterNodeType(kMivoUnitConversionNodeId);
}

mivoDependencyNode* mivoUnitConversionNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoUnitConversionNode(name, container);
}

void mivoUnitConversionNode::initializeAttributes()
{
    mivoStatus status;
    s_input = createFloatBlueprint("i", 0.0f);
    // The default factor of 1 passes the input through unchanged until one is set.
    s_conversionFactor = createFloatBlueprint("cf", 1.0f);
    s_output = computedFloat("o");

    addAttribute(status, s_input);
    addAttribute(status, s_conversionFactor);
    addAttribute(status, s_output);
    // Both values that compute() reads are declared to affect the output. A new input needs its
    // own line here as well as its addAttribute().
    attributeAffects(status, s_input, s_output);
    attributeAffects(status, s_conversionFactor, s_output);
}

void mivoUnitConversionNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoDependencyNode::compute(status, plug);
        return;
    }
    // With "i" at 2.5 and "cf" at 100 the output is 250.
    plug.setFloat(status, inputValue(this, s_input) * inputValue(this, s_conversionFactor));
    status.set(mivoStatus::kSuccess);
}

// --- unitToTimeConversion.

mivoUnitToTimeConversionNode::mivoUnitToTimeConversionNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoUnitToTimeConversionNodeId);
}

mivoUnitToTimeConversionNode::~mivoUnitToTimeConversionNode()
{
    unregisterNodeType(kMivoUnitToTimeConversionNodeId);
}

mivoDependencyNode* mivoUnitToTimeConversionNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoUnitToTimeConversionNode(name, container);
}

void mivoUnitToTimeConversionNode::initializeAttributes()
{
    mivoStatus status;
    s_input = createFloatBlueprint("i", 0.0f);
    s_conversionFactor = createFloatBlueprint("cf", 1.0f);
    s_output = computedFloat("o");

    addAttribute(status, s_input);
    addAttribute(status, s_conversionFactor);
    addAttribute(status, s_output);
    attributeAffects(status, s_input, s_output);
    attributeAffects(status, s_conversionFactor, s_output);
}

void mivoUnitToTimeConversionNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoDependencyNode::compute(status, plug);
        return;
    }
    // The product is formed first, then divided: "i" at 500 and "cf" at 4 give 2000 / 1000 = 2.
    plug.setFloat(status, inputValue(this, s_input) * inputValue(this, s_conversionFactor) / 1000.0f);
    status.set(mivoStatus::kSuccess);
}

// --- timeToUnitConversion.

mivoTimeToUnitConversionNode::mivoTimeToUnitConversionNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTimeToUnitConversionNodeId);
}

mivoTimeToUnitConversionNode::~mivoTimeToUnitConversionNode()
{
    unregisterNodeType(kMivoTimeToUnitConversionNodeId);
}

mivoDependencyNode* mivoTimeToUnitConversionNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTimeToUnitConversionNode(name, container);
}

// There is no factor here, so the output depends on a single input.
void mivoTimeToUnitConversionNode::initializeAttributes()
{
    mivoStatus status;
    s_input = createFloatBlueprint("i", 0.0f);
    s_output = computedFloat("o");

    addAttribute(status, s_input);
    addAttribute(status, s_output);
    attributeAffects(status, s_input, s_output);
}

void mivoTimeToUnitConversionNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoDependencyNode::compute(status, plug);
        return;
    }
    plug.setFloat(status, inputValue(this, s_input));
    status.set(mivoStatus::kSuccess);
}
