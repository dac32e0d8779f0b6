// The scenes of the sample production, loaded from data/ whole and then with
// one fault put at a line. Each kind of fault is put at the first line of
// each command kind (and at the last create line) once, in one of the scenes
// that have it, the small scenes taking more.
// Either a scene reads as before, or a line of the log names the scene and
// the line of the fault; the lines after the fault are read as in the
// unchanged scene (compared node by node, values as stored), except the body
// of an if that no endif closes, which the naming line says was skipped.

#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProductionSceneFixture.h"
#include "tests/support/mivoSceneSnapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace
{
// A scene's two files as the tests change them, the script split into lines
// (without their line ends).
struct SceneFiles
{
    std::vector<std::string> lines;
    std::string companion;

    std::string text(const char* lineEnd = "\n") const
    {
        std::string joined;
        for (const std::string& line : lines)
            joined += line + lineEnd;
        return joined;
    }
};

std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

std::string firstWord(const std::string& line)
{
    const std::vector<std::string> words = wordsOf(line);
    return words.empty() ? std::string() : words.front();
}

// The keywords of the production's command lines.
const std::set<std::string> kCommandKinds = {"setConfig", "CN", "SA", "AA", "AI", "CDA", "CA", "PA"};

// What a fault leaves as it was.
enum class Kept
{
    // The whole scene.
    everything,
    // Every node but those the faulty line acts on: the node its lines
    // went to, the nodes it names by id, and the DAG children of a node it
    // creates.
    allButWhatTheLineActsOn,
    // What the script before the faulty line makes: the script after it
    // was skipped.
    whatWasBefore,
};

// One way to put a fault into a scene: the changed files for a line (from
// 0) of a command, with the line (from 1) that names the fault in the log.
struct Mutation
{
    const char* name;
    std::function<SceneFiles(const SceneFiles& scene, size_t line, int32_t& namedLine)> apply;
    // Whether the log must name the fault's line: a fault that changes
    // nothing the scene reads needs no name.
    bool named;
    Kept kept;
    // A text the naming line holds, when one is asked for.
    const char* naming = nullptr;
};

SceneFiles misspelt(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    std::string& text = changed.lines[line];
    const size_t start = text.find_first_not_of(" \t");
    const size_t end = text.find_first_of(" \t", start);
    const std::string keyword = text.substr(start, end - start);
    text.insert(end == std::string::npos ? text.size() : end, 1, keyword.back());
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

// Puts a line of its own before the line.
std::function<SceneFiles(const SceneFiles&, size_t, int32_t&)> inserted(const std::string& newLine)
{
    return [newLine](const SceneFiles& scene, size_t line, int32_t& namedLine)
    {
        SceneFiles changed = scene;
        changed.lines.insert(changed.lines.begin() + static_cast<std::ptrdiff_t>(line), newLine);
        namedLine = static_cast<int32_t>(line) + 1;
        return changed;
    };
}

// The text is written with a CR alone ending the line, or every line before it.
SceneFiles endedByCarriageReturn(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    changed.lines[line] += "\r" + changed.lines[line + 1];
    changed.lines.erase(changed.lines.begin() + static_cast<std::ptrdiff_t>(line) + 1);
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

SceneFiles misspeltAfterCarriageReturns(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = misspelt(scene, line, namedLine);
    std::string joined;
    for (size_t i = 0; i < line; ++i)
        joined += changed.lines[i] + "\r";
    changed.lines.erase(changed.lines.begin(), changed.lines.begin() + static_cast<std::ptrdiff_t>(line));
    changed.lines.front().insert(0, joined);
    return changed;
}

const Mutation kMutations[] = {
    {"misspelt keyword", misspelt, true, Kept::allButWhatTheLineActsOn},
    {"else without if", inserted("else"), true, Kept::everything},
    {"endif without if", inserted("endif;"), true, Kept::everything},
    {"if left open, true", inserted("defValue int mivoOpen 1 ; if mivoOpen ;"), true, Kept::everything},
    {"if left open, false", inserted("defValue int mivoOpen 0 ; if mivoOpen ;"), true, Kept::whatWasBefore,
     "skipped to its end"},
    {"line ended by CR alone", endedByCarriageReturn, false, Kept::everything},
    {"misspelt keyword after lines ended by CR alone", misspeltAfterCarriageReturns, true,
     Kept::allButWhatTheLineActsOn},
};

// The production's scenes: the folders of data/mivo holding a script of their name.
std::vector<std::string> productionScenes()
{
    namespace fs = std::filesystem;
    std::vector<std::string> scenes;
    for (const fs::directory_entry& folder : fs::directory_iterator(mivoProductionData::dataFolder() + "/mivo"))
    {
        const std::string name = folder.path().filename().string();
        if (fs::exists(folder.path() / (name + ".pa")))
            scenes.push_back(name);
    }
    std::sort(scenes.begin(), scenes.end());
    return scenes;
}

SceneFiles sceneFiles(const std::string& folder, const std::string& scene)
{
    const std::string base = folder + "/mivo/" + scene + "/" + scene;
    SceneFiles files;
    std::ifstream script(base + ".pa", std::ios::binary);
    std::string line;
    while (std::getline(script, line))
        files.lines.push_back(line);
    std::ifstream companion(base + ".pb", std::ios::binary);
    files.companion.assign(std::istreambuf_iterator<char>(companion), std::istreambuf_iterator<char>());
    return files;
}

// The lines (from 0) a fault is put at: the first of each command kind and
// the last create line, named by their kind.
std::map<std::string, size_t> sampledLines(const SceneFiles& scene)
{
    std::map<std::string, size_t> sampled;
    for (size_t line = 0; line + 1 < scene.lines.size(); ++line)
    {
        const std::string kind = firstWord(scene.lines[line]);
        if (!kCommandKinds.count(kind))
            continue;
        sampled.emplace(kind, line);
        if (kind == "CN")
            sampled["last CN"] = line;
    }
    return sampled;
}

// The faults (mutation index, line) each scene takes: every mutation meets
// every sampled kind once, in one of the scenes that have the kind: the one
// whose loads so far, counted in script lines, are fewest (so that the
// large scenes take fewer).
std::map<std::string, std::vector<std::pair<size_t, size_t>>> faultPlan(const std::vector<std::string>& names)
{
    std::map<std::string, SceneFiles> scenes;
    std::map<std::string, std::map<std::string, size_t>> sampled;
    std::set<std::string> kinds;
    for (const std::string& scene : names)
    {
        scenes[scene] = sceneFiles(mivoProductionData::dataFolder(), scene);
        sampled[scene] = sampledLines(scenes[scene]);
        for (const auto& [kind, line] : sampled[scene])
            kinds.insert(kind);
    }
    std::map<std::string, std::vector<std::pair<size_t, size_t>>> plan;
    for (const std::string& kind : kinds)
        for (size_t mutation = 0; mutation < std::size(kMutations); ++mutation)
        {
            std::string chosen;
            size_t cheapest = SIZE_MAX;
            for (const std::string& scene : names)
            {
                const size_t cost = (plan[scene].size() + 1) * scenes[scene].lines.size();
                if (sampled[scene].count(kind) && cost < cheapest)
                {
                    chosen = scene;
                    cheapest = cost;
                }
            }
            plan[chosen].emplace_back(mutation, sampled[chosen][kind]);
        }
    return plan;
}

// A loaded scene as the comparison reads it.
struct Loaded
{
    std::map<int32_t, std::string> nodes;
    int32_t startTime = 0;
    int32_t endTime = 0;
};

class ProductionScriptFaults : public mivoProductionSceneFixture
{
protected:
    std::string scriptPath() const { return "mivo/" + m_name + "/" + m_name + ".pa"; }

    Loaded loadFiles(const SceneFiles& files)
    {
        writeFile(scriptPath(), files.text());
        writeFile("mivo/" + m_name + "/" + m_name + ".pb", files.companion);
        return loadWritten();
    }

    Loaded loadWritten()
    {
        clearLog();
        load(m_name);
        return {mivoSceneSnapshot(m_scene), m_scene.startTime(), m_scene.endTime()};
    }

    // True when a line of the log names the scene's line.
    bool logNames(int32_t line, const char* naming)
    {
        const std::string place = " in scene script " + scriptPath() + " line " + std::to_string(line);
        const std::vector<std::string> lines = logLines();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& text = lines[i];
            if (text.size() < place.size() || text.compare(text.size() - place.size(), place.size(), place) != 0)
                continue;
            // The message is the place's own line or the one before it.
            if (!naming || text.find(naming) != std::string::npos ||
                (i > 0 && lines[i - 1].find(naming) != std::string::npos))
                return true;
        }
        return false;
    }

    // Puts each fault (mutation index, line) into the scene m_name.
    void checkFaults(const std::vector<std::pair<size_t, size_t>>& faults);

    // The scene being read.
    std::string m_name;
};

int32_t idOf(const std::string& word)
{
    int32_t id = -1;
    std::istringstream(word) >> id;
    return id;
}

// The id of the node the lines before the line (from 0) go to: the one
// their last create line made.
int32_t currentNode(const SceneFiles& scene, size_t line)
{
    for (size_t i = line; i-- > 0;)
    {
        const std::vector<std::string> words = wordsOf(scene.lines[i]);
        if (words.size() > 2 && words[0] == "CN")
            return idOf(words[2]);
    }
    return -1;
}

// The ids of the nodes the command at the line acts on: the node its lines
// go to, the ids it names, and the DAG children of a node it creates.
std::set<int32_t> nodesActedOn(const SceneFiles& scene, size_t line, const Loaded& unchanged)
{
    std::set<int32_t> ids = {currentNode(scene, line)};
    const std::vector<std::string> words = wordsOf(scene.lines[line]);
    if (words.size() > 3 && words[0] == "CA")
    {
        ids.insert(idOf(words[1]));
        ids.insert(idOf(words[3]));
    }
    if (words.size() > 2 && words[0] == "PA")
        ids.insert(idOf(words[1]));
    if (words.size() > 2 && words[0] == "CN" && unchanged.nodes.count(idOf(words[2])))
    {
        const int32_t created = idOf(words[2]);
        ids.insert(created);
        // Its paths, and so the paths below them.
        std::istringstream text(unchanged.nodes.at(created));
        std::string path;
        std::vector<std::string> paths;
        while (std::getline(text, path))
            if (path.rfind("  path ", 0) == 0)
                paths.push_back(path.substr(2) + "|");
        for (const auto& [id, node] : unchanged.nodes)
            for (const std::string& below : paths)
                if (node.find(below) != std::string::npos)
                    ids.insert(id);
    }
    return ids;
}

// Whether the command at the line reads bytes of the companion: a float set
// line (no value words), a mesh set line with shading groups (continued on
// lines of numbers) or the create line of a curve. A reader that skips it
// loses the companion's step for the rest of the scene.
bool readsTheCompanion(const SceneFiles& scene, size_t line)
{
    const std::vector<std::string> words = wordsOf(scene.lines[line]);
    const bool continued = line + 1 < scene.lines.size() && !kCommandKinds.count(firstWord(scene.lines[line + 1]));
    if (!words.empty() && words[0] == "SA")
        return words.size() == 2 || continued;
    return words.size() > 1 && words[0] == "CN" && words[1].rfind("animCurve", 0) == 0;
}

// The node's text without the connections from nodes the scene lacks, and
// without the values the companion holds when its step was lost.
std::string comparedText(const std::string& node, const Loaded& scene, bool companionInStep)
{
    std::istringstream lines(node);
    std::string line;
    std::string kept;
    while (std::getline(lines, line))
    {
        const size_t from = line.find(" <- #");
        if (from != std::string::npos && !scene.nodes.count(idOf(line.substr(from + 5))))
            line.erase(from);
        if (!companionInStep && line.rfind("  box ", 0) == 0)
            continue;
        const size_t value = line.find(" = ");
        if (!companionInStep && value != std::string::npos)
            line.erase(value, line.find(" <- #") - value);
        kept += line + "\n";
    }
    return kept;
}

TEST_F(ProductionScriptFaults, AFaultIsNamedAndTheLinesAfterItAreRead)
{
    const std::vector<std::string> scenes = productionScenes();
    ASSERT_GE(scenes.size(), 8u);
    auto plan = faultPlan(scenes);
    for (const std::string& name : scenes)
    {
        SCOPED_TRACE(name);
        m_name = name;
        EXPECT_FALSE(plan[name].empty());
        checkFaults(plan[name]);
    }
}

void ProductionScriptFaults::checkFaults(const std::vector<std::pair<size_t, size_t>>& faults)
{
    const SceneFiles scene = sceneFiles(".", m_name);
    const Loaded unchanged = loadWritten();
    // The production's own scenes read without a report.
    for (const std::string& line : logLinesWithoutLocalReads())
        EXPECT_TRUE(line.rfind("ERROR", 0) != 0 && line.rfind("WARNING", 0) != 0) << line;

    for (const auto& [mutationIndex, line] : faults)
    {
        const Mutation& mutation = kMutations[mutationIndex];
        SCOPED_TRACE(std::string(mutation.name) + " at line " + std::to_string(line + 1) + ": " + scene.lines[line]);
        // A false if left open skips the rest: the scene reads as its
        // script cut before the fault does.
        Loaded expected = unchanged;
        if (mutation.kept == Kept::whatWasBefore)
        {
            SceneFiles cut = scene;
            cut.lines.resize(line);
            expected = loadFiles(cut);
        }
        int32_t namedLine = 0;
        const Loaded changed = loadFiles(mutation.apply(scene, line, namedLine));
        const bool asExpected = changed.nodes == expected.nodes && changed.startTime == expected.startTime &&
                                changed.endTime == expected.endTime;
        if (mutation.named || !asExpected)
        {
            EXPECT_TRUE(logNames(namedLine, mutation.naming)) << logText();
        }
        if (mutation.kept != Kept::allButWhatTheLineActsOn)
        {
            EXPECT_TRUE(asExpected);
            continue;
        }
        if (firstWord(scene.lines[line]) != "setConfig")
        {
            EXPECT_EQ(changed.startTime, unchanged.startTime);
            EXPECT_EQ(changed.endTime, unchanged.endTime);
        }
        // A misspelt line that read the companion leaves its bytes to the
        // lines after it, as the format has it: their nodes, attributes and
        // connections are read all the same, and the companion read out of
        // step is reported.
        const bool companionInStep = !readsTheCompanion(scene, line);
        if (!companionInStep)
        {
            const std::string log = logText();
            EXPECT_TRUE(log.find("ERROR: binary file ") != std::string::npos ||
                        log.find("binary data") != std::string::npos)
                << log;
        }
        const std::set<int32_t> actedOn = nodesActedOn(scene, line, unchanged);
        for (const auto& [id, node] : unchanged.nodes)
        {
            if (actedOn.count(id))
                continue;
            const auto found = changed.nodes.find(id);
            ASSERT_NE(found, changed.nodes.end()) << node;
            EXPECT_EQ(comparedText(found->second, changed, companionInStep),
                      comparedText(node, changed, companionInStep));
        }
    }
}

} // namespace
