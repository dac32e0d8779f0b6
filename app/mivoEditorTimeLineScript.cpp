// The timeline script: its reader, which also loads the scenes, and its writer.
//
// The text is words separated by white space. Settings come between "init"
// and "end_init", commands between "begin" and "end":
//   loaderPointsTable n p1 .. pn
//   loadLoaderScene "path" cameraParentPath cameraName
//   loadScene "path"
//   playScene "path" cameraParentPath cameraName start offset end speed
//   timeLine "name" end [loop]
// A quoted path may span several words. Words, numbers, lines and the place
// a message names come from the shared text source. A problem is named with
// the script's file and line, and reading goes on with the next statement: a
// statement with a bad or missing value is skipped whole, words no statement
// reads are named, and the text loads as far as it allows. Whenever the text
// ends before the reader is done, reading fails.

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoShellClock.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "core/mivoShownText.h"
#include "core/mivoStdioFile.h"
#include "core/mivoTextSource.h"
#include "render/mivoRenderer.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <type_traits>

namespace
{
const mivoStatus kFailed(mivoStatus::kFailure);

mivoPreviewPipeline* scriptPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}

// A word of the script as a message quotes it.
std::string quotedWord(std::string_view word)
{
    return "\"" + mivoShownWord(word) + "\"";
}

// A scene path of the script. An entry without a scene is written as the
// unquoted word "null" followed by one more "null" in place of the camera.
struct ScriptPath
{
    std::string path;
    bool none = false;
};

mivoNodeContainer* findLoadedScene(mivoPreviewPipeline& pipeline, const std::string& path)
{
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    for (mivoNodeContainer* scene : pipeline.scenes())
    {
        if (scenes.scriptPath(scene) == path)
            return scene;
    }
    return nullptr;
}

std::string cameraWords(mivoDependencyNode* camera)
{
    if (!camera)
        return "null null";
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    return scenes.nodePathName(camera) + " " + scenes.nodeName(camera);
}

// The loader-step durations of "loaderTable.txt" as shares of their sum; no
// values when the file is missing. What the table holds beside its count and
// durations is named.
std::vector<float> loaderShares()
{
    std::vector<float> values;
    std::string text;
    const mivoFileBound bound{mivoEditorTimeLine::kMaxLoaderTableBytes, "loader table", ""};
    if (stdioReadWholeFile("loaderTable.txt", text, bound) != mivoWholeFile::read)
        return values;
    mivoTextSource table(std::move(text), "loader table loaderTable.txt");
    mivoTextWord word;
    int32_t count = 0;
    if (!table.next(word))
        return values;
    if (!mivoParseTextInt(word.text, count) || count < 0)
    {
        logWarning("loader table: its count " + quotedWord(word.text) + " " +
                   (count < 0 ? std::string("is below 0") : mivoNumberFault(word.text, true)) +
                   ", no loader points are written" + table.at(word));
        return values;
    }
    const mivoTextWord countWord = word;
    float sum = 0.0f;
    float value = 0.0f;
    bool bad = false;
    while (!bad && static_cast<int32_t>(values.size()) < count && table.next(word))
    {
        bad = !mivoParseTextFloat(word.text, value);
        if (bad)
        {
            logWarning("loader table: its duration " + quotedWord(word.text) + " " + mivoNumberFault(word.text, false) +
                       ", the durations from it on are left out" + table.at(word));
            continue;
        }
        values.push_back(value);
        sum += value;
    }
    const std::string counts =
        "loader table counts " + std::to_string(count) + (count == 1 ? " duration, " : " durations, ");
    if (!bad && static_cast<int32_t>(values.size()) < count)
        logWarning(counts + std::to_string(values.size()) + (values.size() == 1 ? " follows it" : " follow it") +
                   table.at(countWord));
    else if (!bad && table.next(word))
        logWarning(counts + "more follow it from " + quotedWord(word.text) + " and are left out" + table.at(word));
    if (values.empty())
        return values;
    if (!(sum > 0.0f))
    {
        // Dividing by the sum would write NaN, which the reader cannot read.
        logWarning("loaderTable.txt: the loading times add up to nothing, loader points written as equal shares");
        for (float& share : values)
            share = 1.0f / static_cast<float>(values.size());
        return values;
    }
    for (float& share : values)
        share /= sum;
    return values;
}
} // namespace

struct mivoEditorTimeLine::ScriptReader
{
    // What a reading does: the player's load, with or without the loader
    // scene, or a reload of the settings and the entries against the scenes
    // already loaded, in which every other statement is read and left.
    enum class Use
    {
        load,
        loadWithoutLoader,
        reload
    };

    ScriptReader(mivoEditorTimeLine& timeLine, mivoPreviewPipeline& pipeline, std::string text,
                 const std::string& fileName, Use use)
        : m_timeLine(timeLine), m_pipeline(pipeline), m_source(std::move(text), "timeline script " + fileName),
          m_use(use), m_target(&timeLine)
    {
    }

