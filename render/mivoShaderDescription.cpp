/*
 * Turns the text of a shader description into a list of passes and logs each fault at the word
 * that caused it. Text flows through one reader: nextLine groups the words of mivoTextSource into
 * lines, and read walks the passes, calling readProgram for the vertex and then the fragment
 * program. The shape of a line, not the count, decides where a binding list ends; the count is
 * checked afterwards. A fault that refuses the text stops the reading at once, so a refused
 * description logs just one.
 */
#include "render/mivoShaderDescription.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"

namespace
{
std::string quotedWord(std::string_view word)
{
    return "\"" + mivoShownWord(word) + "\"";
}

std::string counted(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads forward only: the position is held in m_source and is not rewound, so one reader serves
// one call of read.
class DescriptionReader
{
public:
    DescriptionReader(std::string text, const std::string& path, const std::string& owner)
        : m_source(std::move(text), "shader description " + path), m_owner(owner)
    {
    }

    bool read(std::vector<mivoDescribedPass>& passes);

private:
    using Line = std::vector<mivoTextWord>;

    // The words of the next line that holds any; false at the text's end.
    bool nextLine(Line& line);
    // The word as a whole number; false, with the fault named, when it is none.
    bool readNumber(const mivoTextWord& word, const std::string& what, int32_t& value);
    // True when the line holds no more than `words` words; else its fault,
    // what comes before the words left over, is named.
    bool endsAfter(const Line& line, size_t words, const std::string& what);
    // The line's first word as a whole number that stands alone on its line.
    bool readAlone(const Line& line, const std::string& what, int32_t& value);
    bool readProgram(int32_t pass, int32_t kind, mivoDescribedProgram& program);
    void fault(const std::string& what, size_t offset);
    // The text ended before `what`: named at its last line.
    void ended(const std::string& what) { fault("the text ends before " + what, m_lastOffset); }

    mivoTextSource m_source;
    std::string m_owner;
    // Offset of the last word on the last line read, 0 before the first; it places the faults
    // about a text that ends too soon.
    size_t m_lastOffset = 0;
};

void DescriptionReader::fault(const std::string& what, size_t offset)
{
    logError("broken shader description: " + what + m_source.at(offset) + m_owner);
}

bool DescriptionReader::nextLine(Line& line)
{
    line.clear();
    mivoTextWord word;
    if (!m_source.next(word))
        return false;
    // The first word may be found past blank lines, the others only on the same line. A line
    // returned with true therefore has at least one word, which is why callers use line[0]
    // unchecked.
    do
        line.push_back(word);
    while (m_source.nextOnLine(word));
    m_lastOffset = line.back().offset;
    return true;
}

bool DescriptionReader::readNumber(const mivoTextWord& word, const std::string& what, int32_t& value)
{
    if (mivoParseTextInt(word.text, value))
        return true;
    fault(what + " " + quotedWord(word.text) + " " + mivoNumberFault(word.text, true), word.offset);
    return false;
}

bool DescriptionReader::readAlone(const Line& line, const std::string& what, int32_t& value)
{
    // The number is judged before the leftovers, and a failure there skips the second test, so a
    // line logs one fault. For "3 4" the value is already 3 when the call returns false because of
    // "4".
    return readNumber(line[0], what, value) && endsAfter(line, 1, what + " " + quotedWord(line[0].text));
}

bool DescriptionReader::endsAfter(const Line& line, size_t words, const std::string& what)
{
    // A line that is too short passes as well; the caller must make sure the words it needs are
    // there.
    if (line.size() <= words)
        return true;
    fault(what + " is followed on its line by " + counted(line.size() - words, "word", "words") + ", from " +
              quotedWord(line[words].text),
          line[words].offset);
    return false;
}

bool DescriptionReader::readProgram(int32_t pass, int32_t kind, mivoDescribedProgram& program)
{
    // Passes are counted from 0 in the code but named from 1, so pass 0 with kind 1 reads "the
    // fragment program of pass 1". Bindings keep their index from 0.
    const std::string name =
        std::string("the ") + (kind == 0 ? "vertex" : "fragment") + " program of pass " + std::to_string(pass + 1);
    Line line;
    if (!nextLine(line))
    {
        ended("the binding count of " + name);
        return false;
    }
    // Kept by copy because line is refilled below, while a wrong count is still reported at this
    // word.
    const mivoTextWord countWord = line[0];
    int32_t count = 0;
    if (!readAlone(line, "the binding count of " + name, count))
        return false;
    // Must come before the cast to size_t further down, which would turn -1 into a huge count.
    if (count < 0)
    {
        fault("the binding count " + std::to_string(count) + " of " + name + " is below 0", countWord.offset);
        return false;
    }

    // Bindings stand two words to a line; the program number stands alone.
    std::vector<mivoParameterBinding>& bindings = program.bindings;
    while (true)
    {
        if (!nextLine(line))
        {
            ended("the program number of " + name);
            return false;
        }
        // A lone word ends the list whatever the count says. It also guarantees that line[1]
        // exists in the rest of the loop.
        if (line.size() == 1)
            break;
        const std::string binding = "binding " + std::to_string(bindings.size()) + " of " + name;
        mivoParameterBinding read;
        if (!readNumber(line[0], "the node id of " + binding, read.nodeId))
            return false;
        if (!endsAfter(line, 2, "the plug name " + quotedWord(line[1].text) + " of " + binding))
            return false;
        read.plugName = std::string(line[1].text);
        read.line = line[0].line;
        bindings.push_back(std::move(read));
    }

    if (static_cast<size_t>(count) != bindings.size())
    {
        std::string found = counted(bindings.size(), "binding", "bindings");
        if (bindings.size() == 1)
            found += " on line " + std::to_string(bindings.front().line);
        else if (!bindings.empty())
            found += " from line " + std::to_string(bindings.front().line) + " to line " +
                     std::to_string(bindings.back().line);
        if (static_cast<size_t>(count) > bindings.size())
            found += ": line " + std::to_string(line[0].line) + " holds " + quotedWord(line[0].text) +
                     " alone, where a binding should stand";
        fault("the binding count " + std::to_string(count) + " of " + name + " disagrees with the " + found,
              countWord.offset);
        return false;
    }
    // The loop stopped with the program number's line still in line, so it is parsed here without
    // reading on.
    program.line = line[0].line;
    return readAlone(line, "the program number of " + name, program.number);
}

bool DescriptionReader::read(std::vector<mivoDescribedPass>& passes)
{
    Line line;
    if (!nextLine(line))
    {
        fault("the text holds no pass count", 0);
        return false;
    }
    const mivoTextWord countWord = line[0];
    int32_t count = 0;
    if (!readAlone(line, "the pass count", count))
        return false;
    if (count < 0)
    {
        fault("the pass count " + std::to_string(count) + " is below 0", countWord.offset);
        return false;
    }
    // Passes are taken as the text holds them, never made up front from the count.
    for (int32_t i = 0; i < count; ++i)
    {
        // Peeking consumes nothing, so readProgram still finds its first line. A text that ends
        // between passes is blamed on the pass count; one that ends inside a pass is reported by
        // readProgram.
        mivoTextWord next;
        if (!m_source.peek(next))
        {
            fault("the pass count " + std::to_string(count) + " disagrees with the " +
                      counted(passes.size(), "pass", "passes") + " the text holds, which ends at line " +
                      std::to_string(m_source.lineOf(m_lastOffset)),
                  countWord.offset);
            return false;
        }
        mivoDescribedPass pass;
        if (!readProgram(i, 0, pass.programs[0]) || !readProgram(i, 1, pass.programs[1]))
            return false;
        passes.push_back(std::move(pass));
    }

    if (nextLine(line))
    {
        // Copied before the loop, since each nextLine clears line, including the last call, which
        // finds nothing.
        const mivoTextWord first = line[0];
        size_t words = line.size();
        while (nextLine(line))
            words += line.size();
        fault("the text goes on after the " + counted(passes.size(), "pass", "passes") +
                  " that the pass count of line " + std::to_string(countWord.line) +
                  " gives: " + counted(words, "word", "words") + " from " + quotedWord(first.text) +
                  (words == 1 ? " is" : " are") + " not read",
              first.offset);
    }
    return true;
}
} // namespace

bool mivoReadShaderDescription(std::string text, const std::string& path, const std::string& owner,
                               std::vector<mivoDescribedPass>& passes)
{
    // Passes are appended as they are read, so the list is emptied here to drop the caller's old
    // ones and again on failure to drop those read before the fault.
    passes.clear();
    DescriptionReader reader(std::move(text), path, owner);
    if (reader.read(passes))
        return true;
    passes.clear();
    return false;
}
