#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One muParser formula of the scene scripts, with the engine's own functions
// ("mod", "int", "menu", "floor", "ceil", "inRange", "inTimeRange", "TBL")
// and the storage of its variables. A formula names a variable between two
// "$" signs ($speed$); the parser reads each variable from a double it owns.
//
// Parsers are shared by formula text through one process-wide cache: every
// expression node whose formula is the same text uses the same parser and the
// same variable storage, loading its own values just before it evaluates.
//
// Parser errors never leave the class, and a formula's faults are not logged
// here: the first is kept as a message that quotes the text as written, with
// positions counted in it, for each node to log with its place; the value is
// then 0. Main thread only.
class mivoExpressionParser
{
public:
    // A parser with the engine's functions and no formula.
    mivoExpressionParser();
    ~mivoExpressionParser();

    mivoExpressionParser(const mivoExpressionParser&) = delete;
    mivoExpressionParser& operator=(const mivoExpressionParser&) = delete;

    // Forgets the variables and the fault, then defines one variable per
    // "$name$" of the text, in order of first appearance, and sets the text
    // without its "$" signs as the formula. An error stops the definition
    // where it happened: the variables defined before it stay, the formula is
    // not set and the error is the fault. A formula longer than muParser
    // takes is refused before anything is defined, a fault of its own that
    // is no more than a warning.
    void defineVariables(const std::string& text);
    // Compiles the formula without evaluating it, the first time only: what
    // muParser would refuse at the first evaluation becomes the fault.
    void check();
    // The formula's value; 0 after an error or without a formula.
    double evaluate();

    // The first fault of the text, as a message: "expression "<text>": "
    // and muParser's message, its position counted in the text as written;
    // empty while there is none.
    const std::string& fault() const { return m_fault; }
    // Whether the fault is the refusal of a formula too long, which is
    // logged as a warning.
    bool faultIsRefusal() const { return m_faultIsRefusal; }

    size_t variableCount() const { return m_variables.size(); }
    const std::string& variableName(size_t index) const { return m_variables[index].name; }
    void setVariable(size_t index, double value) { *m_variables[index].value = value; }
    // The formula as handed to muParser; empty until one was set.
    const std::string& formula() const { return m_formula; }

    // The cache's parser for the formula text (with its "$" signs), made and
    // given its variables when the text is new; `created` tells which.
    static mivoExpressionParser* cached(const std::string& text, bool& created);
    // Destroys every cached parser (the last expression node going, tests).
    static void clearCache();
    static size_t cacheSize();

    // One pass over the text: the formula is the text with each "$name$"
    // replaced by its name (an unpaired last "$" stays), and names lists
    // each name once, in order of first appearance. Returns the work done:
    // the characters looked at or copied and the names looked up, a few for
    // each character of the text however many variables it names.
    static uint64_t splitVariables(const std::string& text, std::string& formula, std::vector<std::string>& names);
    // How messages quote a formula's text: cut, printable.
    static std::string shownText(const std::string& text);
    // The length of the text's formula, counted without splitting it.
    static size_t formulaLength(const std::string& text);
    // Where the character at a position of the text's formula stands in the
    // text: after each "$name$" before it, two places further on; a position
    // past the formula's end lies as far past the text's.
    static size_t textPosition(const std::string& text, size_t formulaPosition);

private:
    struct Variable
    {
        std::string name;
        std::unique_ptr<double> value;
    };
    struct MuParser;

    // Keeps muParser's message as the fault, unless there is one already.
    void keepFault(const std::string& message, int position);

    std::unique_ptr<MuParser> m_parser;
    std::vector<Variable> m_variables;
    std::string m_text;
    std::string m_formula;
    std::string m_fault;
    bool m_faultIsRefusal = false;
    bool m_checked = false;
};

// The engine's formula functions, as muParser calls them. mod and menu take
// both arguments truncated toward zero to 32-bit integers (NaN as 0, values
// beyond the range at its ends) and give 0 for a divisor of 0.
namespace mivoExpressionFunctions
{
double mod(double a, double b);
double truncate(double x);
double menu(double a, double b);
double floorOf(double x);
double ceilOf(double x);
double inRange(double x, double low, double high);
// Against the current timeline position in milliseconds; 0 without a timeline.
double inTimeRange(double start, double end);
double angleWindow(double angle, double low, double high);
} // namespace mivoExpressionFunctions
