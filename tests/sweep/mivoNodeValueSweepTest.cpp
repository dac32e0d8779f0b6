#include "app/mivoNodeTypeTable.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoView.h"
#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderTargetSet.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"
#include "tests/support/mivoTestRenderTargetNode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// Every registered node type with a creator has every number a scene script
// sets on it set in turn to values a slip of the keyboard or a hostile file
// could give: 0, -1, 1, 65536, 2^31-1 and -2^31, and for floats also +-1e30,
// NaN and infinity. A value refused or clamped as above its limit names that
// limit in its warning; the attribute is then set to the limit and to one
// above it (cap rows, drawn with the scene's textures at the production's
// sizes where the limit refuses), so that the costliest value a node accepts
// is tried as the player would pay for it, and the one above must be refused
// or clamped. Before them, two rows may warn of no limit at all: every node
// of the scene at the production's values, and a fresh node of each type at
// its defaults (a material drawing a small mesh of its own, so that its
// draw-time limits are met). The node is the first of its
// type in the smallest scene of the sample production that shows it, wired
// as the production wires it (a type no scene shows gets a node of its own
// in the smallest scene). After each value the node's outputs are evaluated
// at two scene times and the scene's camera draws a frame. Nothing may crash, abort, hang, trip the sanitizers,
// ask for more memory than the budget the test's CTest entry sets, grow the
// process's peak resident memory by more than kCaseBudgetBytes, or throw out
// of the node (the engine catches that and logs it). Each value is put back
// before the next attribute, so that cases do not pile up. The types are
// swept scene by scene, a few to a test, without a line written for any of
// them: a type added later is swept as it lands.
//
// Two variables help while node types are being mended; the suite sets
// neither: MIVO_SWEEP_TYPES (comma-separated type names) sweeps only those
// types, and MIVO_SWEEP_SKIP (comma-separated "type.attribute" or
// "type.attribute=value", as the case names print them) leaves cases out.
namespace
{
namespace fs = std::filesystem;

// A production scene: its script, the camera the timeline shows it through,
// and the first node its script creates of each type.
struct SweepScene
{
    std::string script;
    std::string camera;
    uintmax_t bytes = 0;
    std::map<std::string, std::string> firstNodeOfType;
    // The earliest and the latest scene time the timeline plays it at, in
    // ms; empty for the loader scene, which no entry plays.
    std::vector<int32_t> playedMs;
};

// The earliest and the latest of two spans of scene time (either may be empty).
std::vector<int32_t> spanOf(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    if (a.empty() || b.empty())
        return a.empty() ? b : a;
    return {std::min(a[0], b[0]), std::max(a[1], b[1])};
}

// The scenes the timeline script plays, smallest first.
std::vector<SweepScene> productionScenes()
{
    const fs::path data = mivoProductionData::dataFolder();
    std::ifstream timeline(data / "script.pss");
    std::vector<SweepScene> scenes;
    std::string line;
    while (std::getline(timeline, line))
    {
        std::istringstream words(line);
        std::string command;
        std::string script;
        std::string path;
        std::string camera;
        words >> command >> script >> path >> camera;
        if (command != "playScene" && command != "loadLoaderScene")
            continue;
        script.erase(std::remove(script.begin(), script.end(), '"'), script.end());
        if (camera.empty())
            continue;
        // An entry plays the scene from its offset on, at its speed.
        int32_t start = 0;
        int32_t offset = 0;
        int32_t end = 0;
        double speed = 1.0;
        std::vector<int32_t> played;
        if (command == "playScene" && (words >> start >> offset >> end >> speed))
            played = {offset, offset + static_cast<int32_t>(std::lround((end - start) * speed))};
        if (const auto known =
                std::find_if(scenes.begin(), scenes.end(), [&](const SweepScene& s) { return s.script == script; });
            known != scenes.end())
        {
            known->playedMs = spanOf(known->playedMs, played);
            continue;
        }
        SweepScene scene{script, camera, fs::file_size(data / script), {}, played};
        std::ifstream text(data / script);
        while (std::getline(text, line))
        {
            std::istringstream lineWords(line);
            std::string word;
            std::string type;
            std::string id;
            std::string name;
            if ((lineWords >> word >> type >> id >> name) && (word == "CN" || word == "createNode"))
                scene.firstNodeOfType.emplace(type, name);
        }
        scenes.push_back(std::move(scene));
    }
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const SweepScene& a, const SweepScene& b) { return a.bytes < b.bytes; });
    return scenes;
}

// One test's share: a scene and the types swept in it.
struct SweepGroup
{
    std::string name;
    SweepScene scene;
    std::vector<std::string> types;
    // The scene's first test, which also runs its production row.
    bool firstOfScene = false;
};

