/*
 * Turns a formula text into a small stack program and runs it. A Compilation object takes the text
 * through one pass after another on a single token tree, from characters to numbers, groups,
 * calls, bound operators and variable slots, and then writes the tree out as records.
 * mivoExpressionProgram turns the records into steps, and the steps into frame steps when they
 * fit, while mivoExpressionProgramView runs records as they stand. Both leave the result in stack
 * slot 0. mivoExpressionCompiler holds text, variables and program together and compiles when a
 * program is first asked for.
 */
#include "core/mivoExpressionCompiler.h"

#include "core/mivoLog.h"
#include "core/mivoTextSource.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>

// Takes the error texts when set; when null, they go to the log. The pointer it is given belongs
// to a string that may die after the call, so a handler that keeps the text must copy it. The
// warning about operators without effect goes to the log either way.
mivoExpressionErrorHandler expressionErrorHandler = nullptr;

namespace
{
// An unknown "b" at offset 4 gives "undefined symbol! token:'b' pos: 4.". The position is part of
// what firstReport() remembers, so the same mistake elsewhere in a formula counts as a new error.
std::string expressionErrorText(const char* message, const mivoExpressionToken& token)
{
    std::string text = message;
    text.append(" token:'").append(token.text).append("' pos: ").append(std::to_string(token.position)).append(".");
    return text;
}

void deliverExpressionError(const std::string& text)
{
    if (expressionErrorHandler)
        expressionErrorHandler(text.c_str());
    else
        logError(text);
}
} // namespace

// Delivers at once, with no memory of earlier reports. Errors found while compiling go through
// Compilation::report(), which drops repeats.
void reportExpressionError(const char* message, const mivoExpressionToken& token)
{
    deliverExpressionError(expressionErrorText(message, token));
}