    mivoStatus read()
    {
        if (!skipTo("init", "words before \"init\" were skipped: "))
            return kFailed;
        m_section = Section::settings;
        if (!readSettings())
            return kFailed;
        checkTimeSpan();
        m_section = Section::outside;
        if (!skipTo("begin", "words between \"end_init\" and \"begin\" were skipped: "))
            return kFailed;
        if (m_use != Use::reload)
            m_timeLine.m_loaderStepping = false;
        m_section = Section::commands;
        return readCommands();
    }

private:
    enum class Section
    {
        outside,
        settings,
        commands
    };

    // Words that no statement reads, from first to last.
    struct WordRun
    {
        mivoTextWord first;
        mivoTextWord last;
        int32_t count = 0;

        void add(const mivoTextWord& word)
        {
            if (count++ == 0)
                first = word;
            last = word;
        }
    };

    // A statement being read. Its words are read while it is whole; a bad
    // or missing one refuses it, with a message, and the text ending inside
    // it fails the reading.
    struct Statement
    {
        enum class State
        {
            whole,
            refused,
            ended
        };

        Statement(const mivoTextWord& word, std::string statementName) : first(word), name(std::move(statementName)) {}
        bool whole() const { return state == State::whole; }

        mivoTextWord first;
        // How messages name it: "playScene", "set timeLineAt".
        std::string name;
        // How a refusal starts; empty: "<name> skipped: ".
        std::string refusal;
        State state = State::whole;
    };

    // The spans of a timeline that its entries take, merged. entryAt gives the
    // first entry that holds a time, so an entry whose whole span earlier entries
    // take is never the one that plays.
    class TakenSpans
    {
    public:
        explicit TakenSpans(const mivoEditorTimeLine& timeLine)
        {
            for (const mivoEditorTimeLineNode& entry : timeLine)
                add(entry.start, entry.end);
        }

        // Whether [start, end), not empty, lies wholly in the spans taken.
        bool covers(int32_t start, int32_t end) const
        {
            auto span = m_spans.upper_bound(start);
            return span != m_spans.begin() && std::prev(span)->second >= end;
        }

        void add(int32_t start, int32_t end)
        {
            if (start >= end)
                return;
            auto span = m_spans.upper_bound(start);
            if (span != m_spans.begin() && std::prev(span)->second >= start)
            {
                --span;
                start = span->first;
                end = std::max(end, span->second);
                span = m_spans.erase(span);
            }
            while (span != m_spans.end() && span->first <= end)
            {
                end = std::max(end, span->second);
                span = m_spans.erase(span);
            }
            m_spans.emplace(start, end);
        }

    private:
        // Start to end; apart and not touching.
        std::map<int32_t, int32_t> m_spans;
    };

    // A timeline that a "timeLine" line named: where it was first named and
    // where a line last set its end and said "loop" (kUnset: none).
    struct NamedTimeLine
    {
        mivoEditorTimeLine* timeLine = nullptr;
        size_t namedAt = 0;
        size_t endAt = kUnset;
        size_t loopAt = kUnset;
    };

    // Where a timeline's end was set, to say so when its entries raise it.
    struct EndSetting
    {
        mivoEditorTimeLine* timeLine = nullptr;
        std::string statement;
        int32_t value = 0;
        size_t offset = 0;
    };

    // The words that start a statement or end the section: a value is never
    // one of them, so that a statement whose value was left out leaves the
    // next statement whole.
    bool isKeyword(std::string_view word) const
    {
        if (m_section == Section::settings)
            return word == "set" || word == "end_init";
        if (m_section == Section::commands)
            return word == "end" || word == "loadScene" || word == "playScene" || word == "timeLine" ||
                   word == "loaderPointsTable" || word == "loadLoaderScene";
        return false;
    }

    std::string at(size_t offset) { return m_source.at(offset); }
    std::string at(const mivoTextWord& word) { return m_source.at(word); }

    // The words left on the line of the read position, up to a keyword.
    WordRun restOfLine()
    {
        WordRun run;
        mivoTextWord word;
        for (size_t before = m_source.position(); m_source.nextOnLine(word); before = m_source.position())
        {
            if (isKeyword(word.text))
            {
                m_source.seek(before);
                break;
            }
            run.add(word);
        }
        return run;
    }

    // The word and the run after it as one run.
    static WordRun joined(const mivoTextWord& word, const WordRun& after)
    {
        WordRun run;
        run.add(word);
        if (after.count > 0)
        {
            run.count += after.count;
            run.last = after.last;
        }
        return run;
    }

    // The run's words as a message quotes them: their text when they share a
    // line, else the first and how many follow it.
    std::string quoted(const WordRun& run) const
    {
        if (run.first.line == run.last.line)
        {
            const size_t end = run.last.offset + run.last.text.size();
            return quotedWord(std::string_view(m_source.text()).substr(run.first.offset, end - run.first.offset));
        }
        return quotedWord(run.first.text) + " and the " + std::to_string(run.count - 1) + " words after it";
    }

    // Names a run of words no statement reads, where it starts, and empties it.
    void nameSkipped(const char* what, WordRun& run)
    {
        if (run.count > 0)
            logWarning(what + quoted(run) + at(run.first));
        run = WordRun();
    }

    // "ParseError: WORD", with the words after it on its line that were
    // skipped with it.
    std::string parseError(const mivoTextWord& word, const WordRun& after) const
    {
        std::string message = "ParseError: " + mivoShownWord(word.text);
        if (after.count > 0)
            message += " (skipped with " + quoted(after) + (after.count == 1 ? ", the word" : ", the words") +
                       " after it on its line)";
        return message;
    }

