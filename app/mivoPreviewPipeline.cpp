/*
 * Builds up and tears down a running production: it holds timeline switches until the next frame
 * begins, makes and links the nodes of a scene, and counts renderer requirements. A scene is built
 * by calling createNode for its nodes and then connectNodeAttributes, which finds both ends by the
 * ids createNode set. These two work on the container handed in, while the member functions share
 * the scene list, the timeline pointers and the managers. The constructor leaves a switch to
 * "demo" pending, so the first beginFrame is what starts that timeline.
 */
#include "app/mivoPreviewPipeline.h"

#include "app/mivoConfigurationPanel.h"
#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoShellClock.h"
#include "app/mivoTimeLineRegistry.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoAVManager.h"
#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/textures/mivoTextureNode.h"
#include "render/mivoRenderer.h"

#include <algorithm>

namespace
{
void stopMusic(mivoSoundManager* soundManager)
{
    if (!soundManager)
        return;
    if (mivoSound* music = soundManager->music())
        music->stop();
}
} // namespace

mivoPreviewPipeline::mivoPreviewPipeline()
{
    registerBuiltinNodeTypes();
    m_demoTimeLine = new mivoEditorTimeLine("demo");
    // Set at once so that timeLine() is not null before the first frame. The switch below is still
    // needed, because the restart happens in beginFrame.
    m_currentTimeLine = m_demoTimeLine;
    switchTimeLine(m_demoTimeLine, 0);
    m_savedTimeLine = m_demoTimeLine;
    m_timeLineRegistry = new mivoTimeLineRegistry;
    m_timeLineRegistry->add(m_demoTimeLine->name(), m_demoTimeLine);
    // Each starts with a count of 1, so an addRequirement and its matching removeRequirement go 1,
    // 2, 1 and the entry stays.
    for (const char* requirement :
         {"vertexBufferObjects", "frameBufferObject", "drawBuffers", "multitexturing", "depthTexture",
          "extendedTextureBorders", "extendedBlending", "anisotropicFiltering", "textureCompression"})
        m_requirements[requirement] = 1;
}

// The order matters: unloading still uses the sound manager, the memory buffers and the demo
// timeline, and the node types are unregistered only after the scenes have been destroyed.
mivoPreviewPipeline::~mivoPreviewPipeline()
{
    unloadScenes();
    for (mivoEditorTimeLine* added : m_addedTimeLines)
    {
        m_timeLineRegistry->remove(added);
        // If one of the three pointers names the timeline about to go, all three fall back to
        // "demo", which is deleted after the added ones.
        if (m_currentTimeLine == added || m_pendingTimeLine == added || m_savedTimeLine == added)
            m_currentTimeLine = m_pendingTimeLine = m_savedTimeLine = m_demoTimeLine;
        delete added;
    }
    m_addedTimeLines.clear();
    m_timeLineRegistry->remove(m_demoTimeLine);
    delete m_timeLineRegistry;
    m_timeLineRegistry = nullptr;
    delete m_demoTimeLine;
    m_demoTimeLine = m_currentTimeLine = m_pendingTimeLine = m_savedTimeLine = nullptr;
    unregisterBuiltinNodeTypes();
    delete m_configurationPanel;
    m_configurationPanel = nullptr;
    delete m_diagnosticsPanel;
    m_diagnosticsPanel = nullptr;
    m_imageManager.purgeUnused();
    if (m_soundManager)
    {
        stopMusic(m_soundManager);
        delete m_soundManager;
        m_soundManager = nullptr;
    }
    delete m_avManager;
    m_avManager = nullptr;
}

// --- Timelines.

void mivoPreviewPipeline::setTimeLine(mivoEditorTimeLine* timeLine)
{
    m_currentTimeLine = timeLine;
    m_pendingTimeLine = nullptr;
}

// Only notes the request and leaves the current timeline alone. A second call before the next
// beginFrame replaces the first, and a null timeline cancels a pending switch.
void mivoPreviewPipeline::switchTimeLine(mivoEditorTimeLine* timeLine, int32_t startMs)
{
    m_pendingTimeLine = timeLine;
    m_pendingStart = startMs;
}

void mivoPreviewPipeline::beginFrame()
{
    // Comes before the early return because it must also happen in frames without a timeline
    // switch.
    mivoPauseMechanism::applySceneCameraRequest();
    if (!m_pendingTimeLine)
        return;
    m_currentTimeLine = m_pendingTimeLine;
    // Cleared so that the restart happens once; later frames return early until another switch is
    // requested.
    m_pendingTimeLine = nullptr;
    // The music plays on from where the picture does.
    m_currentTimeLine->restartAt(m_pendingStart, m_settings);
}

mivoEditorTimeLine* mivoPreviewPipeline::findTimeLine(const std::string& name) const
{
    return m_timeLineRegistry->find(name);
}

