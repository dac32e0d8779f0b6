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

#include <istream>
#include <ostream>
#include <sstream>

namespace
{
const mivoStatus kFailed(mivoStatus::kFailure);

mivoPreviewPipeline* currentPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}

bool skipTo(std::istream& in, const char* wanted)
{
    std::string word;
    while (in >> word)
    {
        if (word == wanted)
            return true;
    }
    return false;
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

mivoDependencyNode* findCamera(mivoNodeContainer* scene, const PlaySceneLine& line)
{
    return scene ? mivoSceneSeam::instance().findNode(scene, line.cameraName, line.cameraPath) : nullptr;
}

// Reads the settings section up to "end_init"; false when the text ends first.
// The reloading reader takes only the three timeline keys and skips the rest
// quietly.
bool readSettings(std::istream& in, mivoEditorTimeLine& timeLine, bool reloading)
{
    std::string word;
    while (in >> word)
    {
        if (word == "end_init")
            return true;
        if (word != "set")
            continue;
        std::string key;
        if (!(in >> key))
            return false;
        if (key == "timeLineAt" || key == "timeLineEnd" || key == "loop")
        {
            int32_t& field = key == "timeLineAt"    ? timeLine.timeLineAt
                             : key == "timeLineEnd" ? timeLine.timeLineEnd
                                                    : timeLine.loop;
            int32_t value = 0;
            if (!(in >> value))
                return false;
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
                return false;
            for (int32_t i = 0; i < count; ++i)
            {
                std::string name;
                if (!(in >> name))
                    return false;
                if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
                    renderer->addRequirement(name);
            }
        }
        else
        {
            logError("ParseError: " + key);
        }
    }
    return false;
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
    if (!stdioReadWholeFile("loaderTable.txt", text))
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
    static mivoStatus loaderPointsTable(mivoEditorTimeLine& timeLine, std::istream& in)
    {
        int32_t count = 0;
        if (!(in >> count))
            return kFailed;
        for (int32_t i = 0; i < count; ++i)
        {
            float point = 0.0f;
            if (!(in >> point))
                return kFailed;
            timeLine.m_loaderPoints.push_back(point);
        }
        timeLine.m_nextLoaderPoint = 0;
        return mivoStatus();
    }

    static mivoStatus loadLoaderScene(mivoPreviewPipeline& pipeline, std::istream& in)
    {
        PlaySceneLine line;
        if (!readPath(in, line.scene) || !(in >> line.cameraPath >> line.cameraName))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return kFailed;
        if (scenes.load(scene, line.scene.path).failed())
        {
            scenes.destroy(scene);
            return kFailed;
        }
        if (mivoNodeContainer* previous = pipeline.loaderScene())
        {
            if (pipeline.currentScene() == previous)
                pipeline.setCurrentScene(nullptr);
            scenes.destroy(previous);
        }
        pipeline.setLoaderSceneName(line.scene.path);
        pipeline.setLoaderScene(scene);
        pipeline.setLoaderCamera(findCamera(scene, line));
        const int32_t started = shellClock();
        scenes.prepare(scene, 0);
        scenes.setPrecompilingTime(scene, scenes.precompilingTime(scene) + clockDifference(shellClock(), started));
        return mivoStatus();
    }

    static mivoStatus loadScene(mivoEditorTimeLine& timeLine, mivoPreviewPipeline& pipeline, std::istream& in)
    {
        if (timeLine.m_loaderStepClock == -1)
        {
            timeLine.m_loaderStepping = true;
            timeLine.m_loaderStepClock = shellClock();
            if (timeLine.loaderStep().failed())
                return kFailed;
        }
        ScriptPath path;
        if (!readPath(in, path))
            return kFailed;
        mivoSceneSeam& scenes = mivoSceneSeam::instance();

        if (mivoNodeContainer* loaded = findLoadedScene(pipeline, path.path))
        {
            const int32_t started = shellClock();
            if (scenes.loadScene(loaded, path.path).failed())
                return kFailed;
            const int32_t loading = clockDifference(shellClock(), started);
            scenes.setLoadingTime(loaded, loading);
            if (timeLine.loaderStep().failed())
                return kFailed;
            logInfo("Scene: " + path.path + " loaded in: " + secondsText(loading) + " seconds");
            return mivoStatus();
        }

        int32_t started = shellClock();
        mivoNodeContainer* scene = scenes.create();
        if (!scene)
            return kFailed;
        if (scenes.load(scene, path.path).failed())
        {
            scenes.destroy(scene);
            return kFailed;
        }
        pipeline.scenes().push_back(scene);
        const int32_t loading = clockDifference(shellClock(), started);
        scenes.setLoadingTime(scene, loading);
        if (timeLine.loaderStep().failed())
            return kFailed;
        logInfo("Scene: " + path.path + " loaded in: " + secondsText(loading) + " seconds");

        started = shellClock();
        scenes.prepare(scene, 0);
        const int32_t precompiling = clockDifference(shellClock(), started);
        scenes.setPrecompilingTime(scene, precompiling);
        if (timeLine.loaderStep().failed())
            return kFailed;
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
    mivoPreviewPipeline* pipeline = currentPipeline();
    if (!pipeline || !skipTo(in, "init") || !readSettings(in, *this, false))
        return kFailed;
    checkTimeSpan(*this);
    if (!skipTo(in, "begin"))
        return kFailed;
    m_loaderStepping = false;

    std::string command;
    while (in >> command)
    {
        mivoStatus status;
        if (command == "end")
        {
            ScriptReader::finish(*pipeline);
            return mivoStatus();
        }
        if (command == "loadScene")
        {
            status = ScriptReader::loadScene(*this, *pipeline, in);
        }
        else if (command == "playScene")
        {
            PlaySceneLine line;
            if (!readPlayScene(in, line))
                return kFailed;
            mivoNodeContainer* scene = line.scene.none ? nullptr : findLoadedScene(*pipeline, line.scene.path);
            addEntry(line.start, line.offset, line.end, line.speed, scene, findCamera(scene, line));
        }
        else if (!skipLoader && command == "loaderPointsTable")
        {
            status = ScriptReader::loaderPointsTable(*this, in);
        }
        else if (!skipLoader && command == "loadLoaderScene")
        {
            status = ScriptReader::loadLoaderScene(*pipeline, in);
        }
        else
        {
            logError("ParseError: " + command);
        }
        if (status.failed())
            return status;
    }
    return kFailed;
}

mivoStatus mivoEditorTimeLine::reloadEntries(const std::string& path)
{
    std::string text;
    mivoPreviewPipeline* pipeline = currentPipeline();
    if (!pipeline || !stdioReadWholeFile(path, text))
        return kFailed;
    std::istringstream in(text);
    if (!skipTo(in, "init") || !readSettings(in, *this, true))
        return kFailed;
    checkTimeSpan(*this);
    if (!skipTo(in, "begin"))
        return kFailed;

    std::string word;
    while (in >> word)
    {
        if (word == "end")
            return mivoStatus();
        if (word != "playScene")
            continue;
        PlaySceneLine line;
        if (!readPlayScene(in, line))
            return kFailed;
        mivoNodeContainer* scene = line.scene.none ? nullptr : findLoadedScene(*pipeline, line.scene.path);
        if (!scene && !line.scene.none)
        {
            logError("couldn't find containerName");
            continue;
        }
        addEntry(line.start, line.offset, line.end, line.speed, scene, findCamera(scene, line));
    }
    return kFailed;
}

void mivoEditorTimeLine::serialize(std::ostream& out, const std::string& base)
{
    mivoPreviewPipeline* pipeline = currentPipeline();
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