    // A word where no statement belongs, with its value words on its line.
    void unknown(const mivoTextWord& word)
    {
        const WordRun after = restOfLine();
        logError(parseError(word, after) + at(word));
    }

    // The last word of the text, where a text that ends too soon stops.
    size_t lastWordOffset() const
    {
        const std::string& text = m_source.text();
        size_t end = text.size();
        while (end > mivoTextStart(text) && mivoIsTextSpace(text[end - 1]))
            --end;
        return end > 0 ? end - 1 : 0;
    }

    bool textEndsBefore(const char* wanted)
    {
        logError(std::string("the text ends before \"") + wanted + "\"" + at(lastWordOffset()));
        return false;
    }

    // Skips the words before `wanted`, naming them where they start (a
    // misspelt `wanted` among them); false (logged) when the text ends first.
    bool skipTo(const char* wanted, const char* skipped)
    {
        WordRun run;
        mivoTextWord word;
        bool found = false;
        while (!found && m_source.next(word))
        {
            found = word.text == wanted;
            if (!found)
                run.add(word);
        }
        nameSkipped(skipped, run);
        return found || textEndsBefore(wanted);
    }

    // --- The words of a statement.

    void refuse(Statement& statement, const std::string& why, const mivoTextWord& place)
    {
        logError((statement.refusal.empty() ? statement.name + " skipped: " : statement.refusal) + why + at(place));
        statement.state = Statement::State::refused;
    }

    // The statement's next word; false when it is refused or the text ends.
    bool argument(Statement& statement, mivoTextWord& word, const std::string& role)
    {
        if (!statement.whole())
            return false;
        if (!m_source.peek(word))
        {
            statement.state = Statement::State::ended;
            return false;
        }
        if (isKeyword(word.text))
        {
            refuse(statement, "its " + role + " is missing before " + quotedWord(word.text), statement.first);
            return false;
        }
        m_source.next(word);
        return true;
    }

    // A number of the statement, by the rules of every text: a whole 32-bit
    // integer or a float.
    template <typename Number> bool number(Statement& statement, Number& value, const std::string& role)
    {
        constexpr bool kInteger = std::is_same_v<Number, int32_t>;
        mivoTextWord word;
        if (!argument(statement, word, role))
            return false;
        bool parsed = false;
        if constexpr (kInteger)
            parsed = mivoParseTextInt(word.text, value);
        else
            parsed = mivoParseTextFloat(word.text, value);
        if (parsed)
            return true;
        refuse(statement, "its " + role + " " + quotedWord(word.text) + " " + mivoNumberFault(word.text, kInteger),
               word);
        return false;
    }

    // A quoted path is joined from its words with single blanks, without its
    // quotes; an unquoted word is taken as it is. A quote still open at its
    // line's end runs on to the next line unless a keyword begins it: then
    // the path was left open. The last word of a statement ends at its
    // line's end, named; any other refuses the statement, whose words it
    // took.
    bool path(Statement& statement, ScriptPath& out, const std::string& role, bool last)
    {
        mivoTextWord word;
        if (!argument(statement, word, role))
            return false;
        out.none = false;
        if (word.text.front() != '"')
        {
            out.path = word.text;
            out.none = word.text == "null";
            return true;
        }
        const mivoTextWord open = word;
        std::string joined(word.text);
        while (joined.size() < 2 || joined.back() != '"')
        {
            if (!m_source.nextOnLine(word))
            {
                if (!m_source.peek(word))
                {
                    statement.state = Statement::State::ended;
                    return false;
                }
                if (isKeyword(word.text))
                {
                    const std::string why = "its " + role + " " + quotedWord(joined) + " has no closing double quote";
                    if (!last)
                    {
                        refuse(statement, why + " before its line's end", open);
                        return false;
                    }
                    logError(statement.name + ": " + why + ", it ends at its line's end" + at(open));
                    out.path = joined.substr(1);
                    return true;
                }
                m_source.next(word);
            }
            joined += ' ';
            joined += word.text;
        }
        out.path = joined.substr(1, joined.size() - 2);
        return true;
    }

    // A camera's two words: the path of its parent and its node name.
    void readCamera(Statement& statement, std::string& parent, std::string& name)
    {
        mivoTextWord word;
        if (!argument(statement, word, "camera's parent path"))
            return;
        parent = word.text;
        if (argument(statement, word, "camera name"))
            name = word.text;
    }

    // The count of the values that follow; one below 0 refuses the statement.
    bool counted(Statement& statement, int32_t& count)
    {
        if (!number(statement, count, "count"))
            return false;
        if (count >= 0)
            return true;
        refuse(statement, "its count " + std::to_string(count) + " is below 0", statement.first);
        return false;
    }

    // A count of values that disagrees with the values that follow it, named
    // at the statement's line; values past the count on its last line are
    // skipped.
    void checkCount(const Statement& statement, int32_t count, int32_t read, const char* kind)
    {
        const std::string counts =
            statement.name + " counts " + std::to_string(count) + " " + kind + (count == 1 ? "" : "s") + ", ";
        if (read < count)
        {
            logError(counts + std::to_string(read) + (read == 1 ? " follows it" : " follow it") + at(statement.first));
            return;
        }
        const WordRun more = restOfLine();
        if (more.count > 0)
            logError(counts + "more follow it: " + quoted(more) + (more.count == 1 ? " is" : " are") + " skipped" +
                     at(statement.first));
    }