namespace
{
// Token kinds.
enum : int
{
    // Kinds 3 to 16 are the single characters that singleKind() numbers by their place in its
    // list, and 23 and 24 are the square brackets. No pass looks for those by kind, so they have
    // no name here.
    kNoClass = 0,
    kDigits = 1,
    kNumber = 2,
    kOperator = 17,
    kIdentifier = 18,
    kCall = 19,
    kVariable = 20,
    kOpenParen = 21,
    kCloseParen = 22,
    kWhitespace = 25,
    kGroup = 26,
};

enum class CharClass
{
    // A zero byte, which ends the text for the tokenizer.
    end,
    digit,
    identifier,
    whitespace,
    // Whatever is left, one token per byte, so a character of several UTF-8 bytes becomes several
    // tokens.
    single,
};

// What a name or sign in a formula stands for. Names are matched whole and by case: "sin" is the
// function, while "Sin" and "sine" are left to be variables.
struct Symbol
{
    std::string_view name;
    bool function;
    int op;
    // 1 binds tightest and 5 loosest; 0 marks what reduceOperators() does not bind, the functions
    // and "?".
    int priority;
};

// "log" and "ln" both end in std::log, the natural logarithm. A new op that computes something
// also needs its place in frameCode(), in run()'s label table, in runSteps() and in
// mivoExpressionProgramView.
constexpr Symbol kSymbols[] = {
    {"sin", true, kExpressionSin, 0},  {"cos", true, kExpressionCos, 0}, {"exp", true, kExpressionExp, 0},
    {"log", true, kExpressionLog, 0},  {"ln", true, kExpressionLn, 0},   {"+", false, kExpressionPlus, 3},
    {"-", false, kExpressionMinus, 3}, {"/", false, kExpressionDiv, 2},  {"*", false, kExpressionMul, 2},
    {"%", false, kExpressionMod, 2},   {"^", false, kExpressionPow, 1},  {"&", false, kExpressionAnd, 4},
    {"|", false, kExpressionOr, 5},    {"?", false, kExpressionIf, 0},
};

const Symbol* findSymbol(std::string_view name)
{
    for (const Symbol& symbol : kSymbols)
        if (symbol.name == name)
            return &symbol;
    return nullptr;
}

// The kind of a single-character token; 0 for a character of no class.
int singleKind(unsigned char c)
{
    // The kind is 3 plus the place in this string: "." gives 3, "+" gives 6 and "<" gives 16, the
    // last value before kOperator. Inserting a character shifts those after it, and one more at
    // the end would collide with kOperator.
    static constexpr std::string_view kSingles = ".:,+-/*^&|%=><";
    const size_t at = kSingles.find(char(c));
    if (c != 0 && at != std::string_view::npos)
        return 3 + int(at);
    switch (c)
    {
    case '(':
        return kOpenParen;
    case ')':
        return kCloseParen;
    case '[':
        return 23;
    case ']':
        return 24;
    default:
        // "?" ends up here too. It is still recognised later, since reduceOperators() looks
        // operators up by text and not by kind.
        return kNoClass;
    }
}

// The ranges are spelled out, so no locale changes what counts as a letter.
CharClass classify(unsigned char c)
{
    if (c == 0)
        return CharClass::end;
    if (c >= '0' && c <= '9')
        return CharClass::digit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
        return CharClass::identifier;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
        return CharClass::whitespace;
    return CharClass::single;
}

// An operator becomes an operand once it is bound, which shows in its children. A bound node keeps
// its priority, so without the test for children the scan in reduceOperators() would bind it a
// second time.
bool isOperand(const mivoExpressionToken& token)
{
    return !(token.kind == kOperator && token.children.empty());
}

// An index past the end is an ordinary "no", here and in textIs(), so foldNumbers() can look ahead
// without testing the size each time.
bool isDigitRun(const std::vector<mivoExpressionToken>& list, size_t i)
{
    return i < list.size() && list[i].kind == kDigits;
}

bool textIs(const std::vector<mivoExpressionToken>& list, size_t i, std::string_view text)
{
    return i < list.size() && list[i].text == text;
}

float literalValue(const std::string& text)
{
    // Not atof: the value must not depend on the process's locale.
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const std::from_chars_result result = std::from_chars(first, last, value);
    // from_chars() leaves the value untouched when the number is out of range, so the direction is
    // read from the text: "1.0e-400" becomes 0 and "1.0e+400" infinity. The search relies on
    // foldNumbers() writing the exponent's letter in lower case.
    if (result.ec == std::errc::result_out_of_range)
        value = text.find("e-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
    // 1.0e+39 fits a double but not a float. It is made infinite by hand, so that the cast below
    // never gets a value above the float range.
    if (value > double(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    return float(value);
}

// The state of one compile. It refers to the compiler's text, variables and remembered reports
// without owning them, so it must not outlive the compiler.
class Compilation
{
public:
    Compilation(const std::string& text, const mivoExpressionVariables& variables, std::set<std::string>& reported)
        : m_text(text), m_variables(variables), m_reported(reported)
    {
    }

    // Runs every pass; null when the formula is refused.
    std::unique_ptr<mivoExpressionProgram> run()
    {
        // The limit also bounds the depth of the token tree, and with it the recursion of the
        // passes below, since each level takes at least one character of text.
        if (m_text.size() > mivoExpressionCompiler::kMaxTextLength)
        {
            mivoExpressionToken at;
            at.position = int(mivoExpressionCompiler::kMaxTextLength);
            report("formula too long!", at);
            return nullptr;
        }
        // The whole formula becomes the children of one group, so generate() needs no special case
        // for the top level.
        mivoExpressionToken top;
        top.kind = kGroup;
        top.children = tokenize();
        // The order of the passes matters. Numbers are folded while whitespace tokens still stand,
        // so "1 .5" does not join into 1.5. Calls need their parentheses grouped, and operators
        // are bound after calls so that "sin(a)" is one operand. Variables come last, when the
        // names of calls are no longer identifiers.
        foldNumbers(top.children);
        std::erase_if(top.children, [](const mivoExpressionToken& t) { return t.kind == kWhitespace; });
        groupParentheses(top.children);
        markCalls(top.children);
        reduceOperators(top.children);
        resolveVariables(top.children);
        generate(top, 0);
        // After the length check, a stack overflow is the one error that refuses the formula. The
        // others are reported, and a program is still built from the tokens.
        if (m_refused)
            return nullptr;
        warnOfOperatorsWithoutEffect();
        return std::make_unique<mivoExpressionProgram>(std::move(m_records));
    }

private:
    // Cuts the text into the longest runs of digits, name characters and whitespace, and single
    // characters for the rest. Every token holds at least one character, which foldNumbers()
    // relies on when it reads text[0].
    std::vector<mivoExpressionToken> tokenize() const
    {
        std::vector<mivoExpressionToken> list;
        const size_t size = m_text.size();
        size_t at = 0;
        while (at < size)
        {
            const unsigned char c = static_cast<unsigned char>(m_text[at]);
            const CharClass cls = classify(c);
            if (cls == CharClass::end)
                break;
            mivoExpressionToken token;
            token.position = int(at);
            size_t end = at + 1;
            switch (cls)
            {
            case CharClass::digit:
                token.kind = kDigits;
                while (end < size && classify(m_text[end]) == CharClass::digit)
                    ++end;
                break;
            case CharClass::identifier:
                token.kind = kIdentifier;
                // Digits continue a name but do not start one: "x2" is one token, "2x" is "2" and
                // "x".
                while (end < size &&
                       (classify(m_text[end]) == CharClass::identifier || classify(m_text[end]) == CharClass::digit))
                    ++end;
                break;
            case CharClass::whitespace:
                token.kind = kWhitespace;
                while (end < size && classify(m_text[end]) == CharClass::whitespace)
                    ++end;
                break;
            default:
                token.kind = singleKind(c);
                break;
            }
            token.text = m_text.substr(at, end - at);
            list.push_back(std::move(token));
            at = end;
        }
        return list;
    }

    // The token reported when the list ends where a token was expected.
    mivoExpressionToken endToken(int position) const
    {
        mivoExpressionToken token;
        token.position = position;
        return token;
    }

    // Past the end of the list the error names an empty token at the length of the text.
    void reportAt(const char* message, const std::vector<mivoExpressionToken>& list, size_t i)
    {
        if (i < list.size())
            report(message, list[i]);
        else
            report(message, endToken(int(m_text.size())));
    }

    // Digits, an optional point with optional digits, and after a point an
    // exponent written e+digits or e-digits, become one number literal.
    void foldNumbers(std::vector<mivoExpressionToken>& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].kind != kDigits)
                continue;
            // The reference outlasts the erase below, which removes only elements behind i.
            mivoExpressionToken& number = list[i];
            number.kind = kNumber;
            size_t next = i + 1;
            // For "1.5e-3" the tokens "1", ".", "5", "e", "-" and "3" are joined into the first;
            // next ends at 6, and tokens 1 to 5 are erased. Without a point there is no exponent:
            // "2e3" stays the number 2 followed by the name "e3".
            if (textIs(list, next, "."))
            {
                number.text += '.';
                ++next;
                if (isDigitRun(list, next))
                    number.text += list[next++].text;
                // A name that begins with e or E right behind the point or its digits is taken as
                // an exponent and used up, even when an error is reported for it.
                if (next < list.size() && (list[next].text[0] == 'e' || list[next].text[0] == 'E'))
                {
                    const mivoExpressionToken& exponent = list[next++];
                    number.text += 'e';
                    if (exponent.text.size() > 1)
                    {
                        // "1.5e2": the letter's own run would be silently cut.
                        report("+ or - expected!", endToken(exponent.position + 1));
                    }
                    else if (textIs(list, next, "+") || textIs(list, next, "-"))
                    {
                        number.text += list[next++].text;
                        if (isDigitRun(list, next))
                            number.text += list[next++].text;
                        else
                            reportAt("number expected!", list, next);
                    }
                    else
                    {
                        reportAt("+ or - expected!", list, next);
                    }
                }
            }
            list.erase(list.begin() + std::ptrdiff_t(i + 1), list.begin() + std::ptrdiff_t(next));
            reportUnusableLiteral(number);
        }
    }

    // A literal beyond the float range or one that rounds to zero is named
    // as every text names such a number; its value is what it converts to.
    void reportUnusableLiteral(const mivoExpressionToken& number)
    {
        // The parsed value is thrown away, as only the failure counts here; generate() converts
        // the text again with literalValue().
        float value = 0.0f;
        if (mivoIsFloatWord(number.text) && !mivoParseTextFloat(number.text, value))
            report(("number " + mivoNumberFault(number.text, false) + "!").c_str(), number);
    }

    // Innermost pairs first: the tokens between them become a group in place
    // of the "(".
    void groupParentheses(std::vector<mivoExpressionToken>& list)
    {
        // Each round closes one pair, the first ")" with the nearest "(" before it, and then
        // starts over. For "((a)+b)" the first round groups "a", and the second puts that group,
        // "+" and "b" into the outer one. Inner groups are complete before an outer one takes
        // them, so the pass needs no recursion.
        for (;;)
        {
            std::ptrdiff_t open = -1;
            bool grouped = false;
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (list[i].kind == kOpenParen)
                {
                    open = std::ptrdiff_t(i);
                    continue;
                }
                if (list[i].kind != kCloseParen)
                    continue;
                if (open < 0)
                {
                    report("syntax error : ')'!", list[i]);
                    return;
                }
                mivoExpressionToken& group = list[size_t(open)];
                group.kind = kGroup;
                // The children are moved out first; the erase then removes the emptied tokens
                // together with the ")".
                group.children.assign(std::make_move_iterator(list.begin() + open + 1),
                                      std::make_move_iterator(list.begin() + std::ptrdiff_t(i)));
                list.erase(list.begin() + open + 1, list.begin() + std::ptrdiff_t(i) + 1);
                grouped = true;
                break;
            }
            if (grouped)
                continue;
            if (open >= 0)
                report("syntax error : '('!", list[size_t(open)]);
            return;
        }
    }

