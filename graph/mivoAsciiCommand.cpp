#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "graph/mivoAnimCurve.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoMeshLine.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoNodeTypeRegistry.h"
#include "graph/mivoScriptNumbers.h"
#include "graph/mivoStringAttribute.h"

#include <algorithm>
#include <optional>

namespace
{
// Logical indices are 16 bits wide, so no array holds more elements.
constexpr int32_t kMaxArrayElements = 65536;

bool endsWith(const std::string& word, char character)
{
    return !word.empty() && word.back() == character;
}

// A word with a ";" glued on loses it.
std::string withoutSemicolon(const std::string& word)
{
    return endsWith(word, ';') ? word.substr(0, word.size() - 1) : word;
}

bool isQuoted(const std::string& word)
{
    const std::string bare = withoutSemicolon(word);
    return bare.size() >= 2 && bare.front() == '"' && bare.back() == '"';
}

// Drops a glued ";" and the surrounding double quotes.
std::string unquoted(const std::string& word)
{
    std::string bare = withoutSemicolon(word);
    if (!bare.empty() && bare.front() == '"')
        bare.erase(0, 1);
    if (!bare.empty() && bare.back() == '"')
        bare.pop_back();
    return bare;
}

// What a word of a command is: a name (of a node type, a node, an attribute
// or a DAG path), or any other word (a number, a flag, a type, a variable or
// a ";").
enum class CommandWord : uint8_t
{
    name,
    other,
};

// Reads the next word of a command (the numbers of a command that runs have
// readers of their own, which leave a keyword unread). A keyword starts the
// next command and stays unread, the word in its place missing, so that a
// line with its last word left out never takes the next line's command. A
// name alone may be a keyword (a node or an attribute may be called so) when
// it stands on the line of the word before it.
bool readCommandWord(mivoAsciiScript& script, std::string& word, CommandWord kind)
{
    std::istream& stream = script.stream();
    const bool onTheLine = kind == CommandWord::name && !script.lineEnds();
    const std::streampos position = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (!readScriptWord(stream, word))
        return false;
    if (onTheLine || !script.isKeyword(word))
        return true;
    stream.clear();
    stream.seekg(position);
    word.clear();
    return false;
}

bool readName(mivoAsciiScript& script, std::string& word)
{
    return readCommandWord(script, word, CommandWord::name);
}

bool readNonKeyword(mivoAsciiScript& script, std::string& word)
{
    return readCommandWord(script, word, CommandWord::other);
}

// Whether a string value, which a reader of its own reads, is left out: as
// for a name, the text ends, or its first word is a keyword on a later line.
bool stringValueLeftOut(mivoAsciiScript& script)
{
    return script.lineEnds() && script.nextWordEndsCommand();
}

// Reads the ";" that ends a command.
bool readSemicolon(mivoAsciiScript& script)
{
    std::string word;
    return readNonKeyword(script, word) && word == ";";
}

// Reads the ";" glued to the number read last ("-p 4;"), which the number's
// reader left in the stream.
void skipGluedSemicolon(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    if (buffer->sgetc() != ';')
        return;
    const int after = buffer->snextc();
    if (after == std::char_traits<char>::eof() || isScriptSpace(after))
        return;
    buffer->sungetc();
}

mivoAttributeHandle currentAttribute(mivoAsciiScript& script, const std::string& name)
{
    mivoDependencyNode* node = script.currentNode();
    return node ? node->findAttribute(name) : mivoAttributeHandle();
}

// Reads the variable and the quoted attribute word of setValue/getValue and
// its ";". Neither is ever a keyword.
bool readAttributeOperand(mivoAsciiScript& script, const char* command, std::string& variable, std::string& name)
{
    std::string word;
    if (!readNonKeyword(script, variable) || !readNonKeyword(script, word))
    {
        script.error(std::string("parseError ") + command);
        return false;
    }
    if (!endsWith(word, ';') && !readSemicolon(script))
        script.error(std::string("parseError ") + command);
    name = unquoted(word);
    return true;
}

// The value of a condition operand: an attribute of the current node when
// quoted, else a variable. False (logged) when there is none.
bool operandValue(mivoAsciiScript& script, const std::string& operand, mivoScriptValue& value)
{
    if (!isQuoted(operand))
    {
        const auto found = script.variables().find(operand);
        if (found == script.variables().end())
        {
            script.error("parseError evaluate - variable not defined: " + operand);
            return false;
        }
        value = found->second;
        return true;
    }
    const std::string name = unquoted(operand);
    const mivoAttributeHandle attribute = currentAttribute(script, name);
    if (attribute.isNull())
    {
        script.error("parseError evaluate - attribute not found: " + name);
        return false;
    }
    mivoStatus status;
    value.kind = attribute.type();
    switch (value.kind)
    {
    case kMivoFloatAttribute:
        attribute.getFloat(status, value.floatValue);
        break;
    case kMivoIntAttribute:
        attribute.getInt(status, value.intValue);
        break;
    case kMivoStringAttribute:
        attribute.getString(status, value.stringValue);
        break;
    default:
        break;
    }
    return true;
}

template <class T> bool compare(const T& left, const std::string& op, const T& right, bool& known)
{
    known = true;
    if (op == "=" || op == "==")
        return left == right;
    if (op == "!=")
        return left != right;
    if (op == "<=")
        return left <= right;
    if (op == ">=")
        return left >= right;
    if (op == "<")
        return left < right;
    if (op == ">")
        return left > right;
    known = false;
    return false;
}

// The words of an if's condition: one operand, or operand, operator, operand.
struct Condition
{
    std::string left;
    std::string op;
    std::string right;
    bool single = false;
};

// Reads the words of an if's condition up to its ";"; false when they are
// malformed. A keyword is never read in place of a word of the condition:
// it starts the next command.
bool readCondition(mivoAsciiScript& script, Condition& condition)
{
    const auto next = [&](std::string& word) { return readNonKeyword(script, word); };
    std::string& left = condition.left;
    if (!next(left))
        return false;
    if (endsWith(left, ';'))
    {
        left.pop_back();
        condition.single = true;
        return true;
    }
    std::string word;
    if (!next(word) || (word != ";" && endsWith(word, ';')))
        return false;
    if (word == ";")
    {
        condition.single = true;
        return true;
    }
    condition.op = word;
    std::string& right = condition.right;
    if (!next(right) || right == ";")
        return false;
    if (endsWith(right, ';'))
    {
        right.pop_back();
        return true;
    }
    return readSemicolon(script);
}

// Reads and evaluates the condition of an if; errors are logged and count as false.
bool evaluateCondition(mivoAsciiScript& script)
{
    Condition condition;
    if (!readCondition(script, condition))
    {
        script.error("parseError if evaluate - parse error");
        return false;
    }
    mivoScriptValue a;
    if (!operandValue(script, condition.left, a))
        return false;
    if (condition.single)
    {
        if (a.kind == kMivoIntAttribute)
            return a.intValue != 0;
        if (a.kind == kMivoFloatAttribute)
            return a.floatValue > 0.000001f || a.floatValue < -0.000001f;
        script.error("parseError if evaluate - attribute type not supported: " + std::to_string(a.kind));
        return false;
    }
    mivoScriptValue b;
    if (!operandValue(script, condition.right, b))
        return false;
    if (a.kind != b.kind)
    {
        script.error("parseError evaluate - types not compatibile.");
        return false;
    }
    bool known = false;
    bool result = false;
    if (a.kind == kMivoIntAttribute)
        result = compare(a.intValue, condition.op, b.intValue, known);
    else if (a.kind == kMivoFloatAttribute)
        result = compare(a.floatValue, condition.op, b.floatValue, known);
    else if (a.kind == kMivoStringAttribute)
        result = compare(a.stringValue, condition.op, b.stringValue, known);
    else
    {
        script.error("parseError evaluate - unsupported types.");
        return false;
    }
    if (!known)
    {
        script.error("parseError evaluate - unsupported conditional operator: " + condition.op);
        return false;
    }
    return result;
}

// The words left on the line, up to the next command: a word on a later line
// starts a line of its own (a misspelt command there is the run's to name).
std::vector<std::string> wordsBeforeCommand(mivoAsciiScript& script)
{
    std::vector<std::string> words;
    if (script.lineEnds())
        return words;
    std::string word;
    while (!script.nextWordEndsCommand() && readScriptWordOnLine(script.stream(), word))
        words.push_back(word);
    return words;
}

// Words as an error shows them: the first few, and how many more there were.
std::string shownWords(const std::vector<std::string>& words)
{
    constexpr size_t kShownWords = 8;
    std::string text;
    for (size_t i = 0; i < words.size() && i < kShownWords; ++i)
        text += (i == 0 ? "" : " ") + words[i];
    if (words.size() > kShownWords)
        text += " (and " + std::to_string(words.size() - kShownWords) + " more words)";
    return text;
}

// Ends the run after a value whose bytes in the binary file cannot be told:
// the values after it would read bytes meant for others.
void stopOutOfStep(mivoAsciiScript& script, const std::string& what)
{
    script.cursor().loseStep();
    script.stop(what + ": the bytes it owns in the binary file are unknown, so the rest of the scene is not read");
}

// A number of a command that could not be read was logged with its word;
// here it gets its place.
void placeBadNumber(mivoAsciiScript& script)
{
    if (!script.stream().fail())
        script.logPlace();
}

// The companion bytes of a set line, from the words after its name judged by
// their form: a float has no words and 4 bytes, a mesh with shading groups
// 32, other values none; none known for words that hold a digest but make no
// mesh (a mesh whose counts do not match its words).
std::optional<size_t> valueBytesByForm(const std::vector<std::string>& words)
{
    if (words.empty())
        return sizeof(float);
    mivoMeshLine mesh;
    std::string fault;
    size_t at = 0;
    const auto next = [&](std::string& word)
    {
        if (at == words.size())
            return false;
        word = words[at++];
        return true;
    };
    if (mesh.read(next, fault) && at == words.size())
        return mesh.ownsBox() ? 32 : 0;
    if (std::any_of(words.begin(), words.end(), mivoMeshLine::isDigestText))
        return std::nullopt;
    return 0;
}

// Steps the cursor over the binary form of a curve when the type is a curve
// node's, whose node was not made or whose create line does not run.
void skipCurveOfType(mivoAsciiScript& script, const std::string& typeName)
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoNodeTypeRegistry* types = services ? services->nodeTypes() : nullptr;
    if (!types || !mivoAnimCurveNode::isCurveCreator(types->creator(typeName)) || script.cursor().isStepLost())
        return;
    mivoAnimCurve::skip(script.cursor());
    if (script.cursor().isStepLost())
        stopOutOfStep(script, "parseError createNode: the " + typeName + " curve");
}

