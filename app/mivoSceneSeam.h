#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoNodeContainer;
class mivoDependencyNode;

// What the timeline asks of the scene containers and of their nodes, one call
// each. The application installs an implementation over the scene model; the
// base class loads nothing and answers every question about a scene empty.
class mivoSceneSeam
{
public:
    virtual ~mivoSceneSeam() = default;

    // A new empty container; null when containers cannot be made.
    virtual mivoNodeContainer* create() { return nullptr; }
    // Deletes the container with everything it holds.
    virtual void destroy(mivoNodeContainer*) {}
    // Reads the scene script at the path and its binary companion into the container.
    virtual mivoStatus load(mivoNodeContainer*, const std::string&) { return mivoStatus(mivoStatus::kFailure); }
    // Clears the container, loads the path into it and prepares it at time 0.
    virtual mivoStatus loadScene(mivoNodeContainer*, const std::string&) { return mivoStatus(mivoStatus::kFailure); }
    // Sets the scene time (ms), evaluates the roots and reads the render layer.
    virtual void prepare(mivoNodeContainer*, int32_t) {}
    // Writes the container back as scene script and binary companion.
    virtual void save(mivoNodeContainer*) {}
    // The demo restart's part in one scene: its expression accumulators,
    // timeline-control triggers, scene events and credit notifiers.
    virtual void resetDemoNodes(mivoNodeContainer*) {}

    // The path given to load, compared character for character.
    virtual std::string scriptPath(const mivoNodeContainer*) const { return std::string(); }
    // The script's file name without folder and extension.
    virtual std::string sceneName(const mivoNodeContainer*) const { return std::string(); }
    virtual int32_t startTime(const mivoNodeContainer*) const { return 0; }
    virtual int32_t endTime(const mivoNodeContainer*) const { return 0; }
    virtual int32_t loadingTime(const mivoNodeContainer*) const { return 0; }
    virtual void setLoadingTime(mivoNodeContainer*, int32_t) {}
    virtual int32_t precompilingTime(const mivoNodeContainer*) const { return 0; }
    virtual void setPrecompilingTime(mivoNodeContainer*, int32_t) {}

    // The first node of the scene with that name whose path name (its parent's
    // path for a DAG node) equals pathName; null when none.
    virtual mivoDependencyNode* findNode(mivoNodeContainer*, const std::string& /*name*/,
                                         const std::string& /*pathName*/)
    {
        return nullptr;
    }
    virtual std::string nodeName(const mivoDependencyNode*) const { return std::string(); }
    virtual std::string nodePathName(const mivoDependencyNode*) const { return std::string(); }

    // The installed implementation; never null.
    static mivoSceneSeam& instance();
    // Installs an implementation (not owned); null restores the base.
    static void setInstance(mivoSceneSeam* seam);
};