    // Turns a function name and the group behind it into one call. The group becomes the call and
    // takes over the name's text and position, so errors point at the name, and the name is
    // erased. The call then stands at index i, and the loop goes on with the token behind it.
    void markCalls(std::vector<mivoExpressionToken>& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].kind != kIdentifier)
                continue;
            const Symbol* symbol = findSymbol(list[i].text);
            if (!symbol || !symbol->function)
                continue;
            if (i + 1 >= list.size() || list[i + 1].kind != kGroup)
            {
                report("missing argument list!", list[i]);
                continue;
            }
            mivoExpressionToken& call = list[i + 1];
            call.kind = kCall;
            call.op = symbol->op;
            call.text = list[i].text;
            call.position = list[i].position;
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
        for (mivoExpressionToken& token : list)
            markCalls(token.children);
    }

    // Binds operators by priority ("^", then "*" "/" "%", then "+" "-", then
    // "&", then "|"), each level from the left. "?" is never bound.
    void reduceOperators(std::vector<mivoExpressionToken>& list)
    {
        // Inner lists first, so that a group or an argument list has its own operators bound
        // before this level uses it as an operand.
        for (mivoExpressionToken& token : list)
            reduceOperators(token.children);

        // The largest priority number present ends the loop below: a formula whose only operator
        // is "*" runs levels 1 and 2.
        int highest = 0;
        for (mivoExpressionToken& token : list)
        {
            if (token.kind == kCall || token.kind == kGroup || !token.children.empty())
                continue;
            const Symbol* symbol = findSymbol(token.text);
            if (!symbol || symbol->function)
                continue;
            token.kind = kOperator;
            token.op = symbol->op;
            token.priority = symbol->priority;
            highest = std::max(highest, symbol->priority);
        }

        for (int priority = 1; priority <= highest; ++priority)
        {
            size_t i = 0;
            while (i < list.size())
            {
                const mivoExpressionToken& token = list[i];
                if (isOperand(token) || token.priority != priority)
                {
                    ++i;
                    continue;
                }
                if (i == 0)
                {
                    report("missing left operator arg!", token);
                    // Stepping past an operator that cannot be bound is what lets the scan end.
                    ++i;
                    continue;
                }
                if (i + 1 == list.size())
                {
                    report("missing right operator arg!", token);
                    ++i;
                    continue;
                }
                // Three tokens become one node at i - 1, and i stays, now on the token behind the
                // node. That binds from the left: "8-3-2" is (8-3)-2 = 3 and "2^3^2" is (2^3)^2 =
                // 64. The fields are copied before the list changes, because token refers to an
                // element that the erase removes.
                mivoExpressionToken node;
                node.kind = kOperator;
                node.text = token.text;
                node.op = token.op;
                node.priority = token.priority;
                node.position = token.position;
                node.children.push_back(std::move(list[i - 1]));
                node.children.push_back(std::move(list[i + 1]));
                list[i - 1] = std::move(node);
                list.erase(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i) + 2);
            }
        }
    }

    void resolveVariables(std::vector<mivoExpressionToken>& list)
    {
        for (mivoExpressionToken& token : list)
        {
            resolveVariables(token.children);
            // A function name that had no argument list is still an identifier here, so it is
            // looked up like any variable.
            if (token.kind != kIdentifier)
                continue;
            const mivoExpressionVariables::Entry* entry = m_variables.find(token.text);
            if (!entry)
            {
                report("undefined symbol!", token);
                continue;
            }
            token.kind = kVariable;
            token.variableType = entry->type;
            // The slot counts floats in the values array. For a variable of several floats it is
            // the first, and that is the one the program reads.
            token.variableSlot = entry->slot;
        }
    }

    void emit(uint32_t op, uint32_t slot) { m_records.push_back({op, slot}); }

    // Children go to consecutive slots from the node's own; the node then
    // works on its slot, so a two-operand op finds its operands at s and s+1.
    void generate(const mivoExpressionToken& node, uint32_t slot)
    {
        // For "a+2*3" the sum belongs to slot 0: a is loaded into slot 0, 2 into slot 1 and 3 into
        // slot 2; then the product goes to slot 1 and the sum to slot 0.
        uint32_t childSlot = slot;
        for (const mivoExpressionToken& child : node.children)
            generate(child, childSlot++);

        uint32_t op = 0;
        switch (node.kind)
        {
        case kGroup:
            // A group needs no record, because its first child has left its value in the group's
            // own slot.
            return;
        case kNumber:
            op = kExpressionSet;
            break;
        case kVariable:
            op = kExpressionSetVariable;
            break;
        case kOperator:
        case kCall:
            op = uint32_t(node.op);
            break;
        default:
            break;
        }
        const bool twoOperands = op >= kExpressionPlus && op <= kExpressionPow;
        // With this test on each node, a program that is handed out never needs more than
        // kMaxStackSlots slots.
        if (slot + (twoOperands ? 2u : 1u) > mivoExpressionCompiler::kMaxStackSlots)
        {
            // The walk goes on after a refusal, so this keeps a formula that is too deep in
            // several places to one error; run() then drops the records.
            if (!m_refused)
                report("stack overflow!", node);
            m_refused = true;
            return;
        }
        if (op == kExpressionAnd || op == kExpressionOr || op == kExpressionIf)
            noteOperatorWithoutEffect(node.text);
        emit(op, slot);
        // A load takes two records, the second being data and not an op. For a literal its op
        // field holds the bits of the float; for a variable its slot field holds the index into
        // the values array.
        if (node.kind == kNumber)
            emit(std::bit_cast<uint32_t>(literalValue(node.text)), 0);
        else if (node.kind == kVariable)
            emit(0, uint32_t(node.variableSlot));
    }

    void noteOperatorWithoutEffect(const std::string& op)
    {
        // Keeps each sign once, in the order generate() meets them, operands before their
        // operator: "a&b|c&d" gives "&" and then "|".
        if (std::find(m_withoutEffect.begin(), m_withoutEffect.end(), op) == m_withoutEffect.end())
            m_withoutEffect.push_back(op);
    }

    // "&", "|" and "?" compute nothing: the value is what stands left of them.
    // One warning names those the formula uses, so its author learns why.
    void warnOfOperatorsWithoutEffect()
    {
        if (m_withoutEffect.empty())
            return;
        std::string names;
        for (size_t i = 0; i < m_withoutEffect.size(); ++i)
        {
            // Three signs read "&", "|" and "?", while two have just the " and " between them.
            if (i > 0)
                names += i + 1 == m_withoutEffect.size() ? " and " : ", ";
            names += "\"" + m_withoutEffect[i] + "\"";
        }
        const bool one = m_withoutEffect.size() == 1;
        const std::string text = "expression \"" + m_text + "\": the operator" + (one ? " " : "s ") + names +
                                 (one ? " has" : " have") + " no effect; the value is what stands left of " +
                                 (one ? "it" : "each");
        if (firstReport(text))
            logWarning(text);
    }

    // Whether its compiler has not reported the text before (a formula that
    // comes back, say), remembering it. The record is bounded: when it is
    // full it starts anew.
    bool firstReport(const std::string& text)
    {
        // The set belongs to the compiler, so it spans changes of text. After it has been cleared,
        // an error reported before can appear once more.
        constexpr size_t kReportsRemembered = 256;
        if (m_reported.size() >= kReportsRemembered)
            m_reported.clear();
        return m_reported.insert(text).second;
    }

    // Reports an error the first time its text comes.
    void report(const char* message, const mivoExpressionToken& token)
    {
        const std::string text = expressionErrorText(message, token);
        if (firstReport(text))
            deliverExpressionError(text);
    }

    const std::string& m_text;
    const mivoExpressionVariables& m_variables;
    std::set<std::string>& m_reported;
    std::vector<mivoExpressionRecord> m_records;
    bool m_refused = false;
    // "&", "|" and "?" as the formula uses them, in order of first use.
    std::vector<std::string> m_withoutEffect;
};

