// A scene from outside, played for a frame as the player plays it: the scene
// is loaded and prepared with every node type the engine registers, then
// evaluated at two times (its evaluation roots and every node's outputs),
// and the picture of its first perspective camera (else its first camera) is
// drawn to a small window. No input may crash, hang, trip the sanitizers or
// end the process.
// Input: a first line naming the scene's folder under "mivo/" (letters,
// digits and "_"; another name stands for "fuzz"), then the scene script's
// text, then, after the first zero byte, its binary companion: a production
// scene is "harbour\n", harbour.pa, a zero byte and harbour.pb. The two are
// written as mivo/<folder>/<folder>.pa and .pb and loaded from there, so that
// the scene finds its node shaders under mivo/<folder>/shaders as in the pack.
// The production's cache folders (shaders, memory buffers, pictures) and its
// text and font descriptions are copied from the source tree's data/ into the
// working folder at each start, so that a run plays data/ as it stands. The
// production's scenes seed the target: the build makes them from data/
// (tools/fuzz-scene-seeds.sh). Drawing needs an X display (tools/fuzz.sh and
// the test suite provide one); without one the scene is evaluated but not
// drawn.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "render/opengl/mivoOpenGLRenderer.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace
{
class mivoFuzzWindow : public mivoWindow
{
public:
    void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }
};

class mivoFuzzApp : public mivoOfflineApp
{
public:
    mivoFuzzApp()
    {
        m_window = new mivoFuzzWindow;
        // The playing production's frame, at the smallest render targets.
        m_window->setLoading(false);
        m_window->setSize(64, 64);
        m_pipeline->settings().quality = 0;
        m_pipeline->registerEngineNodeTypes();
        if (m_glWindow.open("scene frame fuzz", 64, 64))
        {
            m_renderer = std::make_unique<mivoOpenGLRenderer>(m_window, &m_glWindow);
            mivoStatus status;
            m_renderer->initialize(status);
            if (status.failed())
                m_renderer.reset();
        }
        window().setRenderer(m_renderer.get());
    }

    mivoFuzzWindow& window() { return *static_cast<mivoFuzzWindow*>(m_window); }

private:
    mivoPlatformSDLWindow m_glWindow;
    std::unique_ptr<mivoOpenGLRenderer> m_renderer;
};

// Beside a copy of data/ that this program made; a mivo/ folder without it is
// someone else's and is never replaced.
constexpr const char* kDataCopyStamp = "mivoFuzzData.stamp";

// Replaces the copy of data/ in the working folder with a fresh one: the
// inputs write their scenes into it, and data/ may have changed since.
void installCacheFolders()
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (fs::exists("mivo", ignored) && !fs::exists(kDataCopyStamp, ignored))
    {
        std::fprintf(stderr, "mivo/ here is not a copy of data/ made by this program: it is played as it is\n");
        return;
    }
    std::ofstream(kDataCopyStamp) << MIVO_DATA_DIR << '\n';
    for (const char* entry : {"mivo", "text", "fonts.fdes"})
        fs::remove_all(entry, ignored);
    for (const char* folder : {"mivo", "text"})
        fs::copy(fs::path(MIVO_DATA_DIR) / folder, folder, fs::copy_options::recursive, ignored);
    fs::copy_file(fs::path(MIVO_DATA_DIR) / "fonts.fdes", "fonts.fdes", ignored);
}

mivoFuzzApp& application()
{
    static mivoFuzzApp* app = []
    {
        installCacheFolders();
        return new mivoFuzzApp;
    }();
    return *app;
}

void evaluateOutputs(mivoNodeContainer& scene)
{
    scene.evaluateRoots();
    for (mivoDependencyNode* node : scene.nodes())
        for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
            for (mivoAttribute* attribute : *list)
                if (attribute != nullptr && !attribute->isWritable())
                {
                    mivoStatus status;
                    mivoAttributeHandle(attribute).evaluate(status);
                }
}

// The player's drawing of the scene through its first perspective camera,
// else its first camera.
void drawFrame(mivoFuzzApp& app, mivoNodeContainer& scene)
{
    mivoFuzzWindow& window = app.window();
    mivoRenderer* renderer = window.renderer();
    mivoDependencyNode* camera = scene.firstPerspectiveCamera();
    if (const std::vector<mivoDependencyNode*>& cameras = scene.nodesOfType(kMivoCameraNodeId);
        camera == nullptr && !cameras.empty())
        camera = cameras.front();
    if (renderer == nullptr || camera == nullptr || camera->renderTarget() == nullptr)
        return;
    window.setMainView(camera->renderTarget());
    if (auto* root = dynamic_cast<mivoDagNode*>(scene.rootNode()); root && root->dagPath())
    {
        mivoStatus status;
        mivoBoundingBox box;
        root->boundingBox(status, root->dagPath(), box);
    }
    window.drawRenderLayers(scene);
    app.pipeline()->releaseUnusedResources(renderer);
    window.setMainView(nullptr);
}

// The folder the first line names, when it is a plain name.
std::string folderOf(const std::string& line)
{
    const bool plain =
        !line.empty() && line.size() <= 32 &&
        std::all_of(line.begin(), line.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; });
    return plain ? line : "fuzz";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoFuzzApp& app = application();
    const uint8_t* end = data + size;
    const uint8_t* zero = std::find(data, end, uint8_t(0));
    const uint8_t* newline = std::find(data, zero, uint8_t('\n'));
    const std::string folder = folderOf(std::string(data, newline));
    const uint8_t* script = newline == zero ? zero : newline + 1;
    const uint8_t* binary = zero == end ? end : zero + 1;
    const std::string path = "mivo/" + folder + "/" + folder;
    {
        std::error_code ignored;
        std::filesystem::create_directories("mivo/" + folder, ignored);
        std::ofstream(path + ".pa", std::ios::binary).write(reinterpret_cast<const char*>(script), zero - script);
        std::ofstream(path + ".pb", std::ios::binary).write(reinterpret_cast<const char*>(binary), end - binary);
    }

    mivoNodeContainer scene;
    app.pipeline()->setCurrentScene(&scene);
    mivoStatus status;
    scene.loadScene(status, path + ".pa");
    for (const int32_t time : {500, 2500})
    {
        scene.setTimeMs(time);
        evaluateOutputs(scene);
    }
    drawFrame(app, scene);
    app.pipeline()->setCurrentScene(nullptr);

    // Nodes leave their attributes to the pools; give them back here so that
    // every input starts from the same memory.
    mivoAttributeList attributes;
    for (mivoDependencyNode* node : scene.nodes())
    {
        attributes.insert(attributes.end(), node->staticAttributes().begin(), node->staticAttributes().end());
        attributes.insert(attributes.end(), node->dynamicAttributes().begin(), node->dynamicAttributes().end());
    }
    scene.clear();
    for (mivoAttribute* attribute : attributes)
        mivoAttribute::destroyAttribute(attribute);
    return 0;
}
