/*
 * Keeps the controllers by name, the callbacks by scene and the state of each device input, and
 * paces the inputs so that callbacks see one value of an input per flush. A device value enters
 * through takeDeviceValue, which dispatches it or queues it; flushCallbacks dispatches a queued
 * value where none was taken yet, then flushes the pending callbacks. Binding runs the other way:
 * a chain is built around an attribute writer and offered to the controller named in the path. A
 * scene being destroyed reaches deleteCallbacks through a hook set during static initialization.
 */
#include "app/mivoControllersManager.h"

#include "app/mivoBaseController.h"
#include "app/mivoControllerCallback.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoNodeContainer.h"

namespace
{
void deleteSceneCallbacks(mivoNodeContainer* scene)
{
    mivoControllersManager::instance().deleteCallbacks(scene);
}

// Every scene deletes the callbacks bound in it as it goes, from before the entry on.
[[maybe_unused]] const bool s_scenesDeleteTheirCallbacks =
    (mivoNodeContainer::setDestroyedHook(&deleteSceneCallbacks), true);
} // namespace

mivoControllersManager& mivoControllersManager::instance()
{
    static mivoControllersManager manager;
    return manager;
}

namespace
{
MIVO_STATIC_OBJECT(s_manager, kMivoStaticControllersManager, [] { mivoControllersManager::instance(); });
} // namespace

void mivoControllersManager::addController(const std::string& name, mivoBaseController* controller)
{
    m_controllers[name] = controller;
}

mivoBaseController* mivoControllersManager::findController(const std::string& name) const
{
    const auto found = m_controllers.find(name);
    return found == m_controllers.end() ? nullptr : found->second;
}

void mivoControllersManager::controllerNames(std::vector<std::string>& names) const
{
    for (const auto& [name, controller] : m_controllers)
        names.push_back(name);
}

void mivoControllersManager::inputNames(const std::string& controllerName, std::vector<std::string>& names) const
{
    if (const mivoBaseController* controller = findController(controllerName))
        names.insert(names.end(), controller->inputNames().begin(), controller->inputNames().end());
}

// The map still holds the pointers while the controllers go. A controller's destructor calls
// releaseInputs, which edits only m_deviceInputs, so the loop's iterators stay valid.
void mivoControllersManager::deleteControllers()
{
    for (const auto& [name, controller] : m_controllers)
        delete controller;
    m_controllers.clear();
}

// The reference stays valid while other scenes are added, since map nodes do not move, but it ends
// when deleteCallbacks erases this scene's entry.
mivoControllerBindings& mivoControllersManager::bindings(mivoNodeContainer* scene)
{
    return m_bindings[scene];
}

mivoControllerBindings* mivoControllersManager::findBindings(mivoNodeContainer* scene)
{
    const auto found = m_bindings.find(scene);
    return found == m_bindings.end() ? nullptr : &found->second;
}

void mivoControllersManager::deleteCallbacks(mivoNodeContainer* scene)
{
    if (!scene)
        return;
    // Done before the bindings are looked up, because a scene without bindings can still hold a
    // press or be named by a waiting value. Only the pointers are cleared: held stays true and the
    // values stay queued, so a later release still ends its press and goes to no scene instead of
    // to the one current by then.
    for (auto& [input, state] : m_deviceInputs)
    {
        if (state.holder == scene)
            state.holder = nullptr;
        for (DeviceValue& waiting : state.waiting)
        {
            if (waiting.scene == scene)
                waiting.scene = nullptr;
        }
    }
    const auto found = m_bindings.find(scene);
    if (found == m_bindings.end())
        return;
    // Taken out first: a callback's destructor must find the table settled.
    mivoControllerBindings doomed;
    doomed.swap(found->second);
    m_bindings.erase(found);
    for (const auto& [path, callback] : doomed)
        delete callback;
}

void mivoControllersManager::removeCallbacksForAttribute(mivoAttributeHandle attribute, mivoNodeContainer* scene)
{
    for (const auto& [name, controller] : m_controllers)
        controller->removeCallbacks(attribute, scene);
}

void mivoControllersManager::flushCallbacks()
{
    for (auto& [key, state] : m_deviceInputs)
    {
        auto& [controller, input] = key;
        // An input that has already given a value since the last flush keeps its queue for a later
        // one. Dispatching here, ahead of flushPending, lets the callbacks that this value queues
        // run in the same flush.
        if (!state.taken && !state.waiting.empty())
        {
            const DeviceValue first = state.waiting.front();
            state.waiting.pop_front();
            dispatchDeviceValue(controller, input, state, first);
        }
        // A press let go before this flush is counted up to its release,
        // which the flush after it takes.
        if (state.held && !state.waiting.empty() && state.waiting.front().value == 0.0f && state.waiting.front().time)
        {
            const int32_t released = *state.waiting.front().time;
            controller->forEachBinding(input, state.holder,
                                       [released](mivoBaseControllerCallback& callback)
                                       { callback.heldUntil(released); });
        }
    }
    mivoBaseControllerCallback::flushPending();
    // Cleared only after the callbacks have run, so a further value of an input already taken
    // waits if it arrives during the flush.
    for (auto& [key, state] : m_deviceInputs)
        state.taken = false;
}

