#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoDependencyNode;
class mivoImageManager;
class mivoInitializationFile;
class mivoInputRegistry;
class mivoMemoryBufferManager;
class mivoNodeContainer;
class mivoNodeTypeRegistry;
class mivoRenderer;
class mivoSoundFileManager;
class mivoSoundManager;
class mivoTextureHolder;
class mivoView;

// The engine's one way to the application that runs it: the window and its
// renderer, the production's settings and managers, the platform questions
// scene nodes ask and the few pipeline operations the engine uses. Code in
// media/, render/, graph/ and nodes/ reaches the application only through it.
//
// The application object implements it and is installed as the services
// when it becomes the global application, after its constructor has
// returned; until then, and once it is gone, instance() is null and engine
// code goes on without (no renderer, no settings, nothing registered). The
// answers that come from the window or the preview pipeline are null, and
// the operations on them do nothing, once the window has closed.
//
// A node that needs more of the application adds one operation here and its
// body to mivoBaseApp, rather than reaching into app/. Main thread only.
class mivoEngineServices
{
public:
    virtual ~mivoEngineServices() = default;

    // The installed services; null while there is no application.
    static mivoEngineServices* instance() { return s_instance; }
    // Installs the services (not owned); null uninstalls them.
    static void install(mivoEngineServices* services) { s_instance = services; }

    // Null-safe shortcuts: the installed services' renderer, settings, image
    // and memory-buffer managers; null without services or without the part.
    static mivoRenderer* currentRenderer();
    static mivoInitializationFile* currentSettings();
    static mivoImageManager* currentImageManager();
    static mivoMemoryBufferManager* currentMemoryBufferManager();
    // The cache root ("./mivo/" for the player); `fallback` without services.
    static std::string currentCacheRoot(const std::string& fallback);
    // The installed services' quitRequested(); false without services.
    static bool isQuitRequested();

    // --- The window and its renderer.

    // The window's renderer.
    virtual mivoRenderer* renderer() const = 0;
    // True from the window's creation until the production has loaded; false without a window.
    virtual bool windowLoading() const = 0;
    // The size of the window's drawing area; 0 x 0 without a window.
    virtual int32_t windowWidth() const = 0;
    virtual int32_t windowHeight() const = 0;
    // The view being rendered right now, which culling reads; the view the
    // frame renders through (the scene camera's). Null without a window.
    virtual mivoView* currentView() const = 0;
    virtual void setCurrentView(mivoView* view) = 0;
    virtual mivoView* mainView() const = 0;
    virtual void setMainView(mivoView* view) = 0;
    // The current scene's render texture of that name (made when missing) and
    // the texture of its output; null without a window or a scene.
    virtual mivoDependencyNode* findOrCreateRenderTexture(const std::string& name) = 0;
    virtual mivoTextureHolder* renderTexture(const std::string& name) = 0;
    // The scene commands "startDemo;" and "exitDemo;".
    virtual void startDemo() = 0;
    virtual void exitDemo() = 0;
    // True once the program has been asked to end (SIGINT or SIGTERM). The
    // message loop ends the program at its next turn; work that keeps it
    // from turning (loading the production, precompiling its programs) looks
    // here between its steps and stops, so that the end comes at once.
    virtual bool quitRequested() const { return false; }

    // --- The platform questions scene nodes ask.

    // The folder the production's data lies in, ending with "/".
    virtual std::string dataDirectory() const = 0;
    // dataDirectory() + "mivo/": the root of the generated caches.
    virtual std::string cacheRoot() const = 0;
    virtual std::string installDirectory() const = 0;
    virtual int platformCode() const = 0;
    virtual bool swapsConfirmButtons() const = 0;
    // The number of the production variant the application runs as; the
    // variant picks the suffix of localised picture files.
    virtual int32_t variant() const = 0;
    // The player's controllers, to which scene nodes bind their inputs and outputs.
    virtual mivoInputRegistry* inputs() const = 0;
    virtual mivoStatus publishPicture(const std::string& fileName, const std::string& description) = 0;

