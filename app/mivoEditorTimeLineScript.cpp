// The timeline script: its reader, which also loads the scenes, and its writer.
//
// The text is words separated by white space. Settings come between "init"
// and "end_init", commands between "begin" and "end":
//   loaderPointsTable n p1 .. pn
//   loadLoaderScene "path" cameraParentPath cameraName
//   loadScene "path"
//   playScene "path" cameraParentPath cameraName start offset end speed
// A quoted path may span several words. Whenever the text ends before the
// reader is done, reading fails.

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoShellClock.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "core/mivoStdioFile.h"
#include "render/mivoRenderer.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

namespace
{
const mivoStatus kFailed(mivoStatus::kFailure);

mivoPreviewPipeline* scriptPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}

// A scene path of the script. An entry without a scene is written as the
// unquoted word "null" followed by one more "null" in place of the camera.
struct ScriptPath
{
    std::string path;
    bool none = false;
};

// A quoted path is joined from its words with single blanks, without its
// quotes; an unquoted word is taken as it is.
bool readPath(std::istream& in, ScriptPath& out)
{
    std::string joined;
    if (!(in >> joined))
        return false;
    out.none = false;
    if (joined.front() != '"')
    {
        out.path = joined;
        out.none = joined == "null";
        return true;
    }
    while (joined.size() < 2 || joined.back() != '"')
    {
        std::string word;
        if (!(in >> word))
            return false;
        joined += ' ';
        joined += word;
    }
    out.path = joined.substr(1, joined.size() - 2);
    return true;
}

struct PlaySceneLine
{
    ScriptPath scene;
    std::string cameraPath;
    std::string cameraName;
    int32_t start = 0;
    int32_t offset = 0;
    int32_t end = 0;
    float speed = 1.0f;
};

bool readPlayScene(std::istream& in, PlaySceneLine& line)
{
    if (!readPath(in, line.scene))
        return false;
    if (line.scene.none)
    {
        if (!(in >> line.cameraName))
            return false;
        line.cameraName.clear();
    }
    else if (!(in >> line.cameraPath >> line.cameraName))
    {
        return false;
    }
    return static_cast<bool>(in >> line.start >> line.offset >> line.end >> line.speed);
}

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

// Where a statement of the script starts: its offset in the text and its
// first word. Messages name the line it is on.
struct Statement
{
    std::streamoff at = -1;
    std::string word;

    // Marks the statement whose first word was just read.
    void begin(std::istream& in, const std::string& first)
    {
        word = first;
        const std::streamoff end = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        at = end < 0 ? -1 : end - static_cast<std::streamoff>(first.size());
    }
};

// How far the text behind a stream has been counted in lines: kept in the
// stream itself, so that messages on many lines of one script cost one pass.
const int kCountedTo = std::ios_base::xalloc();
const int kLineNumber = std::ios_base::xalloc();
const int kLineStart = std::ios_base::xalloc();