// If 1, 0, 1 arrive before one flush, the first 1 is dispatched at once and the others wait. That
// flush works on the 1, the next dispatches the 0, and the one after it the last 1, provided
// nothing else arrives.
mivoStatus mivoControllersManager::takeDeviceValue(mivoBaseController* controller, const std::string& input,
                                                   mivoNodeContainer* scene, float value, std::optional<int32_t> time)
{
    DeviceInput& state = m_deviceInputs[{controller, input}];
    const DeviceValue came{value, scene, time};
    // No comparison with the last value here: a repeat that comes first after a flush is
    // dispatched again.
    if (!state.taken && state.waiting.empty())
        return dispatchDeviceValue(controller, input, state, came);
    // A value the same as the one before it adds nothing (a key's repeats).
    if ((state.waiting.empty() ? state.last : state.waiting.back().value) != value)
        state.waiting.push_back(came);
    // Values left waiting by the last flush go first.
    if (!state.taken)
    {
        const DeviceValue first = state.waiting.front();
        state.waiting.pop_front();
        dispatchDeviceValue(controller, input, state, first);
    }
    return mivoStatus();
}

mivoStatus mivoControllersManager::dispatchDeviceValue(mivoBaseController* controller, const std::string& input,
                                                       DeviceInput& state, const DeviceValue& value)
{
    // The held state is updated after the dispatch, so a release still goes to the holder: pressed
    // in scene A and released while B is current, the 0 reaches A. A change between two non-zero
    // values keeps the holder.
    const mivoStatus status =
        controller->dispatchInput(input, state.held ? state.holder : value.scene, value.value, value.time);
    if (state.held && value.value == 0.0f)
    {
        state.held = false;
        state.holder = nullptr;
    }
    else if (!state.held && value.value != 0.0f)
    {
        state.held = true;
        state.holder = value.scene;
    }
    state.taken = true;
    state.last = value.value;
    return status;
}

// The controller's pointer is part of the key, so its entries must go with it, or the next flush
// could dispatch through a deleted controller.
void mivoControllersManager::releaseInputs(const mivoBaseController* controller)
{
    std::erase_if(m_deviceInputs, [controller](const auto& input) { return input.first.first == controller; });
}

namespace
{
// Takes over the writer: the returned chain owns it, and a shaping that matches no case deletes it
// and gives null.
mivoBaseControllerCallback* makeChain(const std::string& path, mivoInputShaping shaping,
                                      mivoBaseControllerCallback* writer)
{
    switch (shaping)
    {
    case mivoInputShaping::forward:
        return new mivoForwardCumulateCallback(writer);
    case mivoInputShaping::cumulative:
        return new mivoCumulateCallback(writer);
    case mivoInputShaping::timeCumulative:
        return new mivoTimeCumulateCallback(writer);
    case mivoInputShaping::trigger:
        return new mivoTriggerCallback(writer);
    case mivoInputShaping::globalTrigger:
        // The whole input path serves as the trigger name, so global triggers bound to the same
        // path fire together.
        return new mivoGlobalTriggerCallback(writer, path);
    }
    delete writer;
    return nullptr;
}

// Binds the callback, or deletes it when it cannot be bound: a refused
// callback has no other owner.
int bindOrDelete(mivoBaseController* controller, const std::string& path, mivoBaseControllerCallback* callback,
                 mivoNodeContainer* scene)
{
    if (!callback)
        return mivoInputRegistry::kUnknownInput;
    // Once bound, the callback belongs to the scene's binding table. Otherwise deleting the head
    // of the chain deletes the writer too, as a shaping callback owns its children.
    const int result = controller->registerCallback(path, callback, scene);
    if (result != mivoBaseController::kBound)
        delete callback;
    return result;
}
} // namespace

int mivoControllersManager::bindChannel(const std::string& path, mivoInputShaping shaping, mivoAttributeHandle target,
                                        mivoAttributeHandle enable, mivoNodeContainer* scene)
{
    // Looked up before the chain is allocated, so an unknown controller leaves nothing to free.
    mivoBaseController* controller = findController(controllerNameOf(path));
    if (!controller)
        return kNoController;
    return bindOrDelete(controller, path, makeChain(path, shaping, new mivoAttributeCallback(target, enable)), scene);
}

int mivoControllersManager::bindFeedback(const std::string& path, mivoAttributeHandle source, mivoNodeContainer* scene)
{
    mivoBaseController* controller = findController(controllerNameOf(path));
    if (!controller)
        return kNoController;
    return bindOrDelete(controller, path, new mivoFeedbackCallback(source), scene);
}

void mivoControllersManager::removeCallbacks(const std::string& controllerName, mivoAttributeHandle target,
                                             mivoNodeContainer* scene)
{
    if (mivoBaseController* controller = findController(controllerName))
        controller->removeCallbacks(target, scene);
}