    // --- The production: each is null, or does nothing, without a pipeline.

    virtual mivoInitializationFile* settings() const = 0;
    virtual mivoImageManager* imageManager() const = 0;
    virtual mivoMemoryBufferManager* memoryBufferManager() const = 0;
    virtual mivoSoundFileManager* soundFileManager() const = 0;
    virtual mivoSoundManager* soundManager() const = 0;
    // The registered node types with their names, creators and instance counts.
    virtual mivoNodeTypeRegistry* nodeTypes() const = 0;
    // True while a timeline is current (the pipeline plays one).
    virtual bool hasCurrentTimeLine() const = 0;
    // The current timeline's time in milliseconds; 0 without a timeline.
    virtual int32_t timeLineAt() const = 0;
    // The current timeline's name and end in milliseconds; empty and 0
    // without a timeline.
    virtual std::string timeLineName() const = 0;
    virtual int32_t timeLineEnd() const = 0;
    // The current timeline's playScene entry at its time: its number counted
    // from 1 in the timeline's order, its scene's name and its speed. False,
    // with the arguments untouched, when there is none.
    virtual bool currentTimeLineEntry(int32_t& number, std::string& sceneName, float& speed) const = 0;
    // True in the frame whose timeline update found another entry current.
    virtual bool timeLineEntryChanged() const = 0;
    // True when a timeline is registered under the name.
    virtual bool hasTimeLine(const std::string& name) const = 0;
    // Plays the timeline registered under the name from startMs on, from
    // the next frame (the last request of a frame wins); false, with nothing
    // requested, when none is registered.
    virtual bool switchTimeLine(const std::string& name, int32_t startMs) = 0;
    // Sets the end of the timeline registered under the name.
    virtual void setTimeLineEnd(const std::string& name, int32_t ms) = 0;
    // The menu's "continue" position becomes the current timeline at its time.
    virtual void saveTimeLinePosition() = 0;
    // The menu's "continue" position: the saved timeline's name and time;
    // true when it differs from the main timeline's start.
    virtual bool savedTimeLinePosition(std::string& name, int32_t& ms) const
    {
        name.clear();
        ms = 0;
        return false;
    }
    // The saved position back to the main timeline's start.
    virtual void forgetSavedTimeLinePosition() {}
    // The demo's restart: the saved position, every scene's demo-flow nodes
    // but the menu's, and the demo progress.
    virtual void restartDemo() {}
    // How far the production is paused: 0 playing, 1 halted.
    virtual float pauseTransition() const { return 0.0f; }
    // The viewer's pause (the application's pause mechanism): paused covers
    // the transitions, halted only the standstill. Resume ends a pause at
    // once; scrub moves a halted timeline at the given speed.
    virtual bool isPaused() const = 0;
    virtual bool isHalted() const = 0;
    virtual void togglePause() = 0;
    virtual void resumePlay() = 0;
    virtual void scrub(float speed) = 0;
    // Counts one more or one less user of a named renderer requirement.
    virtual void addRequirement(const std::string& name) = 0;
    virtual void removeRequirement(const std::string& name) = 0;
    // Records a generated cache file for the pack builder.
    virtual void registerCacheFile(const std::string& path, int kind, int value) = 0;
    // Frees what nothing uses any more (the renderer's resources when there is
    // a renderer, the shared mesh streams, unreferenced images); false, with
    // nothing freed, without a pipeline.
    virtual bool releaseUnusedResources(mivoRenderer* renderer) = 0;
    // The scene script's node creation and connection, through the
    // pipeline's registered types; null and nothing without a pipeline.
    virtual mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName,
                                           const std::string& nodeName, int32_t nodeId, int32_t parentId) = 0;
    virtual void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId,
                                       const std::string& sourceAttribute, int32_t destinationId,
                                       const std::string& destinationAttribute, bool connect) = 0;

private:
    static inline mivoEngineServices* s_instance = nullptr;
};
