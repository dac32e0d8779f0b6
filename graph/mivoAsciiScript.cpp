/*
 * Runs a text scene script by reading it word by word and handing control to the command object
 * registered for each keyword. The command gets the script itself, so it reads from the same
 * stream and leaves the position where the loop goes on. The look-ahead helpers share that
 * position and put it back or never move it. Errors are written as a message followed by a place
 * line, and m_placed remembers the log counts at the last place line so that no report gets two. A
 * run rewinds the stream and clears the block stack first, so the same object can run again.
 */
#include "graph/mivoAsciiScript.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoScriptNumbers.h"

#include <algorithm>

mivoAsciiScript::mivoAsciiScript(const std::string& text, mivoBinaryCursor* cursor, mivoNodeContainer* container)
    : mivoScript(container), m_text(text), m_buffer(m_text), m_stream(&m_buffer), m_cursor(cursor), m_lines(m_text)
{
    // Each keyword gets a command object of its own, so "setAttr" and "SA" share no state.
    const auto add = [this](std::initializer_list<const char*> keywords, auto makeCommand)
    {
        for (const char* keyword : keywords)
            m_commands[keyword] = makeCommand();
    };
    add({"setAttr", "SA"}, [] { return std::make_unique<mivoAsciiSetAttrCommand>(); });
    add({"createNode", "CN"}, [] { return std::make_unique<mivoAsciiCreateNodeCommand>(); });
    add({"addAttr", "AA"}, [] { return std::make_unique<mivoAsciiAddAttrCommand>(); });
    add({"connectAttr", "CA"}, [] { return std::make_unique<mivoAsciiConnectAttrCommand>(); });
    add({"parent", "PA"}, [] { return std::make_unique<mivoAsciiParentCommand>(); });
    add({"setConfig"}, [] { return std::make_unique<mivoAsciiSetConfigCommand>(); });
    add({"selectNode"}, [] { return std::make_unique<mivoAsciiSelectNodeCommand>(); });
    add({"defValue"}, [] { return std::make_unique<mivoAsciiDefValueCommand>(); });
    add({"setValue"}, [] { return std::make_unique<mivoAsciiSetValueCommand>(); });
    add({"getValue"}, [] { return std::make_unique<mivoAsciiGetValueCommand>(); });
    add({"if"}, [] { return std::make_unique<mivoAsciiIfCommand>(); });
    // Lookup compares the whole word, so the form with the semicolon attached needs an entry of
    // its own.
    add({"else", "else;"}, [] { return std::make_unique<mivoAsciiElseCommand>(); });
    add({"endif", "endif;"}, [] { return std::make_unique<mivoAsciiEndifCommand>(); });
    add({"createDynamicAffections;", "CDA"}, [] { return std::make_unique<mivoCreateDynamicAffectionsCommand>(); });
    add({"AI"}, [] { return std::make_unique<mivoAsciiArrayInfoCommand>(); });
    add({"startDemo;"}, [] { return std::make_unique<mivoAsciiCustomStartDemoCommand>(); });
    add({"exitDemo;"}, [] { return std::make_unique<mivoAsciiCustomExitDemoCommand>(); });
}

mivoAsciiScript::~mivoAsciiScript() = default;

