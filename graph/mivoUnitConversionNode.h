/*
 * Declares three node classes of one shape: a creator, an initializeAttributes() that fills the
 * static blueprint pointers, and a compute() that uses them. The pointers belong to the class and
 * not to a node, and each class has its own set, so equal attribute names do not mix. They are
 * null until initializeAttributes() has run, which therefore has to come before compute().
 */
#pragma once

#include "graph/mivoDependencyNode.h"

// The converters an authoring tool puts between attributes of different
// units: "o" = "i" x "cf" ("unitConversion"), "o" = "i" x "cf" / 1000
// ("unitToTimeConversion") and "o" = "i" ("timeToUnitConversion").

class mivoUnitConversionNode : public mivoDependencyNode
{
public:
    mivoUnitConversionNode(const std::string& name, mivoNodeContainer* container);
    ~mivoUnitConversionNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_conversionFactor = nullptr;
    // compute() compares the plug's blueprint with this pointer to tell the output from other
    // attributes.
    static inline mivoAttributeBlueprint* s_output = nullptr;
};

class mivoUnitToTimeConversionNode : public mivoDependencyNode
{
public:
    mivoUnitToTimeConversionNode(const std::string& name, mivoNodeContainer* container);
    ~mivoUnitToTimeConversionNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_conversionFactor = nullptr;
    static inline mivoAttributeBlueprint* s_output = nullptr;
};

class mivoTimeToUnitConversionNode : public mivoDependencyNode
{
public:
    mivoTimeToUnitConversionNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTimeToUnitConversionNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // This class has no conversion factor; its input is handed on as it is.
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_output = nullptr;
};