bool blank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "line N (its text)" for offset `at` of the text behind `in`; for -1, the
// last line that holds a word. Empty when the text cannot be read again (a
// stream that does not seek). The reading position is kept.
std::string describeLine(std::istream& in, std::streamoff at)
{
    std::streambuf& buffer = *in.rdbuf();
    const std::streampos resume = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (resume == std::streampos(-1))
        return std::string();
    constexpr int kEnd = std::char_traits<char>::eof();

    long number = 1;
    std::streamoff lineStart = 0;
    if (at >= 0)
    {
        // Statements come in text order: count on from where the last look ended.
        std::streamoff offset = 0;
        if (in.iword(kCountedTo) <= at)
        {
            offset = in.iword(kCountedTo);
            number = std::max(in.iword(kLineNumber), 1L);
            lineStart = in.iword(kLineStart);
        }
        if (buffer.pubseekpos(offset, std::ios_base::in) != std::streampos(offset))
            return std::string();
        for (int c = 0; offset < at && (c = buffer.sbumpc()) != kEnd; ++offset)
        {
            if (c == '\n')
            {
                ++number;
                lineStart = offset + 1;
            }
        }
        in.iword(kCountedTo) = offset;
        in.iword(kLineNumber) = number;
        in.iword(kLineStart) = lineStart;
    }
    else
    {
        // The end of the text: the last line with a word on it.
        if (buffer.pubseekpos(0, std::ios_base::in) != std::streampos(0))
            return std::string();
        long line = 1;
        std::streamoff start = 0;
        std::streamoff offset = 0;
        for (int c = buffer.sbumpc(); c != kEnd; c = buffer.sbumpc(), ++offset)
        {
            if (c == '\n')
            {
                ++line;
                start = offset + 1;
            }
            else if (!blank(c))
            {
                number = line;
                lineStart = start;
            }
        }
    }

    std::string text;
    buffer.pubseekpos(lineStart, std::ios_base::in);
    for (int c = buffer.sbumpc(); c != kEnd && c != '\n'; c = buffer.sbumpc())
        text += static_cast<char>(c);
    buffer.pubseekpos(resume, std::ios_base::in);
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    text = first < last ? std::string(first, last) : std::string();
    return "line " + std::to_string(number) + (text.empty() ? std::string() : " (" + text + ")");
}

// "timeline script, line N (its text)", or without the line when it is unknown.
std::string scriptPlace(std::istream& in, std::streamoff at)
{
    const std::string line = describeLine(in, at);
    return line.empty() ? std::string("timeline script") : "timeline script, " + line;
}

// Logs why the script could not be read, with the line it stopped at.
mivoStatus scriptFailure(std::istream& in, std::streamoff at, const std::string& reason)
{
    logError(scriptPlace(in, at) + ": " + reason);
    return kFailed;
}

// Loading looks at the quit request between its steps (before a scene is
// read, once it is read, before it is precompiled, after its precompiling;
// reading a scene looks too, every few commands): once the program
// has been asked to end, the reader stops there and fails, logging where,
// and the message loop ends the program at once.
bool loadingStopped(std::istream& in, const Statement& statement)
{
    if (!mivoEngineServices::isQuitRequested())
        return false;
    logInfo(scriptPlace(in, statement.at) + ": loading stopped, the program was asked to end");
    return true;
}

// A statement whose words could not all be read: the text ended, or a
// number was wanted and the word was none (or out of range).
mivoStatus statementFailure(std::istream& in, const Statement& statement)
{
    const bool ended = in.eof();
    return scriptFailure(in, statement.at,
                         ended ? "the text ends inside \"" + statement.word + "\""
                               : "\"" + statement.word + "\" has a value that is not a valid number");
}

// The camera node that a line's two camera words name in the scene, or none.
// An unknown camera is reported, since nothing is then shown through it;
// "null null" asks for none.
mivoDependencyNode* findCamera(mivoNodeContainer* scene, const PlaySceneLine& line, std::istream& in,
                               const Statement& statement)
{
    if (!scene)
        return nullptr;
    mivoDependencyNode* camera = mivoSceneSeam::instance().findNode(scene, line.cameraName, line.cameraPath);
    if (!camera && !(line.cameraPath == "null" && line.cameraName == "null"))
    {
        logWarning(scriptPlace(in, statement.at) + ": scene \"" + line.scene.path + "\" has no camera " +
                   line.cameraName + " under " + line.cameraPath + ", nothing is shown through it");
    }
    return camera;
}

