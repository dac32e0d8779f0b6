/*
 * Computes a float output from a formula text. When the output plug is pulled, compute fetches the
 * shared parser for the current text, binds its variables to the node's attributes, copies their
 * values in and evaluates; the result goes to the accumulator and then to the output. Nodes with
 * equal texts share one parser and its variable storage, so nothing may come between loading the
 * values and evaluating. Faults are looked for when the scene has loaded and again when compute
 * meets a changed text, and a set of texts already seen keeps them from being logged twice.
 */
#include "nodes/demo/mivoExpressionNode.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/demo/mivoExpressionParser.h"
#include "nodes/demo/mivoNodePlace.h"

#include <cmath>
#include <sstream>

namespace
{
// Gives the word for the warning in checkFormula, which has ruled out float and int before asking;
// a kind without a case here reads as "plain".
const char* kindName(int kind)
{
    switch (kind)
    {
    case kMivoMatrixAttribute:
        return "matrix";
    case kMivoMeshAttribute:
        return "mesh";
    case kMivoStringAttribute:
        return "string";
    case kMivoCompoundAttribute:
        return "compound";
    default:
        return "plain";
    }
}
} // namespace

mivoExpressionNode::mivoExpressionNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoExpressionNode>();
}

mivoExpressionNode::~mivoExpressionNode()
{
    unregisterNodeType<mivoExpressionNode>();
}

mivoDependencyNode* mivoExpressionNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoExpressionNode(name, container);
}

void mivoExpressionNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_formula = attributes.add(createStringBlueprint("ie", ""));
    s_accumulator = attributes.add(createFloatBlueprint("accum", 0.0f), mivoTypeAttributes::kNotStorable);
    s_print = attributes.add(createFloatBlueprint("poe", 0.0f));
    s_output = attributes.add(createFloatBlueprint("oe", 0.0f), mivoTypeAttributes::kOutput);
    // The accumulator gets no such entry: compute writes it while producing the output, so it is a
    // result of the evaluation as well as an input to the next.
    attributes.affects(s_formula, s_output);
    attributes.affects(s_print, s_output);
}

void mivoExpressionNode::releaseAttributes()
{
    // Nodes keep plain pointers into this cache, so none may compute with its old m_parser after
    // this.
    mivoExpressionParser::clearCache();
}

void mivoExpressionNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                        std::vector<mivoAttributeHandle>& plugs)
{
    // Which dynamic attributes a formula reads depends on its text, so each of them is reported as
    // affecting the output; static ones are declared in initializeAttributes.
    if (attribute.isDynamic())
        plugs.push_back(this->attribute(s_output));
    status.set(mivoStatus::kSuccess);
}

void mivoExpressionNode::bindVariables()
{
    // m_bound runs parallel to the parser's variables: a name without an attribute still takes its
    // slot, as a null handle, so that index i means the same variable in both.
    m_bound.clear();
    for (size_t i = 0; i < m_parser->variableCount(); ++i)
        m_bound.push_back(findAttribute(m_parser->variableName(i)));
}

void mivoExpressionNode::sceneLoaded()
{
    mivoStatus status;
    std::string text;
    attribute(s_formula).getString(status, text);
    if (text.empty())
        return;
    bool created = false;
    // Only the check happens here. m_text and m_parser stay as they are, so the first compute
    // still binds the variables, and m_checked stops it from logging the same faults again.
    checkFormula(text, *mivoExpressionParser::cached(text, created));
}