// Repositions the read pointer inside the text. The end itself is a valid target, but anything
// outside or a seek without the in flag returns -1 and leaves the pointer alone. With 100
// characters, -10 from the end gives 90, and 101 from the start is refused.
std::streambuf::pos_type mivoAsciiScript::TextBuffer::seekoff(off_type offset, std::ios::seekdir way,
                                                              std::ios::openmode which)
{
    const off_type base = way == std::ios::beg ? 0 : way == std::ios::cur ? gptr() - eback() : egptr() - eback();
    const off_type target = base + offset;
    if (!(which & std::ios::in) || target < 0 || target > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

std::streambuf::pos_type mivoAsciiScript::TextBuffer::seekpos(pos_type position, std::ios::openmode which)
{
    return seekoff(off_type(position), std::ios::beg, which);
}

void mivoAsciiScript::run(mivoStatus& status)
{
    // A previous run ends with the stream's fail state set, and seekg does nothing while it is
    // set, so the flags must be cleared first.
    m_stream.clear();
    m_stream.seekg(static_cast<std::streamoff>(mivoTextStart(m_text)));
    m_stopped = false;
    m_ending = Ending::finished;
    m_blockStack.clear();
    mivoNodeContainer* scene = container();
    // Words met between commands that no command reads are skipped, as
    // exported scenes may hold commands this engine does not run; one
    // warning names the runs of them, and where the first begins.
    int32_t skippedRuns = 0;
    // True while inside a run of unread words. In "foo bar setAttr ... baz", foo opens run 1, bar
    // belongs to it, the command closes it and baz opens run 2.
    bool skipping = false;
    int32_t firstSkippedLine = 0;
    std::string firstSkipped;
    std::string word;
    int32_t commands = 0;
    while (!m_stopped && readScriptWord(m_stream, word))
    {
        const auto command = m_commands.find(word);
        if (command == m_commands.end())
        {
            // A misspelt command that owns bytes of the binary file is named
            // and stepped over on its own.
            if (wordStartsLine(word) && mivoStepOverMisspeltCommand(*this, word))
            {
                skipping = false;
                continue;
            }
            // The count rises only when a new run opens, because the right side is not evaluated
            // while skipping is true.
            if (!skipping && ++skippedRuns == 1)
            {
                firstSkippedLine = line();
                firstSkipped = word;
            }
            skipping = true;
            continue;
        }
        skipping = false;
        mivoStatus commandStatus;
        const mivoLogReports before = mivoLogThreadReports();
        // commandStatus is not consulted afterwards; a command ends the script through stop(), not
        // through its status.
        command->second->execute(commandStatus, *this);
        // An error a command's readers logged without its place gets it here.
        if (mivoLogThreadReports().errors != std::max(before.errors, m_placed.errors))
            writePlace(" ERROR: ", faultLine());
        // Checked after every command, so the script ends right after the one that went over the
        // budget. Without a container there is no budget to check.
        if (scene && !scene->withinGraphBudget())
        {
            m_ending = Ending::overBudget;
            break;
        }
        // Only executed commands count towards the quit check, not skipped words.
        if (++commands == kCommandsPerQuitCheck)
        {
            commands = 0;
            if (mivoEngineServices::isQuitRequested())
            {
                m_ending = Ending::endRequested;
                break;
            }
        }
    }
    // After a quit request or an exceeded budget the rest of the text is unread, so an open block
    // or skipped word says nothing about the script. A stop() leaves the ending as finished and
    // still gets these reports.
    if (m_ending == Ending::finished)
    {
        reportOpenBlocks();
        if (skippedRuns > 0)
            logWarning("words that no command reads were skipped: " + std::to_string(skippedRuns) +
                       (skippedRuns == 1 ? " run" : " runs") + ", the first at \"" + mivoShownWord(firstSkipped) +
                       "\"" + mivoTextPlace("scene script " + scriptName(), firstSkippedLine));
    }
    status.set(m_ending == Ending::overBudget ? mivoStatus::kFailure : mivoStatus::kSuccess);
}

// Uses the line stored with each block, since the stream has by now moved far past the opening
// keyword.
void mivoAsciiScript::reportOpenBlocks()
{
    for (const mivoScriptBlock& block : m_blockStack)
        error("parseError " + block.keyword + " - no endif closes its block before the end of the script", block.line);
    m_blockStack.clear();
}

bool mivoAsciiScript::peekWord(std::string& word)
{
    // The position is asked of the buffer, not through tellg, which returns -1 once the stream has
    // failed.
    const std::streampos position = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    const bool found = readScriptWord(m_stream, word);
    // Reading up to the end of the text sets stream flags that would make the seek back fail, so
    // they are cleared before it.
    m_stream.clear();
    m_stream.seekg(position);
    return found;
}

// Looks ahead in the buffer without consuming anything. The end of the text counts as a line end:
// "  \n" gives true, " 5\n" gives false.
bool mivoAsciiScript::lineEnds() const
{
    for (const char* at = m_buffer.readPosition(); at < m_buffer.readEnd(); ++at)
    {
        if (*at == '\n' || *at == '\r')
            return true;
        if (!isScriptSpace(*at))
            return false;
    }
    return true;
}

// A command with a variable number of arguments can end at the next keyword or at the end of the
// script; the word stays unread.
bool mivoAsciiScript::nextWordEndsCommand()
{
    std::string word;
    return !peekWord(word) || isKeyword(word);
}

// Expects the stream to stand directly behind the word just read. For "\n  foo" the position is 6,
// the word starts at 3, and the walk back over two spaces meets the line break, giving true.
bool mivoAsciiScript::wordStartsLine(const std::string& word)
{
    const std::streamoff offset = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    const size_t end = offset < 0 ? m_text.size() : std::min(static_cast<size_t>(offset), m_text.size());
    if (end < word.size())
        return false;
    // Testing before the decrement lets index 0 be examined without the unsigned index wrapping
    // round.
    for (size_t at = end - word.size(); at-- > 0;)
    {
        if (m_text[at] == '\n' || m_text[at] == '\r')
            return true;
        if (!isScriptSpace(m_text[at]))
            return false;
    }
    return true;
}

int32_t mivoAsciiScript::line()
{
    const std::streamoff offset = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    return m_lines.lineOf(offset < 0 ? m_text.size() : static_cast<size_t>(offset));
}

// Picks the line to blame for an error, which may be earlier than line(). In "setAttr a\nsetAttr
// b" with the stream at 10, the second setAttr is a keyword, so the position steps back to 9 and
// the missing value is reported on the first line.
int32_t mivoAsciiScript::faultLine()
{
    const std::streamoff offset = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    size_t position = offset < 0 ? m_text.size() : std::min(static_cast<size_t>(offset), m_text.size());
    // At the start of a word, a reader refused it and left it unread. When
    // it is a keyword, what is missing belongs to the word before it.
    const bool atWord = position < m_text.size() && !isScriptSpace(m_text[position]) &&
                        (position == 0 || isScriptSpace(m_text[position - 1]));
    if (atWord)
    {
        size_t end = position;
        while (end < m_text.size() && !isScriptSpace(m_text[end]))
            ++end;
        if (isKeyword(m_text.substr(position, end - position)))
            while (position > 0 && isScriptSpace(m_text[position - 1]))
                --position;
    }
    return m_lines.lineOf(position);
}

std::string mivoAsciiScript::scriptName() const
{
    // The conditional yields a temporary string, which the const reference keeps alive until the
    // function returns.
    const std::string& path = container() ? container()->scriptPath() : std::string();
    return path.empty() ? std::string("(text)") : mivoPrintableText(path);
}

void mivoAsciiScript::error(const std::string& text)
{
    logError(mivoPrintableText(text));
    logPlace();
}

// For faults whose line is known beforehand, such as the opening of a block, where the current
// position would mislead.
void mivoAsciiScript::error(const std::string& text, int32_t line)
{
    logError(mivoPrintableText(text));
    writePlace(" ERROR: ", line);
}

void mivoAsciiScript::logPlace()
{
    writePlace(" ERROR: ", faultLine());
}

bool mivoAsciiScript::placeReportsSince(const mivoLogReports& before)
{
    return placeReportsSince(before, 0);
}

// Writes one place line for whatever was logged since the snapshot and returns whether it did.
// Errors take precedence over warnings, and a line of 0 or less means faultLine() decides.
bool mivoAsciiScript::placeReportsSince(const mivoLogReports& before, int32_t line)
{
    // Reports that were placed already are not placed again.
    const mivoLogReports now = mivoLogThreadReports();
    const char* level = nullptr;
    // With 3 errors before and 4 already placed, a count of 4 needs nothing, while 5 means a new
    // error still lacks its place.
    if (now.errors != std::max(before.errors, m_placed.errors))
        level = " ERROR: ";
    else if (now.warnings != std::max(before.warnings, m_placed.warnings))
        level = " WARNING: ";
    else
        return false;
    writePlace(level, line > 0 ? line : faultLine());
    return true;
}

void mivoAsciiScript::writePlace(const char* level, int32_t line)
{
    // The place is written every time, not counted as a repeat of another
    // place: each error of the script keeps its line even when its message
    // was written once before.
    logLine(std::string("mivoEngine v2.8") + level + " " + mivoTextPlace("scene script " + scriptName(), line));
    // Taken after the line is written, so that the counts include anything the line itself added.
    m_placed = mivoLogThreadReports();
}

// Takes effect once the current command returns, because run() tests the flag before reading the
// next word.
void mivoAsciiScript::stop(const std::string& text)
{
    error(text);
    m_stopped = true;
}