// Every type with a creator, in registration order, goes to the smallest
// scene that shows it, else to the smallest scene; each scene's types are
// dealt out to tests of a few, in turn, so that a family's heavy types spread
// over the tests and the suite's shards share the work. Every scene has a
// test, for its production row, even when it is no type's home.
std::vector<SweepGroup> sweepGroups()
{
    constexpr size_t kTypesPerTest = 6;
    const std::vector<SweepScene> scenes = productionScenes();
    std::vector<std::vector<std::string>> typesOfScene(scenes.size());
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
        for (const mivoNodeTypeRow& row : rows)
        {
            if (row.creator == nullptr || scenes.empty())
                continue;
            const auto home =
                std::find_if(scenes.begin(), scenes.end(),
                             [&](const SweepScene& scene) { return scene.firstNodeOfType.contains(row.name); });
            typesOfScene[home == scenes.end() ? 0 : home - scenes.begin()].push_back(row.name);
        }
    std::vector<SweepGroup> groups;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const std::vector<std::string>& types = typesOfScene[i];
        const std::string sceneName = mivoNodeContainer::sceneNameOf(scenes[i].script);
        const size_t count = std::max<size_t>(1, (types.size() + kTypesPerTest - 1) / kTypesPerTest);
        const size_t first = groups.size();
        for (size_t k = 0; k < count; ++k)
            groups.push_back({sceneName + std::to_string(k + 1), scenes[i], {}, k == 0});
        for (size_t t = 0; t < types.size(); ++t)
            groups[first + t % count].types.push_back(types[t]);
    }
    return groups;
}

void PrintTo(const SweepGroup& group, std::ostream* out)
{
    *out << group.name;
}

std::set<std::string> listFromEnvironment(const char* variable)
{
    std::set<std::string> entries;
    const char* list = std::getenv(variable);
    std::istringstream text(list ? list : "");
    std::string entry;
    while (std::getline(text, entry, ','))
        if (!entry.empty())
            entries.insert(entry);
    return entries;
}

// One value a case sets: its text in the case's name, the number, and
// whether integer attributes take it as well as floats.
struct SweepValue
{
    const char* text;
    double number;
    bool forIntegers;
};

const SweepValue kValues[] = {
    {"0", 0.0, true},
    {"-1", -1.0, true},
    {"1", 1.0, true},
    {"65536", 65536.0, true},
    {"2147483647", 2147483647.0, true},
    {"-2147483648", -2147483648.0, true},
    {"1e30", 1e30, false},
    {"-1e30", -1e30, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
    {"infinity", std::numeric_limits<double>::infinity(), false},
};

// The case under way, named when a watchdog, a sanitizer or an abort ends
// the process: written before each case, read from any thread.
char s_currentCase[512] = "";
std::atomic<uint64_t> s_caseNumber{0};

// Starts the next case under that name.
void nameCase(const std::string& name)
{
    std::snprintf(s_currentCase, sizeof(s_currentCase), "%s", name.c_str());
    ++s_caseNumber;
}

void writeCurrentCase()
{
    const char prefix[] = "\nnode value sweep: ended during case ";
    [[maybe_unused]] ssize_t written = write(2, prefix, sizeof(prefix) - 1);
    written = write(2, s_currentCase, strnlen(s_currentCase, sizeof(s_currentCase)));
    written = write(2, "\n", 1);
}

void onAbort(int signal)
{
    writeCurrentCase();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Ends the process, naming the case, when one case runs far longer than any
// case should: a hang fails in bounded time instead of holding the suite.
class SweepWatchdog
{
public:
    static constexpr std::chrono::seconds kCaseLimit{60};

    SweepWatchdog() : m_thread([this] { watch(); }) {}
    ~SweepWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        uint64_t watched = s_caseNumber.load();
        auto since = std::chrono::steady_clock::now();
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; }))
        {
            if (const uint64_t now = s_caseNumber.load(); now != watched)
            {
                watched = now;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since > kCaseLimit)
            {
                const char text[] = "\nnode value sweep: a case did not finish in time";
                [[maybe_unused]] const ssize_t written = write(2, text, sizeof(text) - 1);
                writeCurrentCase();
                std::_Exit(3);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

struct SweepTotals
{
    int types = 0;
    int attributes = 0;
    int cases = 0;
    int skipped = 0;
};
SweepTotals s_totals;

// What one case may add to the process's peak resident memory. A value at
// its cap may add mivoLimits::kMaxValueBytes to the player's; here
// AddressSanitizer adds an eighth of that in shadow memory, and what a case
// frees waits in its quarantine before its pages are used again: the
// metaball grid at its cap, 505 MiB in the player, raises the peak by about
// 620 MiB here. A cap that costs gigabytes, as a vertex count of 2^24 did
// (8.7 GB in the player), fails far above it.
constexpr int64_t kCaseBudgetBytes = 2 * mivoLimits::kMaxValueBytes;

// A field of /proc/self/status in bytes ("VmRSS", the resident memory now,
// or "VmHWM", its peak); -1 when it cannot be read.
int64_t residentBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoll(line.c_str() + key.size(), nullptr, 10) * 1024;
    return -1;
}

// How far a case raises the process's peak resident memory: the kernel's
// peak is set back to the resident memory before the case ("5" written to
// /proc/self/clear_refs), and after it the peak's rise over that is what the
// case held at its height, read from the process rather than timed.
class SweepPeakMemory
{
public:
    // False when the peak cannot be set back, so that no case is measured
    // against an earlier case's peak.
    bool start()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = residentBytes("VmRSS");
        const int64_t peak = residentBytes("VmHWM");
        return m_before >= 0 && peak >= 0 && peak - m_before < (int64_t(64) << 20);
    }
    int64_t grown() const { return residentBytes("VmHWM") - m_before; }

private:
    int64_t m_before = -1;
};