void mivoExpressionNode::checkFormula(const std::string& text, mivoExpressionParser& parser)
{
    if (!m_checked.insert(text).second)
        return;
    const std::string place = mivoNodePlace(*this, "ie");
    // Has to come before fault() is read, since compiling is what finds most faults. The fault may
    // also stem from another node sharing the parser; this node then logs it with its own place.
    parser.check();
    if (parser.faultIsRefusal())
        return logWarning(parser.fault() + place);
    if (!parser.fault().empty())
        return logError(parser.fault() + place);
    // Reached only by a formula without a fault, so a broken one gives a single message and no
    // warnings about its variables.
    for (size_t i = 0; i < parser.variableCount(); ++i)
    {
        const std::string& name = parser.variableName(i);
        const mivoAttributeHandle source = findAttribute(name);
        const std::string variable =
            "expression \"" + mivoExpressionParser::shownText(text) + "\": $" + mivoShownWord(name) + "$ ";
        if (source.isNull())
            logWarning(variable + "names no attribute of the node and reads 0" + place);
        else if (source.type() != kMivoFloatAttribute && source.type() != kMivoIntAttribute)
            logWarning(variable + "names a " + kindName(source.type()) +
                       " attribute, neither float nor int, and reads 0" + place);
    }
}

void mivoExpressionNode::loadVariables()
{
    for (size_t i = 0; i < m_parser->variableCount() && i < m_bound.size(); ++i)
    {
        const mivoAttributeHandle source = m_bound[i];
        if (source.isNull())
            continue;
        mivoStatus status;
        if (source.type() == kMivoFloatAttribute)
        {
            float value = 0.0f;
            source.getFloat(status, value);
            m_parser->setVariable(i, value);
        }
        else if (source.type() == kMivoIntAttribute)
        {
            int32_t value = 0;
            source.getInt(status, value);
            m_parser->setVariable(i, value);
        }
    }
}

void mivoExpressionNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);

    std::string text;
    attribute(s_formula).getString(status, text);
    // Looking up the parser and the attributes by name is done only when the text differs from the
    // last one computed.
    if (text != m_text)
    {
        m_text = text;
        bool created = false;
        m_parser = mivoExpressionParser::cached(text, created);
        bindVariables();
        checkFormula(text, *m_parser);
    }

    float value = 0.0f;
    // m_text starts empty, so a node that never had a formula gets no parser and outputs 0.
    if (m_parser)
    {
        loadVariables();
        // The cast precedes the finiteness test, so a double too large for an IEEE float, such as
        // 1e39, becomes infinite and is caught too.
        value = static_cast<float>(m_parser->evaluate());
        if (std::isfinite(value))
            m_lastFinite = value;
        else
            value = lastFiniteValue(value);
    }
    // This is what the next evaluation reads as $accum$: from 0, "$accum$ + 1" gives 1, then 2,
    // then 3. Storing the value after the finiteness test keeps a NaN from feeding itself back for
    // good.
    attribute(s_accumulator).setFloat(status, value);
    plug.setFloat(status, value);

    int32_t print = 0;
    attribute(s_print).getInt(status, print);
    if (print != 0)
    {
        std::ostringstream line;
        line << name() << "  " << value;
        logInfo(line.str());
    }
    status.set(mivoStatus::kSuccess);
}

float mivoExpressionNode::lastFiniteValue(float value)
{
    // Logged at the first such result of each text, however often it recurs. m_lastFinite starts
    // at 0, so a node whose very first result is infinite outputs 0.
    if (m_unbounded.insert(m_text).second)
    {
        std::ostringstream line;
        line << "expression \"" << mivoExpressionParser::shownText(m_text) << "\" gives "
             << (std::isnan(value) ? "NaN"
                 : value > 0.0f    ? "inf"
                                   : "-inf")
             << ": the output keeps its last finite value " << m_lastFinite << mivoNodePlace(*this, "oe");
        logError(line.str());
    }
    return m_lastFinite;
}

void mivoExpressionNode::resetAccumulator()
{
    mivoStatus status;
    attribute(s_accumulator).setInt(status, 0);
}

void mivoExpressionNode::resetAccumulators(mivoNodeContainer* scene)
{
    if (!scene)
        return;
    // The cast relies on nodesOfType returning only nodes registered under this type id.
    for (mivoDependencyNode* node : scene->nodesOfType(kTypeId))
        static_cast<mivoExpressionNode*>(node)->resetAccumulator();
}