// Whoever walks the records must skip the one behind such an op. Taken for an op itself, the bits
// of a float or an empty field would be misread as an instruction.
bool takesOperandRecord(uint32_t op)
{
    return op == kExpressionSet || op == kExpressionSetVariable;
}

const char* dumpName(uint32_t op)
{
    switch (op)
    {
    case kExpressionSin:
        return "fun_sin";
    case kExpressionCos:
        return "fun_cos";
    case kExpressionPlus:
        return "op_plus";
    case kExpressionMinus:
        return "op_minus";
    case kExpressionDiv:
        return "op_div";
    case kExpressionMod:
        return "op_mod";
    case kExpressionMul:
        return "op_mul";
    case kExpressionPow:
        return "op_pow";
    case kExpressionSet:
        return "op_set";
    case kExpressionSetVariable:
        return "op_setv";
    default:
        return "unknown command!";
    }
}
} // namespace

mivoExpressionProgram::mivoExpressionProgram(std::vector<mivoExpressionRecord> records) : m_records(std::move(records))
{
    // Starts at 1 because slot 0 is read for the result whatever the program does. The sums are
    // made in 64 bits, as slot + 2 can pass the range of a 32-bit slot.
    uint64_t needed = 1;
    size_t i = 0;
    for (; i < m_records.size(); ++i)
    {
        const mivoExpressionRecord& record = m_records[i];
        if (takesOperandRecord(record.op))
        {
            if (i + 1 == m_records.size())
                break; // a dangling load at the end is not run
            needed = std::max<uint64_t>(needed, uint64_t(record.slot) + 1);
            ++i;
        }
        else if (record.op >= kExpressionSin && record.op <= kExpressionPow)
        {
            const bool twoOperands = record.op >= kExpressionPlus;
            needed = std::max<uint64_t>(needed, uint64_t(record.slot) + (twoOperands ? 2 : 1));
        }
    }
    m_slotsNeeded = unsigned(std::min<uint64_t>(needed, UINT32_MAX));
    // i is now the number of records to run: all of them, or the index of a dangling load at the
    // end. translate() can therefore read the record behind a load without a test.
    translate(i);
}