// A value refused or clamped as beyond a node's limit, as mivoDependencyNode
// logs it: the label names the attribute, or the counts whose product ("A x
// B x ...") or sum ("A + B") was refused; the value is what was refused, the
// cap the largest value allowed, and `at` the swept attribute's value in that
// case. A clamped value is computed at the cap: its cap bounds the time a
// frame takes, not memory.
struct SweepRefusal
{
    std::string label;
    double value;
    double cap;
    double at;
    bool clamped;
};

// The refusal a log line of the node reports, in any of its forms:
//   <node> (<type>): "<label>" <value> is above its limit <cap>; refused
//   <node> (<type>): "<label>" <value> is not within <minimum> to <cap>; refused
//   <node> (<type>): "<label>" <value> is above its limit <cap>; clamped
std::optional<SweepRefusal> refusalIn(const std::string& line, const std::string& node, const std::string& type,
                                      double at)
{
    const std::string head = "WARNING: " + node + " (" + type + "): \"";
    const bool clamped = line.ends_with("; clamped");
    const std::string tail = clamped ? "; clamped" : "; refused";
    if (line.rfind(head, 0) != 0 || !line.ends_with(tail))
        return std::nullopt;
    const size_t labelEnd = line.find('"', head.size());
    if (labelEnd == std::string::npos)
        return std::nullopt;
    size_t valueEnd = line.find(" is above its limit ", labelEnd);
    if (valueEnd == std::string::npos)
        valueEnd = line.find(" is not within ", labelEnd);
    if (valueEnd == std::string::npos || valueEnd < labelEnd + 2)
        return std::nullopt;
    const auto number = [](const std::string& text)
    {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() ? value : std::nan("");
    };
    const size_t capEnd = line.size() - tail.size();
    const size_t capStart = line.rfind(' ', capEnd - 1) + 1;
    const double cap = number(line.substr(capStart, capEnd - capStart));
    if (std::isnan(cap))
        return std::nullopt;
    return SweepRefusal{line.substr(head.size(), labelEnd - head.size()),
                        number(line.substr(labelEnd + 2, valueEnd - labelEnd - 2)), cap, at, clamped};
}

// The operands of a label that joins them with `operation` (" x " or
// " + "); just the label itself for any other.
std::vector<std::string> operandsOf(const std::string& label, const std::string& operation)
{
    std::vector<std::string> operands;
    size_t from = 0;
    for (size_t at = label.find(operation); at != std::string::npos; at = label.find(operation, from))
    {
        operands.push_back(label.substr(from, at - from));
        from = at + operation.size();
    }
    operands.push_back(label.substr(from));
    return operands;
}

class NodeValueSweep : public mivoGLAppTestFixture, public ::testing::WithParamInterface<SweepGroup>
{
public:
    static void SetUpTestSuite()
    {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(&writeCurrentCase);
#endif
        std::signal(SIGABRT, &onAbort);
    }
    static void TearDownTestSuite()
    {
        std::signal(SIGABRT, SIG_DFL);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(nullptr);
#endif
        std::printf("node value sweep: %d types, %d attributes, %d cases", s_totals.types, s_totals.attributes,
                    s_totals.cases);
        if (s_totals.skipped > 0)
            std::printf(" (%d cases left out)", s_totals.skipped);
        std::printf("\n");
    }

protected:
    // The camera's frame, and every texture size ("texw", "texh") the scene
    // sets while a case's value is below any cap: the cap rows draw the
    // textures at the production's sizes, so that a cap's cost is the one
    // the player would pay, and the many other cases draw them small.
    static constexpr int32_t kSide = 32;
    static constexpr int32_t kSmallTextureSide = 64;
    // Two scene times, the second a jump of two seconds after the first.
    static constexpr int32_t kFirstTimeMs = 500;
    static constexpr int32_t kSecondTimeMs = 2500;
    // The first number of the programs the defaults row authors, far above
    // the production's.
    static constexpr int32_t kFirstProgramNumber = 60000;

    void SetUp() override
    {
        const std::set<std::string> only = listFromEnvironment("MIVO_SWEEP_TYPES");
        const SweepGroup& group = GetParam();
        for (const std::string& type : group.types)
            if (only.empty() || only.contains(type))
                m_types.push_back(type);
        m_productionRow =
            group.firstOfScene && (only.empty() || std::any_of(only.begin(), only.end(),
                                                               [&](const std::string& type)
                                                               { return group.scene.firstNodeOfType.contains(type); }));
        if (m_types.empty() && !m_productionRow)
            GTEST_SKIP() << "none of its types is in MIVO_SWEEP_TYPES";
        mivoGLAppTestFixture::SetUp();
        ASSERT_TRUE(m_memory.start()) << "the process's peak resident memory cannot be set back";
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
        if (mivoWindow* window = m_app.window())
            window->setLoading(false);
        m_skips = listFromEnvironment("MIVO_SWEEP_SKIP");
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoGLAppTestFixture::TearDown();
    }