// Reads the attribute name of a set line; false when the text ends before
// it. A line whose name is left out before the next command is a float's
// line, whose value is in the binary file: its value is still to be read.
bool readSetLineName(mivoAsciiScript& script, std::string& name)
{
    std::string next;
    return readName(script, name) || script.peekWord(next);
}

// Reads the value of a set line that is not run (its attribute is unknown or
// its block skipped) and steps the cursor over the companion bytes the value
// occupies, judged by its form: a float has no words and 4 bytes, a mesh with
// shading groups 32, other values none. A quoted value is read to its closing
// quote (or its line's end), so that no word inside it is taken for a command.
void skipSetLineValue(mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    std::vector<std::string> words;
    std::string word;
    while (!script.nextWordEndsCommand() && readScriptWord(stream, word))
    {
        if (words.empty() && !word.empty() && word.front() == '"')
        {
            while (word.back() != '"' && readScriptWordOnLine(stream, word))
                continue;
            return;
        }
        words.push_back(word);
    }
    // After a loss of step the run is ending: nothing more is stepped over.
    if (script.cursor().isStepLost())
        return;
    const std::optional<size_t> bytes = valueBytesByForm(words);
    if (!bytes)
    {
        stopOutOfStep(script, "parseError setAttr: a mesh value whose counts do not match its words");
        return;
    }
    script.cursor().skip(*bytes);
}