    // The end of a statement: false (logged) when the text ended inside it.
    // Words left on its line are named, or go with it when it was refused.
    bool finish(Statement& statement)
    {
        if (statement.state == Statement::State::ended)
        {
            logError("the text ends inside \"" + statement.name + "\"" + at(statement.first));
            return false;
        }
        mivoTextWord first;
        const size_t before = m_source.position();
        if (!m_source.nextOnLine(first) || isKeyword(first.text))
        {
            m_source.seek(before);
            return true;
        }
        const WordRun after = restOfLine();
        if (!statement.whole())
            return true;
        if (m_section == Section::settings)
        {
            logWarning("words that no setting reads were skipped: " + quoted(joined(first, after)) + ", left after " +
                       statement.name + at(first));
        }
        else
        {
            logError(parseError(first, after) + ", left after " + statement.name + at(first));
        }
        return true;
    }

    // --- The settings section.

    // Up to "end_init": "set" statements; every other word is skipped, and
    // each run of skipped words is named once, where it starts.
    bool readSettings()
    {
        constexpr const char* kSkipped = "words that no setting reads were skipped: ";
        WordRun skipped;
        mivoTextWord word;
        while (m_source.next(word))
        {
            if (word.text == "end_init" || word.text == "set")
                nameSkipped(kSkipped, skipped);
            if (word.text == "end_init")
                return true;
            if (word.text != "set")
                skipped.add(word);
            else if (!setting(word))
                return false;
        }
        nameSkipped(kSkipped, skipped);
        return textEndsBefore("end_init");
    }

    bool setting(const mivoTextWord& set)
    {
        Statement statement(set, "set");
        mivoTextWord key;
        if (argument(statement, key, "key"))
        {
            statement.name = "set " + mivoShownWord(key.text);
            int32_t value = 0;
            if (key.text == "timeLineAt" || key.text == "timeLineEnd" || key.text == "loop")
            {
                if (number(statement, value, "value"))
                    setValue(key.text, value, set);
            }
            else if (key.text == "requirements")
            {
                requirements(statement);
            }
            else
            {
                unknown(key);
                return true;
            }
        }
        return finish(statement);
    }

    void setValue(std::string_view key, int32_t value, const mivoTextWord& set)
    {
        if (key == "timeLineAt")
        {
            m_timeLine.timeLineAt = value;
            m_startSetAt = set.offset;
            // The frame restarts the clock once the production has loaded.
            if (value != 0)
                logWarning("set timeLineAt " + std::to_string(value) +
                           " takes no effect: the player starts the timeline at 0 once it has loaded" + at(set));
        }
        else if (key == "timeLineEnd")
        {
            m_timeLine.timeLineEnd = value;
            m_endSetAt = set.offset;
            recordEnd(m_timeLine, "set timeLineEnd", value, set);
        }
        else
        {
            m_timeLine.loop = value;
        }
    }

    void requirements(Statement& statement)
    {
        int32_t count = 0;
        if (!counted(statement, count))
            return;
        mivoTextWord word;
        mivoRenderer* renderer = m_use == Use::reload ? nullptr : mivoEngineServices::currentRenderer();
        int32_t names = 0;
        while (names < count)
        {
            if (!m_source.peek(word))
            {
                statement.state = Statement::State::ended;
                return;
            }
            if (isKeyword(word.text))
                break;
            m_source.next(word);
            ++names;
            if (renderer)
                renderer->addRequirement(std::string(word.text));
        }
        checkCount(statement, count, names, "name");
    }

    void checkTimeSpan()
    {
        if (m_timeLine.timeLineEnd >= m_timeLine.timeLineAt)
            return;
        const size_t setAt = std::max(m_startSetAt == kUnset ? 0 : m_startSetAt, m_endSetAt == kUnset ? 0 : m_endSetAt);
        logError("globalStart > globalEnd (" + std::to_string(m_timeLine.timeLineAt) + " > " +
                 std::to_string(m_timeLine.timeLineEnd) + ")" +
                 (m_startSetAt == kUnset && m_endSetAt == kUnset ? " in " + m_source.name() : at(setAt)));
    }

    void recordEnd(mivoEditorTimeLine& timeLine, std::string statement, int32_t value, const mivoTextWord& word)
    {
        auto setting = std::find_if(m_ends.begin(), m_ends.end(),
                                    [&](const EndSetting& end) { return end.timeLine == &timeLine; });
        if (setting == m_ends.end())
            setting = m_ends.insert(m_ends.end(), EndSetting{&timeLine, {}, 0, 0});
        setting->statement = std::move(statement);
        setting->value = value;
        setting->offset = word.offset;
    }

    // --- The command section.

