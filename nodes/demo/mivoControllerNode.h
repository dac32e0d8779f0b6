#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// "mivoController": maps controller inputs to float outputs. Each channel is
// a set of dynamic attributes sharing a suffix S, added by the scene script:
// "is"S the input path ("pad1.CROSS", "keyboard1.SPACE"), "ic"S the mode
// ("forward", "cumulative", "time cumulative", "trigger", "global trigger"),
// optional "es"S the enable switch, "iv"S the value the callbacks write and
// "ov"S the output. Computing "ov"S binds the channel's callback chain to
// its input in the node's scene, again whenever the path or the mode
// changed, and outputs "iv"S. A binding to a controller, input or mode
// that does not exist is named once with the scene, the node, the
// attribute and the names there are; in an application without any
// controller, which takes no input, bindings name nothing. Main thread only.
class mivoControllerNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 0;

    mivoControllerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoControllerNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // An attribute whose name begins with "ov" becomes an output (neither
    // storable nor writable).
    void hookAttributeCallbacks(mivoAttributeHandle attribute) override;
    // An attribute whose name holds an "i" affects "ov" + its name from the
    // third character on, when the node has it.
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // The input path a channel's "is"S names, with the confirm buttons
    // ("pad1.CROSS", "pad1.CIRCLE") exchanged when `swapConfirm` is set.
    static std::string channelPath(const std::string& path, bool swapConfirm);
    // The input path and mode last bound per "is"S attribute name.
    const std::map<std::string, std::pair<std::string, std::string>>& registrations() const { return m_registrations; }

private:
    void computeChannel(mivoStatus& status, mivoAttributeHandle plug);
    // Makes removing "iv"S drop its callbacks (once per attribute).
    void watchRemoval(mivoAttributeHandle value);
    // Logs the message with the attribute's place as an error, unless it was.
    void nameFault(const std::string& attribute, const std::string& message);

    std::map<std::string, std::pair<std::string, std::string>> m_registrations;
    std::set<std::string> m_named;
};
