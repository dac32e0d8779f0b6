#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>
#include <vector>

// Plays prepared animations when something happens in a scene: while its
// condition ("cond" <= "i") starts an event, the event runs a local clock
// through the window ["st", "et"] (seconds) and drives the animation curve
// connected to its input with it; otherwise its output shows a default.
// Each event S is three dynamic attributes: the input "iev"S, the default
// "defo"S and the output "oev"S; the leading number of S is the event's
// number. The events share the node's condition, window, mode ("evt": 0
// starts on the condition's rising edge, 1 whenever it holds and no event
// runs, 2 runs while it holds) and once-only switch ("ao").
//
// Events run on a real-time clock of seconds since the process started,
// independent of pause and timeline; tests may replace it.
class mivoSceneEventNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 68;
    // The highest event number an "oev" name may carry: the events are a
    // list indexed by number, and a scene numbers a handful of them.
    static constexpr int32_t kMaxEventNumber = 65535;

    // One event's timing; all zero when new.
    struct Event
    {
        bool active = false;
        double startTime = 0.0;
        double lastTime = 0.0;
        // Seconds the condition has held since mode 2 started the event.
        double elapsed = 0.0;
        bool initialised = false;
        bool running = false;
        bool firedOnce = false;
    };

    mivoSceneEventNode(const std::string& name, mivoNodeContainer* container);
    ~mivoSceneEventNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // An "oev" output added to the node becomes computed: neither stored nor writable.
    void hookAttributeCallbacks(mivoAttributeHandle attribute) override;
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;

    // Every event back to new (the list keeps its length) and the edge
    // memory cleared; called by the demo restart.
    void reset();
    const std::vector<Event>& events() const { return m_events; }

    // The events' clock in seconds; null restores the process clock.
    using Clock = double (*)();
    static void setClock(Clock clock);
    static double now();

    // Seconds since the first reading of a millisecond count, in double:
    // the process clock counts from its first reading, so frames a
    // millisecond apart stay apart however long the machine has been up.
    class ProcessClock
    {
    public:
        double seconds(uint64_t milliseconds);

    private:
        bool m_started = false;
        uint64_t m_origin = 0;
    };

private:
    void computeEvent(mivoStatus& status, mivoAttributeHandle plug);
    // Marks the event started at now, or refuses a repeated once-only start.
    static bool start(Event& event, double now, bool once);

    std::vector<Event> m_events;
    bool m_conditionWas = false;
};
