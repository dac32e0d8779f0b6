// Builds the sample production's scenes and its timeline script:
//
//   mivoscenes <data folder>
//
// Each scene is made node by node through the pipeline's node creation, then
// written by the engine's scene writer as "mivo/<scene>/<scene>.pa" with its
// binary companion ".pb", so the companion's values are exactly what its set
// lines read. The timeline script "script.pss" names the loader scene, the
// scenes and which camera plays when; the cameras are named by the path the
// player finds them under.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoLog.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoNodeContainer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace
{
struct Key
{
    float seconds;
    float value;
};

// One scene under construction; ids are given in creation order.
class SceneBuilder
{
public:
    SceneBuilder(const std::string& name, int32_t endMs) : m_name(name)
    {
        m_scene.setStartTime(0);
        m_scene.setEndTime(endMs);
        m_world = node("transform", "world");
        node("renderLayerManager", "renderLayerManager");
        node("renderLayer", "defaultRenderLayer");
        setInt("renderLayerManager", "crl", 0);
        setInt("renderLayerManager", "rlmi[0]", 0);
        setInt("defaultRenderLayer", "g", 1);
        connect("renderLayerManager", "rlmi[0]", "defaultRenderLayer", "rlid");
    }

    const std::string& name() const { return m_name; }
    mivoDependencyNode* world() const { return m_world; }
    std::string scriptPath() const { return "mivo/" + m_name + "/" + m_name + ".pa"; }

    mivoDependencyNode* node(const std::string& type, const std::string& name, mivoDependencyNode* parent = nullptr)
    {
        mivoDependencyNode* made = createNode(&m_scene, type, name, m_nextId++, parent ? parent->id() : -1,
                                              *mivoBaseApp::instance()->pipeline());
        if (!made)
            fail("cannot make the " + type + " node " + name);
        return made;
    }

    // A camera shape under a transform under the world, with its background colour.
    void camera(const std::string& name, float x, float y, float z, float red, float green, float blue)
    {
        mivoDependencyNode* place = node("transform", name, m_world);
        setFloat(name, "tx", x);
        setFloat(name, "ty", y);
        setFloat(name, "tz", z);
        node("camera", name + "Shape", place);
        setFloat(name + "Shape", "colr", red);
        setFloat(name + "Shape", "colg", green);
        setFloat(name + "Shape", "colb", blue);
    }

    // A time-driven curve (linear between its keys) feeding a node's attribute.
    void animate(const std::string& type, const std::string& target, const std::string& attribute,
                 std::initializer_list<Key> keys)
    {
        const std::string curveName = target + "_" + attribute;
        auto* curve = static_cast<mivoAnimCurveNode*>(node(type, curveName));
        mivoAnimCurve& keyed = curve->curve();
        keyed.resizeKeys(static_cast<int>(keys.size()));
        int index = 0;
        for (const Key& key : keys)
            *keyed.key(index++) =
                mivoAnimCurveKey(key.seconds, key.value, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
        keyed.computeTangents();
        connect(curveName, "o", target, attribute);
    }

    void setFloat(const std::string& node, const std::string& attribute, float value)
    {
        mivoStatus status;
        plug(node, attribute).setFloat(status, value);
    }

    void setInt(const std::string& node, const std::string& attribute, int32_t value)
    {
        mivoStatus status;
        plug(node, attribute).setInt(status, value);
    }

    void connect(const std::string& from, const std::string& output, const std::string& to, const std::string& input)
    {
        mivoStatus status;
        plug(from, output).connect(status, plug(to, input));
        if (status.failed())
            fail("cannot connect " + from + "." + output + " to " + to + "." + input);
    }

    // The camera's parent path and name, as the timeline script names it.
    std::string cameraWords(const std::string& cameraName)
    {
        mivoDependencyNode* found = find(cameraName);
        return found->pathName() + " " + found->name();
    }

    void write(const std::filesystem::path& folder) const
    {
        mivoStatus status;
        std::ostringstream script;
        std::ostringstream binary;
        m_scene.writeScene(status, script, binary);
        if (status.failed())
            fail("cannot write the scene " + m_name);
        const std::filesystem::path path = folder / scriptPath();
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, script.str());
        writeFile(std::filesystem::path(path).replace_extension(".pb"), binary.str());
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream file(path, std::ios::binary);
        file << bytes;
        if (!file)
            fail("cannot write " + path.string());
    }

    [[noreturn]] static void fail(const std::string& message)
    {
        std::fprintf(stderr, "mivoscenes: %s\n", message.c_str());
        std::exit(1);
    }

private:
    mivoDependencyNode* find(const std::string& name)
    {
        for (mivoDependencyNode* candidate : m_scene.nodes())
            if (candidate->name() == name)
                return candidate;
        fail("no node " + name + " in " + m_name);
    }

    mivoAttributeHandle plug(const std::string& node, const std::string& attribute)
    {
        const mivoAttributeHandle found = find(node)->findAttribute(attribute);
        if (found.isNull())
            fail("no attribute " + node + "." + attribute);
        return found;
    }

    std::string m_name;
    mivoNodeContainer m_scene;
    mivoDependencyNode* m_world = nullptr;
    int32_t m_nextId = 1;
};

// The loader: a night sky brightening as the production loads.
void buildLoader(SceneBuilder& scene)
{
    scene.camera("loaderCam", 0, 0, 10, 0.02f, 0.03f, 0.08f);
    scene.animate("animCurveTU", "loaderCamShape", "colb", {{0.0f, 0.08f}, {1.0f, 0.45f}});
}

// The harbour at dawn from the water, and the quay; a boat crosses the bay.
void buildHarbour(SceneBuilder& scene)
{
    scene.camera("harbourCam", 0, 2, 20, 0.1f, 0.25f, 0.5f);
    scene.camera("quayCam", 8, 1, 4, 0.05f, 0.45f, 0.4f);
    scene.node("transform", "boat", scene.node("transform", "bay", scene.world()));
    scene.animate("animCurveTU", "harbourCamShape", "colb", {{0.0f, 0.5f}, {8.0f, 0.8f}, {16.0f, 0.5f}});
    scene.animate("animCurveTL", "boat", "tx", {{0.0f, -30.0f}, {16.0f, 30.0f}});
    scene.animate("animCurveTL", "harbourCam", "ty", {{0.0f, 2.0f}, {16.0f, 6.0f}});
}

// The lighthouse at dusk, its glow pulsing once.
void buildLighthouse(SceneBuilder& scene)
{
    scene.camera("lighthouseCam", 0, 5, 15, 0.85f, 0.45f, 0.1f);
    scene.animate("animCurveTU", "lighthouseCamShape", "colg", {{0.0f, 0.45f}, {4.0f, 0.7f}, {8.0f, 0.45f}});
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mivoscenes <data folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The engine's log goes to the current folder; the data stays clean.
    mivoOfflineApp app;
    app.pipeline()->registerEngineNodeTypes();

    SceneBuilder loader("loader", 1000);
    buildLoader(loader);
    SceneBuilder harbour("harbour", 16000);
    buildHarbour(harbour);
    SceneBuilder lighthouse("lighthouse", 8000);
    buildLighthouse(lighthouse);
    for (const SceneBuilder* scene : {&loader, &harbour, &lighthouse})
        scene->write(folder);

    const std::string harbourPath = "\"" + harbour.scriptPath() + "\" ";
    const std::string lighthousePath = "\"" + lighthouse.scriptPath() + "\" ";
    std::ostringstream script;
    script << "init\n"
           << "set timeLineAt 0\n"
           << "set timeLineEnd 22000\n"
           << "set loop 0\n"
           << "set requirements 2 vertexBufferObjects frameBufferObject\n"
           << "end_init\n\n"
           << "begin\n"
           // One step at the first scene, then two (loaded, precompiled) per scene.
           << "loaderPointsTable 5 0.1 0.3 0.1 0.4 0.1\n"
           << "loadLoaderScene \"" << loader.scriptPath() << "\" " << loader.cameraWords("loaderCamShape") << "\n"
           << "loadScene " << harbourPath << "\n"
           << "loadScene " << lighthousePath << "\n\n"
           << "playScene " << harbourPath << harbour.cameraWords("harbourCamShape") << " 0 0 6000 1\n"
           << "playScene " << harbourPath << harbour.cameraWords("quayCamShape") << " 6000 6000 11000 1\n"
           << "playScene " << lighthousePath << lighthouse.cameraWords("lighthouseCamShape") << " 11000 0 17000 1\n"
           << "playScene " << harbourPath << harbour.cameraWords("harbourCamShape") << " 17000 2000 22000 2\n"
           << "end\n";
    SceneBuilder::writeFile(folder / "script.pss", script.str());
    return 0;
}
