/*
 * Wraps muParser for formulas whose variables are written between "$" signs, keeping one parser
 * per text in a process-wide map. defineVariables strips the signs, hands muParser the address of
 * an owned double for each name and sets the expression; check compiles it early to find faults,
 * and evaluate reads whatever the caller last stored in those doubles. Errors thrown by muParser
 * are caught here and the first becomes the kept fault, with its position translated back to the
 * text as written. The functions a formula may call take and return doubles, as muParser calls
 * them directly.
 */
#include "nodes/demo/mivoExpressionParser.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <muParser.h>
#include <optional>
#include <unordered_set>

// Defined here so that the header needs no muParser include. The destructor is defaulted in this
// source for the same reason: unique_ptr must see the complete type to delete it.
struct mivoExpressionParser::MuParser
{
    mu::Parser parser;
};

namespace
{
using Cache = std::map<std::string, std::unique_ptr<mivoExpressionParser>>;

Cache& cache()
{
    // Built at first use. The map owns the parsers through unique_ptr, so the pointers given out
    // stay valid while other texts are added.
    static Cache parsers;
    return parsers;
}

// Truncation toward zero that stays defined for every double: NaN gives 0,
// values beyond the 32-bit range give its ends.
int64_t toInt32(double x)
{
    // Tested first because NaN fails both comparisons below and would reach the cast, where its
    // conversion is undefined.
    if (std::isnan(x))
        return 0;
    if (x <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (x >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    // Returned in 64 bits so that mod can take -2147483648 % -1, which overflows in 32.
    return static_cast<int64_t>(static_cast<int32_t>(x));
}

} // namespace

namespace mivoExpressionFunctions
{
double mod(double a, double b)
{
    const int64_t divisor = toInt32(b);
    if (divisor == 0)
        return 0.0;
    // The result takes the sign of the dividend: mod(-7, 3) is -1, where menu(-7, 3) is 2.
    return double(toInt32(a) % divisor);
}

double truncate(double x)
{
    // Stays a double and is not held to the 32-bit range, unlike the arguments of mod. -2.7 gives
    // -2, where floor gives -3.
    return std::trunc(x);
}

double menu(double a, double b)
{
    const int64_t divisor = toInt32(b);
    if (divisor == 0)
        return 0.0;
    // Adding the divisor and reducing again gives the result the divisor's sign, so an index wraps
    // at both ends: for menu(-1, 5), -1 + 5 is 4, and for menu(5, 5), 0 + 5 reduces to 0.
    return double((toInt32(a) % divisor + divisor) % divisor);
}

double floorOf(double x)
{
    return std::floor(x);
}

double ceilOf(double x)
{
    return std::ceil(x);
}

double inRange(double x, double low, double high)
{
    // Both ends count as inside; a NaN argument or low above high gives 0.
    return low <= x && x <= high ? 1.0 : 0.0;
}

double inTimeRange(double start, double end)
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    if (!services || !services->hasCurrentTimeLine())
        return 0.0;
    const double now = services->timeLineAt();
    return start <= now && now <= end ? 1.0 : 0.0;
}

double angleWindow(double angle, double low, double high)
{
    // Takes off whole turns, then lifts a negative rest by one: 750 becomes 30, and -30 becomes
    // 330. The bounds are not wrapped and are themselves outside the window, so low 350 with high
    // 10 matches no angle.
    double wrapped = angle - std::trunc(angle / 360.0) * 360.0;
    if (wrapped < 0.0)
        wrapped += 360.0;
    return low < wrapped && wrapped < high ? 1.0 : 0.0;
}
} // namespace mivoExpressionFunctions

mivoExpressionParser::mivoExpressionParser() : m_parser(std::make_unique<MuParser>())
{
    namespace f = mivoExpressionFunctions;
    mu::Parser& parser = m_parser->parser;
    try
    {
        parser.DefineFun("mod", f::mod);
        parser.DefineFun("int", f::truncate);
        parser.DefineFun("menu", f::menu);
        parser.DefineFun("floor", f::floorOf);
        parser.DefineFun("ceil", f::ceilOf);
        parser.DefineFun("inRange", f::inRange);
        // The clock moves, so a call with constant bounds must not be folded
        // into the value of its first evaluation.
        parser.DefineFun("inTimeRange", f::inTimeRange, false);
        parser.DefineFun("TBL", f::angleWindow);
    }
    catch (const mu::Parser::exception_type& error)
    {
        // No formula's fault: the engine's own functions were refused.
        logError("expression parser: " + error.GetMsg());
    }
}

mivoExpressionParser::~mivoExpressionParser() = default;

void mivoExpressionParser::keepFault(const std::string& message, int position)
{
    // Later errors often follow from the first, and evaluate may meet the same one on each call,
    // so the first message stays.
    if (!m_fault.empty())
        return;
    // muParser counts in the formula it was given, without the "$" signs.
    std::string shown = message;
    if (position >= 0)
    {
        // The number is replaced inside muParser's own wording; if the message does not contain
        // this phrase, it is kept as it came.
        const std::string given = "position " + std::to_string(position);
        const size_t at = shown.find(given);
        if (at != std::string::npos)
            shown.replace(at, given.size(), "position " + std::to_string(textPosition(m_text, size_t(position))));
    }
    m_fault = "expression \"" + shownText(m_text) + "\": " + mivoShownWord(shown);
}

size_t mivoExpressionParser::textPosition(const std::string& text, size_t formulaPosition)
{
    size_t formulaAt = 0; // where text[at] stands in the formula
    size_t at = 0;
    while (at < text.size())
    {
        // Walks the same pieces as splitVariables, advancing formulaAt by what was copied and at
        // by what was read. For "$a$ + )" the formula is "a + )"; its position 4 lies past the
        // name, where formulaAt is 1 and at is 3, so the result is 4 - 1 + 3 = 6, the bracket in
        // the text.
        const size_t open = text.find('$', at);
        const size_t close = open == std::string::npos ? open : text.find('$', open + 1);
        const size_t copied = (close == std::string::npos ? text.size() : open) - at;
        if (formulaPosition < formulaAt + copied)
            break;
        // Without a further pair the rest was copied unchanged, so one offset holds to the end and
        // beyond it.
        if (close == std::string::npos)
            return formulaPosition - formulaAt + at;
        formulaAt += copied;
        const size_t name = close - open - 1;
        if (formulaPosition < formulaAt + name)
            return formulaPosition - formulaAt + open + 1;
        formulaAt += name;
        at = close + 1;
    }
    return formulaPosition - formulaAt + at;
}

std::string mivoExpressionParser::shownText(const std::string& text)
{
    constexpr size_t kShown = 100;
    return text.size() > kShown ? mivoShownWord(text.substr(0, kShown)) + "..." : mivoShownWord(text);
}

size_t mivoExpressionParser::formulaLength(const std::string& text)
{
    const size_t signs = size_t(std::count(text.begin(), text.end(), '$'));
    // The integer division leaves an odd last sign counted as text: "$a$ + $" has 7 characters and
    // 3 signs, giving 5 for "a + $".
    return text.size() - signs / 2 * 2;
}

uint64_t mivoExpressionParser::splitVariables(const std::string& text, std::string& formula,
                                              std::vector<std::string>& names)
{
    // formula must be a different string from text, which this would otherwise empty before it is
    // read.
    formula.clear();
    formula.reserve(text.size());
    names.clear();
    // Room for every pair at once: growing a large table is what costs most.
    const size_t pairs = size_t(std::count(text.begin(), text.end(), '$')) / 2;
    // The views point into text, which stays unchanged during the pass; names gets copies that
    // outlive it.
    std::unordered_set<std::string_view> seen;
    seen.reserve(pairs);
    names.reserve(pairs);
    uint64_t steps = text.size(); // the count of the signs
    size_t at = 0;
    while (at < text.size())
    {
        const size_t open = text.find('$', at);
        const size_t close = open == std::string::npos ? open : text.find('$', open + 1);
        if (close == std::string::npos)
        {
            steps += 2 * (text.size() - at); // looked through, then copied
            formula.append(text, at, std::string::npos);
            break;
        }
        formula.append(text, at, open - at);
        const std::string_view name(text.data() + open + 1, close - open - 1);
        formula.append(name);
        // Looked through to the closing sign, the text before the name and
        // the name copied, and the name looked up.
        steps += (close + 1 - at) + (open - at) + 2 * name.size() + 1;
        // A repeated name is copied into the formula each time but listed once: "$a$*$b$+$a$"
        // gives "a*b+a" and the names a and b.
        if (seen.insert(name).second)
        {
            names.emplace_back(name);
            steps += name.size();
        }
        at = close + 1;
    }
    return steps;
}

void mivoExpressionParser::defineVariables(const std::string& text)
{
    mu::Parser& parser = m_parser->parser;
    // muParser holds the addresses of the doubles in m_variables, so it has to forget them before
    // they are destroyed. The functions defined in the constructor remain.
    parser.ClearVar();
    m_variables.clear();
    // While this is empty, check and evaluate leave muParser alone, even if it still holds an
    // earlier expression.
    m_formula.clear();
    m_text = text;
    m_fault.clear();
    m_faultIsRefusal = false;
    m_checked = false;
    const size_t length = formulaLength(text);
    // Measured before splitting, so an oversized text costs no more than counting its signs, and
    // no variable is defined for it.
    if (length >= size_t(mu::MaxLenExpression))
    {
        m_fault = "expression \"" + shownText(text) + "\" of " + std::to_string(length) +
                  " characters refused: the expression parser takes at most " +
                  std::to_string(mu::MaxLenExpression - 1);
        m_faultIsRefusal = true;
        return;
    }
    try
    {
        std::string formula;
        std::vector<std::string> names;
        splitVariables(text, formula, names);
        m_variables.reserve(names.size());
        for (std::string& name : names)
        {
            // Each value has its own allocation because muParser keeps its address, which must not
            // change when the vector or its entries move.
            m_variables.push_back({std::move(name), std::make_unique<double>(0.0)});
            parser.DefineVar(m_variables.back().name, m_variables.back().value.get());
        }
        parser.SetExpr(formula);
        // Set only once SetExpr has accepted the formula; after an exception it stays empty and
        // evaluate gives 0.
        m_formula = std::move(formula);
    }
    catch (const mu::Parser::exception_type& error)
    {
        keepFault(error.GetMsg(), error.GetPos());
    }
}

void mivoExpressionParser::check()
{
    if (m_checked || m_formula.empty())
        return;
    // Marked before compiling, so a failure is not tried again; nodes sharing the parser find the
    // result in fault(). defineVariables clears the mark.
    m_checked = true;
    mu::Parser& parser = m_parser->parser;
    // GetUsedVar compiles without evaluating, taking a name that is no
    // variable for one. A formula it compiles whose names are all variables
    // compiles alike at its first evaluation. Any other formula is given to
    // Eval for muParser's own message: Eval compiles before it evaluates
    // anything, and this formula does not compile.
    std::optional<mu::Parser::exception_type> compiling;
    try
    {
        const mu::varmap_type& used = parser.GetUsedVar();
        // A name that was never defined appears in this map with a null address.
        if (std::none_of(used.begin(), used.end(), [](const auto& variable) { return variable.second == nullptr; }))
            return;
    }
    catch (const mu::Parser::exception_type& error)
    {
        compiling = error;
    }
    try
    {
        parser.Eval();
        // Reached when Eval accepts what GetUsedVar refused; the error caught earlier is then the
        // one kept.
        if (compiling)
            keepFault(compiling->GetMsg(), compiling->GetPos());
    }
    catch (const mu::Parser::exception_type& error)
    {
        keepFault(error.GetMsg(), error.GetPos());
    }
}

double mivoExpressionParser::evaluate()
{
    if (m_formula.empty())
        return 0.0;
    try
    {
        return m_parser->parser.Eval();
    }
    catch (const mu::Parser::exception_type& error)
    {
        keepFault(error.GetMsg(), error.GetPos());
    }
    return 0.0;
}

mivoExpressionParser* mivoExpressionParser::cached(const std::string& text, bool& created)
{
    // operator[] inserts a null entry for a new text, and that null marks it as new. Should making
    // the parser throw, the entry stays null and the next call tries again.
    std::unique_ptr<mivoExpressionParser>& entry = cache()[text];
    created = !entry;
    if (created)
    {
        entry = std::make_unique<mivoExpressionParser>();
        entry->defineVariables(text);
    }
    return entry.get();
}

void mivoExpressionParser::clearCache()
{
    // Ends the life of every pointer that cached has returned.
    cache().clear();
}

size_t mivoExpressionParser::cacheSize()
{
    return cache().size();
}
