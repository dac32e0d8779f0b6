#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoInputRegistry.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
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
    // Dispatches, of every device input with values waiting, the first one
    // (takeDeviceValue), tells the callbacks of a press whose release now
    // waits when it came (mivoBaseControllerCallback::heldUntil), then
    // flushes the callbacks queued since the previous flush; from then on
    // each input may take a value again.
    void flushCallbacks();

    // A value a device read, in the order the device gives them; the
    // devices' key events and polls hand theirs through
    // mivoBaseController::dispatchFromDevice. Each flush takes at most one
    // value of each input, since the callbacks keep only what an input
    // amounts to between two flushes: a press and its release taken
    // together would leave a trigger, a forward or a cumulative binding at 0
    // before any evaluation read it. So a value that comes after the input
    // has given one since the last flush waits, in order, for the flushes
    // after it, one value each; a value the same as the one before it
    // (dispatched since the last flush, or waiting) is dropped: it adds
    // nothing (a key's repeats). A press (a value not 0) is held by the
    // scene current when it came until its release (0): its values up to
    // the release, the release included, go to that scene whichever scene
    // is current meanwhile, to none once that scene is gone; a scene sees no
    // press it was not current for. A value may come with the time it came
    // on the shell clock (the device's, which a value that waits keeps): a
    // callback that counts time counts a press from then, and a press let
    // go before the flush up to its release. Success for a value that
    // waits, else the dispatch's status (mivoBaseController::dispatchInput).
    mivoStatus takeDeviceValue(mivoBaseController* controller, const std::string& input, mivoNodeContainer* scene,
                               float value, std::optional<int32_t> time = std::nullopt);
    // Forgets every input of the controller, held or waiting (its destructor calls it).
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
    // A value of a device input, with the scene current when it came and
    // the time it came when the device gave one.
    struct DeviceValue
    {
        float value = 0.0f;
        mivoNodeContainer* scene = nullptr;
        std::optional<int32_t> time;
    };
    // What takeDeviceValue keeps of one input of a device.
    struct DeviceInput
    {
        // A press dispatched and not yet released, and the scene holding it
        // (null once gone).
        bool held = false;
        mivoNodeContainer* holder = nullptr;
        // A value was dispatched since the last flush, and the last one dispatched.
        bool taken = false;
        float last = 0.0f;
        // The values that came after it.
        std::deque<DeviceValue> waiting;
    };

    mivoStatus dispatchDeviceValue(mivoBaseController* controller, const std::string& input, DeviceInput& state,
                                   const DeviceValue& value);

    std::map<std::string, mivoBaseController*> m_controllers;
    std::map<mivoNodeContainer*, mivoControllerBindings> m_bindings;
    std::map<std::pair<mivoBaseController*, std::string>, DeviceInput> m_deviceInputs;
};