    // Loads the scene, notes what every DAG node's visibility and every
    // texture size was, and draws the textures small.
    void loadScene(const SweepScene& scene)
    {
        nameCase("loading " + scene.script);
        mivoStatus status;
        m_scene.load(status, scene.script);
        ASSERT_TRUE(status.ok()) << "cannot load " << scene.script;
        m_camera = dynamic_cast<mivoCameraNode*>(findNode(scene.camera));
        ASSERT_NE(m_camera, nullptr) << "no camera " << scene.camera;
        for (mivoDependencyNode* node : m_scene.nodes())
        {
            for (const char* size : {"texw", "texh"})
                if (const mivoAttributeHandle side = node->findAttribute(size);
                    !side.isNull() && side.blueprint()->type() == kMivoIntType)
                {
                    int32_t value = 0;
                    side.getInt(status, value);
                    m_textureSides.emplace_back(side, value);
                }
            if (const mivoAttributeHandle visible = node->findAttribute("pvis"); !visible.isNull())
            {
                int32_t value = 1;
                visible.getInt(status, value);
                m_visibility.emplace_back(visible, value);
            }
        }
        drawTexturesAtProductionSizes(false);
    }

    // Every texture size at the production's value, or small.
    void drawTexturesAtProductionSizes(bool production)
    {
        for (const auto& [side, value] : m_textureSides)
            setAsScript(side, production ? value : kSmallTextureSide);
    }

    mivoDependencyNode* findNode(const std::string& name)
    {
        for (mivoDependencyNode* node : m_scene.nodes())
            if (node->name() == name)
                return node;
        return nullptr;
    }

    // Shows the scene as loaded, then hides what neither the node needs nor
    // shows it, so that a frame costs what that node costs. Kept: the nodes
    // downstream of it, everything upstream of those, and the node's DAG
    // descendants; every other DAG subtree without one of them gets "pvis" 0.
    void showOnly(mivoDependencyNode* swept)
    {
        for (const auto& [visible, value] : m_visibility)
            setAsScript(visible, value);
        std::map<mivoDependencyNode*, std::vector<mivoDependencyNode*>> sources;
        std::map<mivoDependencyNode*, std::vector<mivoDependencyNode*>> destinations;
        for (mivoDependencyNode* node : m_scene.nodes())
            for (const auto& [source, destination] : incomingConnections(node))
            {
                sources[node].push_back(source.node());
                destinations[source.node()].push_back(node);
            }
        std::set<mivoDependencyNode*> kept = {swept};
        reach(kept, destinations);
        reach(kept, sources);
        if (auto* dag = dynamic_cast<mivoDagNode*>(swept))
            for (mivoDagPath* path : dag->dagPaths().paths())
                keepSubtree(path, kept);
        if (auto* root = dynamic_cast<mivoDagNode*>(m_scene.rootNode()); root && root->dagPath())
            hideUnkept(root->dagPath(), kept);
    }

    static void reach(std::set<mivoDependencyNode*>& reached,
                      std::map<mivoDependencyNode*, std::vector<mivoDependencyNode*>>& edges)
    {
        std::vector<mivoDependencyNode*> open(reached.begin(), reached.end());
        while (!open.empty())
        {
            mivoDependencyNode* node = open.back();
            open.pop_back();
            for (mivoDependencyNode* next : edges[node])
                if (reached.insert(next).second)
                    open.push_back(next);
        }
    }

    using Connection = std::pair<mivoAttributeHandle, mivoAttributeHandle>;

    // The connections into the node, each as its source and destination.
    static std::vector<Connection> incomingConnections(mivoDependencyNode* node)
    {
        std::vector<Connection> found;
        for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
            for (mivoAttribute* attribute : *list)
                if (attribute != nullptr)
                    collectConnections(mivoAttributeHandle(attribute), found);
        return found;
    }

    static void collectConnections(mivoAttributeHandle attribute, std::vector<Connection>& found)
    {
        if (const mivoAttributeHandle source = attribute.source(); !source.isNull())
            found.emplace_back(source, attribute);
        if (attribute.isCompound())
            for (int i = 0; i < attribute.numChildren(); ++i)
                collectConnections(attribute.child(i), found);
        if (attribute.blueprint()->isArray() && !attribute.isArrayElement())
            for (int i = 0; i < attribute.numElements(); ++i)
                collectConnections(attribute.elementAt(i), found);
    }

    static void keepSubtree(mivoDagPath* path, std::set<mivoDependencyNode*>& kept)
    {
        kept.insert(path->node());
        for (mivoDagPath* child : path->children()->paths())
            if (child->parent() == path)
                keepSubtree(child, kept);
    }

    // True when the subtree holds a kept node; hides it otherwise.
    static bool hideUnkept(mivoDagPath* path, const std::set<mivoDependencyNode*>& kept)
    {
        bool holdsKept = kept.contains(path->node());
        for (mivoDagPath* child : path->children()->paths())
            if (child->parent() == path)
                holdsKept = hideUnkept(child, kept) || holdsKept;
        if (!holdsKept)
            if (const mivoAttributeHandle visible = path->node()->findAttribute("pvis"); !visible.isNull())
                setAsScript(visible, 0);
        return holdsKept;
    }

