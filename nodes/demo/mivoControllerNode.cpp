/*
 * Computes the outputs of controller channels, binding them to the input registry only when
 * needed. An "ov" plug leads compute() to computeChannel(), which finds the channel's other
 * attributes by their common suffix and compares path and mode with the pair in m_registrations. A
 * difference removes the old callbacks, binds new ones and zeroes the value; afterwards the plug
 * just takes what the value attribute holds. Removal callbacks on that attribute and the m_named
 * set of logged faults are the other state kept between computes.
 */
#include "nodes/demo/mivoControllerNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoInputRegistry.h"
#include "nodes/demo/mivoNodePlace.h"

#include <algorithm>
#include <optional>

namespace
{
// A missing attribute reads as an empty string, so callers need no null check of their own.
std::string stringValue(mivoAttributeHandle attribute)
{
    std::string value;
    if (!attribute.isNull())
    {
        mivoStatus status;
        attribute.getString(status, value);
    }
    return value;
}

// "pad1.CROSS" gives "pad1". Without a dot find() returns npos and the whole path counts as the
// controller's name.
std::string controllerNameOf(const std::string& path)
{
    return path.substr(0, path.find('.'));
}

struct Mode
{
    const char* name;
    mivoInputShaping shaping;
};
// Modes are compared with these names exactly, and fault messages list them in this order.
constexpr Mode kModes[] = {
    {"forward", mivoInputShaping::forward},
    {"cumulative", mivoInputShaping::cumulative},
    {"time cumulative", mivoInputShaping::timeCumulative},
    {"trigger", mivoInputShaping::trigger},
    {"global trigger", mivoInputShaping::globalTrigger},
};

std::optional<mivoInputShaping> shapingOf(const std::string& mode)
{
    for (const Mode& known : kModes)
        if (mode == known.name)
            return known.shaping;
    return std::nullopt;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "\"" : ", \"") + mivoPrintableText(name) + "\"";
    return list.empty() ? std::string("none") : list;
}

// Null while there are no engine services, so callers must test the result.
mivoInputRegistry* inputRegistry()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->inputs() : nullptr;
}

// The user data is the node as a mivoDependencyNode: the callback also runs
// while the node is being destroyed, when only that part of it is left.
void valueAboutToGo(mivoAttributeHandle attribute, void* userData)
{
    if (mivoInputRegistry* registry = inputRegistry())
        registry->removeCallbacksForAttribute(attribute, static_cast<mivoDependencyNode*>(userData)->container());
}
} // namespace

mivoControllerNode::mivoControllerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoControllerNode>();
}

mivoControllerNode::~mivoControllerNode()
{
    unregisterNodeType<mivoControllerNode>();
}

mivoDependencyNode* mivoControllerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoControllerNode(name, container);
}

void mivoControllerNode::hookAttributeCallbacks(mivoAttributeHandle attribute)
{
    // rfind() from position 0 can match only at the start: "ov1" passes, "xov1" does not.
    if (attribute.name().rfind("ov", 0) != 0)
        return;
    mivoStatus status;
    attribute.blueprint()->setStorable(status, false);
    attribute.blueprint()->setWritable(status, false);
}

void mivoControllerNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                        std::vector<mivoAttributeHandle>& plugs)
{
    const std::string& name = attribute.name();
    // The size test keeps substr(2) in range. "is1", "ic1" and "iv1" all lead to "ov1", so a new
    // path, mode or value makes the output compute again.
    if (name.find('i') != std::string::npos && name.size() >= 2)
    {
        const mivoAttributeHandle output = findAttribute("ov" + name.substr(2));
        if (!output.isNull())
            plugs.push_back(output);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoControllerNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.name().rfind("ov", 0) == 0)
        return computeChannel(status, plug);
    mivoDependencyNode::compute(status, plug);
}

std::string mivoControllerNode::channelPath(const std::string& path, bool swapConfirm)
{
    // Both tests look at the path as given and return at once, so an exchanged name is not
    // exchanged back. Other pads keep their buttons: "pad2.CROSS" comes back unchanged.
    if (swapConfirm && path == "pad1.CIRCLE")
        return "pad1.CROSS";
    if (swapConfirm && path == "pad1.CROSS")
        return "pad1.CIRCLE";
    return path;
}

