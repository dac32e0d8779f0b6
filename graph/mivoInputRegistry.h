#pragma once

#include "graph/mivoAttributeHandle.h"

#include <string>
#include <vector>

class mivoNodeContainer;

// How a controller channel shapes the values of its input on their way to
// its attribute, from one flush of the frame to the next.
enum class mivoInputShaping
{
    // The latest value whose magnitude exceeds 0.00001.
    forward,
    // The sum of the values.
    cumulative,
    // While held non-zero: the value times the seconds since the previous flush.
    timeCumulative,
    // 1 when the input becomes non-zero, then 0 at the next value.
    trigger,
    // A trigger firing with every global trigger bound to the same path; its
    // flush brings the expression nodes fed by the channel's output up to date.
    globalTrigger,
};

// The running player's controllers ("keyboard1", "mouse1", "pad1"), as scene
// nodes bind them: found by name, with callback chains bound to their inputs
// ("pad1.CROSS") in a scene, which owns what is bound in it. The application
// provides it through mivoEngineServices::inputs. Main thread only.
class mivoInputRegistry
{
public:
    // Results of the bind operations.
    static constexpr int kBound = 0;
    static constexpr int kNoController = 1;
    static constexpr int kUnknownInput = 3;

    virtual ~mivoInputRegistry() = default;

    virtual bool hasController(const std::string& name) const = 0;
    // Appends the name of every controller, in name order.
    virtual void controllerNames(std::vector<std::string>& names) const = 0;
    // Appends the input names of the named controller, in its order; none
    // when there is no such controller.
    virtual void inputNames(const std::string& controllerName, std::vector<std::string>& names) const = 0;
    // Binds to the input path in the scene a chain of the shaping around a
    // callback that writes each value into target and marks it dirty while
    // enable's integer value is non-zero (always without an enable
    // attribute). A global trigger is named by the path. On kNoController or
    // kUnknownInput nothing is kept.
    virtual int bindChannel(const std::string& path, mivoInputShaping shaping, mivoAttributeHandle target,
                            mivoAttributeHandle enable, mivoNodeContainer* scene) = 0;
    // Binds to the output path (a pad's "pad1.MOTOR0") in the scene a callback
    // that offers source's value, pulled when the controller reads it. The
    // last one bound under a path is the one read. Results as bindChannel.
    virtual int bindFeedback(const std::string& path, mivoAttributeHandle source, mivoNodeContainer* scene) = 0;
    // Deletes the named controller's callbacks in the scene whose target is the attribute.
    virtual void removeCallbacks(const std::string& controllerName, mivoAttributeHandle target,
                                 mivoNodeContainer* scene) = 0;
    // The same for every controller.
    virtual void removeCallbacksForAttribute(mivoAttributeHandle target, mivoNodeContainer* scene) = 0;
};
