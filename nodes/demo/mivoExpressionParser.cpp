#include "nodes/demo/mivoExpressionParser.h"

#include "core/mivoEngineServices.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <muParser.h>

struct mivoExpressionParser::MuParser
{
    mu::Parser parser;
};

namespace
{
using Cache = std::map<std::string, std::unique_ptr<mivoExpressionParser>>;

Cache& cache()
{
    static Cache parsers;
    return parsers;
}

// Truncation toward zero that stays defined for every double: NaN gives 0,
// values beyond the 32-bit range give its ends.
int64_t toInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (x >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(static_cast<int32_t>(x));
}

void report(const mu::Parser::exception_type& error)
{
    std::cout << error.GetMsg() << std::endl;
}
} // namespace

namespace mivoExpressionFunctions
{
double mod(double a, double b)
{
    const int64_t divisor = toInt32(b);
    if (divisor == 0)
        return 0.0;
    return double(toInt32(a) % divisor);
}

double truncate(double x)
{
    return std::trunc(x);
}

double menu(double a, double b)
{
    const int64_t divisor = toInt32(b);
    if (divisor == 0)
        return 0.0;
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
        report(error);
    }
}

mivoExpressionParser::~mivoExpressionParser() = default;

void mivoExpressionParser::defineVariables(const std::string& text)
{
    mu::Parser& parser = m_parser->parser;
    parser.ClearVar();
    m_variables.clear();
    try
    {
        std::string formula = text;
        for (;;)
        {
            const size_t open = formula.find('$');
            const size_t close = open == std::string::npos ? open : formula.find('$', open + 1);
            if (close == std::string::npos)
                break;
            const std::string name = formula.substr(open + 1, close - open - 1);
            m_variables.push_back({name, std::make_unique<double>(0.0)});
            parser.DefineVar(name, m_variables.back().value.get());
            const std::string marked = "$" + name + "$";
            for (size_t at = formula.find(marked); at != std::string::npos; at = formula.find(marked, at))
            {
                formula.replace(at, marked.size(), name);
                at += name.size();
            }
        }
        parser.SetExpr(formula);
        m_formula = formula;
    }
    catch (const mu::Parser::exception_type& error)
    {
        report(error);
    }
}

double mivoExpressionParser::evaluate()
{
    try
    {
        return m_parser->parser.Eval();
    }
    catch (const mu::Parser::exception_type& error)
    {
        report(error);
    }
    return 0.0;
}

mivoExpressionParser* mivoExpressionParser::cached(const std::string& text, bool& created)
{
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
    cache().clear();
}

size_t mivoExpressionParser::cacheSize()
{
    return cache().size();
}