namespace
{
// The first three values index the sources array in runSteps(), so their order must match it.
enum Source : uint8_t
{
    kFromStack,
    kFromValues,
    kFromConstants,
    kFromPrevious, // the result of the step just before, still in a register
};

// Step operations beyond the record ops: a plain copy, and pow by 2 as a
// product.
enum : uint8_t
{
    // frameCode() and runSteps() switch over these together with the record ops, so both values
    // must differ from the ops those two handle.
    kStepCopy = 0,
    kStepSquare = 32,
};

// Where a step finds one input: the memory it lies in, and its distance in bytes from the start of
// that memory.
struct Operand
{
    uint8_t source;
    uint64_t offset;
};

Operand stackOperand(uint32_t slot)
{
    // Bytes are counted so that runSteps() can read stack, values and constants with the same
    // expression, whatever else a stack slot holds beside its float.
    return {kFromStack, uint64_t(slot) * sizeof(mivoExpressionStackSlot) + offsetof(mivoExpressionStackSlot, value)};
}
} // namespace

// A load is not run where it stands: its slot remembers where the value is,
// and the instruction that reads the slot reads the value from there. The
// slot stays so until the program writes it again, so every read sees the
// value the load would have left on the stack.
void mivoExpressionProgram::translate(size_t count)
{
    // The loads still pending, by slot. For "a+2" both loads land here and the program becomes a
    // single step, a plus that takes a from the values and 2 from the constants.
    std::unordered_map<uint32_t, Operand> loaded;
    auto operand = [&loaded](uint32_t slot)
    {
        const auto it = loaded.find(slot);
        return it == loaded.end() ? stackOperand(slot) : it->second;
    };
    auto write = [this, &loaded](uint8_t op, uint32_t target, Operand left, Operand right)
    {
        if (!m_steps.empty())
        {
            // An operand on the stack at the previous step's target has just been computed, so it
            // is taken from the register. In "a+2*3" the sum gets the product this way, as its
            // right operand.
            const Operand previous = stackOperand(m_steps.back().target);
            for (Operand* o : {&left, &right})
                if (o->source == kFromStack && o->offset == previous.offset)
                    o->source = kFromPrevious;
        }
        m_steps.push_back({op, left.source, right.source, target, left.offset, right.offset});
        // The slot now holds a result, so a load remembered for it is out of date. The operands
        // were looked up before this call and are not affected.
        loaded.erase(target);
    };

    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t op = m_records[i].op;
        const uint32_t slot = m_records[i].slot;
        if (op == kExpressionSet)
        {
            // The size before the push is the index of the constant added next. The ++i there
            // moves on to the operand record, so the loop continues behind it.
            loaded[slot] = {kFromConstants, m_constants.size() * sizeof(float)};
            m_constants.push_back(std::bit_cast<float>(m_records[++i].op));
        }
        else if (op == kExpressionSetVariable)
        {
            loaded[slot] = {kFromValues, uint64_t(m_records[++i].slot) * sizeof(float)};
        }
        else if (op >= kExpressionSin && op <= kExpressionExp)
        {
            // The unused right operand names the constants because write() leaves those alone. A
            // stack operand could match the previous target and become kFromPrevious, and
            // translateToFrame() would then pick kFramePrevious, a variant unary ops do not have.
            write(uint8_t(op), slot, operand(slot), Operand{kFromConstants, 0}); // no right operand
        }
        else if (op >= kExpressionPlus && op <= kExpressionPow)
        {
            const Operand right = operand(slot + 1);
            // A literal exponent is known at this point, so "a^2" becomes a product. An exponent
            // that comes from a variable stays with std::pow, even if it is 2 at run time.
            const bool square = op == kExpressionPow && right.source == kFromConstants &&
                                m_constants[right.offset / sizeof(float)] == 2.0f;
            write(square ? uint8_t(kStepSquare) : uint8_t(op), slot, operand(slot), right);
        }
    }
    // A load into slot 0 that no instruction has overwritten is the program's value, as in the
    // formulas "5" and "a". The copy puts it where the result is read from.
    if (loaded.count(0))
        write(kStepCopy, 0, operand(0), Operand{kFromConstants, 0});
    translateToFrame();
}

namespace
{
// The frame lives on run()'s stack; larger programs run their steps as they are.
constexpr unsigned kFrameCapacity = 512;

// Frame step codes, dense: each unary op in two variants (operand in the
// frame, operand the previous result), each binary op in three (both in the
// frame, the left one the previous result, the right one), then the end.
enum FrameVariant : uint8_t
{
    // Unary ops use the first two values only, and kPreviousFrame then means that their one
    // operand is the previous result.
    kFrameFrame,
    kPreviousFrame,
    kFramePrevious,
};

enum : uint8_t
{
    // Six unary ops with two variants each fill 0 to 11, log and ln sharing theirs. Six binary ops
    // with three variants fill 12 to 29, and the end is 30.
    kFirstBinaryCode = 12,
    kEndCode = kFirstBinaryCode + 6 * 3,
};

uint8_t frameCode(uint8_t op, FrameVariant variant)
{
    switch (op)
    {
    case kStepCopy:
        return 0 + variant;
    case kStepSquare:
        return 2 + variant;
    case kExpressionSin:
        return 4 + variant;
    case kExpressionCos:
        return 6 + variant;
    case kExpressionLog:
    case kExpressionLn:
        return 8 + variant;
    case kExpressionExp:
        return 10 + variant;
    default: // kExpressionPlus to kExpressionPow
        // Relies on the binary ops having consecutive numbers in the order of run()'s label table.
        // A plus whose right operand is the previous result gives 12 + 0 + 2 = 14.
        return uint8_t(kFirstBinaryCode + (op - kExpressionPlus) * 3 + variant);
    }
}
} // namespace

