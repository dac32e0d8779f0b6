#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>
#include <vector>

// The scene's remote control of the demo clock and progress. Its inputs,
// wired by the scene script to controllers and other nodes, become pause,
// resume and scrub requests, timeline switches through trigger groups, the
// jump to the in-demo menu, and the latches, toggles and levels of the demo
// progress, which its outputs report back. Thirteen of its outputs are
// evaluation roots of its scene, so the frame pulls them, and so performs
// the requests, while the scene is current.
//
// Dynamic attributes it understands, S being any suffix (normally a number):
// trigger group S: "gttl"S trigger, "es"S enable, "r"S rule, "tln"S target
// timeline, "toff"S start time there (ms), "ao"S at most once per restart;
// timeline test S: "itl"S a timeline name, "itlout"S 1 while it is current.
class mivoTimeLineControlNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 75;
    // The highest number an at-most-once trigger group may carry: the fired
    // flags are a list indexed by it, and a scene numbers a handful of groups.
    static constexpr int32_t kMaxOnceGroup = 65535;

    mivoTimeLineControlNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTimeLineControlNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // An "itlout" output added to the node becomes computed: neither stored
    // nor writable.
    void hookAttributeCallbacks(mivoAttributeHandle attribute) override;
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;

    // The at-most-once trigger groups may fire again; called by the restart.
    void resetTriggers();
    const std::vector<int32_t>& firedFlags() const { return m_firedFlags; }

    // The outputs registered as evaluation roots, in registration order.
    static const std::vector<std::string>& rootNames();

private:
    void computeMs(mivoStatus& status, mivoAttributeHandle plug);
    void logMenuRequest() const;
    void fireTriggerGroups();
    bool rulePasses(const std::string& rule) const;
    void computeLatch(mivoStatus& status, mivoAttributeHandle plug);
    void computeTimeLineTest(mivoStatus& status, mivoAttributeHandle plug);

    int32_t intInput(const std::string& name);
    float floatInput(const std::string& name);

    int32_t m_tpHeld = 0;
    std::vector<int32_t> m_firedFlags;
};
