/*
 * Passes scene calls on to the engine's containers and keeps a side table of times, keyed by the
 * container's address. A scene comes from create() and ends in destroy(), which also drops its
 * times. Apart from the time lookups and destroy(), the methods dereference the scene or node they
 * are given, so it must not be null.
 */
#include "app/mivoNodeContainerScenes.h"

#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"

mivoNodeContainer* mivoNodeContainerScenes::create()
{
    return new mivoNodeContainer;
}

void mivoNodeContainerScenes::destroy(mivoNodeContainer* scene)
{
    // A later scene may be allocated at the same address and would otherwise inherit these times.
    // Null is harmless here: nothing is erased and delete does nothing.
    m_times.erase(scene);
    delete scene;
}

mivoStatus mivoNodeContainerScenes::load(mivoNodeContainer* scene, const std::string& path)
{
    mivoStatus status;
    scene->load(status, path);
    return status;
}

mivoStatus mivoNodeContainerScenes::loadScene(mivoNodeContainer* scene, const std::string& path)
{
    mivoStatus status;
    scene->loadScene(status, path);
    return status;
}

void mivoNodeContainerScenes::prepare(mivoNodeContainer* scene, int32_t ms)
{
    scene->prepare(ms);
}

void mivoNodeContainerScenes::save(mivoNodeContainer* scene)
{
    // The status is needed for the call but goes no further; the caller is not told how the save
    // went.
    mivoStatus status;
    scene->save(status);
}

void mivoNodeContainerScenes::resetDemoNodes(mivoNodeContainer* scene)
{
    resetDemoSceneNodes(*scene);
}

std::string mivoNodeContainerScenes::scriptPath(const mivoNodeContainer* scene) const
{
    return scene->scriptPath();
}

std::string mivoNodeContainerScenes::sceneName(const mivoNodeContainer* scene) const
{
    return scene->sceneName();
}

int32_t mivoNodeContainerScenes::startTime(const mivoNodeContainer* scene) const
{
    return scene->startTime();
}

int32_t mivoNodeContainerScenes::endTime(const mivoNodeContainer* scene) const
{
    return scene->endTime();
}

int32_t mivoNodeContainerScenes::loadingTime(const mivoNodeContainer* scene) const
{
    // Looks up with find because operator[] would insert an entry, which a const method cannot do.
    // A scene with no recorded time gives 0, as does one for which only the precompiling time was
    // set.
    const auto found = m_times.find(scene);
    return found == m_times.end() ? 0 : found->second.loading;
}

int32_t mivoNodeContainerScenes::precompilingTime(const mivoNodeContainer* scene) const
{
    const auto found = m_times.find(scene);
    return found == m_times.end() ? 0 : found->second.precompiling;
}

mivoDependencyNode* mivoNodeContainerScenes::findNode(mivoNodeContainer* scene, const std::string& name,
                                                      const std::string& pathName)
{
    return scene->findByName(name, pathName);
}

std::string mivoNodeContainerScenes::nodeName(const mivoDependencyNode* node) const
{
    return node->name();
}

std::string mivoNodeContainerScenes::nodePathName(const mivoDependencyNode* node) const
{
    return node->pathName();
}