void mivoExpressionProgram::translateToFrame()
{
    // The frame holds the stack slots, then each variable the steps read, once, then the
    // constants. For "a+2*3" that is 3 + 1 + 2 = 6 floats, with a at index 3 and the constants at
    // 4 and 5.
    const size_t valuesBase = m_slotsNeeded;
    // From a variable's byte offset to its place among the reads. A place too large for 16 bits is
    // not used, since a frame of that size is given up below.
    std::unordered_map<uint64_t, uint16_t> valueIndex;
    for (const Step& step : m_steps)
        for (auto [source, offset] : {std::pair{step.leftSource, step.left}, std::pair{step.rightSource, step.right}})
            if (source == kFromValues && valueIndex.emplace(offset, uint16_t(m_valueReads.size())).second)
                m_valueReads.push_back(uint32_t(offset / sizeof(float)));
    const size_t constantsBase = valuesBase + m_valueReads.size();
    const size_t size = constantsBase + m_constants.size();
    // Leaves before m_frameSize is set; run() takes a size of 0 as the sign to use runSteps().
    if (size > kFrameCapacity)
        return;
    m_frameSize = unsigned(size);

    auto index = [&](uint8_t source, uint64_t offset) -> uint16_t
    {
        switch (source)
        {
        case kFromStack:
            // The division drops the place of value inside its slot and leaves the slot number.
            return uint16_t(offset / sizeof(mivoExpressionStackSlot));
        case kFromValues:
            return uint16_t(valuesBase + valueIndex[offset]);
        case kFromConstants:
            return uint16_t(constantsBase + offset / sizeof(float));
        default:
            return 0; // the previous result: not read from the frame
        }
    };
    for (const Step& step : m_steps)
    {
        const FrameVariant variant = step.leftSource == kFromPrevious    ? kPreviousFrame
                                     : step.rightSource == kFromPrevious ? kFramePrevious
                                                                         : kFrameFrame;
        const bool binary = step.op >= kExpressionPlus && step.op <= kExpressionPow;
        // The code is doubled to keep its lowest bit free for the choice between storing and
        // keeping made below.
        m_frameSteps.push_back({uint8_t(2 * frameCode(step.op, variant)), uint16_t(step.target),
                                index(step.leftSource, step.left),
                                binary ? index(step.rightSource, step.right) : uint16_t(0)});
    }
    // A result that the next step takes as the previous one and that no
    // later step reads from the frame before its slot is written again is
    // kept in the register only (the odd code), unless it is the slot's last
    // value, which goes back to the caller's stack.
    for (size_t i = 0; i < m_frameSteps.size(); ++i)
    {
        // In "sin(cos(a))" both steps write slot 0 and the sine takes the cosine from the
        // register, so the cosine's code becomes odd. In "a+2*3" nothing writes slot 1 after the
        // product, so the product is stored.
        const uint16_t slot = m_frameSteps[i].target;
        bool read = true; // the slot's last value
        for (size_t j = i + 1; j < m_frameSteps.size(); ++j)
        {
            const FrameStep& later = m_frameSteps[j];
            // Undoes frameCode(): halving drops the lowest bit, and the rest gives the variant,
            // modulo 2 for unary and modulo 3 for binary codes. Code 14 gives (14 - 12) % 3 = 2,
            // kFramePrevious.
            const FrameVariant variant = FrameVariant(
                later.code / 2 < kFirstBinaryCode ? (later.code / 2) % 2 : (later.code / 2 - kFirstBinaryCode) % 3);
            const bool binary = later.code / 2 >= kFirstBinaryCode;
            // An operand taken from the register has index 0 in its step, which would look like a
            // read of slot 0; the variant tests rule that out. Variables and constants start at
            // m_slotsNeeded, so they cannot equal a slot. Reads are tested before the target,
            // because a step reads before it writes.
            if ((variant != kPreviousFrame && later.left == slot) ||
                (binary && variant != kFramePrevious && later.right == slot))
                break;
            if (later.target == slot)
            {
                read = false;
                break;
            }
        }
        if (!read)
            m_frameSteps[i].code |= 1;
    }
    // run() keeps no count of steps; reaching this code is what ends it.
    m_frameSteps.push_back({uint8_t(2 * kEndCode), 0, 0, 0});
}

// The pointer leads into the program's own records and is good only while the program lives.
const mivoExpressionRecord* mivoExpressionProgram::code(unsigned& count) const
{
    count = unsigned(m_records.size());
    return m_records.data();
}

namespace
{
[[gnu::cold, gnu::noinline]] float refuseSmallStack(std::atomic<bool>& reported, unsigned needed,
                                                    mivoExpressionStack& stack)
{
    // exchange() lets one caller through even when several threads meet here, so the log gets one
    // line per program and not one per evaluation.
    if (!reported.exchange(true))
        logError("mivoExpressionProgram::run: the program needs " + std::to_string(needed) +
                 " stack slots, the stack has " + std::to_string(stack.count));
    // A caller that reads slot 0 and not the return value gets the same 0.
    if (stack.count > 0)
        stack.slots[0].value = 0.0f;
    return 0.0f;
}
} // namespace