// The ";" that follows a word, unless it is glued on.
void skipSemicolonAfter(mivoAsciiScript& script, const std::string& word)
{
    if (!endsWith(word, ';'))
        readSemicolon(script);
}

// A create line that is not run; the keys of a curve node that follow it in
// the companion are stepped over.
void skipCreateNodeLine(mivoAsciiScript& script)
{
    std::string typeName;
    std::string id;
    std::string nodeName;
    std::string flag;
    if (!readName(script, typeName) || !readNonKeyword(script, id) || !readName(script, nodeName))
        return;
    if (!endsWith(nodeName, ';') &&
        (!readNonKeyword(script, flag) || (flag != "-e" && flag != "-e;" && !readNonKeyword(script, id))))
        return;
    skipCurveOfType(script, typeName);
}

void skipAddAttrLine(mivoAsciiScript& script)
{
    std::string name;
    std::string type;
    std::string word;
    if (!readName(script, name) || !readNonKeyword(script, type))
        return;
    if (type == "float" || type == "int")
        readNonKeyword(script, word);
    else if (type == "matrix")
    {
        for (int element = 0; element < 16 && readNonKeyword(script, word); ++element)
            continue;
    }
    else if (type == "string" && !stringValueLeftOut(script) &&
             mivoStringAttribute::readQuoted(script.stream(), word) == mivoStringAttribute::Quoted::cutAtLineEnd)
        return;
    for (int flag = 0; flag < 2 && readNonKeyword(script, word); ++flag)
        continue;
}

