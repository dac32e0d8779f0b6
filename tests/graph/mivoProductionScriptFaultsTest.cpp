// The scenes of the sample production, loaded from data/ whole and then with
// one fault put at a line. Each kind of fault is put at the first line of
// each command kind (set lines by the kind of their value, and the last
// create line) once, in one of the scenes that have it, the small scenes
// taking more.
// Either a scene reads as before (or as the text says, where the fault is a
// number written another way), or a line of the log names the scene and the
// line of the fault; the lines after the fault are read as in the unchanged
// scene (compared node by node, values as stored), except the body of an if
// that no endif closes, which the naming line says was skipped, and the rest
// of a scene whose bytes in the binary file can no longer be told, which the
// naming line refuses.

#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProductionSceneFixture.h"
#include "tests/support/mivoSceneSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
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

// Whether the line's command goes on on the lines after it: a mesh value.
bool continued(const std::vector<std::string>& lines, size_t line)
{
    return line + 1 < lines.size() && !kCommandKinds.count(firstWord(lines[line + 1]));
}

// The kind a line is sampled as: its keyword, set lines by the kind of their
// value (read from the binary file, a mesh, quoted or a number) and create
// lines of curves, whose keys the binary file holds.
std::string sampledKind(const std::vector<std::string>& lines, size_t line)
{
    const std::vector<std::string> words = wordsOf(lines[line]);
    if (words.empty() || !kCommandKinds.count(words[0]))
        return std::string();
    if (words[0] == "SA")
    {
        if (continued(lines, line))
            return "SA mesh";
        if (words.size() == 2)
            return "SA from the binary file";
        return words[2].front() == '"' ? "SA quoted" : "SA number";
    }
    if (words[0] == "AA" && words.size() > 3)
        return words[2] == "string" ? "AA quoted" : "AA number";
    if (words[0] == "CN" && words.size() > 1 && words[1].rfind("animCurve", 0) == 0)
        return "CN curve";
    return words[0];
}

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
    // The scene as it was or as the text says, else all but what the line
    // acts on, or, where the line refuses the rest of the scene, what the
    // script before it makes.
    allButWhatTheLineActsOnOrWhatWasBefore,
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
    // Whether the fault can be put at the line; every line by default.
    std::function<bool(const SceneFiles& scene, size_t line)> applies = nullptr;
    // The scene as the changed text says it, when the change is no fault.
    std::function<std::optional<SceneFiles>(const SceneFiles& scene, size_t line)> reading = nullptr;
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

// Where the first number of a line lies: the word, less a glued ";".
struct NumberWord
{
    size_t at = std::string::npos;
    size_t length = 0;
};

NumberWord firstNumber(const std::string& line)
{
    static const std::regex number("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?;?");
    NumberWord found;
    size_t at = line.find_first_not_of(" \t");
    while (at != std::string::npos)
    {
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        const std::string word = line.substr(at, end - at);
        if (at > 0 && std::regex_match(word, number))
            return {at, word.size() - (word.back() == ';' ? 1 : 0)};
        at = line.find_first_not_of(" \t", end);
    }
    return found;
}

// A tail added to the line's first number: "26" becomes "26e2".
std::function<SceneFiles(const SceneFiles&, size_t, int32_t&)> numberTail(const std::string& tail)
{
    return [tail](const SceneFiles& scene, size_t line, int32_t& namedLine)
    {
        SceneFiles changed = scene;
        const NumberWord number = firstNumber(scene.lines[line]);
        changed.lines[line].insert(number.at + number.length, tail);
        namedLine = static_cast<int32_t>(line) + 1;
        return changed;
    };
}

// The line's first number written as a word the float form reads but no text
// takes ("nan"): an add line's float default is refused as an integer is.
std::function<SceneFiles(const SceneFiles&, size_t, int32_t&)> numberWritten(const std::string& word)
{
    return [word](const SceneFiles& scene, size_t line, int32_t& namedLine)
    {
        SceneFiles changed = scene;
        const NumberWord number = firstNumber(scene.lines[line]);
        changed.lines[line].replace(number.at, number.length, word);
        namedLine = static_cast<int32_t>(line) + 1;
        return changed;
    };
}