// The whole program runs in a frame of floats on this function's stack: one
// load per operand from one place, the previous result kept in a register,
// and one dispatch per step. The slots are read in before and written back
// after, so the caller's stack ends as if every step had written it.
float mivoExpressionProgram::run(mivoExpressionStack& stack, const float* values) const
{
    // Tested once for the whole program, which is why no step tests its slot.
    if (stack.count < m_slotsNeeded)
        return refuseSmallStack(m_reportedSmallStack, m_slotsNeeded, stack);
    mivoExpressionStackSlot* const slots = stack.slots;
    if (m_frameSize == 0)
        return runSteps(slots, values);

    float frame[kFrameCapacity];
    // The slots are copied in because a step may read one that the program has not written, and
    // because all of them are written back at the end.
    for (unsigned i = 0; i < m_slotsNeeded; ++i)
        frame[i] = slots[i].value;
    float* const read = frame + m_slotsNeeded;
    // The length of values is not known here, so the array must reach the highest slot these reads
    // name. A formula without variables does not touch it.
    for (size_t i = 0; i < m_valueReads.size(); ++i)
        read[i] = values[m_valueReads[i]];
    // data() of an empty vector may be null, which memcpy() does not allow even for a size of 0.
    if (!m_constants.empty())
        std::memcpy(read + m_valueReads.size(), m_constants.data(), m_constants.size() * sizeof(float));

    // Each step jumps straight to the next one's code (labels as values), so
    // every step has a jump of its own to predict.
    float result = 0.0f;
    const FrameStep* step = m_frameSteps.data();
// Ends the bodies of the even codes: the result goes to the frame as well as staying in the
// register.
#define MIVO_STORE_NEXT                                                                                                \
    frame[step->target] = result;                                                                                      \
    ++step;                                                                                                            \
    goto* kCode[step->code]
// Ends the bodies of the odd codes: the result stays in the register alone, where only the very
// next step can use it.
#define MIVO_KEEP_NEXT                                                                                                 \
    ++step;                                                                                                            \
    goto* kCode[step->code]
// Makes two bodies for one case, one that stores and one that keeps. The operands are copied
// before result is assigned, since a or b can be result itself.
#define MIVO_CASE(label, a, b, expression)                                                                             \
    label##Store:                                                                                                      \
    {                                                                                                                  \
        const float left = a, right = b;                                                                               \
        (void)right;                                                                                                   \
        result = expression;                                                                                           \
        MIVO_STORE_NEXT;                                                                                               \
    }                                                                                                                  \
    label##Keep:                                                                                                       \
    {                                                                                                                  \
        const float left = a, right = b;                                                                               \
        (void)right;                                                                                                   \
        result = expression;                                                                                           \
        MIVO_KEEP_NEXT;                                                                                                \
    }
#define MIVO_UNARY(name, expression)                                                                                   \
    MIVO_CASE(name##Frame, frame[step->left], 0.0f, expression)                                                        \
    MIVO_CASE(name##Previous, result, 0.0f, expression)
#define MIVO_BINARY(name, expression)                                                                                  \
    MIVO_CASE(name##FrameFrame, frame[step->left], frame[step->right], expression)                                     \
    MIVO_CASE(name##PreviousFrame, result, frame[step->right], expression)                                             \
    MIVO_CASE(name##FramePrevious, frame[step->left], result, expression)
// Store comes before Keep, so setting the lowest bit of a code leads from one to the other.
#define MIVO_LABELS(label) &&label##Store, &&label##Keep
#define MIVO_UNARY_LABELS(name) MIVO_LABELS(name##Frame), MIVO_LABELS(name##Previous)
#define MIVO_BINARY_LABELS(name)                                                                                       \
    MIVO_LABELS(name##FrameFrame), MIVO_LABELS(name##PreviousFrame), MIVO_LABELS(name##FramePrevious)
    // In the order of the codes, each stored and kept.
    static const void* const kCode[] = {MIVO_UNARY_LABELS(copy),
                                        MIVO_UNARY_LABELS(square),
                                        MIVO_UNARY_LABELS(sin),
                                        MIVO_UNARY_LABELS(cos),
                                        MIVO_UNARY_LABELS(log),
                                        MIVO_UNARY_LABELS(exp),
                                        MIVO_BINARY_LABELS(plus),
                                        MIVO_BINARY_LABELS(minus),
                                        MIVO_BINARY_LABELS(div),
                                        MIVO_BINARY_LABELS(mod),
                                        MIVO_BINARY_LABELS(mul),
                                        MIVO_BINARY_LABELS(pow),
                                        &&end};
    // 24 unary labels, 36 binary ones and the end make 61. This catches a missing or surplus label
    // but not two in the wrong order.
    static_assert(sizeof(kCode) / sizeof(kCode[0]) == 2 * kEndCode + 1);
    // A program without steps goes straight to the end from here.
    goto* kCode[step->code];
    MIVO_UNARY(copy, left)
    MIVO_UNARY(square, left * left)
    MIVO_UNARY(sin, std::sin(left))
    MIVO_UNARY(cos, std::cos(left))
    MIVO_UNARY(log, std::log(left))
    MIVO_UNARY(exp, std::exp(left))
    MIVO_BINARY(plus, left + right)
    MIVO_BINARY(minus, left - right)
    MIVO_BINARY(div, left / right)
    MIVO_BINARY(mod, std::fmod(left, right))
    MIVO_BINARY(mul, left * right)
    MIVO_BINARY(pow, std::pow(left, right))
#undef MIVO_STORE_NEXT
#undef MIVO_KEEP_NEXT
#undef MIVO_CASE
#undef MIVO_UNARY
#undef MIVO_BINARY
#undef MIVO_LABELS
#undef MIVO_UNARY_LABELS
#undef MIVO_BINARY_LABELS
end:
    // Slots the program did not write get back the value that was read from them.
    for (unsigned i = 0; i < m_slotsNeeded; ++i)
        slots[i].value = frame[i];
    return frame[0];
}

// Runs the programs whose frame would be too large. It works directly on the caller's slots and
// stores each result there, so nothing has to be copied in or written back.
float mivoExpressionProgram::runSteps(mivoExpressionStackSlot* slots, const float* values) const
{
    const char* const sources[3] = {reinterpret_cast<const char*>(slots), reinterpret_cast<const char*>(values),
                                    reinterpret_cast<const char*>(m_constants.data())};
    float result = 0.0f;
    for (const Step& step : m_steps)
    {
        const float a = step.leftSource == kFromPrevious
                            ? result
                            : *reinterpret_cast<const float*>(sources[step.leftSource] + step.left);
        // Called by the binary ops only. The right operand of a unary step names the first
        // constant, which need not exist.
        auto b = [&]
        {
            return step.rightSource == kFromPrevious
                       ? result
                       : *reinterpret_cast<const float*>(sources[step.rightSource] + step.right);
        };
        switch (step.op)
        {
        case kStepCopy:
            result = a;
            break;
        case kExpressionSin:
            result = std::sin(a);
            break;
        case kExpressionCos:
            result = std::cos(a);
            break;
        case kExpressionLog:
        case kExpressionLn:
            result = std::log(a);
            break;
        case kExpressionExp:
            result = std::exp(a);
            break;
        case kExpressionPlus:
            result = a + b();
            break;
        case kExpressionMinus:
            result = a - b();
            break;
        case kExpressionDiv:
            result = a / b();
            break;
        case kExpressionMod:
            result = std::fmod(a, b());
            break;
        case kExpressionMul:
            result = a * b();
            break;
        case kExpressionPow:
            result = std::pow(a, b());
            break;
        case kStepSquare:
            result = a * a;
            break;
        }
        slots[step.target].value = result;
    }
    return slots[0].value;
}

// Makes the checks that run() below leaves out, walking the records in the same way: a load needs
// its operand record, and a variable's index must lie below valueCount.
bool mivoExpressionProgramView::fits(unsigned stackSlots, unsigned valueCount) const
{
    if (count > 0 && records == nullptr)
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t op = records[i].op;
        // Held in 64 bits so that slot + 1 below cannot wrap to 0 for the largest slot.
        const uint64_t slot = records[i].slot;
        if (takesOperandRecord(op))
        {
            if (i + 1 == count || slot >= stackSlots)
                return false;
            ++i;
            if (op == kExpressionSetVariable && records[i].slot >= valueCount)
                return false;
        }
        else if (op >= kExpressionSin && op <= kExpressionExp)
        {
            if (slot >= stackSlots)
                return false;
        }
        else if (op >= kExpressionPlus && op <= kExpressionPow)
        {
            // Two operands need slot and slot + 1: on a stack of 4, slot 2 is the last that
            // passes.
            if (slot + 1 >= stackSlots)
                return false;
        }
    }
    return true;
}

// Works through the records on the caller's slots, loads included, so it needs no translation and
// no memory of its own. Slots and variable indexes are used as they come; fits() must have
// accepted the records for this stack and these values first.
float mivoExpressionProgramView::run(mivoExpressionStackSlot* slots, const float* values) const
{
    if (count == 0)
        return 0.0f;
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t s = records[i].slot;
        float& target = slots[s].value;
        switch (records[i].op)
        {
        case kExpressionSin:
            target = std::sin(target);
            break;
        case kExpressionCos:
            target = std::cos(target);
            break;
        case kExpressionLog:
        case kExpressionLn:
            target = std::log(target);
            break;
        case kExpressionExp:
            target = std::exp(target);
            break;
        case kExpressionPlus:
            target = target + slots[s + 1].value;
            break;
        case kExpressionMinus:
            target = target - slots[s + 1].value;
            break;
        case kExpressionDiv:
            target = target / slots[s + 1].value;
            break;
        case kExpressionMod:
            target = std::fmod(target, slots[s + 1].value);
            break;
        case kExpressionMul:
            target = target * slots[s + 1].value;
            break;
        case kExpressionPow:
        {
            const float right = slots[s + 1].value;
            // The exponent is compared at run time, so a variable that holds 2 takes the product
            // here too, where the translated program does so for literals only.
            target = right == 2.0f ? target * target : std::pow(target, right);
            break;
        }
        case kExpressionSet:
            // The ++i steps onto the operand record, and the loop's own ++i then reaches the next
            // op.
            target = std::bit_cast<float>(records[++i].op);
            break;
        case kExpressionSetVariable:
            target = values[records[++i].slot];
            break;
        default:
            break;
        }
    }
    return slots[0].value;
}

// Lists op names without slots or operands: "a+2" gives "op_setv op_set op_plus " behind the
// heading.
std::string mivoExpressionProgram::dump() const
{
    std::string text = "new expression:  ";
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        text.append(dumpName(m_records[i].op)).append(" ");
        if (takesOperandRecord(m_records[i].op))
            ++i;
    }
    return text;
}

// Gives the variable the next free place in the values array, counted in floats: 16 for type 0, 4
// for type 2 and 1 for any other type. Types 0, 2 and 1 declared in turn get slots 0, 16 and 20,
// and the caller's array must be laid out to match.
void mivoExpressionVariables::declare(const std::string& name, int type)
{
    const int size = type == 0 ? 16 : type == 2 ? 4 : 1;
    // A repeated name keeps its first entry and type, but its size is still added below, so the
    // next variable lies behind the space of both.
    const bool added = m_entries.try_emplace(name, Entry{type, m_nextSlot}).second;
    if (!added)
        reportExpressionError("variable redefinition!", mivoExpressionToken{});
    m_nextSlot += size;
}

// Slots count from 0 again. A program compiled earlier holds its slot numbers in its records and
// does not follow.
void mivoExpressionVariables::clear()
{
    m_entries.clear();
    m_nextSlot = 0;
}

const mivoExpressionVariables::Entry* mivoExpressionVariables::find(const std::string& name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

// A null text counts as empty. Nothing is compiled until a program is asked for.
mivoExpressionCompiler::mivoExpressionCompiler(const char* text) : m_text(text ? text : "") {}

mivoExpressionCompiler::~mivoExpressionCompiler() = default;

// Returns 1 when the text changed and 0 when it was the same, in which case the compiled program
// stays. A change destroys the program, so pointers from program() and from its code() are dead
// afterwards.
int mivoExpressionCompiler::setText(const char* text)
{
    const std::string_view next = text ? text : "";
    if (next == m_text)
        return 0;
    m_text = next;
    m_program.reset();
    m_compiled = false;
    return 1;
}

// Compiles even when a program exists, which takes in variables declared since the last time. The
// old program is destroyed.
void mivoExpressionCompiler::compile()
{
    m_program = Compilation(m_text, m_variables, m_reported).run();
    // Set after a refusal as well, so a refused formula is not compiled anew on each evaluation.
    m_compiled = true;
}

// Null for a refused formula. The compiler keeps ownership, so the pointer ends with the next
// compile() or change of text.
mivoExpressionProgram* mivoExpressionCompiler::program()
{
    if (!m_compiled)
        compile();
    return m_program.get();
}

// The first call after a change of text also pays for the compile.
float mivoExpressionCompiler::evaluate(mivoExpressionStack& stack, const float* values)
{
    if (const mivoExpressionProgram* compiled = program())
        return compiled->run(stack, values);
    // A refused formula gives 0 both as the return value and in slot 0, as a stack that is too
    // small does.
    if (stack.count > 0)
        stack.slots[0].value = 0.0f;
    return 0.0f;
}
