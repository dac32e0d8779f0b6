#pragma once

#include "core/mivoEngineServices.h"
#include "core/mivoPath.h"
#include "core/mivoStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class mivoWindow;
class mivoPreviewPipeline;
class mivoRenderer;

// The one application object: owns the window (and through it the renderer)
// and the preview pipeline. The application shell reaches the engine through
// the global instance, set once the application's constructor has returned;
// setting it also installs the object as the engine's services, through
// which media/, render/, graph/ and nodes/ reach the window and the pipeline.
class mivoBaseApp : public mivoEngineServices
{
public:
    // Creates the preview pipeline.
    mivoBaseApp();
    // Deletes the window, and the pipeline when shutdown has not run.
    virtual ~mivoBaseApp();

    mivoBaseApp(const mivoBaseApp&) = delete;
    mivoBaseApp& operator=(const mivoBaseApp&) = delete;

    // The global application pointer; null until set.
    static mivoBaseApp* instance() { return s_instance; }
    // Sets the global application and installs it as the engine's services;
    // null clears both.
    static void setInstance(mivoBaseApp* app)
    {
        s_instance = app;
        mivoEngineServices::install(app);
    }

    // Stores the pack name and starts mounting it.
    virtual void mount(const std::string& packName) = 0;
    // The folder the production's data lies in, ending with "/".
    std::string dataDirectory() const override = 0;
    std::string installDirectory() const override = 0;
    int platformCode() const override = 0;
    bool swapsConfirmButtons() const override = 0;
    // 1: this application is the production's first variant.
    int32_t variant() const override { return 1; }
    // The controllers manager.
    mivoInputRegistry* inputs() const override;
    mivoStatus publishPicture(const std::string& fileName, const std::string& description) override;
    // Ends the mounting thread: waits a short while for it, and stops it
    // first when it is still writing what the application owns. Main thread.
    virtual void stopMounting() = 0;

    mivoWindow* window() const { return m_window; }
    // The window's renderer; null once the window has closed.
    mivoRenderer* renderer() const override;
    // Null once the window has closed.
    mivoPreviewPipeline* pipeline() const { return m_pipeline; }
    void startDemo() override;
    void exitDemo() override;
    // A watched SIGINT or SIGTERM has arrived.
    bool quitRequested() const override;
    // dataDirectory() + "mivo/": the root of the generated caches.
    std::string cacheRoot() const override;

    // --- The rest of the engine's services, over the window and the pipeline.
    bool windowLoading() const override;
    int32_t windowWidth() const override;
    int32_t windowHeight() const override;
    mivoView* currentView() const override;
    void setCurrentView(mivoView* view) override;
    mivoView* mainView() const override;
    void setMainView(mivoView* view) override;
    mivoDependencyNode* findOrCreateRenderTexture(const std::string& name) override;
    mivoTextureHolder* renderTexture(const std::string& name) override;
    mivoInitializationFile* settings() const override;
    mivoImageManager* imageManager() const override;
    mivoMemoryBufferManager* memoryBufferManager() const override;
    mivoSoundFileManager* soundFileManager() const override;
    mivoSoundManager* soundManager() const override;
    mivoNodeTypeRegistry* nodeTypes() const override;
    bool hasCurrentTimeLine() const override;
    int32_t timeLineAt() const override;
    std::string timeLineName() const override;
    int32_t timeLineEnd() const override;
    bool currentTimeLineEntry(int32_t& number, std::string& sceneName, float& speed) const override;
    bool timeLineEntryChanged() const override;
    bool hasTimeLine(const std::string& name) const override;
    bool switchTimeLine(const std::string& name, int32_t startMs) override;
    void setTimeLineEnd(const std::string& name, int32_t ms) override;
    void saveTimeLinePosition() override;
    bool savedTimeLinePosition(std::string& name, int32_t& ms) const override;
    void forgetSavedTimeLinePosition() override;
    void restartDemo() override;
    float pauseTransition() const override;
    bool isPaused() const override;
    bool isHalted() const override;
    void togglePause() override;
    void resumePlay() override;
    void scrub(float speed) override;
    void addRequirement(const std::string& name) override;
    void removeRequirement(const std::string& name) override;
    void registerCacheFile(const std::string& path, int kind, int value) override;
    bool releaseUnusedResources(mivoRenderer* renderer) override;
    mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName,
                                   const std::string& nodeName, int32_t nodeId, int32_t parentId) override;
    void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId, const std::string& sourceAttribute,
                               int32_t destinationId, const std::string& destinationAttribute, bool connect) override;

    // Closes the file system's pack mount and memory cache and deletes the
    // pipeline and the controllers; the window's close calls it.
    void shutdown();

    // 1 once the mounting thread has finished with the pack; the first paint
    // that sees it clears it and starts the production.
    int mounted() const { return m_mounted.load(std::memory_order_acquire); }
    void setMounted(int mounted) { m_mounted.store(mounted, std::memory_order_release); }

    // Raised when the viewer presses Escape or closes the window.
    bool aborted() const { return m_aborted; }
    void setAborted(bool aborted) { m_aborted = aborted; }
    // Frames counted for the benchmark report.
    int32_t frameCounter() const { return m_frameCounter; }
    void countFrame() { ++m_frameCounter; }
    // Read by the pack unpacker between blocks; raising it stops the unpack.
    std::atomic<uint32_t>& unpackAbort() { return m_unpackAbort; }

protected:
    mivoWindow* m_window = nullptr;
    mivoPreviewPipeline* m_pipeline = nullptr;
    std::atomic<int> m_mounted{0};
    // Written by the mounting thread before it raises m_mounted.
    mivoHandle m_packMount = kMivoNoHandle;
    std::string m_packName;
    bool m_aborted = false;
    int32_t m_frameCounter = 0;
    std::atomic<uint32_t> m_unpackAbort{0};

private:
    static inline mivoBaseApp* s_instance = nullptr;
};
