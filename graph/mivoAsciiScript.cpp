#include "graph/mivoAsciiScript.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoScriptNumbers.h"

#include <algorithm>

mivoAsciiScript::mivoAsciiScript(const std::string& text, mivoBinaryCursor* cursor, mivoNodeContainer* container)
    : mivoScript(container), m_text(text), m_buffer(m_text), m_stream(&m_buffer), m_cursor(cursor)
{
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
    add({"else", "else;"}, [] { return std::make_unique<mivoAsciiElseCommand>(); });
    add({"endif", "endif;"}, [] { return std::make_unique<mivoAsciiEndifCommand>(); });
    add({"createDynamicAffections;", "CDA"}, [] { return std::make_unique<mivoCreateDynamicAffectionsCommand>(); });
    add({"AI"}, [] { return std::make_unique<mivoAsciiArrayInfoCommand>(); });
    add({"startDemo;"}, [] { return std::make_unique<mivoAsciiCustomStartDemoCommand>(); });
    add({"exitDemo;"}, [] { return std::make_unique<mivoAsciiCustomExitDemoCommand>(); });
}

mivoAsciiScript::~mivoAsciiScript() = default;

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
    m_stream.clear();
    m_stream.seekg(0);
    m_linePosition = 0;
    m_lineNumber = 1;
    m_stopped = false;
    m_ending = Ending::finished;
    mivoNodeContainer* scene = container();
    std::string word;
    int32_t commands = 0;
    while (!m_stopped && readScriptWord(m_stream, word))
    {
        const auto command = m_commands.find(word);
        if (command == m_commands.end())
            continue;
        mivoStatus commandStatus;
        command->second->execute(commandStatus, *this);
        if (scene && !scene->withinGraphBudget())
        {
            m_ending = Ending::overBudget;
            break;
        }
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
    status.set(m_ending == Ending::overBudget ? mivoStatus::kFailure : mivoStatus::kSuccess);
}

bool mivoAsciiScript::nextWordEndsCommand()
{
    const std::streampos position = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    std::string word;
    const bool found = readScriptWord(m_stream, word);
    m_stream.clear();
    m_stream.seekg(position);
    return !found || isKeyword(word);
}

int32_t mivoAsciiScript::line()
{
    const std::streamoff offset = m_stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    const size_t position = offset < 0 ? m_text.size() : std::min(static_cast<size_t>(offset), m_text.size());
    if (position < m_linePosition)
    {
        m_linePosition = 0;
        m_lineNumber = 1;
    }
    m_lineNumber += static_cast<int32_t>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_linePosition),
                                                    m_text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
    m_linePosition = position;
    return m_lineNumber;
}

void mivoAsciiScript::error(const std::string& text)
{
    logError(text);
    logPlace();
}

void mivoAsciiScript::logPlace()
{
    // The place is written every time, not counted as a repeat of another
    // place: each error of the script keeps its line even when its message
    // was written once before.
    const std::string& path = container() ? container()->scriptPath() : std::string();
    logLine("mivoEngine v2.8 ERROR:   in scene script " + (path.empty() ? std::string("(text)") : path) + " line " +
            std::to_string(line()));
}

void mivoAsciiScript::stop(const std::string& text)
{
    error(text);
    m_stopped = true;
}
