#pragma once

#include "app/mivoSceneSeam.h"
#include "app/mivoSoundSeam.h"
#include "app/mivoWindow.h"
#include "tests/support/mivoTestApp.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Fakes of what the shell's timeline and pause mechanism call: a clock driven
// by hand, a sound manager that records its calls, scene containers that load
// from a table and a window that counts repaints. Each seam fake installs itself for its lifetime.

class mivoFakeClock
{
public:
    explicit mivoFakeClock(int32_t now = 1000);
    ~mivoFakeClock();

    mivoFakeClock(const mivoFakeClock&) = delete;
    mivoFakeClock& operator=(const mivoFakeClock&) = delete;

    int32_t now() const { return s_now; }
    void set(int32_t now) { s_now = now; }
    void advance(int32_t ms) { s_now += ms; }

private:
    static int32_t read() { return s_now; }
    static inline int32_t s_now = 0;
};

// Calls are recorded as "<call> <slot> [value]", the slot "music" or "pause".
class mivoFakeSound : public mivoSoundSeam
{
public:
    explicit mivoFakeSound(bool music = true, bool pauseMusic = true);
    ~mivoFakeSound() override;

    bool hasSound(Slot slot) const override { return m_has[slot]; }
    bool isPlaying(Slot slot) const override { return m_playing[slot]; }
    void play(Slot slot) override;
    void playAt(Slot slot, int32_t ms) override;
    void stop(Slot slot) override;
    void setPosition(Slot slot, int32_t ms) override;
    void setSpeed(Slot slot, float factor) override;
    void setVolume(Slot slot, float volume) override;

    void setPlaying(Slot slot, bool playing) { m_playing[slot] = playing; }
    float speed(Slot slot) const { return m_speed[slot]; }
    float volume(Slot slot) const { return m_volume[slot]; }

    std::vector<std::string> calls;

private:
    void record(const std::string& call, Slot slot, const std::string& value = std::string());

    bool m_has[2];
    bool m_playing[2] = {false, false};
    float m_speed[2] = {1.0f, 1.0f};
    float m_volume[2] = {1.0f, 1.0f};
};

struct mivoFakeNode
{
    std::string pathName;
    std::string name;
};

struct mivoFakeScene
{
    std::string path;
    std::vector<std::unique_ptr<mivoFakeNode>> nodes;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t loadingTime = 0;
    int32_t precompilingTime = 0;
};

// Scene files that load are added with addFile; loading any other path fails.
// Loading, preparing and destroying advance the clock by the file's costs. Every call is
// recorded as "<call> <path>" in events, and handed to onEvent when set.
class mivoFakeScenes : public mivoSceneSeam
{
public:
    struct File
    {
        std::vector<mivoFakeNode> nodes;
        int32_t startTime = 0;
        int32_t endTime = 0;
        int32_t loadMs = 0;
        int32_t prepareMs = 0;
        int32_t unloadMs = 0;
    };

    explicit mivoFakeScenes(mivoFakeClock* clock = nullptr);
    ~mivoFakeScenes() override;

    void addFile(const std::string& path, const File& file) { m_files[path] = file; }
    // The scene files the production's timeline script (data/script.pss)
    // loads, each with the cameras its lines look through, loading at once.
    void addProductionFiles();

    static mivoNodeContainer* container(mivoFakeScene* scene) { return reinterpret_cast<mivoNodeContainer*>(scene); }
    static mivoFakeScene* scene(const mivoNodeContainer* container)
    {
        return reinterpret_cast<mivoFakeScene*>(const_cast<mivoNodeContainer*>(container));
    }
    static const mivoFakeNode* node(const mivoDependencyNode* node)
    {
        return reinterpret_cast<const mivoFakeNode*>(node);
    }
    // Scenes alive now, in creation order.
    std::vector<mivoFakeScene*> live() const;

    mivoNodeContainer* create() override;
    void destroy(mivoNodeContainer* scene) override;
    mivoStatus load(mivoNodeContainer* scene, const std::string& path) override;
    mivoStatus loadScene(mivoNodeContainer* scene, const std::string& path) override;
    void prepare(mivoNodeContainer* scene, int32_t ms) override;
    void save(mivoNodeContainer* scene) override;
    void resetDemoNodes(mivoNodeContainer* c) override { recordEvent("resetDemoNodes " + scene(c)->path); }

    std::string scriptPath(const mivoNodeContainer* c) const override { return scene(c)->path; }
    std::string sceneName(const mivoNodeContainer* c) const override;
    int32_t startTime(const mivoNodeContainer* c) const override { return scene(c)->startTime; }
    int32_t endTime(const mivoNodeContainer* c) const override { return scene(c)->endTime; }
    int32_t loadingTime(const mivoNodeContainer* c) const override { return scene(c)->loadingTime; }
    void setLoadingTime(mivoNodeContainer* c, int32_t ms) override { scene(c)->loadingTime = ms; }
    int32_t precompilingTime(const mivoNodeContainer* c) const override { return scene(c)->precompilingTime; }
    void setPrecompilingTime(mivoNodeContainer* c, int32_t ms) override { scene(c)->precompilingTime = ms; }

    mivoDependencyNode* findNode(mivoNodeContainer* scene, const std::string& name,
                                 const std::string& pathName) override;
    std::string nodeName(const mivoDependencyNode* n) const override { return node(n)->name; }
    std::string nodePathName(const mivoDependencyNode* n) const override { return node(n)->pathName; }

    std::vector<std::string> events;
    // Called with each event as its call begins, once it is recorded.
    std::function<void(const std::string& event)> onEvent;

private:
    void recordEvent(const std::string& event);

    mivoFakeClock* m_clock;
    std::map<std::string, File> m_files;
    std::vector<std::unique_ptr<mivoFakeScene>> m_live;
};

class mivoFakeWindow : public mivoWindow
{
public:
    // The window's renderer (not owned); null for none.
    void setRenderer(mivoRenderer* renderer) { m_renderer = renderer; }

    mivoStatus repaint() override
    {
        ++repaints;
        return mivoStatus(failRepaint ? mivoStatus::kFailure : mivoStatus::kSuccess);
    }

    int repaints = 0;
    bool failRepaint = false;
};

// The test application with a window that counts repaints.
class mivoRepaintTestApp : public mivoTestApp
{
public:
    mivoRepaintTestApp()
    {
        delete m_window;
        m_window = window = new mivoFakeWindow;
    }

    mivoFakeWindow* window;
};
