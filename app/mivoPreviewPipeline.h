#pragma once

#include "core/mivoInitializationFile.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeTypeRegistry.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFileManager.h"
#include "render/mivoMemoryBufferManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoWindow;
class mivoEditorTimeLine;
class mivoTimeLineRegistry;
class mivoConfigurationPanel;
class mivoSoundManager;
class mivoAVManager;
class mivoNodeContainer;
class mivoRenderer;

// Owns the running production apart from the window: the node-type
// registries, the scenes and timelines, the managers and the settings.
class mivoPreviewPipeline
{
public:
    // Registers the built-in node types, makes the timeline "demo" current and
    // sets the renderer requirements every production has.
    mivoPreviewPipeline();
    // Unloads every scene, then deletes the timelines, panels, sound and AVI
    // managers; the engine's node types stay registered.
    virtual ~mivoPreviewPipeline();

    mivoPreviewPipeline(const mivoPreviewPipeline&) = delete;
    mivoPreviewPipeline& operator=(const mivoPreviewPipeline&) = delete;

    mivoInitializationFile& settings() { return m_settings; }
    const mivoInitializationFile& settings() const { return m_settings; }

    mivoImageManager& imageManager() { return m_imageManager; }
    // Frees what nothing uses any more: the renderer's unused resources (when
    // there is a renderer), the shared mesh streams and unreferenced images.
    // Run at the end of every frame and after a scene is prepared.
    void releaseUnusedResources(mivoRenderer* renderer);
    mivoWindow* window() const { return m_window; }
    void setWindow(mivoWindow* window) { m_window = window; }

    mivoSoundFileManager& soundFileManager() { return m_soundFileManager; }
    mivoMemoryBufferManager& memoryBufferManager() { return m_memoryBufferManager; }
    // The sound back-end, set by the application and owned from then on.
    mivoSoundManager* soundManager() const { return m_soundManager; }
    void setSoundManager(mivoSoundManager* soundManager) { m_soundManager = soundManager; }
    // The video manager, set by the application and owned from then on.
    mivoAVManager* avManager() const { return m_avManager; }
    void setAVManager(mivoAVManager* avManager) { m_avManager = avManager; }

    // The start-up dialogs; the pipeline owns them once set.
    mivoConfigurationPanel* configurationPanel() const { return m_configurationPanel; }
    void setConfigurationPanel(mivoConfigurationPanel* panel) { m_configurationPanel = panel; }
    mivoConfigurationPanel* diagnosticsPanel() const { return m_diagnosticsPanel; }
    void setDiagnosticsPanel(mivoConfigurationPanel* panel) { m_diagnosticsPanel = panel; }

    // --- Timelines.

    // The timeline being played.
    mivoEditorTimeLine* timeLine() const { return m_currentTimeLine; }
    // Plays the timeline from now on, dropping a pending switch.
    void setTimeLine(mivoEditorTimeLine* timeLine);
    // The timeline "demo", which the timeline script fills.
    mivoEditorTimeLine* demoTimeLine() const { return m_demoTimeLine; }
    // Plays the timeline from `startMs` on, from the next frame.
    void switchTimeLine(mivoEditorTimeLine* timeLine, int32_t startMs);
    // First thing in every frame: applies the pause mechanism's scene-camera
    // request and a pending timeline switch.
    void beginFrame();
    mivoEditorTimeLine* findTimeLine(const std::string& name) const;
    // The timeline registered under the name, made, registered and owned by
    // the pipeline when there is none yet (the timeline script's "timeLine").
    mivoEditorTimeLine* findOrAddTimeLine(const std::string& name);
    void timeLineNames(std::vector<std::string>& names) const;
    // The time and timeline the menu keeps for "continue".
    int32_t savedTime() const { return m_savedTime; }
    void setSavedTime(int32_t ms) { m_savedTime = ms; }
    mivoEditorTimeLine* savedTimeLine() const { return m_savedTimeLine; }
    void setSavedTimeLine(mivoEditorTimeLine* timeLine) { m_savedTimeLine = timeLine; }

    // --- Scenes.

    // Every loaded scene in load order, filled by the timeline script reader.
    std::vector<mivoNodeContainer*>& scenes() { return m_scenes; }
    // The scene of the current frame, or the scene being built.
    mivoNodeContainer* currentScene() const { return m_currentScene; }
    void setCurrentScene(mivoNodeContainer* scene) { m_currentScene = scene; }
    // The scene shown while the production loads, with its camera node; the
    // name stays after the scene has gone.
    const std::string& loaderSceneName() const { return m_loaderSceneName; }
    void setLoaderSceneName(const std::string& name) { m_loaderSceneName = name; }
    mivoNodeContainer* loaderScene() const { return m_loaderScene; }
    void setLoaderScene(mivoNodeContainer* scene) { m_loaderScene = scene; }
    mivoDependencyNode* loaderCamera() const { return m_loaderCamera; }
    void setLoaderCamera(mivoDependencyNode* camera) { m_loaderCamera = camera; }
    // Deletes the loader scene and every scene (last first), logging the time
    // each took, stops the music and releases the memory buffers.
    void unloadScenes();
    // Puts the demo's interactive state back to its start, in this order: the
    // saved position becomes ("demo", 0); every scene but "menu", in load
    // order, resets its demo-flow nodes and then its controller callbacks;
    // then the demo progress restarts (the unlocks stay).
    void resetDemoState();