void mivoControllerNode::watchRemoval(mivoAttributeHandle value)
{
    mivoAttributeBlueprint* blueprint = value.blueprint();
    // The cast to the base class must come before the conversion to void*, because
    // valueAboutToGo() casts back to exactly that type. The same pointer also marks this node's
    // callback in the search below, which prevents a second one.
    void* node = static_cast<mivoDependencyNode*>(this);
    if (const mivoAttributeBlueprint::CallbackList* callbacks = blueprint->aboutToRemoveCallbacks())
        for (const mivoCallback* callback : *callbacks)
            if (callback->userData() == node)
                return;
    mivoAttributeMessage::addAboutToRemoveCallback(blueprint, valueAboutToGo, node);
}

void mivoControllerNode::nameFault(const std::string& attribute, const std::string& message)
{
    // The place is part of the key, so the same message for another attribute is still logged.
    // Computes that fail repeatedly log their line once.
    const std::string line = message + mivoNodePlace(*this, attribute);
    if (m_named.insert(line).second)
        logError(line);
}

void mivoControllerNode::computeChannel(mivoStatus& status, mivoAttributeHandle plug)
{
    const std::string suffix = plug.name().substr(2);
    const std::string pathName = "is" + suffix;
    const mivoEngineServices* services = mivoEngineServices::instance();
    // The path is compared after the button exchange, so a changed confirm setting also counts as
    // a new path and binds again.
    const std::string path =
        channelPath(stringValue(findAttribute(pathName)), services && services->swapsConfirmButtons());
    const std::string mode = stringValue(findAttribute("ic" + suffix));
    const mivoAttributeHandle value = findAttribute("iv" + suffix);

    const auto registered = m_registrations.find(pathName);
    const bool current =
        registered != m_registrations.end() && registered->second.first == path && registered->second.second == mode;
    if (!current)
    {
        mivoInputRegistry* registry = inputRegistry();
        const std::string controller = controllerNameOf(path);
        if (!registry || !registry->hasController(controller))
        {
            // An application without any controller (offline) takes no
            // input: its scenes' bindings are no fault of theirs.
            std::vector<std::string> controllers;
            if (registry)
                registry->controllerNames(controllers);
            if (!controllers.empty())
                nameFault(pathName, "controller binding \"" + mivoShownWord(path) + "\" names no controller \"" +
                                        mivoShownWord(controller) + "\": the controllers are " + listed(controllers));
            // Leaving before the registration is stored makes the next compute try again, so the
            // channel binds once its controller exists.
            status.set(mivoStatus::kFailure);
            return;
        }
        // The old callbacks sit under the old path's controller: going from "pad1.CROSS" to
        // "keyboard1.SPACE" removes them from "pad1". This must precede the assignment below,
        // which overwrites the old path in the same map entry.
        if (registered != m_registrations.end())
            registry->removeCallbacks(controllerNameOf(registered->second.first), value, container());
        // Stored before binding, so an input that fails to bind or an unknown mode is not tried
        // again until the path or mode changes.
        m_registrations[pathName] = {path, mode};

        if (!value.isNull())
            watchRemoval(value);
        if (const std::optional<mivoInputShaping> shaping = shapingOf(mode))
        {
            const int result = registry->bindChannel(path, *shaping, value, findAttribute("es" + suffix), container());
            if (result != mivoInputRegistry::kBound)
            {
                std::vector<std::string> inputs;
                registry->inputNames(controller, inputs);
                // For a path without a dot, npos + 1 wraps to 0 and the whole path is taken as the
                // input's name.
                const std::string input = path.substr(path.find('.') + 1);
                // A path that names an existing input but still fails to bind sets the failure
                // status without a message.
                if (std::find(inputs.begin(), inputs.end(), input) == inputs.end())
                    nameFault(pathName, "controller binding \"" + mivoShownWord(path) + "\" names no input \"" +
                                            mivoShownWord(input) + "\" of " + mivoShownWord(controller) +
                                            ": its inputs are " + listed(inputs));
                status.set(mivoStatus::kFailure);
                return;
            }
        }
        else
        {
            std::vector<std::string> modes;
            for (const Mode& known : kModes)
                modes.emplace_back(known.name);
            nameFault("ic" + suffix, "controller binding \"" + mivoShownWord(path) + "\" names no mode \"" +
                                         mivoShownWord(mode) + "\" and binds nothing: the modes are " + listed(modes));
        }
        // A new registration starts from 0, so the output does not carry over what the former
        // binding left. The separate status keeps this write out of the plug's result.
        if (!value.isNull())
        {
            mivoStatus stored;
            value.setFloat(stored, 0.0f);
            value.propagateDirty();
        }
    }

    // A channel without an "iv" attribute outputs 0.
    float output = 0.0f;
    if (!value.isNull())
    {
        mivoStatus read;
        value.getFloat(read, output);
    }
    plug.setFloat(status, output);
    status.set(mivoStatus::kSuccess);
}
