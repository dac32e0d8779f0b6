#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The command line of a production tool, read whole before the tool does
// anything. The tool declares what it takes (its command words, operands and
// options, each with what it means and what values it may have) and the
// usage is written from the same declarations, so it states every argument
// and its range.
//
// "--help" or "-h" anywhere prints the usage on standard output and the tool
// ends 0. An argument the tool does not take (an unknown option or command,
// an operand too many), one it misses, or a value outside its range is named
// on standard error, "<tool>: <what is wrong>", the usage after it, and the
// tool ends 2. Either way nothing but those lines is written: no log, no
// folder, no file. An argument that starts with '-' is an option unless it is
// a number ("-1"); after "--" every argument is an operand.
//
// The tool's work then runs through run(), the same for every tool: the
// engine's log goes to standard error alone, each line once, and no log file
// is left in the folder the tool runs in; files the tool reads from the disk
// are not warned of, the disk being where a tool's files are. Memory that
// runs short is named, "<tool>: out of memory while <what> (... the
// address-space limit is N MB)", and the tool ends 1; so does any other
// exception, named. No tool ends by an uncaught exception.
class mivoToolArguments
{
public:
    // Takes an argument's text: true when it is a value the tool takes,
    // stored where the tool reads it.
    using Reader = std::function<bool(const std::string& text)>;

    // A value an operand or option takes: what it may be, in words ("" for
    // any text), and its reader.
    struct Value
    {
        std::string range;
        Reader read;
    };
    static Value text(std::string& into);
    // Every operand given, in order.
    static Value texts(std::vector<std::string>& into);
    static Value wholeNumber(int& into, int low, int high);
    // "<width>x<height>", each a whole number from low to high.
    static Value size(int& width, int& height, int low, int high);

    // `tool` names the program in its messages; `summary` says what it does.
    mivoToolArguments(std::string tool, std::string summary);

    // A form of the command line that starts with a command word; the
    // operands declared after it belong to that form.
    void command(std::string word, std::string meaning);
    // Operands in the order they are given: "<name>"; an optional one,
    // "[name]", follows every required one of its form; "<name> ..." is one
    // or more, the form's last. `whenLeftOut` says what an optional one is
    // then.
    void operand(std::string name, std::string meaning, Value value);
    void optionalOperand(std::string name, std::string meaning, std::string whenLeftOut, Value value);
    void operands(std::string name, std::string meaning, Value value);
    // "--flag <value>", given at most once, anywhere; `valueLabel` is the
    // value as the usage shows it ("<pixels>").
    void option(std::string flag, std::string valueLabel, std::string meaning, std::string whenLeftOut, Value value);
    // The usage's lines of forms, in place of those made from the
    // declarations, for a tool whose forms they cannot say.
    void forms(std::vector<std::string> synopses);

    // Reads the arguments: nothing when the tool goes on, else the status it
    // ends with, what was to be said said.
    std::optional<int> read(int argc, const char* const* argv);
    // The command word given; empty for a tool without commands.
    const std::string& chosenCommand() const { return m_chosen; }
    // Whether the option was given.
    bool given(const std::string& flag) const;

    // A command line the declarations cannot refuse on their own: the
    // message and the usage on standard error; the status to end with (2).
    int refuse(const std::string& message) const;

    // Runs the tool's work, the command line read: its status, or 1 when it
    // met a shortage of memory or an exception, said as above, or when the
    // engine met a shortage the work went on after. `doing` says what the
    // work is, for the shortage's line ("listing demo.pack").
    int run(const std::string& doing, const std::function<int()>& work) const;
    // Says a message of the tool's own on standard error: "<tool>: <message>".
    void say(const std::string& message) const;

    std::string usage() const;

private:
    enum class Count
    {
        kOne,
        kOptional,
        kOneOrMore,
    };
    struct Operand
    {
        std::string name;
        std::string meaning;
        std::string whenLeftOut;
        Count count;
        Value value;
        std::string label() const;
    };
    struct Form
    {
        std::string word; // empty for a tool without commands
        std::string meaning;
        std::vector<Operand> operands;
    };
    struct Option
    {
        std::string flag;
        std::string valueLabel;
        std::string meaning;
        std::string whenLeftOut;
        Value value;
        bool given = false;
    };

    Form& lastForm();
    std::optional<int> readArguments(int argc, const char* const* argv);
    std::optional<int> readOperands(const std::vector<std::string>& words);
    // The value read, or the refusal's status naming what it must be.
    std::optional<int> take(const Value& value, const std::string& label, const std::string& text) const;

    std::string m_tool;
    std::string m_summary;
    std::vector<Form> m_forms;
    std::vector<Option> m_options;
    std::vector<std::string> m_synopses;
    std::string m_chosen;
};