    mivoStatus readCommands()
    {
        mivoTextWord word;
        while (m_source.next(word))
        {
            const std::string_view command = word.text;
            mivoStatus status;
            if (command == "end")
                return finishReading();
            if (command == "loadScene")
                status = loadScene(word);
            else if (command == "playScene")
                status = playScene(word);
            else if (command == "timeLine")
                status = selectTimeLine(word);
            else if (command == "loaderPointsTable" && m_use != Use::loadWithoutLoader)
                status = loaderPointsTable(word);
            else if (command == "loadLoaderScene" && m_use != Use::loadWithoutLoader)
                status = loadLoaderScene(word);
            else
                unknown(word);
            if (status.failed())
                return status;
        }
        textEndsBefore("end");
        return kFailed;
    }

    mivoStatus loaderPointsTable(const mivoTextWord& command)
    {
        Statement statement(command, "loaderPointsTable");
        int32_t count = 0;
        std::vector<float> points;
        mivoTextWord word;
        if (counted(statement, count))
        {
            while (statement.whole() && static_cast<int32_t>(points.size()) < count)
            {
                float point = 0.0f;
                if (!m_source.peek(word))
                    statement.state = Statement::State::ended;
                else if (isKeyword(word.text))
                    break;
                else if (number(statement, point, "value"))
                    points.push_back(point);
            }
            if (statement.whole())
                checkCount(statement, count, static_cast<int32_t>(points.size()), "value");
        }
        if (!finish(statement))
            return kFailed;
        if (statement.whole() && m_use != Use::reload)
        {
            m_timeLine.m_loaderPoints.insert(m_timeLine.m_loaderPoints.end(), points.begin(), points.end());
            m_timeLine.m_nextLoaderPoint = 0;
        }
        return mivoStatus();
    }

    mivoStatus loadLoaderScene(const mivoTextWord& command)
    {
        Statement statement(command, "loadLoaderScene");
        ScriptPath scenePath;
        std::string parent;
        std::string name;
        if (path(statement, scenePath, "path", false))
            readCamera(statement, parent, name);
        if (!finish(statement))
            return kFailed;
        if (!statement.whole() || m_use == Use::reload)
            return mivoStatus();
        if (loadingStopped(command))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return failure("no scene could be made for " + quotedWord(scenePath.path), command);
        if (scenes.load(scene, scenePath.path).failed())
        {
            scenes.destroy(scene);
            return failure("loader scene " + quotedWord(scenePath.path) + " could not be loaded", command);
        }
        if (mivoNodeContainer* previous = m_pipeline.loaderScene())
        {
            if (m_pipeline.currentScene() == previous)
                m_pipeline.setCurrentScene(nullptr);
            scenes.destroy(previous);
        }
        m_pipeline.setLoaderSceneName(scenePath.path);
        m_pipeline.setLoaderScene(scene);
        // A load that stopped for the end of the program left a part of
        // the scene, in which no camera is looked for.
        if (loadingStopped(command))
            return kFailed;
        m_pipeline.setLoaderCamera(findCamera(scene, scenePath.path, parent, name, command));
        const int32_t started = shellClock();
        scenes.prepare(scene, 0);
        scenes.setPrecompilingTime(scene, scenes.precompilingTime(scene) + clockDifference(shellClock(), started));
        if (loadingStopped(command))
            return kFailed;
        return mivoStatus();
    }

    mivoStatus loadScene(const mivoTextWord& command)
    {
        const auto stepFailure = [&] { return failure("the loading picture could not be drawn", command); };
        if (m_use != Use::reload && m_timeLine.m_loaderStepClock == -1)
        {
            m_timeLine.m_loaderStepping = true;
            m_timeLine.m_loaderStepClock = shellClock();
            if (m_timeLine.loaderStep().failed())
                return stepFailure();
        }
        Statement statement(command, "loadScene");
        ScriptPath scenePath;
        path(statement, scenePath, "path", true);
        if (!finish(statement))
            return kFailed;
        if (!statement.whole() || m_use == Use::reload)
            return mivoStatus();
        if (loadingStopped(command))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        const std::string& path = scenePath.path;

        if (mivoNodeContainer* loaded = findLoadedScene(m_pipeline, path))
        {
            const int32_t started = shellClock();
            if (scenes.loadScene(loaded, path).failed())
                return failure("scene " + quotedWord(path) + " could not be loaded again", command);
            const int32_t loading = clockDifference(shellClock(), started);
            scenes.setLoadingTime(loaded, loading);
            if (loadingStopped(command))
                return kFailed;
            if (m_timeLine.loaderStep().failed())
                return stepFailure();
            logInfo("Scene: " + path + " loaded in: " + secondsText(loading) + " seconds");
            return mivoStatus();
        }

        int32_t started = shellClock();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return failure("no scene could be made for " + quotedWord(path), command);
        if (scenes.load(scene, path).failed())
        {
            scenes.destroy(scene);
            return failure("scene " + quotedWord(path) + " could not be loaded", command);
        }
        m_pipeline.scenes().push_back(scene);
        const int32_t loading = clockDifference(shellClock(), started);
        scenes.setLoadingTime(scene, loading);
        if (loadingStopped(command))
            return kFailed;
        if (m_timeLine.loaderStep().failed())
            return stepFailure();
        logInfo("Scene: " + path + " loaded in: " + secondsText(loading) + " seconds");

        if (loadingStopped(command))
            return kFailed;
        started = shellClock();
        scenes.prepare(scene, 0);
        const int32_t precompiling = clockDifference(shellClock(), started);
        scenes.setPrecompilingTime(scene, precompiling);
        // Precompiling stops at its next node or program once the program
        // has been asked to end; what it left is never shown, only deleted.
        if (loadingStopped(command))
            return kFailed;
        if (m_timeLine.loaderStep().failed())
            return stepFailure();
        logInfo("Scene: " + path + " precompiled in: " + secondsText(precompiling) + " seconds");
        return mivoStatus();
    }

