#pragma once

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoStatus.h"
#include "core/mivoTextSource.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

class mivoAsciiCommand;
class mivoBinaryCursor;
class mivoDependencyNode;
class mivoMesh;
class mivoNodeContainer;

// A script that builds or changes a scene.
class mivoScript
{
public:
    explicit mivoScript(mivoNodeContainer* container) : m_container(container) {}
    virtual ~mivoScript() = default;

    mivoScript(const mivoScript&) = delete;
    mivoScript& operator=(const mivoScript&) = delete;

    virtual void run(mivoStatus& status) = 0;

    mivoDependencyNode* currentNode() const { return m_currentNode; }
    void setCurrentNode(mivoDependencyNode* node) { m_currentNode = node; }
    mivoNodeContainer* container() const { return m_container; }

private:
    mivoDependencyNode* m_currentNode = nullptr;
    mivoNodeContainer* m_container;
};

// A script variable: its kind (the attribute kinds: 0 float, 1 int,
// 2 matrix, 3 mesh, 4 string) and its value. A mesh variable points at the
// attribute's mesh.
struct mivoScriptValue
{
    int32_t kind = -1;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    std::string stringValue;
    mivoMatrix matrixValue;
    mivoMesh* meshValue = nullptr;
};

// An open "if" block of a running script: the keyword that opened it and its
// line.
struct mivoScriptBlock
{
    std::string keyword;
    int32_t line = 0;
};

// The scene-script interpreter: white-space separated words, where a keyword
// runs its command (which reads its own arguments and, for some values,
// bytes of the binary companion) and any other word is skipped. Scripts are
// outside input: a failing command is logged with the script's name and line
// and the run goes on with the next word. A run that skipped words names the
// first of them in one warning, and blocks left open at its end are named
// with the lines of their "if". Lines end at LF, CR LF or CR alone; a UTF-8
// byte-order mark at the head of the text is no word. Two things end a run
// early: the container's graph passing its budget (looked at after every
// command), and a request to end the program (looked at every
// kCommandsPerQuitCheck commands, so that a scene of any size stops loading
// at once).
class mivoAsciiScript : public mivoScript
{
public:
    static constexpr int32_t kCommandsPerQuitCheck = 64;

    // How the last run ended: at the text's end (or at a command that
    // stopped it), because the program was asked to end, or with the
    // container's graph past its budget (mivoNodeContainer::withinGraphBudget).
    enum class Ending : uint8_t
    {
        finished,
        endRequested,
        overBudget,
    };

    // The text is copied; the cursor (advanced by the commands that read
    // binary values) and the container stay the caller's.
    mivoAsciiScript(const std::string& text, mivoBinaryCursor* cursor, mivoNodeContainer* container);
    ~mivoAsciiScript() override;

    // Runs the text from its start until it ends; fails only when the
    // container's graph passed its budget (nothing is logged here: the
    // container names the scene). A run that stopped for the end of the
    // program succeeds.
    void run(mivoStatus& status) override;
    Ending ending() const { return m_ending; }

    std::istream& stream() { return m_stream; }
    mivoBinaryCursor& cursor() { return *m_cursor; }
    std::map<std::string, mivoScriptValue>& variables() { return m_variables; }
    std::vector<mivoScriptBlock>& blockStack() { return m_blockStack; }

    bool isKeyword(const std::string& word) const { return m_commands.count(word) != 0; }
    // True when the next word is a keyword or the text has ended; reads nothing.
    bool nextWordEndsCommand();
    // The next word, read without moving on; false when the text has ended.
    bool peekWord(std::string& word);
    // True when only blanks lie between the read position and the end of
    // its line (or of the text); reads nothing.
    bool lineEnds() const;
    // Whether the word just read is the first of its line.
    bool wordStartsLine(const std::string& word);
    // Logs the error and then where in the script it happened: the line of
    // the word read last, or of the word a reader refused and left unread,
    // unless that word is a keyword, which starts the next command (the
    // value before it is missing, on the line of the word before).
    void error(const std::string& text);
    // The same at a line given.
    void error(const std::string& text, int32_t line);
    // Logs the place of the error just logged elsewhere, as error does.
    void logPlace();
    // Logs the place of the errors or warnings the calling thread logged
    // since the reading given (mivoLogThreadReports), if any; true if any.
    bool placeReportsSince(const mivoLogReports& before);
    // The same at a line given.
    bool placeReportsSince(const mivoLogReports& before, int32_t line);
    // Logs the error and its place, and ends the run after the current command.
    void stop(const std::string& text);
    // The script's path as its messages name it.
    std::string scriptName() const;
    // The line (from 1) of the read position.
    int32_t line();

private:
    // Reads the script's text where it lies, without a copy of its own.
    class TextBuffer : public std::streambuf
    {
    public:
        explicit TextBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
        const char* readPosition() const { return gptr(); }
        const char* readEnd() const { return egptr(); }

    protected:
        pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode which) override;
        pos_type seekpos(pos_type position, std::ios::openmode which) override;
    };

    std::string m_text;
    TextBuffer m_buffer;
    std::istream m_stream;
    mivoBinaryCursor* m_cursor;
    std::map<std::string, mivoScriptValue> m_variables;
    std::map<std::string, std::unique_ptr<mivoAsciiCommand>> m_commands;
    // The line error names for the read position.
    int32_t faultLine();
    void writePlace(const char* level, int32_t line);
    // Names the blocks still open at the end of a run and closes them.
    void reportOpenBlocks();

    std::vector<mivoScriptBlock> m_blockStack;
    bool m_stopped = false;
    Ending m_ending = Ending::finished;
    // Line counting resumes from the last place asked.
    mivoTextLines m_lines;
    // The thread's reports when the last place was written.
    mivoLogReports m_placed;
};

// Reads, without running it, a command whose keyword is misspelt (the word
// just read, the first of its line) when it owns bytes of the binary file: a
// set line of a float or mesh attribute of the current node, or the create
// line of a curve. Its bytes are stepped over, so that the values after it
// read their own, and the line is named. False, reading nothing, otherwise.
bool mivoStepOverMisspeltCommand(mivoAsciiScript& script, const std::string& word);

// One command of the scene script. Commands hold no state of their own.
class mivoAsciiCommand
{
public:
    virtual ~mivoAsciiCommand() = default;
    virtual void execute(mivoStatus& status, mivoAsciiScript& script) = 0;
};

// The base of the commands that act on the running application.
class mivoAsciiCustomCommand : public mivoAsciiCommand
{
};

#define MIVO_ASCII_COMMAND(name, base)                                                                                 \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        void execute(mivoStatus& status, mivoAsciiScript& script) override;                                            \
    };

MIVO_ASCII_COMMAND(mivoAsciiSetAttrCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiCreateNodeCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiAddAttrCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiConnectAttrCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiParentCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiSetConfigCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiSelectNodeCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiDefValueCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiSetValueCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiGetValueCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiIfCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiElseCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiEndifCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoCreateDynamicAffectionsCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiArrayInfoCommand, mivoAsciiCommand)
MIVO_ASCII_COMMAND(mivoAsciiCustomStartDemoCommand, mivoAsciiCustomCommand)
MIVO_ASCII_COMMAND(mivoAsciiCustomExitDemoCommand, mivoAsciiCustomCommand)

#undef MIVO_ASCII_COMMAND
