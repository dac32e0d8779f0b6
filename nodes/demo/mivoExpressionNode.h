#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class mivoExpressionParser;

// "mivoExpression": a formula of the scene script ("ie") turned into a float
// output ("oe"). A variable written as $name$ reads the node's attribute of
// that name (float or int, pulled before each evaluation); the formula may
// read its own last result as $accum$. Every dynamic attribute affects "oe"
// once the script creates the dynamic affects. With "poe" non-zero each
// result is logged as "<node>  <value>". Parsers are shared by formula text
// (mivoExpressionParser) and live until the last expression node goes.
//
// Each node names the faults of its formula with its scene, its name and the
// attribute, once per formula text it holds: when its scene has loaded, and
// when a text it had not held comes to compute. Named are what the parser
// refuses (the output is then 0), and a $name$ that no float or int
// attribute of the node feeds (it reads 0). A result that is infinite or NaN
// is named once a text, and the output keeps its last finite value.
// Main thread only.
class mivoExpressionNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 1;

    mivoExpressionNode(const std::string& name, mivoNodeContainer* container);
    ~mivoExpressionNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // Destroys every cached parser.
    void releaseAttributes() override;
    // Checks the formula, when there is one.
    void sceneLoaded() override;

    // Stores 0 into "accum" (the demo restart).
    void resetAccumulator();
    // resetAccumulator on every expression node of the scene.
    static void resetAccumulators(mivoNodeContainer* scene);

    static inline mivoAttributeBlueprint* s_formula = nullptr;
    static inline mivoAttributeBlueprint* s_accumulator = nullptr;
    static inline mivoAttributeBlueprint* s_print = nullptr;
    static inline mivoAttributeBlueprint* s_output = nullptr;

private:
    // Binds the parser's variables to the node's attributes of their names.
    void bindVariables();
    void loadVariables();
    // Names the faults of the text's parser and of the variables it asks the
    // node for, unless they were named for this text.
    void checkFormula(const std::string& text, mivoExpressionParser& parser);
    // In place of a result that is infinite or NaN, named once a text: the
    // last finite one.
    float lastFiniteValue(float value);

    std::string m_text;
    std::vector<mivoAttributeHandle> m_bound;
    mivoExpressionParser* m_parser = nullptr;
    float m_lastFinite = 0.0f;
    // The texts whose faults, and whose results beyond the finite, were named.
    std::set<std::string> m_checked;
    std::set<std::string> m_unbounded;
};