    mivoStatus playScene(const mivoTextWord& command)
    {
        Statement statement(command, "playScene");
        ScriptPath scenePath;
        std::string parent;
        std::string name;
        int32_t start = 0;
        int32_t offset = 0;
        int32_t end = 0;
        float speed = 1.0f;
        mivoTextWord word;
        if (path(statement, scenePath, "path", false))
        {
            // "null null": no scene, and the second word stands for the camera.
            if (scenePath.none)
                argument(statement, word, "camera");
            else
                readCamera(statement, parent, name);
        }
        number(statement, start, "start");
        number(statement, offset, "offset");
        number(statement, end, "end");
        number(statement, speed, "speed");
        if (!finish(statement))
            return kFailed;
        if (!statement.whole())
            return mivoStatus();

        mivoNodeContainer* scene = nullptr;
        if (!scenePath.none)
        {
            scene = findLoadedScene(m_pipeline, scenePath.path);
            if (!scene && m_use == Use::reload)
            {
                logError("couldn't find containerName " + quotedWord(scenePath.path) + at(command));
                return mivoStatus();
            }
            if (!scene)
                logWarning("scene " + quotedWord(scenePath.path) + " was never loaded, nothing is shown from " +
                           std::to_string(start) + " to " + std::to_string(end) + " ms" + at(command));
        }
        mivoDependencyNode* camera = findCamera(scene, scenePath.path, parent, name, command);
        checkPlays(*m_target, start, end, command);
        m_target->addEntry(start, offset, end, speed, scene, camera);
        return mivoStatus();
    }

    // "timeLine", a quoted name, the end in ms and, on the same line, "loop"
    // when the timeline starts again at its end: the timeline of that name,
    // made and registered by the pipeline when new, takes the playScene lines
    // that follow. The demo's own end and loop stay those of its settings
    // section, and a later line without "loop" leaves a timeline looping:
    // each is said at its line, with whether the player loops it. A reload
    // keeps the lines on its own timeline.
    mivoStatus selectTimeLine(const mivoTextWord& command)
    {
        Statement statement(command, "timeLine");
        ScriptPath name;
        int32_t end = 0;
        bool named = path(statement, name, "name", false);
        if (named && name.path.empty())
        {
            refuse(statement, "its name is empty", command);
            named = false;
        }
        if (named)
            statement.refusal = "timeLine " + quotedWord(name.path) + " keeps " + endAndLoop(name.path) + ": ";
        const bool ends = number(statement, end, "end");
        const bool loops = ends && takeWordOnLine("loop");
        if (!finish(statement))
            return kFailed;
        if (!named || m_use == Use::reload)
            return mivoStatus();
        m_target = m_pipeline.findOrAddTimeLine(name.path);
        NamedTimeLine& record = namedTimeLine(*m_target, command);
        if (!ends)
            return mivoStatus();
        const std::string line =
            "timeLine " + quotedWord(name.path) + " " + std::to_string(end) + (loops ? " loop" : "");
        if (m_target == &m_timeLine)
        {
            logWarning(line + " takes no effect: the demo keeps its end " + std::to_string(m_timeLine.timeLineEnd) +
                       " ms, as set timeLineEnd has it, and " + loopHeld(&m_timeLine) + at(command));
            return mivoStatus();
        }
        m_target->setEnd(end);
        recordEnd(*m_target, "timeLine " + quotedWord(name.path) + " end", end, command);
        record.endAt = command.offset;
        if (loops)
        {
            m_target->loop = 1;
            record.loopAt = command.offset;
        }
        else if (m_target->loop != 0)
        {
            // "loop" is never taken back: a second line that names the
            // timeline to go on filling it keeps it looping.
            logWarning(line + " keeps the timeline looping, " +
                       (record.loopAt == kUnset
                            ? std::string("as it was")
                            : "as line " + std::to_string(m_source.lineOf(record.loopAt)) + " set it") +
                       at(command));
        }
        return mivoStatus();
    }

    // The end and loop a timeline of the name has now, as a message says
    // what it keeps: "its end 60000 ms and does not loop".
    std::string endAndLoop(const std::string& name) const
    {
        const mivoEditorTimeLine* timeLine = m_pipeline.findTimeLine(name);
        const int32_t end = timeLine ? timeLine->timeLineEnd : mivoEditorTimeLine::kDefaultEnd;
        return "its end " + std::to_string(end) + " ms and " + loopHeld(timeLine);
    }