// The words of the command of that keyword, which is not run; the words of
// a block's "if", "else" and "endif" are the caller's.
void skipCommand(mivoAsciiScript& script, const std::string& keyword)
{
    std::string first;
    std::string second;
    if (keyword == "SA" || keyword == "setAttr")
    {
        if (readSetLineName(script, first))
            skipSetLineValue(script);
    }
    else if (keyword == "CN" || keyword == "createNode")
        skipCreateNodeLine(script);
    else if (keyword == "AA" || keyword == "addAttr")
        skipAddAttrLine(script);
    else if (keyword == "CA" || keyword == "connectAttr")
    {
        if (readNonKeyword(script, first) && readName(script, second) && readNonKeyword(script, first))
            readName(script, second);
    }
    else if (keyword == "PA" || keyword == "parent")
    {
        if (readNonKeyword(script, first))
            readName(script, second);
    }
    else if (keyword == "setConfig")
    {
        if (!readNonKeyword(script, first) || first == ";")
            return;
        if (first != "startTime" && first != "endTime")
            readSemicolon(script);
        else if (readNonKeyword(script, second))
            skipSemicolonAfter(script, second);
    }
    else if (keyword == "selectNode")
    {
        if (readNonKeyword(script, first) && first == "-n" && readNonKeyword(script, second) &&
            second.find(';') == std::string::npos && readNonKeyword(script, first) && first == "-p")
            readNonKeyword(script, second);
    }
    else if (keyword == "defValue")
    {
        if (readNonKeyword(script, first) && readNonKeyword(script, second) && (first == "int" || first == "float") &&
            readNonKeyword(script, second))
            skipSemicolonAfter(script, second);
    }
    else if (keyword == "setValue" || keyword == "getValue")
    {
        if (readNonKeyword(script, first) && readNonKeyword(script, second))
            skipSemicolonAfter(script, second);
    }
    else if (keyword == "AI")
    {
        if (readName(script, first))
            readNonKeyword(script, second);
    }
}

// Reads forward without running anything until the "else" of the innermost
// open block (when stopAtElse) or its "endif". Every command met is read as
// it reads its words, so that no word of its values (a quoted text holding
// "if") is taken for a keyword, and steps over its bytes in the binary file,
// so that later values still read their own. False when the text ends
// first: the blocks opened in the skipped text are then closed.
bool skipBlock(mivoAsciiScript& script, bool stopAtElse)
{
    std::vector<mivoScriptBlock>& stack = script.blockStack();
    const size_t depth = stack.size();
    std::string word;
    while (readScriptWord(script.stream(), word))
    {
        if (word == "if")
        {
            stack.push_back({"if", script.line()});
            Condition condition;
            readCondition(script, condition);
        }
        else if (word == "else" || word == "else;")
        {
            if (stopAtElse && stack.size() == depth)
                return true;
        }
        else if (word == "endif" || word == "endif;")
        {
            if (!stack.empty())
                stack.pop_back();
            if (stack.size() + 1 == depth)
                return true;
        }
        else if (script.isKeyword(word))
        {
            const mivoLogReports before = mivoLogThreadReports();
            skipCommand(script, word);
            script.placeReportsSince(before);
        }
        else if (script.wordStartsLine(word))
            mivoStepOverMisspeltCommand(script, word);
    }
    stack.resize(depth);
    return false;
}

// Skips the rest of the innermost open block, which is named when the text
// ends before its endif: what was skipped is the rest of the script.
void skipRestOfBlock(mivoAsciiScript& script, bool stopAtElse, const std::string& skippedFrom)
{
    if (skipBlock(script, stopAtElse))
        return;
    std::vector<mivoScriptBlock>& stack = script.blockStack();
    const int32_t line = stack.back().line;
    stack.pop_back();
    script.error(
        "parseError if - no endif closes its block: the script after " + skippedFrom + " was skipped to its end", line);
}
} // namespace

bool mivoStepOverMisspeltCommand(mivoAsciiScript& script, const std::string& word)
{
    std::string next;
    if (script.cursor().isStepLost() || !script.peekWord(next))
        return false;
    const int32_t line = script.line();
    const mivoAttributeHandle attribute = currentAttribute(script, next);
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoNodeTypeRegistry* types = services ? services->nodeTypes() : nullptr;
    std::string reads;
    if (!attribute.isNull() && (attribute.type() == kMivoFloatAttribute || attribute.type() == kMivoMeshAttribute))
    {
        reads = "the set line of " + next;
        readScriptWord(script.stream(), next);
        skipSetLineValue(script);
    }
    else if (types && mivoAnimCurveNode::isCurveCreator(types->creator(next)))
    {
        reads = "the create line of a " + next + " curve";
        skipCreateNodeLine(script);
    }
    else
        return false;
    // A value whose bytes could not be told ended the run, naming its line.
    if (script.cursor().isStepLost())
        return true;
    script.error("parseError " + word + ": no command has this name; its line reads as " + reads +
                     ", whose value in the binary file is stepped over",
                 line);
    return true;
}

void mivoAsciiSetAttrCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::string name;
    const bool lineGoesOn = readSetLineName(script, name);
    const mivoAttributeHandle attribute = currentAttribute(script, name);
    if (attribute.isNull())
    {
        script.error("attribute: " + name + " not found!");
        // Later values stay in place.
        if (lineGoesOn)
        {
            const mivoLogReports before = mivoLogThreadReports();
            skipSetLineValue(script);
            script.placeReportsSince(before);
        }
        status.set(mivoStatus::kFailure);
        return;
    }
    if (attribute.type() == kMivoStringAttribute && stringValueLeftOut(script))
    {
        script.error("parseError setAttr " + name + ": its value could not be read");
        status.set(mivoStatus::kFailure);
        return;
    }
    const bool mesh = attribute.type() == kMivoMeshAttribute;
    // A mesh's streams keep the line that made them, for their later
    // messages; the warnings its value is read with name that line too.
    const int32_t line = mesh ? script.line() : 0;
    const mivoBinaryCursor& cursor = script.cursor();
    const uint8_t* before = cursor.position();
    const mivoLogReports reports = mivoLogThreadReports();
    mivoStatus valueStatus;
    attribute.unSerialize(valueStatus, script.stream(), script.cursor());
    status.set(mivoStatus::kSuccess);
    if (cursor.isStepLost())
        return stopOutOfStep(script, "parseError setAttr " + name);
    // A value that could not be read was reported by its reader, which gets
    // its place, unless the text ended before it; the rest of its line goes
    // with it.
    if (valueStatus.failed())
    {
        if (!script.placeReportsSince(reports))
            script.error("parseError setAttr " + name + ": its value could not be read");
        wordsBeforeCommand(script);
        return;
    }
    // A value read with a warning (a float of the binary file that is no
    // finite number) is named at its line.
    script.placeReportsSince(reports, line);
    const std::vector<std::string> left = wordsBeforeCommand(script);
    if (!left.empty())
    {
        const std::string words = ": words after its value are not read: " + shownWords(left);
        if (attribute.type() == kMivoFloatAttribute)
            script.error("parseError setAttr " + name + ": a float's value comes from the binary file" + words);
        else if (mesh && cursor.position() == before)
        {
            // A count of 0 may have cut it short: its node's box may follow.
            logError(mivoPrintableText("parseError setAttr " + name + words));
            return stopOutOfStep(script, "parseError setAttr " + name);
        }
        else
            script.error("parseError setAttr " + name + words);
    }
    if (mesh)
    {
        static_cast<mivoMeshAttribute*>(attribute.attribute())
            ->mesh()
            .setStreamOrigin(mivoPrintableText("mesh " + attribute.node()->name() + "." + name) + " of scene script " +
                             script.scriptName() + " line " + std::to_string(line));
    }
}

void mivoAsciiCreateNodeCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    std::string typeName;
    std::string nodeName;
    std::string word;
    int32_t id = 0;
    int32_t parentId = -1;
    script.setCurrentNode(nullptr);
    bool read = readName(script, typeName) && readScriptInt(stream, id) && readName(script, nodeName);
    // A ";" glued to the name ends the line there, with no parent; a keyword
    // in place of the flag starts the next command.
    if (read && endsWith(nodeName, ';'))
        nodeName.pop_back();
    else if (read)
    {
        read = readNonKeyword(script, word) && (word == "-e" || word == "-e;" || readScriptInt(stream, parentId));
        skipGluedSemicolon(stream);
    }
    if (!read)
    {
        script.error("parseError createNode");
        // The data of the type still lies in the binary file.
        if (!typeName.empty())
            skipCurveOfType(script, typeName);
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoDependencyNode* node =
        services ? services->createNode(script.container(), typeName, nodeName, id, parentId) : nullptr;
    script.setCurrentNode(node);
    if (!node)
    {
        // A registered type without a creator was reported by name already.
        const mivoNodeTypeRegistry* types = services ? services->nodeTypes() : nullptr;
        if (types && types->isTypeNameRegistered(typeName))
            script.error("parseError createNode - node not created: " + nodeName);
        else
            script.error("parseError createNode - unknown node type: " + typeName);
        skipCurveOfType(script, typeName);
        status.set(mivoStatus::kSuccess);
        return;
    }
    mivoStatus readStatus;
    const mivoLogReports beforeRead = mivoLogThreadReports();
    node->read(readStatus, stream, script.cursor());
    status.set(mivoStatus::kSuccess);
    if (script.cursor().isStepLost())
        return stopOutOfStep(script,
                             "parseError createNode: unserialize failed for " + nodeName + " (" + typeName + ")");
    if (readStatus.failed())
        script.error("parseError createNode: unserialize failed for " + nodeName + " (" + typeName + ")");
    else
        // What the node's data was read with (keys of a curve left out) is named at its line.
        script.placeReportsSince(beforeRead);
}

void mivoAsciiAddAttrCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    std::string name;
    std::string type;
    status.set(mivoStatus::kSuccess);
    if (!readName(script, name) || !readNonKeyword(script, type))
    {
        script.error("parseError addAttr");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoAttributeBlueprint* blueprint = nullptr;
    bool flagsRead = true;
    bool defaultRead = true;
    const mivoLogReports before = mivoLogThreadReports();
    if (type == "float")
    {
        float value = 0.0f;
        defaultRead = readScriptFloat(stream, value);
        blueprint = createFloatBlueprint(name, value);
    }
    else if (type == "int")
    {
        int32_t value = 0;
        defaultRead = readScriptInt(stream, value);
        blueprint = createIntBlueprint(name, value);
    }
    else if (type == "string")
    {
        // The writer puts the default in double quotes; they are not part of it.
        std::string value;
        if (stringValueLeftOut(script))
        {
            script.error("parseError addAttr " + name + ": its default could not be read");
            defaultRead = false;
        }
        else if (mivoStringAttribute::readQuoted(stream, value) == mivoStringAttribute::Quoted::cutAtLineEnd)
        {
            // The flags were on the line the default took: they keep their defaults.
            script.error("parseError addAttr " + name +
                         ": no closing double quote, the default ends at its line's end");
            flagsRead = false;
        }
        blueprint = createStringBlueprint(name, value);
    }
    else if (type == "matrix")
    {
        mivoMatrix value;
        if (!readScriptFloats(stream, value.m, 16))
            value = mivoMatrix::identity;
        blueprint = createMatrixBlueprint(name, value);
    }
    else if (type == "mesh")
        blueprint = createMeshBlueprint(name);
    // A default that could not be read was reported by its reader.
    script.placeReportsSince(before);

    // The flags are the two words before the next command; a default its
    // reader refused and left in place comes before them.
    std::vector<std::string> flags = flagsRead ? wordsBeforeCommand(script) : std::vector<std::string>();
    if (!defaultRead && flags.size() == 3)
        flags.erase(flags.begin());
    const std::string writable = flags.size() > 0 ? flags[0] : std::string();
    const std::string storable = flags.size() > 1 ? flags[1] : std::string();
    if (!blueprint)
    {
        script.error("parseError addAttr - unknown type: " + type);
        status.set(mivoStatus::kFailure);
        return;
    }
    // With no default read, the missing flags are named by its error already.
    const bool flagsMissing = flags.empty() && !defaultRead;
    if (flagsRead && !flagsMissing &&
        (flags.size() != 2 || writable.rfind("w=", 0) != 0 || storable.rfind("s=", 0) != 0))
        script.error("parseError addAttr " + name + ": the words after its default are not its flags (w=, s=): " +
                     (flags.empty() ? std::string("none") : shownWords(flags)));
    mivoStatus flagStatus;
    if (writable == "w=f")
        blueprint->setWritable(flagStatus, false);
    if (storable == "s=f")
        blueprint->setStorable(flagStatus, false);
    mivoDependencyNode* node = script.currentNode();
    if (!node)
    {
        blueprint->addRef();
        blueprint->release();
        script.error("parseError addAttr - no current node for " + name);
        status.set(mivoStatus::kFailure);
        return;
    }
    blueprint->setDynamic(flagStatus, true);
    createAttributeInstance(node, blueprint);
}

void mivoAsciiConnectAttrCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    int32_t sourceId = 0;
    int32_t destinationId = 0;
    std::string sourceName;
    std::string destinationName;
    if (!readScriptInt(stream, sourceId) || !readName(script, sourceName) || !readScriptInt(stream, destinationId) ||
        !readName(script, destinationName))
    {
        script.error("parseError connectAttr");
        status.set(mivoStatus::kFailure);
        return;
    }
    destinationName = withoutSemicolon(destinationName);
    // A connection that fails is reported by the pipeline, naming its nodes.
    const mivoLogReports before = mivoLogThreadReports();
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->connectNodeAttributes(script.container(), sourceId, sourceName, destinationId, destinationName, true);
    script.placeReportsSince(before);
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiParentCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    int32_t id = 0;
    std::string pathName;
    status.set(mivoStatus::kSuccess);
    if (!readScriptInt(script.stream(), id) || !readName(script, pathName))
    {
        script.error("parseError parent");
        status.set(mivoStatus::kFailure);
        return;
    }
    pathName = withoutSemicolon(pathName);
    mivoNodeContainer* container = script.container();
    if (!container)
        return;
    // The line changes nothing when its node or its path cannot be found.
    mivoDependencyNode* found = container->findById(id);
    auto* node = dynamic_cast<mivoDagNode*>(found);
    mivoDependencyNode* root = container->rootNode();
    mivoDagPath* parent = node && root && root->dagPath() ? root->dagPath()->findByPathName(pathName) : nullptr;
    if (!found)
        script.error("parseError parent - no node with id " + std::to_string(id));
    else if (!node)
        script.error("parseError parent - node " + found->name() + " (id " + std::to_string(id) + ") is no DAG node");
    else if (!root || !root->dagPath())
        script.error("parseError parent - path not found: " + pathName + ": the scene has no root DAG node");
    // Attaching as a root instead would renumber the node's instances.
    else if (!parent)
        script.error("parseError parent - path not found: " + pathName);
    if (!parent)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const mivoLogReports before = mivoLogThreadReports();
    node->addParent(status, parent);
    script.placeReportsSince(before);
}

void mivoAsciiSetConfigCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    std::string which;
    status.set(mivoStatus::kSuccess);
    if (!readNonKeyword(script, which))
    {
        script.error("parseError setConfig: no setting (startTime or endTime) follows it");
        return;
    }
    const bool known = which == "startTime" || which == "endTime";
    int32_t value = 0;
    mivoNodeContainer* container = script.container();
    if (known && readScriptInt(stream, value) && container)
    {
        if (which == "startTime")
            container->setStartTime(value);
        else
            container->setEndTime(value);
    }
    // The word in place of the ";" is read all the same; a line that names no
    // setting gets one error.
    std::string end;
    const bool ended = which == ";" || (readNonKeyword(script, end) && end == ";");
    if (!known)
        script.error("parseError setConfig: \"" + mivoShownWord(which) + "\" is no setting (startTime or endTime)");
    else if (!ended && end.empty())
        script.error("parseError setConfig: no \";\" ends it");
    else if (!ended)
        script.error("parseError setConfig: \"" + mivoShownWord(end) + "\" where its \";\" belongs");
}

void mivoAsciiSelectNodeCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::string word;
    status.set(mivoStatus::kSuccess);
    if (!readNonKeyword(script, word) || word != "-n")
    {
        script.error("parseError select: no name paremeter (-n)");
        status.set(mivoStatus::kFailure);
        return;
    }
    // The name and the path are quoted words, never keywords.
    std::string name;
    readNonKeyword(script, name);
    mivoNodeContainer* container = script.container();
    mivoDependencyNode* found = nullptr;
    // Where the node was looked for, as its error names it.
    std::string where;
    if (name.find(';') == std::string::npos)
    {
        std::string path;
        if (!readNonKeyword(script, word) || word != "-p")
        {
            script.error("parseError select: no path parameter (-p)");
            status.set(mivoStatus::kFailure);
            return;
        }
        readNonKeyword(script, path);
        where = " with the path \"" + mivoShownWord(unquoted(path)) + "\"";
        if (container)
            found = container->findByName(unquoted(name), unquoted(path));
    }
    else
    {
        // A child of the current node.
        mivoDependencyNode* current = script.currentNode();
        mivoDagPath* parent = current ? current->dagPath() : nullptr;
        where = parent    ? " as a child of \"" + mivoShownWord(parent->pathName()) + "\""
                : current ? " as a child of " + current->name() + ", which is no DAG node"
                          : " as a child of the current node, and no node is current";
        if (container && parent)
            found = container->findByName(unquoted(name), parent->pathName());
    }
    script.setCurrentNode(found);
    if (!found)
        script.error("parseError select: node not found: \"" + mivoShownWord(unquoted(name)) + "\"" + where);
}

void mivoAsciiDefValueCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::istream& stream = script.stream();
    std::string type;
    std::string name;
    if (readNonKeyword(script, type))
        readNonKeyword(script, name);
    mivoScriptValue value;
    if (type == "int")
    {
        value.kind = kMivoIntAttribute;
        if (!readScriptInt(stream, value.intValue))
            placeBadNumber(script);
    }
    else if (type == "float")
    {
        value.kind = kMivoFloatAttribute;
        if (!readScriptFloat(stream, value.floatValue))
            placeBadNumber(script);
    }
    else
    {
        script.error("parseError defValue - usupported type: " + type);
        status.set(mivoStatus::kFailure);
        return;
    }
    if (!readSemicolon(script))
        script.error("parseError defValue");
    script.variables()[name] = value;
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiSetValueCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::string variable;
    std::string name;
    status.set(mivoStatus::kFailure);
    if (!readAttributeOperand(script, "setValue", variable, name))
        return;
    const mivoAttributeHandle attribute = currentAttribute(script, name);
    if (attribute.isNull())
    {
        script.error("parseError setValue - attribute not found: " + name);
        return;
    }
    const auto found = script.variables().find(variable);
    if (found == script.variables().end())
    {
        script.error("parseError setValue - variable not defined: " + variable);
        return;
    }
    const mivoScriptValue& value = found->second;
    if (value.kind != attribute.type())
    {
        script.error("parseError setValue - incompatibile types.");
        return;
    }
    switch (value.kind)
    {
    case kMivoIntAttribute:
        attribute.setInt(status, value.intValue);
        break;
    case kMivoFloatAttribute:
        attribute.setFloat(status, value.floatValue);
        break;
    case kMivoStringAttribute:
        attribute.setString(status, value.stringValue);
        break;
    case kMivoMatrixAttribute:
        attribute.setMatrix(status, value.matrixValue);
        break;
    case kMivoMeshAttribute:
    {
        // The handle's setter only announces a change: the value is copied here.
        mivoMesh* mesh = nullptr;
        attribute.getMesh(status, mesh);
        if (mesh && value.meshValue && mesh != value.meshValue)
            mesh->copyFrom(*value.meshValue, true);
        attribute.setMesh(status, mesh);
        break;
    }
    default:
        script.error("parseError setValue - usupported type: " + std::to_string(value.kind));
        return;
    }
    attribute.propagateDirty();
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiGetValueCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::string variable;
    std::string name;
    status.set(mivoStatus::kFailure);
    if (!readAttributeOperand(script, "getValue", variable, name))
        return;
    const mivoAttributeHandle attribute = currentAttribute(script, name);
    if (attribute.isNull())
    {
        script.error("parseError getValue - attribute not found: " + name);
        return;
    }
    mivoScriptValue value;
    value.kind = attribute.type();
    switch (value.kind)
    {
    case kMivoIntAttribute:
        attribute.getInt(status, value.intValue);
        break;
    case kMivoFloatAttribute:
        attribute.getFloat(status, value.floatValue);
        break;
    case kMivoStringAttribute:
        attribute.getString(status, value.stringValue);
        break;
    case kMivoMatrixAttribute:
        attribute.getMatrix(status, value.matrixValue);
        break;
    case kMivoMeshAttribute:
        attribute.getMesh(status, value.meshValue);
        break;
    default:
        script.error("parseError getValue - usupported type: " + std::to_string(value.kind));
        status.set(mivoStatus::kFailure);
        return;
    }
    script.variables()[variable] = value;
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiIfCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    script.blockStack().push_back({"if", script.line()});
    if (!evaluateCondition(script))
        skipRestOfBlock(script, true, "its condition, which is false,");
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiElseCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    status.set(mivoStatus::kSuccess);
    if (script.blockStack().empty())
    {
        // Skipping from here would find no endif and take the rest of the script.
        script.error("parseError else - no if is open: the else is ignored");
        return;
    }
    skipRestOfBlock(script, false, "its else at line " + std::to_string(script.line()));
}

void mivoAsciiEndifCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    status.set(mivoStatus::kSuccess);
    if (script.blockStack().empty())
    {
        script.error("parseError endif - no if is open: the endif is ignored");
        return;
    }
    script.blockStack().pop_back();
}

void mivoCreateDynamicAffectionsCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    status.set(mivoStatus::kSuccess);
    if (mivoDependencyNode* node = script.currentNode())
        node->createDynamicAffections(status);
}

void mivoAsciiArrayInfoCommand::execute(mivoStatus& status, mivoAsciiScript& script)
{
    std::string name;
    int32_t count = 0;
    const bool counted = readName(script, name) && readScriptInt(script.stream(), count);
    skipGluedSemicolon(script.stream());
    const mivoAttributeHandle attribute = currentAttribute(script, name);
    status.set(mivoStatus::kFailure);
    if (attribute.isNull())
    {
        script.error("attribute: " + name + " not found!");
        return;
    }
    if (!counted || count < 0 || count > kMaxArrayElements)
    {
        script.error("parseError AI - bad element count for " + name);
        return;
    }
    attribute.reserveElements(count);
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiCustomStartDemoCommand::execute(mivoStatus& status, mivoAsciiScript&)
{
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->startDemo();
    status.set(mivoStatus::kSuccess);
}

void mivoAsciiCustomExitDemoCommand::execute(mivoStatus& status, mivoAsciiScript&)
{
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->exitDemo();
    status.set(mivoStatus::kSuccess);
}
