#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class mivoBaseControllerCallback;
class mivoNodeContainer;

// The controller name of an input path: the text before the first "."; the
// whole path when it has none.
std::string controllerNameOf(const std::string& path);
// The input name of an input path: the text after the first "."; the whole
// path when it has none.
std::string inputNameOf(const std::string& path);

// A named input device with named inputs, addressed as "<controller>.<input>"
// (keyboard1.SPACE). Scene nodes bind callbacks to such paths in their scene;
// the controller feeds the values it reads to the callbacks bound in the scene
// it is polled with. Main thread only.
class mivoBaseController
{
public:
    // Results of registerCallback.
    static constexpr int kBound = 0;
    static constexpr int kUnknownInput = 3;

    mivoBaseController() = default;
    // Releases the inputs the controller holds.
    virtual ~mivoBaseController();

    mivoBaseController(const mivoBaseController&) = delete;
    mivoBaseController& operator=(const mivoBaseController&) = delete;

    // Reads the device and dispatches its input values into the scene's
    // bindings (the scene may be null). Returns 0.
    virtual int poll(mivoNodeContainer* scene) = 0;
    // Drives the device's outputs from the scene's feedback bindings. Returns 0.
    virtual int updateOutputs(mivoNodeContainer* scene);

    // Binds the callback to the path in the scene, which then owns it: kBound.
    // kUnknownInput when the controller has no such input (or there is no
    // scene): the callback stays with the caller. The controller takes the
    // path's controller name as its own name.
    int registerCallback(const std::string& path, mivoBaseControllerCallback* callback, mivoNodeContainer* scene);
    // Deletes every callback bound in the scene whose target is the attribute,
    // whatever its path; other bindings stay.
    void removeCallbacks(mivoAttributeHandle attribute, mivoNodeContainer* scene);
    // Calls input(value) on every callback bound to "<name>.<input>" in the
    // scene, in binding order, or inputAt(value, time) for a value with the
    // time it came; failure when there is no scene or no binding.
    mivoStatus dispatchInput(const std::string& input, mivoNodeContainer* scene, float value,
                             std::optional<int32_t> time = std::nullopt);
    // Calls `call` on every callback bound to "<name>.<input>" in the scene,
    // in binding order; failure when there is no scene or no binding.
    mivoStatus forEachBinding(const std::string& input, mivoNodeContainer* scene,
                              const std::function<void(mivoBaseControllerCallback&)>& call);
    // Dispatches a value the device read, with the current scene (which may
    // be null) and the time it came on the shell clock when the device gives
    // one (else it counts as come when dispatched), in the order the device
    // gives them: a press at once, and at most one value of the input each
    // flush, a later one waiting for the flushes after it, so a press let go
    // before the next frame is still taken, its release at the next flush
    // (a time-counting binding counts it as held up to the release's time).
    // A press (a value not 0) holds the input in the scene: its values up to
    // its release (0), the release included, go to that scene, though
    // another be current by then (the scene the press opened, or went back
    // to). So each binding sees the release of every press it saw, and a
    // scene sees no press it was not current for; once the scene is gone,
    // they go nowhere (mivoControllersManager::takeDeviceValue). The
    // devices' key events and polls dispatch through it.
    mivoStatus dispatchFromDevice(const std::string& input, mivoNodeContainer* scene, float value,
                                  std::optional<int32_t> time = std::nullopt);
    // The value of the feedback callbacks bound to "<name>.<input>" in the
    // scene, the last one bound winning; other callbacks bound there are
    // passed over. Failure (value untouched) when there is no scene or no binding.
    mivoStatus readFeedback(const std::string& input, mivoNodeContainer* scene, float& value);

    const std::string& name() const { return m_name; }
    const std::vector<std::string>& inputNames() const { return m_inputNames; }
    bool hasInput(const std::string& input) const;

protected:
    void addInput(const std::string& input) { m_inputNames.push_back(input); }

private:
    std::string m_name;
    std::vector<std::string> m_inputNames;
};