    // Whether the player starts the timeline (a new one when null) again at
    // its end, with what has it so where the timeline's own lines do not
    // say it: "loops, as the settings' loop 1 has it". The demo's own loop
    // is the script's "set loop".
    std::string loopHeld(const mivoEditorTimeLine* timeLine) const
    {
        const mivoInitializationFile& settings = m_pipeline.settings();
        const bool demo = timeLine == &m_timeLine;
        const int32_t own = timeLine ? timeLine->loop : 0;
        const std::string setLoop = "set loop " + std::to_string(own);
        const std::string settingsLoop = "the settings' loop " + std::to_string(settings.loop);
        if (!mivoEditorTimeLine::loopsAtEnd(own, settings))
        {
            if (own != 0 || settings.loop != 0)
                return "does not loop, as the settings' benchmark " + std::to_string(settings.benchmark) + " has it";
            return demo ? "does not loop, as neither set loop nor the settings' loop is on" : "does not loop";
        }
        if (own == 0)
            return "loops, as " + settingsLoop + " has it";
        if (!demo)
            return "loops";
        return "loops, as " + setLoop + (settings.loop != 0 ? " and " + settingsLoop + " have it" : " has it");
    }

    NamedTimeLine& namedTimeLine(mivoEditorTimeLine& timeLine, const mivoTextWord& command)
    {
        auto named = std::find_if(m_named.begin(), m_named.end(),
                                  [&](const NamedTimeLine& record) { return record.timeLine == &timeLine; });
        if (named == m_named.end())
            named = m_named.insert(m_named.end(), NamedTimeLine{&timeLine, command.offset, kUnset, kUnset});
        return *named;
    }

    // Reads the next word when it is `wanted` and on the line of the read position.
    bool takeWordOnLine(std::string_view wanted)
    {
        mivoTextWord word;
        const size_t before = m_source.position();
        if (m_source.nextOnLine(word) && word.text == wanted)
            return true;
        m_source.seek(before);
        return false;
    }

    // An entry that can never play is named: entryAt gives the first entry
    // that holds a time.
    void checkPlays(const mivoEditorTimeLine& timeLine, int32_t start, int32_t end, const mivoTextWord& command)
    {
        auto taken = m_taken.find(&timeLine);
        if (taken == m_taken.end())
            taken = m_taken.emplace(&timeLine, TakenSpans(timeLine)).first;
        const std::string entry = "the entry from " + std::to_string(start) + " to " + std::to_string(end) + " ms";
        if (end < start)
            logWarning(entry + " never plays: it ends before it starts" + at(command));
        else if (start < end && taken->second.covers(start, end))
            logWarning(entry + " never plays: the entries before it take its whole span" + at(command));
        taken->second.add(start, end);
    }

    // The camera node that a line's two camera words name in the scene, or
    // none. An unknown camera is reported, since nothing is then shown
    // through it; "null null" asks for none.
    mivoDependencyNode* findCamera(mivoNodeContainer* scene, const std::string& scenePath, const std::string& parent,
                                   const std::string& name, const mivoTextWord& command)
    {
        if (!scene)
            return nullptr;
        mivoDependencyNode* camera = mivoSceneSeam::instance().findNode(scene, name, parent);
        if (!camera && !(parent == "null" && name == "null"))
            logWarning("scene " + quotedWord(scenePath) + " has no camera " + mivoShownWord(name) + " under " +
                       mivoShownWord(parent) + ", nothing is shown through it" + at(command));
        return camera;
    }

    mivoStatus failure(const std::string& reason, const mivoTextWord& command)
    {
        logError(reason + at(command));
        return kFailed;
    }

    // Loading looks at the quit request between its steps (before a scene is
    // read, once it is read, before it is precompiled, after its
    // precompiling; reading a scene looks too, every few commands): once the
    // program has been asked to end, the reader stops there and fails,
    // logging where, and the message loop ends the program at once.
    bool loadingStopped(const mivoTextWord& command)
    {
        if (!mivoEngineServices::isQuitRequested())
            return false;
        logInfo("loading stopped, the program was asked to end" + at(command));
        return true;
    }

    // At "end": what follows it is named, then every end the entries raised
    // past the script's value and every named timeline whose end lies past
    // its entries; a load then drops the loader scene and logs the loading
    // times.
    mivoStatus finishReading()
    {
        WordRun after;
        mivoTextWord word;
        while (m_source.next(word))
            after.add(word);
        nameSkipped("words after \"end\" were not read: ", after);
        for (const EndSetting& setting : m_ends)
        {
            if (setting.timeLine->timeLineEnd > setting.value)
                logWarning(setting.statement + " " + std::to_string(setting.value) +
                           " takes no effect: the timeline's entries raise its end to " +
                           std::to_string(setting.timeLine->timeLineEnd) + at(setting.offset));
        }
        for (const NamedTimeLine& named : m_named)
            checkBlackTail(named);
        if (m_use != Use::reload)
            finishLoading();
        return mivoStatus();
    }

    // A timeline the script named shows black from its entries' end to its
    // own end (the default one when no line gave it an end): named at the
    // line that gave its end, or else where it was first named.
    void checkBlackTail(const NamedTimeLine& named)
    {
        const mivoEditorTimeLine& timeLine = *named.timeLine;
        if (&timeLine == &m_timeLine)
            return;
        int32_t entriesEnd = 0;
        for (const mivoEditorTimeLineNode& entry : timeLine)
            entriesEnd = std::max(entriesEnd, entry.end);
        if (timeLine.timeLineEnd <= entriesEnd)
            return;
        const std::string end = std::to_string(timeLine.timeLineEnd) + " ms";
        const std::string what = timeLine.empty() ? " has no entries: it shows black up to its end " + end
                                                  : " shows black from " + std::to_string(entriesEnd) +
                                                        " ms, where its entries end, to its end " + end;
        logWarning("timeLine " + quotedWord(timeLine.name()) + what +
                   at(named.endAt == kUnset ? named.namedAt : named.endAt));
    }