// Reads the settings section up to "end_init"; a failure (the text ends
// first, a value that is no number) is logged. The reloading reader takes
// only the three timeline keys and skips the rest quietly.
mivoStatus readSettings(std::istream& in, mivoEditorTimeLine& timeLine, bool reloading)
{
    std::string word;
    while (in >> word)
    {
        if (word == "end_init")
            return mivoStatus();
        if (word != "set")
            continue;
        Statement statement;
        statement.begin(in, word);
        std::string key;
        if (!(in >> key))
            return statementFailure(in, statement);
        statement.word = "set " + key;
        if (key == "timeLineAt" || key == "timeLineEnd" || key == "loop")
        {
            int32_t& field = key == "timeLineAt"    ? timeLine.timeLineAt
                             : key == "timeLineEnd" ? timeLine.timeLineEnd
                                                    : timeLine.loop;
            int32_t value = 0;
            if (!(in >> value))
                return statementFailure(in, statement);
            field = value;
        }
        else if (reloading)
        {
            continue;
        }
        else if (key == "requirements")
        {
            int32_t count = 0;
            if (!(in >> count))
                return statementFailure(in, statement);
            for (int32_t i = 0; i < count; ++i)
            {
                std::string name;
                if (!(in >> name))
                    return statementFailure(in, statement);
                if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
                    renderer->addRequirement(name);
            }
        }
        else
        {
            logError("ParseError: " + key);
        }
    }
    return scriptFailure(in, -1, "the text ends before \"end_init\"");
}

// Skips to `wanted`; a text that ends first is logged.
mivoStatus skipTo(std::istream& in, const char* wanted)
{
    std::string word;
    while (in >> word)
    {
        if (word == wanted)
            return mivoStatus();
    }
    return scriptFailure(in, -1, std::string("the text ends before \"") + wanted + "\"");
}

void checkTimeSpan(const mivoEditorTimeLine& timeLine)
{
    if (timeLine.timeLineEnd < timeLine.timeLineAt)
        logError("globalStart > globalEnd");
}

std::string cameraWords(mivoDependencyNode* camera)
{
    if (!camera)
        return "null null";
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    return scenes.nodePathName(camera) + " " + scenes.nodeName(camera);
}

// The loader-step durations of "loaderTable.txt" as shares of their sum; no
// values when the file is missing.
std::vector<float> loaderShares()
{
    std::vector<float> values;
    std::string text;
    const mivoFileBound bound{mivoEditorTimeLine::kMaxLoaderTableBytes, "loader table", ""};
    if (stdioReadWholeFile("loaderTable.txt", text, bound) != mivoWholeFile::read)
        return values;
    std::istringstream in(text);
    int32_t count = 0;
    in >> count;
    float sum = 0.0f;
    float value = 0.0f;
    while (static_cast<int32_t>(values.size()) < count && in >> value)
    {
        values.push_back(value);
        sum += value;
    }
    if (values.empty())
        return values;
    if (!(sum > 0.0f))
    {
        // Dividing by the sum would write NaN, which the reader cannot read.
        logWarning("loaderTable.txt: the loading times add up to nothing, loader points written as equal shares");
        for (float& value : values)
            value = 1.0f / static_cast<float>(values.size());
        return values;
    }
    for (float& value : values)
        value /= sum;
    return values;
}
} // namespace

struct mivoEditorTimeLine::ScriptReader
{
    static mivoStatus loaderPointsTable(mivoEditorTimeLine& timeLine, std::istream& in, const Statement& statement)
    {
        int32_t count = 0;
        if (!(in >> count))
            return statementFailure(in, statement);
        for (int32_t i = 0; i < count; ++i)
        {
            float point = 0.0f;
            if (!(in >> point))
                return statementFailure(in, statement);
            timeLine.m_loaderPoints.push_back(point);
        }
        timeLine.m_nextLoaderPoint = 0;
        return mivoStatus();
    }

    static mivoStatus loadLoaderScene(mivoPreviewPipeline& pipeline, std::istream& in, const Statement& statement)
    {
        PlaySceneLine line;
        if (!readPath(in, line.scene) || !(in >> line.cameraPath >> line.cameraName))
            return statementFailure(in, statement);
        if (loadingStopped(in, statement))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return scriptFailure(in, statement.at, "no scene could be made for \"" + line.scene.path + "\"");
        if (scenes.load(scene, line.scene.path).failed())
        {
            scenes.destroy(scene);
            return scriptFailure(in, statement.at, "loader scene \"" + line.scene.path + "\" could not be loaded");
        }
        if (mivoNodeContainer* previous = pipeline.loaderScene())
        {
            if (pipeline.currentScene() == previous)
                pipeline.setCurrentScene(nullptr);
            scenes.destroy(previous);
        }
        pipeline.setLoaderSceneName(line.scene.path);
        pipeline.setLoaderScene(scene);
        // A load that stopped for the end of the program left a part of
        // the scene, in which no camera is looked for.
        if (loadingStopped(in, statement))
            return kFailed;
        pipeline.setLoaderCamera(findCamera(scene, line, in, statement));
        const int32_t started = shellClock();
        scenes.prepare(scene, 0);
        scenes.setPrecompilingTime(scene, scenes.precompilingTime(scene) + clockDifference(shellClock(), started));
        if (loadingStopped(in, statement))
            return kFailed;
        return mivoStatus();
    }

