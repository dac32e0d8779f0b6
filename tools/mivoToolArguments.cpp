/*
 * Turns a tool's declarations into a command line reader and a usage text, both drawn from the
 * same lists of forms and options. Declaring comes first: each call appends to those lists, and an
 * operand goes to the form declared last. Reading then sorts the arguments into options, stored at
 * once through their readers, and words, which are matched against one form's operands when the
 * options are done. A refusal prints its message with the usage and gives back a status that is
 * passed straight up to the caller. Options remember that they were given, so one object reads one
 * command line.
 */
#include "tools/mivoToolArguments.h"

#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace
{
// The usage's width, and the furthest column its meanings start at: a longer
// label has its meaning on the next line.
constexpr size_t kWidth = 79;
constexpr size_t kMostMeaningColumn = 30;

// A lone "-" is an operand, as is "-1"; "-.5" is an option, since only a digit straight after the
// sign makes a number. "--" counts as an option here, so the caller has to handle it before
// looking flags up.
bool isOption(const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1]));
}

// Leaves `into` untouched unless the whole text is a number in the range, both ends included. A
// leading '+', spaces and an empty text are refused.
bool readWholeNumber(const std::string& text, int low, int high, int& into)
{
    // The sign is left out of the digit count: "-" alone has no digits and is refused, while
    // "-999999999" still has nine and passes.
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    // Nine digits at most: any such number fits an int, and a range this
    // reader serves lies well inside them.
    if (text.size() == sign || text.size() - sign > 9 ||
        !std::all_of(text.begin() + long(sign), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::stoi(text);
    if (value < low || value > high)
        return false;
    into = value;
    return true;
}

std::string wholeNumberRange(int low, int high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// Words laid into lines of the usage's width, each line after the first
// starting with `indent` spaces; the first is written from `column` on.
std::string wrapped(const std::string& text, size_t column, size_t indent)
{
    // `column` counts the characters already on the current line, so the first line may begin
    // after a label.
    std::string lines;
    bool lineHasWord = false;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // After the last word this steps past the end of the text, which ends the loop.
        start = end + 1;
        // Two spaces in a row give an empty word; skipping it makes any run of spaces one space.
        if (word.empty())
            continue;
        // A word may end exactly at the width: at column 70, one of 8 letters fits (70 + 1 + 8 =
        // 79) and one of 9 moves down. The first word of a line is never moved, so a word wider
        // than the line runs over it instead of leaving an empty line.
        if (lineHasWord && column + 1 + word.size() > kWidth)
        {
            lines += "\n" + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord)
        {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
        lineHasWord = true;
    }
    return lines + "\n";
}

// A row of the usage's table: the label, then its meaning from the column.
std::string row(const std::string& label, const std::string& meaning, size_t column)
{
    // At least two spaces part a label from its meaning; a label too long for that has its meaning
    // start on the next line, at the same column.
    std::string line = label;
    if (line.size() + 2 > column)
        line += "\n" + std::string(column, ' ');
    else
        line += std::string(column - line.size(), ' ');
    return line + wrapped(meaning, column, column);
}

// Joins the parts that are there, as in "the width: a whole number from 1 to 64; 16 when left
// out".
std::string described(const std::string& meaning, const std::string& range, const std::string& whenLeftOut)
{
    std::string text = meaning;
    if (!range.empty())
        text += ": " + range;
    if (!whenLeftOut.empty())
        text += "; " + whenLeftOut;
    return text;
}
} // namespace

// The reader keeps a reference, so the variable must outlive the reading of the command line. The
// same holds for the other value makers.
mivoToolArguments::Value mivoToolArguments::text(std::string& into)
{
    return {"", [&into](const std::string& text)
            {
                into = text;
                return true;
            }};
}

mivoToolArguments::Value mivoToolArguments::texts(std::vector<std::string>& into)
{
    return {"", [&into](const std::string& text)
            {
                into.push_back(text);
                return true;
            }};
}

mivoToolArguments::Value mivoToolArguments::wholeNumber(int& into, int low, int high)
{
    return {wholeNumberRange(low, high),
            [&into, low, high](const std::string& text) { return readWholeNumber(text, low, high, into); }};
}

mivoToolArguments::Value mivoToolArguments::size(int& width, int& height, int low, int high)
{
    return {"<width>x<height>, each " + wholeNumberRange(low, high),
            [&width, &height, low, high](const std::string& text)
            {
                // Splits at the first 'x', so "640x480x2" leaves "480x2" for the height and is
                // refused, as is "640x" with its empty height. The width is stored before the
                // height is read, so a refused text can still have changed it.
                const size_t by = text.find('x');
                return by != std::string::npos && readWholeNumber(text.substr(0, by), low, high, width) &&
                       readWholeNumber(text.substr(by + 1), low, high, height);
            }};
}

mivoToolArguments::mivoToolArguments(std::string tool, std::string summary)
    : m_tool(std::move(tool)), m_summary(std::move(summary))
{
}

void mivoToolArguments::command(std::string word, std::string meaning)
{
    m_forms.push_back({std::move(word), std::move(meaning), {}});
}

mivoToolArguments::Form& mivoToolArguments::lastForm()
{
    // A tool without commands gets one form with an empty word at its first operand. A tool with
    // commands must declare one before any operand, because reading looks at the first form's word
    // to tell whether a command is expected.
    if (m_forms.empty())
        m_forms.emplace_back();
    return m_forms.back();
}

void mivoToolArguments::operand(std::string name, std::string meaning, Value value)
{
    lastForm().operands.push_back({std::move(name), std::move(meaning), "", Count::kOne, std::move(value)});
}

void mivoToolArguments::optionalOperand(std::string name, std::string meaning, std::string whenLeftOut, Value value)
{
    lastForm().operands.push_back(
        {std::move(name), std::move(meaning), std::move(whenLeftOut), Count::kOptional, std::move(value)});
}

void mivoToolArguments::operands(std::string name, std::string meaning, Value value)
{
    lastForm().operands.push_back({std::move(name), std::move(meaning), "", Count::kOneOrMore, std::move(value)});
}

void mivoToolArguments::option(std::string flag, std::string valueLabel, std::string meaning, std::string whenLeftOut,
                               Value value)
{
    m_options.push_back(
        {std::move(flag), std::move(valueLabel), std::move(meaning), std::move(whenLeftOut), std::move(value)});
}

void mivoToolArguments::forms(std::vector<std::string> synopses)
{
    m_synopses = std::move(synopses);
}

std::string mivoToolArguments::Operand::label() const
{
    switch (count)
    {
    case Count::kOne:
        return "<" + name + ">";
    case Count::kOptional:
        return "[" + name + "]";
    case Count::kOneOrMore:
        return "<" + name + "> ...";
    }
    return name;
}

// Covers the parsing and the building of the usage alike, since both allocate; a shortage ends
// with 1, not the 2 of a refused argument.
std::optional<int> mivoToolArguments::read(int argc, const char* const* argv)
{
    try
    {
        return readArguments(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        say(mivoMemoryShortageText("reading the command line", 0));
        return 1;
    }
}

std::optional<int> mivoToolArguments::readArguments(int argc, const char* const* argv)
{
    // Skips the program's name, so `argc` must be at least 1.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Asking for the usage is answered whatever else is given.
    for (const std::string& argument : arguments)
    {
        // What follows "--" is an operand, so a file named "--help" can still be given after it.
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
    }
    // Operands are gathered first and matched later, which lets options stand before, between or
    // after them.
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (optionsEnded || !isOption(argument))
        {
            words.push_back(argument);
            continue;
        }
        // Only the first "--" is dropped; a second one is an operand, since the options have ended
        // by then.
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        const auto option = std::find_if(m_options.begin(), m_options.end(),
                                         [&argument](const Option& known) { return known.flag == argument; });
        if (option == m_options.end())
            return refuse("unknown option " + argument);
        if (option->given)
            return refuse(argument + " given twice");
        // The next argument is the value whatever it looks like, so one that starts with '-' can
        // be given; only the end of the line leaves the option without one.
        if (i + 1 == arguments.size())
            return refuse(argument + " needs " + option->valueLabel);
        option->given = true;
        // The increment steps over the value, which would otherwise be read again as an argument
        // of its own.
        if (const std::optional<int> refused = take(option->value, argument, arguments[++i]))
            return refused;
    }
    return readOperands(words);
}

std::optional<int> mivoToolArguments::readOperands(const std::vector<std::string>& words)
{
    auto word = words.begin();
    // The first form stands for the whole tool when its word is empty; otherwise the first operand
    // given has to choose among the forms.
    const Form* form = m_forms.empty() ? nullptr : &m_forms.front();
    if (form && !form->word.empty())
    {
        std::string commands;
        // Three commands a, b and c are listed as "a, b or c", and a single one as its word alone.
        for (const Form& each : m_forms)
            commands += (commands.empty() ? "" : &each == &m_forms.back() ? " or " : ", ") + each.word;
        if (word == words.end())
            return refuse("missing a command: " + commands);
        const auto chosen =
            std::find_if(m_forms.begin(), m_forms.end(), [&word](const Form& each) { return each.word == *word; });
        if (chosen == m_forms.end())
            return refuse("unknown command " + *word + ": the commands are " + commands);
        form = &*chosen;
        m_chosen = *word++;
    }
    // An empty list to refer to when nothing but options was declared, so that any word given is
    // then unexpected.
    static const std::vector<Operand> none;
    for (const Operand& operand : form ? form->operands : none)
    {
        if (word == words.end())
        {
            // Stopping here relies on the declared order: after a missing optional operand only
            // optional ones can follow.
            if (operand.count == Count::kOptional)
                break;
            return refuse("missing <" + operand.name + ">");
        }
        // One word is known to be there, so the body runs at least once. An operand of the "one or
        // more" kind takes every word left, which is why it must be the last of its form.
        do
        {
            if (const std::optional<int> refused = take(operand.value, operand.name, *word++))
                return refused;
        } while (operand.count == Count::kOneOrMore && word != words.end());
    }
    if (word != words.end())
        return refuse("unexpected argument " + *word);
    return std::nullopt;
}

// The readers made by text() and texts() accept everything, so their empty range does not reach
// this message.
std::optional<int> mivoToolArguments::take(const Value& value, const std::string& label, const std::string& text) const
{
    if (value.read(text))
        return std::nullopt;
    return refuse(label + " must be " + value.range + ", not \"" + text + "\"");
}

bool mivoToolArguments::given(const std::string& flag) const
{
    return std::any_of(m_options.begin(), m_options.end(),
                       [&flag](const Option& option) { return option.flag == flag && option.given; });
}

int mivoToolArguments::run(const std::string& doing, const std::function<int()>& work) const
{
    // Set before the work starts, so that its first log line and first file opened already follow
    // these settings.
    mivoLogToStandardErrorOnly();
    mivoFileSystemInternal::instance().setDiskExpected(true);
    // The status that stands when an exception cuts the work short.
    int status = 1;
    try
    {
        status = work();
    }
    catch (const std::bad_alloc&)
    {
        // What the engine met itself it has named already.
        if (!mivoMemoryRanShort())
            say(mivoMemoryShortageText(doing, 0));
    }
    catch (const std::exception& exception)
    {
        say("stopped while " + doing + ": " + exception.what());
    }
    // Work that went on past a shortage the engine met is not whole.
    return mivoMemoryRanShort() && status == 0 ? 1 : status;
}

void mivoToolArguments::say(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", m_tool.c_str(), message.c_str());
}

// Returns its status so that a caller can print and end in one statement, `return refuse(...)`.
int mivoToolArguments::refuse(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n%s", m_tool.c_str(), message.c_str(), usage().c_str());
    return 2;
}

std::string mivoToolArguments::usage() const
{
    std::vector<std::string> synopses = m_synopses;
    std::string options;
    // Each option is added with a space before it, so the text can follow a form's synopsis
    // directly.
    for (const Option& option : m_options)
        options += " [" + option.flag + " " + option.valueLabel + "]";
    if (synopses.empty())
        for (const Form& form : m_forms)
        {
            std::string synopsis = form.word;
            for (const Operand& operand : form.operands)
                synopsis += (synopsis.empty() ? "" : " ") + operand.label();
            synopses.push_back(synopsis + options);
        }
    // Without any form the options stand alone, and their leading space is cut because the tool's
    // name brings its own.
    if (synopses.empty())
        synopses.push_back(options.empty() ? "" : options.substr(1));

    std::string text;
    // Further synopses are indented by seven spaces, the width of "usage: ", so that the tool's
    // name lines up.
    for (size_t i = 0; i < synopses.size(); ++i)
        text += (i == 0 ? "usage: " : "       ") + m_tool + (synopses[i].empty() ? "" : " ") + synopses[i] + "\n";
    text += "\n" + wrapped(m_summary, 0, 0) + "\n";

    // Labels and meanings: the commands' operands under each command.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Form& form : m_forms)
    {
        // Operands of a command are set two columns deeper than the command's own row.
        const std::string indent = form.word.empty() ? "  " : "    ";
        if (!form.word.empty())
            rows.emplace_back("  " + form.word, form.meaning);
        for (const Operand& operand : form.operands)
            rows.emplace_back(indent + operand.label(),
                              described(operand.meaning, operand.value.range, operand.whenLeftOut));
    }
    for (const Option& option : m_options)
        rows.emplace_back("  " + option.flag + " " + option.valueLabel,
                          described(option.meaning, option.value.range, option.whenLeftOut));
    rows.emplace_back("  -h, --help", "prints this usage");
    // The column is three past the longest label that keeps it within the limit, so labels of up
    // to 27 characters count. The help row, 12 characters long, makes it at least 15. A longer
    // label does not push the other meanings to the right.
    size_t column = 0;
    for (const auto& [label, meaning] : rows)
        if (label.size() + 3 <= kMostMeaningColumn)
            column = std::max(column, label.size() + 3);
    for (const auto& [label, meaning] : rows)
        text += row(label, meaning, column);
    return text;
}