    void finishLoading()
    {
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        int64_t loading = 0;
        int64_t precompiling = 0;
        for (mivoNodeContainer* scene : m_pipeline.scenes())
        {
            loading += scenes.loadingTime(scene);
            precompiling += scenes.precompilingTime(scene);
        }
        if (mivoNodeContainer* loader = m_pipeline.loaderScene())
        {
            if (m_pipeline.currentScene() == loader)
                m_pipeline.setCurrentScene(nullptr);
            scenes.destroy(loader);
            m_pipeline.setLoaderScene(nullptr);
            m_pipeline.setLoaderCamera(nullptr);
        }
        const std::string rule(63, '-');
        logInfo("Total loading time: " + secondsText(loading) + " seconds");
        logInfo("Total precompiling time: " + secondsText(precompiling) + " seconds");
        logInfo(rule);
        logInfo("");
        logInfo(rule);
    }

    static constexpr size_t kUnset = std::string::npos;

    mivoEditorTimeLine& m_timeLine;
    mivoPreviewPipeline& m_pipeline;
    mivoTextSource m_source;
    const Use m_use;
    Section m_section = Section::outside;
    // The timeline that "playScene" lines fill: this one until a "timeLine"
    // line names another.
    mivoEditorTimeLine* m_target;
    size_t m_startSetAt = kUnset;
    size_t m_endSetAt = kUnset;
    std::vector<EndSetting> m_ends;
    std::vector<NamedTimeLine> m_named;
    std::map<const mivoEditorTimeLine*, TakenSpans> m_taken;
};

mivoStatus mivoEditorTimeLine::unserialize(std::istream& stream, bool skipLoader)
{
    const mivoPreviewPipeline* pipeline = scriptPipeline();
    return unserialize(stream, skipLoader, pipeline ? pipeline->settings().scriptFileName : std::string());
}

mivoStatus mivoEditorTimeLine::unserialize(std::istream& stream, bool skipLoader, const std::string& fileName)
{
    mivoPreviewPipeline* pipeline = scriptPipeline();
    if (!pipeline)
        return kFailed;
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    ScriptReader reader(*this, *pipeline, std::move(text), fileName,
                        skipLoader ? ScriptReader::Use::loadWithoutLoader : ScriptReader::Use::load);
    return reader.read();
}

mivoStatus mivoEditorTimeLine::reloadEntries(const std::string& path)
{
    std::string text;
    mivoPreviewPipeline* pipeline = scriptPipeline();
    if (!pipeline || stdioReadWholeFile(path, text, {kMaxScriptBytes, "timeline script", ""}) != mivoWholeFile::read)
        return kFailed;
    ScriptReader reader(*this, *pipeline, std::move(text), path, ScriptReader::Use::reload);
    return reader.read();
}

void mivoEditorTimeLine::serialize(std::ostream& out, const std::string& base)
{
    mivoPreviewPipeline* pipeline = scriptPipeline();
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    const auto relative = [&](const std::string& path) { return stripPathPrefix(path, base); };

    out << "init\n";
    out << "set timeLineAt " << timeLineAt << '\n';
    out << "set timeLineEnd " << timeLineEnd << '\n';
    out << "set loop " << loop << '\n';
    const std::map<std::string, int> noRequirements;
    const std::map<std::string, int>& requirements = pipeline ? pipeline->requirements() : noRequirements;
    out << "set requirements " << requirements.size();
    std::size_t index = 0;
    for (const auto& requirement : requirements)
    {
        out << (index > 0 && index % 4 == 0 ? "\n\t\t" : " ") << requirement.first;
        ++index;
    }
    out << '\n';
    out << "end_init\n\nbegin\n";

    if (pipeline && !pipeline->loaderSceneName().empty())
    {
        const std::vector<float> shares = loaderShares();
        out << "loaderPointsTable " << shares.size() << ' ';
        for (std::size_t i = 0; i < shares.size(); ++i)
            out << (i > 0 && i % 8 == 0 ? "\n\t\t" : " ") << shares[i];
        out << "\n\n";
        out << "loadLoaderScene \"" << relative(pipeline->loaderSceneName()) << "\" "
            << cameraWords(pipeline->loaderCamera()) << '\n';
    }
    if (pipeline)
    {
        for (mivoNodeContainer* scene : pipeline->scenes())
            out << "loadScene \"" << relative(scenes.scriptPath(scene)) << "\"\n";
    }
    out << '\n';

    for (const mivoEditorTimeLineNode& entry : *this)
    {
        if (entry.scene)
            out << "playScene \"" << relative(scenes.scriptPath(entry.scene)) << "\" " << cameraWords(entry.camera)
                << ' ';
        else
            out << "playScene null null ";
        out << entry.start << ' ' << entry.offset << ' ' << entry.end << ' ' << entry.speed << '\n';
    }
    out << "end\n";
}
