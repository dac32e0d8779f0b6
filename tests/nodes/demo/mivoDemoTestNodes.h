/*
 * Gives node tests a short way to add dynamic attributes to a dependency node and to set or read
 * them by name. Each adder builds a blueprint, marks it dynamic and then instances it on the node.
 * The setters look the attribute up by name, store the value and mark what depends on it dirty, so
 * a following getFloat sees the new result.
 */
#pragma once

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoDependencyNode.h"

#include <string>

// Helpers of the demo-flow tests: dynamic attributes as a scene script's
// addAttr makes them, and plain reads and writes of attribute values.

inline mivoAttributeHandle addDynamicFloat(mivoDependencyNode* node, const std::string& name, float value = 0.0f)
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createFloatBlueprint(name, value);
    blueprint->setDynamic(status, true);
    return createAttributeInstance(node, blueprint);
}

inline mivoAttributeHandle addDynamicInt(mivoDependencyNode* node, const std::string& name, int32_t value = 0)
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createIntBlueprint(name, value);
    blueprint->setDynamic(status, true);
    return createAttributeInstance(node, blueprint);
}

inline mivoAttributeHandle addDynamicString(mivoDependencyNode* node, const std::string& name,
                                            const std::string& value = std::string())
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createStringBlueprint(name, value);
    blueprint->setDynamic(status, true);
    mivoAttributeHandle attribute = createAttributeInstance(node, blueprint);
    // Writes the value into the instance as well as giving it to the blueprint as its default;
    // unlike setString, this does not propagate dirtiness.
    attribute.setString(status, value);
    return attribute;
}

inline void setFloat(mivoDependencyNode* node, const std::string& name, float value)
{
    mivoStatus status;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    attribute.setFloat(status, value);
    // Without this, an output computed earlier from the attribute could go on returning its old
    // value.
    attribute.propagateDirty();
}

inline void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
{
    mivoStatus status;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    attribute.setInt(status, value);
    attribute.propagateDirty();
}

inline void setString(mivoDependencyNode* node, const std::string& name, const std::string& value)
{
    mivoStatus status;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    attribute.setString(status, value);
    attribute.propagateDirty();
}

inline float getFloat(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    // An unlikely start value: a read that stores nothing then shows up as -12345 in the
    // comparison instead of passing for 0.
    float value = -12345.0f;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// An output as a scene script declares one ("w=f s=f").
inline mivoAttributeHandle addDynamicOutput(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    mivoAttributeBlueprint* blueprint = createFloatBlueprint(name, 0.0f);
    blueprint->setDynamic(status, true);
    blueprint->setWritable(status, false);
    blueprint->setStorable(status, false);
    return createAttributeInstance(node, blueprint);
}