    static mivoStatus loadScene(mivoEditorTimeLine& timeLine, mivoPreviewPipeline& pipeline, std::istream& in,
                                const Statement& statement)
    {
        const auto stepFailure = [&]
        { return scriptFailure(in, statement.at, "the loading picture could not be drawn"); };
        if (timeLine.m_loaderStepClock == -1)
        {
            timeLine.m_loaderStepping = true;
            timeLine.m_loaderStepClock = shellClock();
            if (timeLine.loaderStep().failed())
                return stepFailure();
        }
        ScriptPath path;
        if (!readPath(in, path))
            return statementFailure(in, statement);
        if (loadingStopped(in, statement))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();

        if (mivoNodeContainer* loaded = findLoadedScene(pipeline, path.path))
        {
            const int32_t started = shellClock();
            if (scenes.loadScene(loaded, path.path).failed())
                return scriptFailure(in, statement.at, "scene \"" + path.path + "\" could not be loaded again");
            const int32_t loading = clockDifference(shellClock(), started);
            scenes.setLoadingTime(loaded, loading);
            if (loadingStopped(in, statement))
                return kFailed;
            if (timeLine.loaderStep().failed())
                return stepFailure();
            logInfo("Scene: " + path.path + " loaded in: " + secondsText(loading) + " seconds");
            return mivoStatus();
        }

        int32_t started = shellClock();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return scriptFailure(in, statement.at, "no scene could be made for \"" + path.path + "\"");
        if (scenes.load(scene, path.path).failed())
        {
            scenes.destroy(scene);
            return scriptFailure(in, statement.at, "scene \"" + path.path + "\" could not be loaded");
        }
        pipeline.scenes().push_back(scene);
        const int32_t loading = clockDifference(shellClock(), started);
        scenes.setLoadingTime(scene, loading);
        if (loadingStopped(in, statement))
            return kFailed;
        if (timeLine.loaderStep().failed())
            return stepFailure();
        logInfo("Scene: " + path.path + " loaded in: " + secondsText(loading) + " seconds");

        if (loadingStopped(in, statement))
            return kFailed;
        started = shellClock();
        scenes.prepare(scene, 0);
        const int32_t precompiling = clockDifference(shellClock(), started);
        scenes.setPrecompilingTime(scene, precompiling);
        // Precompiling stops at its next node or program once the program
        // has been asked to end; what it left is never shown, only deleted.
        if (loadingStopped(in, statement))
            return kFailed;
        if (timeLine.loaderStep().failed())
            return stepFailure();
        logInfo("Scene: " + path.path + " precompiled in: " + secondsText(precompiling) + " seconds");
        return mivoStatus();
    }

    static void finish(mivoPreviewPipeline& pipeline)
    {
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        int64_t loading = 0;
        int64_t precompiling = 0;
        for (mivoNodeContainer* scene : pipeline.scenes())
        {
            loading += scenes.loadingTime(scene);
            precompiling += scenes.precompilingTime(scene);
        }
        if (mivoNodeContainer* loader = pipeline.loaderScene())
        {
            if (pipeline.currentScene() == loader)
                pipeline.setCurrentScene(nullptr);
            scenes.destroy(loader);
            pipeline.setLoaderScene(nullptr);
            pipeline.setLoaderCamera(nullptr);
        }
        const std::string rule(63, '-');
        logInfo("Total loading time: " + secondsText(loading) + " seconds");
        logInfo("Total precompiling time: " + secondsText(precompiling) + " seconds");
        logInfo(rule);
        logInfo("");
        logInfo(rule);
    }
};

