#pragma once

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoInputRegistry.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class mivoBaseController;
class mivoBaseControllerCallback;
class mivoNodeContainer;

// One scene's controller bindings: input path to callback, in binding order
// per path. The table owns its callbacks.
using mivoControllerBindings = std::multimap<std::string, mivoBaseControllerCallback*>;

// The process-wide register of controllers by name, and the keeper of every
// scene's controller bindings (each scene deletes its own through
// deleteCallbacks when it goes). As the engine's input registry it builds
// the callback chains scene nodes bind. Main thread only.
class mivoControllersManager : public mivoInputRegistry
{
public:
    mivoControllersManager() = default;
    // Forgets the controllers without deleting them; bindings left behind by
    // scenes never destroyed are not deleted either.
    ~mivoControllersManager() override = default;

    mivoControllersManager(const mivoControllersManager&) = delete;
    mivoControllersManager& operator=(const mivoControllersManager&) = delete;

    static mivoControllersManager& instance();

    // Stores or replaces the controller under the name (not owned).
    void addController(const std::string& name, mivoBaseController* controller);
    mivoBaseController* findController(const std::string& name) const;
    // Appends every controller name in name order.
    void controllerNames(std::vector<std::string>& names) const override;
    // Deletes every controller, then forgets them (application shutdown).
    void deleteControllers();

    // The scene's bindings, made empty on first use.
    mivoControllerBindings& bindings(mivoNodeContainer* scene);
    // The scene's bindings; null when it has none yet.
    mivoControllerBindings* findBindings(mivoNodeContainer* scene);
    // Deletes every callback bound in the scene and forgets them; the inputs
    // the scene held stay held, by no scene. Nothing for a null scene. The
    // scene's destructor calls it.
    void deleteCallbacks(mivoNodeContainer* scene);
    // Asks every controller, in name order, to remove the scene's callbacks
    // whose target is the attribute.
    void removeCallbacksForAttribute(mivoAttributeHandle attribute, mivoNodeContainer* scene) override;
    // Flushes the callbacks queued since the previous flush.
    void flushCallbacks();

    // Held inputs, kept by mivoBaseController::dispatchFromDevice: a
    // controller's input pressed (a value not 0) is held by the scene current
    // at the press until its release (0), whichever scene is current
    // meanwhile; by no scene once that scene is gone.
    //
    // True when the controller's input is held, with the scene holding it
    // (null when gone).
    bool findHeldInput(const mivoBaseController* controller, const std::string& input, mivoNodeContainer*& scene) const;
    void holdInput(const mivoBaseController* controller, const std::string& input, mivoNodeContainer* scene);
    void releaseInput(const mivoBaseController* controller, const std::string& input);
    // Releases every input of the controller (its destructor calls it).
    void releaseInputs(const mivoBaseController* controller);

    // --- mivoInputRegistry: chains of the callback classes, a chain the
    // controller refuses deleted at once.
    bool hasController(const std::string& name) const override { return findController(name) != nullptr; }
    void inputNames(const std::string& controllerName, std::vector<std::string>& names) const override;
    int bindChannel(const std::string& path, mivoInputShaping shaping, mivoAttributeHandle target,
                    mivoAttributeHandle enable, mivoNodeContainer* scene) override;
    int bindFeedback(const std::string& path, mivoAttributeHandle source, mivoNodeContainer* scene) override;
    void removeCallbacks(const std::string& controllerName, mivoAttributeHandle target,
                         mivoNodeContainer* scene) override;

private:
    std::map<std::string, mivoBaseController*> m_controllers;
    std::map<mivoNodeContainer*, mivoControllerBindings> m_bindings;
    std::map<std::pair<const mivoBaseController*, std::string>, mivoNodeContainer*> m_heldInputs;
};
