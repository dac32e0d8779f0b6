// Feeds arbitrary text to the timeline script reader: it must fail or succeed
// without crashing, whatever the text. Every scene path loads, so the load,
// reload, loader and entry paths all run.

#include "app/mivoEditorTimeLine.h"
#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoWindow.h"
#include "core/mivoLog.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <sstream>
#include <string>

namespace
{
struct FuzzScene
{
    std::string path;
    int32_t loadingTime = 0;
    int32_t precompilingTime = 0;
};

// Scenes that load from any path; each has one node, "cam" under "|world".
class AnyScenes : public mivoSceneSeam
{
public:
    mivoNodeContainer* create() override
    {
        m_scenes.emplace_back();
        return reinterpret_cast<mivoNodeContainer*>(&m_scenes.back());
    }
    void destroy(mivoNodeContainer* scene) override
    {
        m_scenes.remove_if([&](const FuzzScene& s) { return &s == get(scene); });
    }
    mivoStatus load(mivoNodeContainer* scene, const std::string& path) override
    {
        get(scene)->path = path;
        return mivoStatus();
    }
    mivoStatus loadScene(mivoNodeContainer* scene, const std::string& path) override { return load(scene, path); }
    std::string scriptPath(const mivoNodeContainer* scene) const override { return get(scene)->path; }
    int32_t loadingTime(const mivoNodeContainer* scene) const override { return get(scene)->loadingTime; }
    void setLoadingTime(mivoNodeContainer* scene, int32_t ms) override { get(scene)->loadingTime = ms; }
    int32_t precompilingTime(const mivoNodeContainer* scene) const override { return get(scene)->precompilingTime; }
    void setPrecompilingTime(mivoNodeContainer* scene, int32_t ms) override { get(scene)->precompilingTime = ms; }
    mivoDependencyNode* findNode(mivoNodeContainer* scene, const std::string& name,
                                 const std::string& pathName) override
    {
        return name == "cam" && pathName == "|world" ? reinterpret_cast<mivoDependencyNode*>(get(scene)) : nullptr;
    }

    void clear() { m_scenes.clear(); }

private:
    static FuzzScene* get(const mivoNodeContainer* scene)
    {
        return reinterpret_cast<FuzzScene*>(const_cast<mivoNodeContainer*>(scene));
    }

    std::list<FuzzScene> m_scenes;
};

class FuzzApp : public mivoOfflineApp
{
public:
    FuzzApp()
    {
        m_window = new mivoWindow;
        m_pipeline->setTimeLine(&timeLine);
    }
    // The pipeline goes before the timeline it points to.
    ~FuzzApp() override
    {
        delete m_pipeline;
        m_pipeline = nullptr;
    }

    mivoEditorTimeLine timeLine{"demo"};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AnyScenes scenes;
    mivoSceneSeam::setInstance(&scenes);
    {
        FuzzApp app;
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        app.timeLine.unserialize(in, false);
        std::ostringstream out;
        app.timeLine.serialize(out, "");
    }
    scenes.clear();
    // Every reading logs; start the log afresh now and then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
