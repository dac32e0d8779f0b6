#pragma once

#include "app/mivoSceneSeam.h"

#include <map>

// The scene seam over the engine's scene containers: what the player
// installs so that the timeline script and the pipeline load, prepare and
// delete real scenes. It keeps the loading and precompiling times the
// timeline script records for each scene.
class mivoNodeContainerScenes : public mivoSceneSeam
{
public:
    mivoNodeContainer* create() override;
    void destroy(mivoNodeContainer* scene) override;
    mivoStatus load(mivoNodeContainer* scene, const std::string& path) override;
    mivoStatus loadScene(mivoNodeContainer* scene, const std::string& path) override;
    void prepare(mivoNodeContainer* scene, int32_t ms) override;
    void save(mivoNodeContainer* scene) override;
    void resetDemoNodes(mivoNodeContainer* scene) override;

    std::string scriptPath(const mivoNodeContainer* scene) const override;
    std::string sceneName(const mivoNodeContainer* scene) const override;
    int32_t startTime(const mivoNodeContainer* scene) const override;
    int32_t endTime(const mivoNodeContainer* scene) const override;
    int32_t loadingTime(const mivoNodeContainer* scene) const override;
    void setLoadingTime(mivoNodeContainer* scene, int32_t ms) override { m_times[scene].loading = ms; }
    int32_t precompilingTime(const mivoNodeContainer* scene) const override;
    void setPrecompilingTime(mivoNodeContainer* scene, int32_t ms) override { m_times[scene].precompiling = ms; }

    mivoDependencyNode* findNode(mivoNodeContainer* scene, const std::string& name,
                                 const std::string& pathName) override;
    std::string nodeName(const mivoDependencyNode* node) const override;
    std::string nodePathName(const mivoDependencyNode* node) const override;

private:
    struct Times
    {
        int32_t loading = 0;
        int32_t precompiling = 0;
    };
    std::map<const mivoNodeContainer*, Times> m_times;
};