    // The camera draws the whole scene, culling nothing, into a small target.
    void drawFrame()
    {
        mivoStatus status;
        if (m_target == nullptr)
        {
            m_target = new mivoTestRenderTargetNode("sweepTarget", &m_scene, kSide);
            m_scene.add(m_target);
            m_camera->findAttribute("os").connect(status, m_target->findAttribute("i"));
            auto* depth = new mivoTestRenderTargetNode("sweepDepth", &m_scene, kSide, UNCOMPRESSED_DEPTH24, 1);
            m_scene.add(depth);
            m_camera->findAttribute("ods").connect(status, depth->findAttribute("i"));
        }
        m_camera->renderTarget()->setCullingDisabled(true);
        if (auto* root = dynamic_cast<mivoDagNode*>(m_scene.rootNode()); root && root->dagPath())
        {
            mivoBoundingBox box;
            root->boundingBox(status, root->dagPath(), box);
        }
        m_camera->renderLayerView(status, m_camera->renderTarget(), mivoAttributeHandle());
        // A pixel read back waits for the frame's drawing: the driver may
        // queue a draw and rasterise it during a later call, which would put
        // a slow draw on the next case's name.
        uint8_t pixel[4] = {};
        renderer().setRenderTargets(status, mivoRenderTargetSet(&m_target->holder(), nullptr, nullptr, 0));
        renderer().readPixels(status, 0, 0, 1, 1, pixel, sizeof(pixel), false);
        renderer().setRenderTargets(status, mivoRenderTargetSet());
    }

    // Reads every output of the node at both times.
    void evaluateOutputs(mivoDependencyNode* node)
    {
        for (const int32_t time : {kFirstTimeMs, kSecondTimeMs})
        {
            m_scene.setTimeMs(time);
            evaluateOutputsNow(node);
        }
    }

    static void evaluateOutputsNow(mivoDependencyNode* node)
    {
        for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
            for (mivoAttribute* attribute : *list)
                if (attribute != nullptr && !attribute->isWritable())
                {
                    mivoStatus status;
                    mivoAttributeHandle(attribute).evaluate(status);
                }
    }

    // The plain numbers a scene script sets on the node: writable integer
    // and float attributes without an incoming connection, which the scene's
    // time does not drive; of an array, its first element's.
    static void collectNumbers(mivoAttributeHandle attribute, std::vector<mivoAttributeHandle>& numbers)
    {
        const mivoAttributeBlueprint* blueprint = attribute.blueprint();
        if (blueprint == nullptr || !blueprint->isWritable() || blueprint->isTimeDriven())
            return;
        if (blueprint->isArray() && !attribute.isArrayElement())
        {
            if (attribute.numElements() > 0)
                collectNumbers(attribute.elementAt(0), numbers);
            return;
        }
        if (attribute.isCompound())
        {
            for (int i = 0; i < attribute.numChildren(); ++i)
                collectNumbers(attribute.child(i), numbers);
            return;
        }
        if ((blueprint->type() == kMivoIntType || blueprint->type() == kMivoFloatType) && attribute.source().isNull())
            numbers.push_back(attribute);
    }

    static std::vector<mivoAttributeHandle> numbersOf(mivoDependencyNode* node)
    {
        std::vector<mivoAttributeHandle> numbers;
        for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
            for (mivoAttribute* attribute : *list)
                if (attribute != nullptr && attribute->compoundParent() == nullptr &&
                    !mivoAttributeHandle(attribute).isArrayElement())
                    collectNumbers(mivoAttributeHandle(attribute), numbers);
        return numbers;
    }

