/*
 * Ties a device's named inputs to the callbacks a scene has bound to them. The controllers manager
 * keeps the bindings per scene under their full path; registerCallback adds them, removeCallbacks
 * deletes them, and dispatchInput and readFeedback reach them through forEachBinding. That lookup
 * builds its key from m_name, which registerCallback sets, so a registration has to come first.
 * Values read from a device go through dispatchFromDevice to the manager instead of straight to
 * the callbacks.
 */
#include "app/mivoBaseController.h"

#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "core/mivoLog.h"

#include <algorithm>

std::string controllerNameOf(const std::string& path)
{
    // Without a dot find gives npos, and substr up to npos keeps the whole path.
    return path.substr(0, path.find('.'));
}

std::string inputNameOf(const std::string& path)
{
    const size_t dot = path.find('.');
    // Only the first dot splits: "a.b.c" gives the input name "b.c".
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

mivoBaseController::~mivoBaseController()
{
    mivoControllersManager::instance().releaseInputs(this);
}

int mivoBaseController::updateOutputs(mivoNodeContainer*)
{
    return 0;
}

bool mivoBaseController::hasInput(const std::string& input) const
{
    return std::find(m_inputNames.begin(), m_inputNames.end(), input) != m_inputNames.end();
}

int mivoBaseController::registerCallback(const std::string& path, mivoBaseControllerCallback* callback,
                                         mivoNodeContainer* scene)
{
    m_name = controllerNameOf(path);
    if (!hasInput(inputNameOf(path)))
        return kUnknownInput;
    // Bindings belong to a scene, which deletes them when it goes; without
    // one the callback would never be reached nor deleted.
    if (!scene)
    {
        logWarning("mivoBaseController::registerCallback(): no scene to bind " + path + " in.");
        return kUnknownInput;
    }
    mivoControllersManager::instance().bindings(scene).emplace(path, callback);
    return kBound;
}

void mivoBaseController::removeCallbacks(mivoAttributeHandle attribute, mivoNodeContainer* scene)
{
    // Callbacks without a target answer a null handle too, so a null attribute must not get as far
    // as the comparison.
    if (attribute.isNull() || !scene)
        return;
    mivoControllerBindings* bindings = mivoControllersManager::instance().findBindings(scene);
    if (!bindings)
        return;
    for (auto binding = bindings->begin(); binding != bindings->end();)
    {
        mivoBaseControllerCallback* callback = binding->second;
        if (callback && callback->targetHandle() == attribute)
        {
            // Erased before the delete, so the bindings never hold a deleted callback; the
            // iterator that erase returns carries the loop on.
            binding = bindings->erase(binding);
            delete callback;
        }
        else
        {
            ++binding;
        }
    }
}

mivoStatus mivoBaseController::dispatchInput(const std::string& input, mivoNodeContainer* scene, float value,
                                             std::optional<int32_t> time)
{
    return forEachBinding(input, scene,
                          [value, time](mivoBaseControllerCallback& callback)
                          {
                              // A time of 0 is still a time: the optional, not the number, picks
                              // inputAt.
                              if (time)
                                  callback.inputAt(value, *time);
                              else
                                  callback.input(value);
                          });
}

mivoStatus mivoBaseController::forEachBinding(const std::string& input, mivoNodeContainer* scene,
                                              const std::function<void(mivoBaseControllerCallback&)>& call)
{
    if (!scene)
        return mivoStatus(mivoStatus::kFailure);
    mivoControllerBindings* bindings = mivoControllersManager::instance().findBindings(scene);
    if (!bindings)
        return mivoStatus(mivoStatus::kFailure);
    const auto [first, last] = bindings->equal_range(m_name + "." + input);
    if (first == last)
        return mivoStatus(mivoStatus::kFailure);
    // The range is taken once, before the calls, so `call` must not remove bindings of this path
    // while it runs.
    for (auto binding = first; binding != last; ++binding)
        call(*binding->second);
    return mivoStatus();
}

mivoStatus mivoBaseController::dispatchFromDevice(const std::string& input, mivoNodeContainer* scene, float value,
                                                  std::optional<int32_t> time)
{
    return mivoControllersManager::instance().takeDeviceValue(this, input, scene, value, time);
}

mivoStatus mivoBaseController::readFeedback(const std::string& input, mivoNodeContainer* scene, float& value)
{
    // A scene may bind any callback to an output path; only feedback
    // callbacks have a value to give.
    return forEachBinding(input, scene,
                          [&value](const mivoBaseControllerCallback& callback)
                          {
                              // Each feedback callback overwrites value, so of 0.2 and then 0.7
                              // the caller gets 0.7. Where only other callbacks are bound, value
                              // stays as it was and the status is still success.
                              if (const auto* feedback = dynamic_cast<const mivoFeedbackCallback*>(&callback))
                                  value = feedback->value();
                          });
}