    // --- Node types.

    void registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator);
    // A type whose nodes are never created by name.
    void registerAbstractType(int32_t typeId, const std::string& typeName);
    void unregisterType(int32_t typeId, const std::string& typeName);
    void unregisterAbstractType(int32_t typeId, const std::string& typeName);
    // The standard scene types; the pipeline registers them itself.
    void registerBuiltinNodeTypes();
    void unregisterBuiltinNodeTypes();
    // The engine's own node types, then the image and sound-file loaders.
    void registerEngineNodeTypes();
    // Removes the engine's node types and empties both loader lists.
    void unregisterEngineNodeTypes();
    // The registry of names, creators and instance counts the operations above fill.
    mivoNodeTypeRegistry& nodeTypes() { return m_nodeTypes; }
    // The creator registered under a type name; null when none.
    mivoNodeCreator creator(const std::string& typeName) const { return m_nodeTypes.creator(typeName); }
    // True when a type of that name is registered, with or without a creator.
    bool isTypeNameRegistered(const std::string& typeName) const { return m_nodeTypes.isTypeNameRegistered(typeName); }
    // The registered name of a node type id; empty when not registered.
    std::string nodeTypeName(int32_t typeId) const { return m_nodeTypes.nodeTypeName(typeId); }
    void setNodeTypeName(int32_t typeId, const std::string& name) { m_nodeTypes.setNodeTypeName(typeId, name); }
    // Live instances of each type across every loaded scene; 0 on first access.
    int32_t& typeInstanceCount(int32_t typeId) { return m_nodeTypes.typeInstanceCount(typeId); }
    bool isTypeRegistered(int32_t typeId) const { return m_nodeTypes.isTypeRegistered(typeId); }

    // --- Renderer requirements and generated files.

    // Users of each named renderer requirement.
    void addRequirement(const std::string& name);
    void removeRequirement(const std::string& name);
    const std::map<std::string, int>& requirements() const { return m_requirements; }

    // Records a generated cache file for the pack builder; kind selects one of
    // three maps (1, 2, anything else).
    void registerCacheFile(const std::string& path, int kind, int value);
    const std::map<std::string, uint8_t>& cacheFiles(int kind) const { return m_cacheFiles[mapIndex(kind)]; }
    void clearCacheFiles(int kind) { m_cacheFiles[mapIndex(kind)].clear(); }
    // Writes the compressed pack of every generated file of kinds 0 and 1 to
    // outputPath, through the pack cacheRoot + "pack" when build is set.
    void buildPack(const std::string& outputPath, bool build, int level);

    // Ids for nodes the engine makes itself, never reusing a script's id.
    static int32_t nextNodeId() { return mivoNodeTypeRegistry::nextNodeId(); }
    static void noteNodeId(int32_t id) { mivoNodeTypeRegistry::noteNodeId(id); }

protected:
    static int mapIndex(int kind) { return kind == 1 ? 1 : kind == 2 ? 2 : 0; }

    std::map<std::string, uint8_t> m_cacheFiles[3];
    mivoWindow* m_window = nullptr;
    mivoEditorTimeLine* m_currentTimeLine = nullptr;
    mivoEditorTimeLine* m_pendingTimeLine = nullptr;
    int32_t m_pendingStart = 0;
    mivoTimeLineRegistry* m_timeLineRegistry = nullptr;
    mivoConfigurationPanel* m_configurationPanel = nullptr;
    mivoConfigurationPanel* m_diagnosticsPanel = nullptr;
    mivoNodeTypeRegistry m_nodeTypes;
    std::map<std::string, int> m_requirements;
    mivoSoundManager* m_soundManager = nullptr;
    mivoAVManager* m_avManager = nullptr;
    mivoNodeContainer* m_currentScene = nullptr;
    std::vector<mivoNodeContainer*> m_scenes;
    std::string m_loaderSceneName;
    mivoNodeContainer* m_loaderScene = nullptr;
    mivoDependencyNode* m_loaderCamera = nullptr;
    mivoEditorTimeLine* m_demoTimeLine = nullptr;
    // Timelines the script added beside "demo".
    std::vector<mivoEditorTimeLine*> m_addedTimeLines;
    int32_t m_savedTime = 0;
    mivoEditorTimeLine* m_savedTimeLine = nullptr;
    mivoImageManager m_imageManager;
    mivoMemoryBufferManager m_memoryBufferManager;
    mivoSoundFileManager m_soundFileManager;
    mivoInitializationFile m_settings;
};

// Creates a node of a registered type for the scene being built, with the
// script's id, and places it: a node named "world" or given a parent id joins
// the DAG, as the container's root when it has none, else under the parent's
// path (or the root's when the parent has none). Null, with nothing added,
// when the type has no creator; a registered type without one (abstract, or
// its class not built yet) is logged by name.
mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName, const std::string& nodeName,
                               int32_t nodeId, int32_t parentId, mivoPreviewPipeline& pipeline);

// Connects (connect set) or disconnects the attributes of two nodes given by
// id, logging what cannot be done.
void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId, const std::string& sourceAttribute,
                           int32_t destinationId, const std::string& destinationAttribute, bool connect,
                           mivoPreviewPipeline& pipeline);