    // Sets the value as a scene script's set line does: an integer from its
    // text, a float from the companion's bytes, each with its propagation.
    static void setAsScript(mivoAttributeHandle attribute, double number)
    {
        mivoStatus status;
        if (attribute.blueprint()->type() == kMivoIntType)
        {
            std::istringstream text(std::to_string(static_cast<int64_t>(number)));
            mivoBinaryCursor none(nullptr, 0);
            attribute.unSerialize(status, text, none);
            return;
        }
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(number));
        const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                  static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
        std::istringstream text;
        mivoBinaryCursor cursor(bytes, sizeof(bytes));
        attribute.unSerialize(status, text, cursor);
    }

    // Sweeps one type's node; false when it could not be found or made.
    bool sweepType(const std::string& type, const SweepScene& scene)
    {
        const auto named = scene.firstNodeOfType.find(type);
        mivoDependencyNode* node =
            named != scene.firstNodeOfType.end()
                ? findNode(named->second)
                : createNode(&m_scene, type, "swept" + type, mivoPreviewPipeline::nextNodeId(), -1, *m_app.pipeline());
        if (node == nullptr)
            return false;
        sweepDefaults(type, scene, node);
        const std::string nodeName = node->name();
        clearLog();
        nameCase(type + " before its cases (node " + nodeName + " in " + scene.script + ")");
        showOnly(node);
        drawFrame();

        const std::vector<mivoAttributeHandle> numbers = numbersOf(node);
        int cases = 0;
        for (const mivoAttributeHandle& attribute : numbers)
        {
            const std::string plug = attribute.plugName();
            const bool isInteger = attribute.blueprint()->type() == kMivoIntType;
            const double saved = numberOf(attribute);
            // The log is taken after every case and emptied, so that each
            // case's refusals are written out in full, never only counted
            // as repeats of an earlier case's.
            takeLog(type);
            std::vector<SweepRefusal> refusals;
            const auto runCase = [&](const std::string& text, double number)
            {
                const std::string name = type + "." + plug + "=" + text;
                if (m_skips.contains(type + "." + plug) || m_skips.contains(name))
                {
                    ++s_totals.skipped;
                    return false;
                }
                sweepCase(name + " (node " + nodeName + " in " + scene.script + ")", node, attribute, number);
                for (const std::string& line : takeLog(type))
                    if (const std::optional<SweepRefusal> refusal = refusalIn(line, nodeName, type, number))
                        refusals.push_back(*refusal);
                ++cases;
                return true;
            };
            for (const SweepValue& value : kValues)
                if (!isInteger || value.forIntegers)
                    runCase(value.text, value.number);

            // Cap rows: the cap the refusals named, and one above it, which
            // must be refused or clamped. A product or sum the cap itself
            // takes beyond its own limit lowers it (a few times, for a
            // product that is not quite proportional to the attribute). The
            // textures take the production's sizes where a cap refuses, which
            // bounds what a value costs; a cap that clamps bounds only the
            // time a frame takes, which no case here judges, and its rows keep
            // the textures small.
            std::optional<double> cap = capOf(plug, refusals);
            const bool atProductionSizes = cap && refusesBeyondItsCap(plug, refusals);
            if (atProductionSizes)
                drawTexturesAtProductionSizes(true);
            for (int attempt = 0; cap && attempt < 6 && representable(*cap + 1.0, isInteger); ++attempt)
            {
                const size_t known = refusals.size();
                if (!runCase("cap " + numberText(*cap), *cap))
                    break;
                const std::optional<double> lower = capOf(plug, refusals);
                if (refusals.size() == known || !lower || *lower >= *cap)
                    break;
                cap = lower;
            }
            // A value refused in an earlier case of the attribute is refused
            // again without a second warning.
            if (cap && representable(*cap + 1.0, isInteger) && runCase("cap+1 " + numberText(*cap + 1.0), *cap + 1.0))
            {
                const bool refused =
                    std::any_of(refusals.begin(), refusals.end(),
                                [&](const SweepRefusal& r) { return r.at == *cap + 1.0 && names(r.label, plug); });
                EXPECT_TRUE(refused) << type << "." << plug << "=" << numberText(*cap + 1.0) << " is above the cap "
                                     << numberText(*cap) << " its refusals named, yet was neither refused nor clamped";
            }
            setAsScript(attribute, saved);
            if (atProductionSizes)
                drawTexturesAtProductionSizes(false);
        }
        nameCase(type + " put back (node " + nodeName + " in " + scene.script + ")");
        evaluateOutputs(node);
        drawFrame();
        nameCase("");
        takeLog(type);
        ++s_totals.types;
        s_totals.attributes += static_cast<int>(numbers.size());
        s_totals.cases += cases;
        std::printf("%s: %zu attributes, %d cases\n", type.c_str(), numbers.size(), cases);
        return true;
    }

    // The production row: every node of the scene, as its script sets it,
    // computes and is drawn with the scene's textures at the production's
    // sizes, at the earliest and then the latest scene time the timeline
    // plays it at, and none warns that a value is beyond its limit: a cap
    // below what the production asks for would change what it shows.
    void sweepProductionValues(const SweepScene& scene)
    {
        takeLog("production");
        drawTexturesAtProductionSizes(true);
        const std::vector<int32_t> times =
            scene.playedMs.empty() ? std::vector<int32_t>{kFirstTimeMs, kSecondTimeMs} : scene.playedMs;
        for (const int32_t time : times)
        {
            nameCase(scene.script + " at the production's values, " + std::to_string(time) + " ms");
            m_scene.setTimeMs(time);
            // A copy: computing an output may make a node (a render texture).
            const std::vector<mivoDependencyNode*> nodes = m_scene.nodes();
            for (mivoDependencyNode* node : nodes)
                evaluateOutputsNow(node);
            drawFrame();
        }
        for (const std::string& line : limitWarnings())
            ADD_FAILURE() << scene.script << " at the production's values: " << line;
        drawTexturesAtProductionSizes(false);
        takeLog("production");
    }

    // The defaults row: a fresh node of the type, placed in the DAG as the
    // swept node is and wired as it is but for its numbers, computes its
    // outputs and is drawn alone in the scene's frame without a warning that
    // a default is beyond a limit; it goes again afterwards. A material,
    // which draws only the meshes of the sets it feeds, gets its programs and
    // a small mesh of its own before the camera, and must draw it: its
    // draw-time code, clamps included, runs at its defaults.
    void sweepDefaults(const std::string& type, const SweepScene& scene, mivoDependencyNode* swept)
    {
        takeLog(type);
        nameCase(type + " at its defaults (in " + scene.script + ")");
        mivoPreviewPipeline& pipeline = *m_app.pipeline();
        mivoDependencyNode* fresh =
            createNode(&m_scene, type, "default" + type, mivoPreviewPipeline::nextNodeId(), -1, pipeline);
        ASSERT_NE(fresh, nullptr) << type;
        if (fresh->isOfType(kMivoDagNodeId) && m_scene.rootNode() && m_scene.rootNode()->dagPath())
        {
            const mivoDagPath* placed = swept->dagPath();
            mivoDagPath* parent = placed && placed->parent() ? placed->parent() : m_scene.rootNode()->dagPath();
            mivoStatus status;
            static_cast<mivoDagNode*>(fresh)->addParent(status, parent);
        }
        // A number keeps its default; what feeds textures, meshes and sets
        // comes as it comes to the swept node.
        for (const auto& [source, destination] : incomingConnections(swept))
            if (const int32_t kind = destination.blueprint()->type();
                destination.isCompound() || (kind != kMivoIntType && kind != kMivoFloatType))
                connectNodeAttributes(&m_scene, source.node()->id(), source.plugName(), fresh->id(),
                                      destination.plugName(), true, pipeline);
        std::vector<mivoDependencyNode*> drawnMesh;
        if (fresh->isOfType(kMivoSurfaceShaderNodeId))
            drawnMesh = giveMesh(static_cast<mivoSurfaceShaderNode*>(fresh), scene);
        showOnly(fresh);
        evaluateOutputs(fresh);
        mivoPassLog passes;
        passes.start();
        drawFrame();
        passes.endFrame(type);
        passes.stop();
        if (!drawnMesh.empty())
        {
            EXPECT_TRUE(drew(passes, drawnMesh.back())) << type << " at its defaults drew nothing of its mesh";
        }
        for (const std::string& line : limitWarnings())
            ADD_FAILURE() << type << " at its defaults: " << line;
        // A node's sources keep their connections to it until they are undone.
        for (mivoDependencyNode* node : drawnMesh)
            for (const auto& [source, destination] : incomingConnections(node))
            {
                mivoStatus status;
                source.disconnect(status, destination);
            }
        for (const auto& [source, destination] : incomingConnections(fresh))
        {
            mivoStatus status;
            source.disconnect(status, destination);
        }
        for (auto node = drawnMesh.rbegin(); node != drawnMesh.rend(); ++node)
            delete m_scene.removeById((*node)->id());
        delete m_scene.removeById(fresh->id());
        takeLog(type);
    }

    // The material's colour and depth programs, authored from the engine's
    // templates as the production builder authors them, and a square of side
    // 1 with texture coordinates (and so tangents) five units before the
    // camera, in a set the material feeds. Returns the nodes made, the set
    // first and the mesh last.
    std::vector<mivoDependencyNode*> giveMesh(mivoSurfaceShaderNode* material, const SweepScene& scene)
    {
        // One author for the process: the renderer keeps a compiled program
        // by its number, so that programs that differ need numbers apart.
        static mivoShaderAuthor author(kFirstProgramNumber);
        const std::string sceneName = mivoNodeContainer::sceneNameOf(scene.script);
        const std::string programFile = fs::path(material->programPath()).filename().string();
        std::string error;
        EXPECT_TRUE(
            author.author(material, sceneName, "sp", mivoTestMaterialNode::engineTemplate(programFile), error).ok())
            << error;
        EXPECT_TRUE(
            author.author(material, sceneName, "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error)
                .ok())
            << error;
        EXPECT_TRUE(author.writeFiles("mivo"));

        mivoPreviewPipeline& pipeline = *m_app.pipeline();
        const auto make = [&](const char* kind, const std::string& name, mivoDependencyNode* parent)
        {
            mivoDependencyNode* node =
                createNode(&m_scene, kind, name, mivoPreviewPipeline::nextNodeId(), -1, pipeline);
            EXPECT_NE(node, nullptr) << kind;
            if (node && parent)
            {
                mivoStatus status;
                static_cast<mivoDagNode*>(node)->addParent(status, static_cast<mivoDagNode*>(parent)->dagPath());
            }
            return node;
        };
        mivoDagPath* camera = m_camera->dagPath();
        mivoDependencyNode* engine = make("shadingEngine", "defaultMaterialSG", nullptr);
        mivoDependencyNode* place = make("transform", "defaultMaterialPlace",
                                         camera && camera->parent() ? camera->parent()->node() : m_scene.rootNode());
        mivoDependencyNode* shape = place ? make("mesh", "defaultMaterialShape", place) : nullptr;
        if (!engine || !place || !shape)
            return {};
        setAsScript(place->findAttribute("t").child(2), -5.0);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        shape->findAttribute("o").getMesh(status, mesh);
        EXPECT_NE(mesh, nullptr);
        if (mesh)
        {
            // Coordinates across the square give its vertices a tangent.
            mivoTestMeshes::buildSquare(*mesh);
            static_cast<mivoDagNode*>(shape)->setOwnBox(
                mivoBoundingBox(mivoVector4(-0.5f, -0.5f, 0.0f, 1.0f), mivoVector4(0.5f, 0.5f, 0.0f, 1.0f)));
            mesh->shaderDataLists().resize(1);
            mesh->shaderDataLists()[0].emplace_back();
            mesh->shaderDataLists()[0][0].shadingEngineId = engine->id();
        }
        shape->findAttribute("iog[0]").connect(status, engine->findAttribute("dsm[0]"));
        EXPECT_TRUE(status.ok());
        material->findAttribute("oc").connect(status, engine->findAttribute("ss"));
        EXPECT_TRUE(status.ok());
        return {engine, place, shape};
    }

    // True when the node drew into a pass of the recorded frame.
    static bool drew(const mivoPassLog& passes, const mivoDependencyNode* node)
    {
        const std::string drawer = node->typeName() + " '" + node->name() + "'";
        for (const mivoRecordedPass& pass : passes.lastFramePasses())
            if (std::find(pass.drawers.begin(), pass.drawers.end(), drawer) != pass.drawers.end())
                return true;
        return false;
    }

    // One case: the value set as a scene script sets it, the node's outputs
    // evaluated and a frame drawn, and the rise of the process's peak
    // resident memory held to the budget.
    void sweepCase(const std::string& name, mivoDependencyNode* node, const mivoAttributeHandle& attribute,
                   double number)
    {
        nameCase(name);
        const bool measured = m_memory.start();
        setAsScript(attribute, number);
        evaluateOutputs(node);
        drawFrame();
        const int64_t grown = m_memory.grown();
        if (measured)
        {
            EXPECT_LE(grown, kCaseBudgetBytes) << name << " raised the peak resident memory by " << (grown >> 20)
                                               << " MiB, beyond the budget of " << (kCaseBudgetBytes >> 20) << " MiB";
        }
    }

    // The log since it was last taken, emptied. The engine's net keeps a
    // node that throws from ending the player; a throw here is a count no
    // bound stopped in time.
    static std::vector<std::string> takeLog(const std::string& type)
    {
        std::vector<std::string> lines = logLines();
        for (const std::string& line : lines)
            if (line.find(" threw ") != std::string::npos && line.find("(logged once)") != std::string::npos)
                ADD_FAILURE() << type << ": " << line;
        clearLog();
        return lines;
    }

    static double numberOf(const mivoAttributeHandle& attribute)
    {
        mivoStatus status;
        if (attribute.blueprint()->type() == kMivoIntType)
        {
            int32_t value = 0;
            attribute.getInt(status, value);
            return value;
        }
        float value = 0.0f;
        attribute.getFloat(status, value);
        return value;
    }

    // The lowest cap the refusals give the attribute `plug`: its own, or
    // what a refused product or sum of it and other counts leaves it, those
    // taken as they were in the refused case.
    static std::optional<double> capOf(const std::string& plug, const std::vector<SweepRefusal>& refusals)
    {
        std::optional<double> lowest;
        for (const SweepRefusal& refusal : refusals)
        {
            std::optional<double> cap;
            if (refusal.label == plug)
                cap = refusal.cap;
            else if (!std::isfinite(refusal.value) || !std::isfinite(refusal.at))
                continue;
            else if (const std::vector<std::string> factors = operandsOf(refusal.label, " x ");
                     factors.size() > 1 && std::count(factors.begin(), factors.end(), plug) == 1 && refusal.at >= 1.0 &&
                     refusal.value > 0.0)
                cap = std::floor(refusal.cap / (refusal.value / refusal.at));
            else if (const std::vector<std::string> terms = operandsOf(refusal.label, " + ");
                     terms.size() > 1 && std::count(terms.begin(), terms.end(), plug) == 1)
                cap = refusal.cap - (refusal.value - refusal.at);
            if (cap && (!lowest || *cap < *lowest))
                lowest = cap;
        }
        return lowest;
    }

    // True when a limit the attribute met refuses what lies beyond it, rather
    // than clamping it.
    static bool refusesBeyondItsCap(const std::string& plug, const std::vector<SweepRefusal>& refusals)
    {
        return std::any_of(refusals.begin(), refusals.end(),
                           [&](const SweepRefusal& r) { return !r.clamped && names(r.label, plug); });
    }

    // True when the label is the attribute or names it as one operand of a
    // product or sum.
    static bool names(const std::string& label, const std::string& plug)
    {
        for (const char* operation : {" x ", " + "})
        {
            const std::vector<std::string> operands = operandsOf(label, operation);
            if (std::find(operands.begin(), operands.end(), plug) != operands.end())
                return true;
        }
        return false;
    }

    // True when the attribute can hold the number exactly.
    static bool representable(double number, bool isInteger)
    {
        if (isInteger)
            return number >= double(std::numeric_limits<int32_t>::min()) &&
                   number <= double(std::numeric_limits<int32_t>::max()) && number == std::floor(number);
        return std::isfinite(number) && double(static_cast<float>(number)) == number;
    }

    static std::string numberText(double number)
    {
        std::ostringstream text;
        text << std::setprecision(10) << number;
        return text.str();
    }

    mivoNodeContainer m_scene;
    mivoCameraNode* m_camera = nullptr;
    mivoTestRenderTargetNode* m_target = nullptr;
    std::vector<std::pair<mivoAttributeHandle, int32_t>> m_visibility;
    std::vector<std::pair<mivoAttributeHandle, int32_t>> m_textureSides;
    std::vector<std::string> m_types;
    bool m_productionRow = false;
    std::set<std::string> m_skips;
    SweepPeakMemory m_memory;
};

TEST_P(NodeValueSweep, NoValueEndsThePlayer)
{
    const SweepGroup& group = GetParam();
    const SweepWatchdog watchdog;
    ASSERT_NO_FATAL_FAILURE(loadScene(group.scene));
    if (m_productionRow)
        sweepProductionValues(group.scene);
    for (const std::string& type : m_types)
        EXPECT_TRUE(sweepType(type, group.scene)) << "no node of " << type << " in " << group.scene.script;
}

INSTANTIATE_TEST_SUITE_P(Registry, NodeValueSweep, ::testing::ValuesIn(sweepGroups()),
                         [](const ::testing::TestParamInfo<SweepGroup>& info) { return info.param.name; });
} // namespace