// The text as it reads when the number with its tail is still a number of
// its kind (an integer whose value is whole, or a float): the number written
// plainly.
std::function<std::optional<SceneFiles>(const SceneFiles&, size_t)> numberWithTailRead(const std::string& tail)
{
    return [tail](const SceneFiles& scene, size_t line) -> std::optional<SceneFiles>
    {
        static const std::regex number("[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
        const NumberWord at = firstNumber(scene.lines[line]);
        const std::string written = scene.lines[line].substr(at.at, at.length);
        const std::string changed = written + tail;
        if (!std::regex_match(changed, number))
            return std::nullopt;
        const double value = std::strtod(changed.c_str(), nullptr);
        // An add line's float default; every other number of the production is an integer.
        const std::vector<std::string> words = wordsOf(scene.lines[line]);
        const bool integer = !(words.size() > 2 && words[0] == "AA" && words[2] == "float");
        char plain[64];
        if (integer && (value != std::trunc(value) || std::fabs(value) > 2147483647.0))
            return std::nullopt;
        std::snprintf(plain, sizeof plain, integer ? "%.0f" : "%.9g", integer ? value : double(float(value)));
        SceneFiles read = scene;
        read.lines[line].replace(at.at, at.length, plain);
        return read;
    };
}

bool hasNumber(const SceneFiles& scene, size_t line)
{
    return firstNumber(scene.lines[line]).at != std::string::npos;
}

// A value written on a set line whose value the binary file gives.
SceneFiles inlineValue(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    changed.lines[line] += " 5";
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

bool readsItsValueFromTheBinaryFile(const SceneFiles& scene, size_t line)
{
    return sampledKind(scene.lines, line) == "SA from the binary file";
}

// A \" put inside the line's quoted value, before a blank: the value's word
// ends there.
SceneFiles escapedQuote(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    const size_t quote = changed.lines[line].find('"');
    changed.lines[line].insert(quote + 3, "\\\" ");
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

bool hasQuotedValue(const SceneFiles& scene, size_t line)
{
    const std::string& text = scene.lines[line];
    const size_t quote = text.find('"');
    return quote != std::string::npos && text.find('"', quote + 1) > quote + 3;
}

// The first count of a mesh value, on the line after its set line, one more
// than it is.
SceneFiles meshCount(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    std::string& counts = changed.lines[line + 1];
    const NumberWord number = firstNumber(" " + counts);
    const size_t at = number.at - 1;
    counts.replace(at, number.length, std::to_string(std::stoi(counts.substr(at, number.length)) + 1));
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

bool isMeshLine(const SceneFiles& scene, size_t line)
{
    return sampledKind(scene.lines, line) == "SA mesh" && hasNumber(scene, line + 1);
}

// The line's last word left out: the next line's command must not take its place.
SceneFiles lastWordLeftOut(const SceneFiles& scene, size_t line, int32_t& namedLine)
{
    SceneFiles changed = scene;
    std::string& text = changed.lines[line];
    const size_t end = text.find_last_not_of(" \t");
    const size_t start = text.find_last_of(" \t", end);
    text.erase(start == std::string::npos ? 0 : start);
    namedLine = static_cast<int32_t>(line) + 1;
    return changed;
}

bool hasWordsAfterItsKeyword(const SceneFiles& scene, size_t line)
{
    return wordsOf(scene.lines[line]).size() > 1;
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
    {"number with the tail e2", numberTail("e2"), true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr,
     hasNumber, numberWithTailRead("e2")},
    {"number with the tail .5", numberTail(".5"), true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr,
     hasNumber, numberWithTailRead(".5")},
    {"number with the tail x", numberTail("x"), true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr, hasNumber},
    {"number written nan", numberWritten("nan"), true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr,
     hasNumber},
    {"value on a line whose value the binary file gives", inlineValue, true,
     Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr, readsItsValueFromTheBinaryFile},
    {"\\\" inside a quoted value", escapedQuote, true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr,
     hasQuotedValue},
    {"mesh count one more", meshCount, true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr, isMeshLine},
    {"last word left out", lastWordLeftOut, true, Kept::allButWhatTheLineActsOnOrWhatWasBefore, nullptr,
     hasWordsAfterItsKeyword},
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
// the last create line, named by their kind. A curve's create line is taken
// where another curve follows it, whose keys show the binary file's step.
std::map<std::string, size_t> sampledLines(const SceneFiles& scene)
{
    std::map<std::string, size_t> sampled;
    size_t curves = 0;
    for (size_t line = 0; line + 1 < scene.lines.size(); ++line)
    {
        const std::string kind = sampledKind(scene.lines, line);
        if (kind.empty())
            continue;
        sampled.emplace(kind, line);
        if (kind == "CN")
            sampled["last CN"] = line;
        curves += kind == "CN curve" ? 1 : 0;
    }
    if (curves < 2)
        sampled.erase("CN curve");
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
            const Mutation& fault = kMutations[mutation];
            for (const std::string& scene : names)
            {
                const size_t cost = (plan[scene].size() + 1) * scenes[scene].lines.size();
                if (sampled[scene].count(kind) && cost < cheapest &&
                    (!fault.applies || fault.applies(scenes[scene], sampled[scene][kind])))
                {
                    chosen = scene;
                    cheapest = cost;
                }
            }
            if (!chosen.empty())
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

    // True when a line of the log names a line of the command at the line
    // (from 1) or of the lines its value goes on on.
    bool logNamesCommand(const SceneFiles& scene, int32_t line, const char* naming)
    {
        int32_t last = line;
        while (continued(scene.lines, static_cast<size_t>(last) - 1))
            ++last;
        for (int32_t at = line; at <= last; ++at)
            if (logNames(at, naming))
                return true;
        return false;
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

// The node's text without the connections from nodes the scene lacks.
std::string comparedText(const std::string& node, const Loaded& scene)
{
    std::istringstream lines(node);
    std::string line;
    std::string kept;
    while (std::getline(lines, line))
    {
        const size_t from = line.find(" <- #");
        if (from != std::string::npos && !scene.nodes.count(idOf(line.substr(from + 5))))
            line.erase(from);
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
        SceneFiles cut = scene;
        cut.lines.resize(line);
        Loaded expected = unchanged;
        if (mutation.kept == Kept::whatWasBefore)
            expected = loadFiles(cut);
        // A number written another way reads as the text says.
        const std::optional<SceneFiles> reading =
            mutation.reading ? mutation.reading(scene, line) : std::optional<SceneFiles>();
        if (reading)
            expected = loadFiles(*reading);
        int32_t namedLine = 0;
        const Loaded changed = loadFiles(mutation.apply(scene, line, namedLine));
        const std::string log = logText();
        const bool asExpected = changed.nodes == expected.nodes && changed.startTime == expected.startTime &&
                                changed.endTime == expected.endTime;
        if (reading)
        {
            EXPECT_TRUE(asExpected) << log;
            continue;
        }
        if (mutation.named || !asExpected)
        {
            // A value changed in place may be named at any of its lines.
            const bool inPlace = mutation.kept == Kept::allButWhatTheLineActsOnOrWhatWasBefore;
            EXPECT_TRUE(inPlace ? logNamesCommand(scene, namedLine, mutation.naming)
                                : logNames(namedLine, mutation.naming))
                << log;
        }
        if (mutation.kept == Kept::everything || mutation.kept == Kept::whatWasBefore)
        {
            EXPECT_TRUE(asExpected);
            continue;
        }
        // Where the line's bytes in the binary file can no longer be told,
        // the rest of the scene is refused by the line naming it: what the
        // script before it makes is kept.
        const bool refused = log.find("the rest of the scene is not read") != std::string::npos;
        if (refused)
        {
            EXPECT_EQ(mutation.kept, Kept::allButWhatTheLineActsOnOrWhatWasBefore) << log;
            EXPECT_TRUE(logNamesCommand(scene, namedLine, "the rest of the scene is not read")) << log;
            expected = loadFiles(cut);
        }
        else if (firstWord(scene.lines[line]) != "setConfig")
        {
            EXPECT_EQ(changed.startTime, unchanged.startTime);
            EXPECT_EQ(changed.endTime, unchanged.endTime);
        }
        const std::set<int32_t> actedOn = nodesActedOn(scene, line, unchanged);
        for (const auto& [id, node] : refused ? expected.nodes : unchanged.nodes)
        {
            if (actedOn.count(id))
                continue;
            const auto found = changed.nodes.find(id);
            ASSERT_NE(found, changed.nodes.end()) << node;
            EXPECT_EQ(comparedText(found->second, changed), comparedText(node, changed));
        }
        if (refused)
        {
            for (const auto& [id, node] : changed.nodes)
            {
                EXPECT_TRUE(expected.nodes.count(id) || actedOn.count(id)) << "read after the refusal: " << node;
            }
        }
    }
}

} // namespace