// A new timeline goes into two places: m_addedTimeLines, from which the destructor deletes it, and
// the registry, where the next call with this name finds it instead of making a second one.
mivoEditorTimeLine* mivoPreviewPipeline::findOrAddTimeLine(const std::string& name)
{
    if (mivoEditorTimeLine* found = findTimeLine(name))
        return found;
    auto* timeLine = new mivoEditorTimeLine(name);
    m_addedTimeLines.push_back(timeLine);
    m_timeLineRegistry->add(name, timeLine);
    return timeLine;
}

void mivoPreviewPipeline::timeLineNames(std::vector<std::string>& names) const
{
    m_timeLineRegistry->names(names);
}

// --- Scenes.

void mivoPreviewPipeline::unloadScenes()
{
    mivoSceneSeam& scenes = mivoSceneSeam::instance();
    // Nulling the pointers lets a second call, such as the destructor's after an earlier unload,
    // pass over the loader scene.
    if (m_loaderScene)
    {
        scenes.destroy(m_loaderScene);
        m_loaderScene = nullptr;
        m_loaderCamera = nullptr;
    }
    m_loaderSceneName.clear();

    int64_t totalMs = 0;
    while (!m_scenes.empty())
    {
        mivoNodeContainer* scene = m_scenes.back();
        // Copied first, because the log line needs the name after the scene has been destroyed.
        const std::string name = scenes.sceneName(scene);
        const int32_t start = shellClock();
        scenes.destroy(scene);
        const int32_t ms = clockDifference(shellClock(), start);
        logInfo("Scene: " + name + " unloaded in: " + secondsText(ms) + " seconds");
        m_scenes.pop_back();
        totalMs += ms;
    }
    m_currentScene = nullptr;
    logInfo("Total unloading time: " + secondsText(totalMs) + " seconds");

    stopMusic(m_soundManager);
    m_memoryBufferManager.releaseAll();
    if (m_demoTimeLine)
        m_demoTimeLine->removeEntries();
    logInfo("no stats");
}

void mivoPreviewPipeline::resetDemoState()
{
    m_savedTime = 0;
    m_savedTimeLine = m_demoTimeLine;
    mivoSceneSeam& scenes = mivoSceneSeam::instance();
    for (mivoNodeContainer* scene : m_scenes)
    {
        // The menu keeps its state across restarts of the demo.
        if (scenes.sceneName(scene) == "menu")
            continue;
        scenes.resetDemoNodes(scene);
        if (mivoControllerBindings* bindings = mivoControllersManager::instance().findBindings(scene))
            for (auto& [input, callback] : *bindings)
                callback->reset();
    }
    mivoDemoProgress::instance().restart();
}

// --- Node types.

void mivoPreviewPipeline::registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator)
{
    m_nodeTypes.registerType(typeId, typeName, creator);
}

void mivoPreviewPipeline::registerAbstractType(int32_t typeId, const std::string& typeName)
{
    m_nodeTypes.registerAbstractType(typeId, typeName);
}

void mivoPreviewPipeline::unregisterType(int32_t typeId, const std::string& typeName)
{
    m_nodeTypes.unregisterType(typeId, typeName);
}

void mivoPreviewPipeline::unregisterAbstractType(int32_t typeId, const std::string& typeName)
{
    m_nodeTypes.unregisterAbstractType(typeId, typeName);
}

// --- Renderer requirements and generated files.

void mivoPreviewPipeline::addRequirement(const std::string& name)
{
    ++m_requirements[name];
}

void mivoPreviewPipeline::removeRequirement(const std::string& name)
{
    const auto found = m_requirements.find(name);
    if (found == m_requirements.end())
    {
        logError("failed to find requirement to remove!");
        return;
    }
    // The entry goes with its last user: from 2 the count drops to 1 and stays, from 1 it reaches
    // 0 and requirements() no longer lists the name.
    if (--found->second <= 0)
        m_requirements.erase(found);
}

void mivoPreviewPipeline::registerCacheFile(const std::string& path, int kind, int value)
{
    // Recording a path again replaces its value. Only the low eight bits are kept, so 256 would be
    // stored as 0.
    m_cacheFiles[mapIndex(kind)][path] = static_cast<uint8_t>(value);
}

// --- Building scenes.

mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName, const std::string& nodeName,
                               int32_t nodeId, int32_t parentId, mivoPreviewPipeline& pipeline)
{
    if (!container)
        return nullptr;
    // Set before the creator runs, so currentScene() already gives this container while the node
    // is made. It is not put back afterwards, even when no node results.
    pipeline.setCurrentScene(container);
    // A parent id of -1 means none, so such a node stays out of the DAG unless it is named
    // "world".
    const bool parented = parentId != -1 || nodeName == "world";
    const mivoNodeCreator create = pipeline.creator(typeName);
    if (!create)
    {
        // The scene goes on without the node; the log says which one is missing.
        if (pipeline.isTypeNameRegistered(typeName))
            logError(
                mivoPrintableText("node type has no creator: " + typeName + " (node " + nodeName + " not created)"));
        return nullptr;
    }
    mivoDependencyNode* node = create(nodeName, container);
    if (!node)
        return nullptr;
    node->setId(nodeId);
    mivoPreviewPipeline::noteNodeId(nodeId);
    container->add(node);

    // Only DAG nodes have paths; a script that parents any other node is
    // malformed, and the node stays out of the DAG.
    if (parented && !node->isOfType(kMivoDagNodeId))
        logWarning(mivoPrintableText(nodeName + " is not a DAG node and cannot be parented!"));
    else if (parented)
    {
        auto* dagNode = static_cast<mivoDagNode*>(node);
        mivoStatus status;
        mivoDependencyNode* root = container->rootNode();
        // The first parented DAG node becomes the root whatever its parent id says, so a scene's
        // root must be created before the nodes under it.
        if (!root)
        {
            container->setRootNode(node);
            dagNode->addParent(status, nullptr);
        }
        else
        {
            mivoDependencyNode* parent = container->findById(parentId);
            // Null when no node has the parent id yet or the node found has no path. Parents must
            // therefore be created before their children, or the children land under the root.
            mivoDagPath* parentPath = parent ? parent->dagPath() : nullptr;
            if (!parentPath)
            {
                logInfo(mivoPrintableText(
                    nodeName + " could not find a parent (maybe unsupported transform?) - parented under root!"));
                parentPath = root->dagPath();
            }
            // If the root has no path either, the node stays in the container without a parent.
            if (parentPath)
                dagNode->addParent(status, parentPath);
        }
    }

    // The scene's lists of the nodes the frame renders and marks dirty.
    if (node->rendersPass(0))
        container->viewRenderers().add(node);
    // The type check comes first because the cast relies on it; a texture whose redraw input is
    // null is left out of the list.
    if (node->isOfType(mivoTextureNode::kTypeId) && !static_cast<mivoTextureNode*>(node)->frameRedrawInput().isNull())
        container->renderableTextures().add(node);
    return node;
}

void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId, const std::string& sourceAttribute,
                           int32_t destinationId, const std::string& destinationAttribute, bool connect,
                           mivoPreviewPipeline&)
{
    if (!container)
        return;
    mivoDependencyNode* source = container->findById(sourceId);
    mivoDependencyNode* destination = container->findById(destinationId);
    // The messages are made only when something failed: scenes connect by
    // the thousand.
    const auto failure = [&](const char* what)
    {
        // An end that was not found appears with an empty name, so a missing destination reads
        // "connection between a.x and .y failed".
        return what + (" between " + (source ? source->name() : std::string()) + "." + sourceAttribute + " and " +
                       (destination ? destination->name() : std::string()) + "." + destinationAttribute + " failed");
    };
    // A connection whose destination side is missing is skipped with a
    // warning naming what is missing; the scene plays on without it.
    const char* verb = connect ? "connection" : "disconnection";
    if (!source && destination)
    {
        logError(mivoPrintableText("connection between ." + sourceAttribute + " and ." + destinationAttribute +
                                   " failed: no node with id " + std::to_string(sourceId) + " (its destination is " +
                                   destination->name() + ")"));
        return;
    }
    if (!source || !destination)
    {
        std::string why = ": no node with id " + std::to_string(destinationId);
        if (!source && sourceId != destinationId)
            why = ": no nodes with ids " + std::to_string(sourceId) + " and " + std::to_string(destinationId);
        logWarning(mivoPrintableText(failure(verb) + why));
        return;
    }

    const mivoAttributeHandle from = source->findAttribute(sourceAttribute);
    const mivoAttributeHandle to = destination->findAttribute(destinationAttribute);
    if (to.isNull())
    {
        std::string why = ": " + destination->name() + " has no attribute " + destinationAttribute;
        // Dropping the first text's colon with substr(1) joins the halves: ": a has no attribute x
        // and b has no attribute y".
        if (from.isNull())
            why = ": " + source->name() + " has no attribute " + sourceAttribute + " and" + why.substr(1);
        logWarning(mivoPrintableText(failure(verb) + why));
        return;
    }
    if (from.isNull())
    {
        logError(mivoPrintableText(failure("connection")));
        return;
    }
    // The function returns nothing, so a failed status reaches the caller only as a log line.
    mivoStatus status;
    if (connect)
    {
        from.connect(status, to);
        if (status.failed())
            logError(mivoPrintableText(failure("connection")));
    }
    else
    {
        from.disconnect(status, to);
        if (status.failed())
            logError(mivoPrintableText(failure("disconnection")));
    }
}

void mivoPreviewPipeline::releaseUnusedResources(mivoRenderer* renderer)
{
    // Without a renderer the mesh streams and images are still released.
    if (renderer)
        renderer->purgeUnusedResources();
    mivoMeshNode::releaseSharedStreams();
    m_imageManager.purgeUnused();
}
