#pragma once

#include "app/mivoInitializationFile.h"
#include "media/mivoSoundFileManager.h"
#include "render/mivoMemoryBufferManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoWindow;
class mivoEditorTimeLine;
class mivoSoundManager;
class mivoAVManager;
class mivoNodeContainer;
class mivoDependencyNode;

using mivoNodeCreator = mivoDependencyNode* (*)(const std::string& name, mivoNodeContainer* container);

// Owns the running production apart from the window: the node-type
// registries, the scenes and timelines, the managers and the settings.
class mivoPreviewPipeline
{
public:
    mivoPreviewPipeline();
    virtual ~mivoPreviewPipeline();

    mivoPreviewPipeline(const mivoPreviewPipeline&) = delete;
    mivoPreviewPipeline& operator=(const mivoPreviewPipeline&) = delete;

    mivoInitializationFile& settings() { return m_settings; }
    const mivoInitializationFile& settings() const { return m_settings; }

    mivoWindow* window() const { return m_window; }
    void setWindow(mivoWindow* window) { m_window = window; }

    mivoSoundFileManager& soundFileManager() { return m_soundFileManager; }
    mivoMemoryBufferManager& memoryBufferManager() { return m_memoryBufferManager; }
    // The sound back-end, set by the application and owned from then on.
    mivoSoundManager* soundManager() const { return m_soundManager; }
    void setSoundManager(mivoSoundManager* soundManager) { m_soundManager = soundManager; }
    // The AVI manager, set by the application and owned from then on.
    mivoAVManager* avManager() const { return m_avManager; }
    void setAVManager(mivoAVManager* avManager) { m_avManager = avManager; }

    mivoEditorTimeLine* timeLine() const { return m_currentTimeLine; }
    void setTimeLine(mivoEditorTimeLine* timeLine) { m_currentTimeLine = timeLine; }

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

    // The registered name of a node type id; empty when not registered.
    std::string nodeTypeName(int32_t typeId) const;
    void setNodeTypeName(int32_t typeId, const std::string& name) { m_typeNames[typeId] = name; }
    // Live instances of each type across every loaded scene; 0 on first access.
    int32_t& typeInstanceCount(int32_t typeId) { return m_typeInstanceCounts[typeId]; }

    // Names a node type and registers its creator under the name.
    void registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator);
    // The creator registered under a type name; null when none.
    mivoNodeCreator creator(const std::string& typeName) const;

    // Users of each named renderer requirement.
    void addRequirement(const std::string& name);
    void removeRequirement(const std::string& name);
    const std::map<std::string, int>& requirements() const { return m_requirements; }

    // Records a generated cache file for the pack builder; kind selects one of
    // three maps (1, 2, anything else).
    void registerCacheFile(const std::string& path, int kind, int value);
    const std::map<std::string, uint8_t>& cacheFiles(int kind) const { return m_cacheFiles[mapIndex(kind)]; }

    // Ids for nodes the engine makes itself, never reusing a script's id.
    static int32_t nextNodeId();
    static void noteNodeId(int32_t id);

protected:
    static int mapIndex(int kind) { return kind == 1 ? 1 : kind == 2 ? 2 : 0; }

    std::map<std::string, uint8_t> m_cacheFiles[3];
    mivoWindow* m_window = nullptr;
    mivoEditorTimeLine* m_currentTimeLine = nullptr;
    std::map<int32_t, int32_t> m_typeInstanceCounts;
    std::map<int32_t, std::string> m_typeNames;
    std::map<std::string, mivoNodeCreator> m_creators;
    std::map<std::string, int> m_requirements;
    mivoSoundManager* m_soundManager = nullptr;
    mivoAVManager* m_avManager = nullptr;
    mivoSoundFileManager m_soundFileManager;
    mivoMemoryBufferManager m_memoryBufferManager;
    mivoNodeContainer* m_currentScene = nullptr;
    std::vector<mivoNodeContainer*> m_scenes;
    std::string m_loaderSceneName;
    mivoNodeContainer* m_loaderScene = nullptr;
    mivoDependencyNode* m_loaderCamera = nullptr;
    mivoInitializationFile m_settings;
};

// Creates a node of a registered type for the scene being built, with the
// script's id, and places it: a node named "world" or given a parent id joins
// the DAG, as the container's root when it has none, else under the parent's
// path (or the root's when the parent has none). Null, with nothing added,
// when the type has no creator.
mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName, const std::string& nodeName,
                               int32_t nodeId, int32_t parentId, mivoPreviewPipeline& pipeline);

// Connects the attributes of two nodes given by id, logging what cannot be
// done.
void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId, const std::string& sourceAttribute,
                           int32_t destinationId, const std::string& destinationAttribute, bool connect,
                           mivoPreviewPipeline& pipeline);