mivoStatus mivoEditorTimeLine::unserialize(std::istream& in, bool skipLoader)
{
    mivoPreviewPipeline* pipeline = scriptPipeline();
    if (!pipeline || skipTo(in, "init").failed() || readSettings(in, *this, false).failed())
        return kFailed;
    checkTimeSpan(*this);
    if (skipTo(in, "begin").failed())
        return kFailed;
    m_loaderStepping = false;

    // "playScene" lines fill this timeline until a "timeLine" line names another.
    mivoEditorTimeLine* target = this;
    std::string command;
    while (in >> command)
    {
        mivoStatus status;
        Statement statement;
        statement.begin(in, command);
        if (command == "end")
        {
            ScriptReader::finish(*pipeline);
            return mivoStatus();
        }
        if (command == "loadScene")
        {
            status = ScriptReader::loadScene(*this, *pipeline, in, statement);
        }
        else if (command == "playScene")
        {
            PlaySceneLine line;
            if (!readPlayScene(in, line))
                return statementFailure(in, statement);
            mivoNodeContainer* scene = nullptr;
            if (!line.scene.none)
            {
                scene = findLoadedScene(*pipeline, line.scene.path);
                if (!scene)
                {
                    logWarning(scriptPlace(in, statement.at) + ": scene \"" + line.scene.path +
                               "\" was never loaded, nothing is shown from " + std::to_string(line.start) + " to " +
                               std::to_string(line.end) + " ms");
                }
            }
            target->addEntry(line.start, line.offset, line.end, line.speed, scene,
                             findCamera(scene, line, in, statement));
        }
        else if (command == "timeLine")
        {
            // "timeLine", a quoted name and the end in ms: the timeline of
            // that name, made and registered by the pipeline when new.
            ScriptPath name;
            int32_t end = 0;
            if (!readPath(in, name) || !(in >> end) || name.path.empty())
                return statementFailure(in, statement);
            target = pipeline->findOrAddTimeLine(name.path);
            if (target != this)
                target->setEnd(end);
        }
        else if (!skipLoader && command == "loaderPointsTable")
        {
            status = ScriptReader::loaderPointsTable(*this, in, statement);
        }
        else if (!skipLoader && command == "loadLoaderScene")
        {
            status = ScriptReader::loadLoaderScene(*pipeline, in, statement);
        }
        else
        {
            logError("ParseError: " + command);
        }
        if (status.failed())
            return status;
    }
    return scriptFailure(in, -1, "the text ends before \"end\"");
}

mivoStatus mivoEditorTimeLine::reloadEntries(const std::string& path)
{
    std::string text;
    mivoPreviewPipeline* pipeline = scriptPipeline();
    if (!pipeline || stdioReadWholeFile(path, text, {kMaxScriptBytes, "timeline script", ""}) != mivoWholeFile::read)
        return kFailed;
    std::istringstream in(text);
    if (skipTo(in, "init").failed() || readSettings(in, *this, true).failed())
        return kFailed;
    checkTimeSpan(*this);
    if (skipTo(in, "begin").failed())
        return kFailed;

    std::string word;
    while (in >> word)
    {
        if (word == "end")
            return mivoStatus();
        if (word != "playScene")
            continue;
        Statement statement;
        statement.begin(in, word);
        PlaySceneLine line;
        if (!readPlayScene(in, line))
            return statementFailure(in, statement);
        mivoNodeContainer* scene = line.scene.none ? nullptr : findLoadedScene(*pipeline, line.scene.path);
        if (!scene && !line.scene.none)
        {
            logError("couldn't find containerName");
            continue;
        }
        addEntry(line.start, line.offset, line.end, line.speed, scene, findCamera(scene, line, in, statement));
    }
    return scriptFailure(in, -1, "the text ends before \"end\"");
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
