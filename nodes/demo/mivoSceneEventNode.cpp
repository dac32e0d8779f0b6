/*
 * Times animation windows and copies either an animated input or a default to an output. A change
 * to an input marks the matching outputs through dependentPlugs, and pulling an output leads
 * through compute to computeEvent, which updates that event's record before choosing the value.
 * Timing therefore advances only when an output is pulled. The records are kept per event number,
 * while the memory of the last condition belongs to the whole node. Times come from now(), which
 * uses the replacement clock if one is set.
 */
#include "nodes/demo/mivoSceneEventNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoTimer.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/demo/mivoDemoText.h"

namespace
{
bool startsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the very start of the text.
    return text.rfind(prefix, 0) == 0;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A clock counted from boot, held in a float, would stop advancing between
// frames after days of uptime.
double processSeconds()
{
    static mivoSceneEventNode::ProcessClock clock;
    return clock.seconds(getTimeMilliseconds());
}

mivoSceneEventNode::Clock s_clock = nullptr;
} // namespace

mivoSceneEventNode::mivoSceneEventNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoSceneEventNode>();
}

mivoSceneEventNode::~mivoSceneEventNode()
{
    unregisterNodeType<mivoSceneEventNode>();
}

mivoDependencyNode* mivoSceneEventNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoSceneEventNode(name, container);
}

// The first call sets the origin and returns 0. With a first reading of 5000000, a reading of
// 5000016 gives 0.016.
double mivoSceneEventNode::ProcessClock::seconds(uint64_t milliseconds)
{
    if (!m_started)
    {
        m_origin = milliseconds;
        m_started = true;
    }
    return double(milliseconds - m_origin) / 1000.0;
}

// Start times already stored in events are not converted to the new clock.
void mivoSceneEventNode::setClock(Clock clock)
{
    s_clock = clock;
}

double mivoSceneEventNode::now()
{
    return s_clock ? s_clock() : processSeconds();
}

void mivoSceneEventNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    attributes.add(createFloatBlueprint("i", 0.0f));
    attributes.add(createFloatBlueprint("it", 0.0f));
    attributes.add(createFloatBlueprint("cond", 1.0f));
    attributes.add(createFloatBlueprint("st", 0.0f));
    attributes.add(createFloatBlueprint("et", 1.0f));
    attributes.add(createIntBlueprint("evt", 0));
    attributes.add(createIntBlueprint("ao", 0));
}

void mivoSceneEventNode::hookAttributeCallbacks(mivoAttributeHandle attribute)
{
    if (!startsWith(attribute.name(), "oev"))
        return;
    mivoStatus status;
    // The output is recomputed from the event's state, so a stored or written value would not be
    // its source.
    attribute.blueprint()->setStorable(status, false);
    attribute.blueprint()->setWritable(status, false);
}

void mivoSceneEventNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                        std::vector<mivoAttributeHandle>& plugs)
{
    const std::string& name = attribute.name();
    auto appendOutput = [&](const std::string& suffix)
    {
        if (mivoAttributeHandle output = findAttribute("oev" + suffix); !output.isNull())
            plugs.push_back(output);
    };
    // These attributes are shared by the node's events, so a change to one of them affects every
    // output.
    if (name == "i" || name == "it" || name == "cond" || name == "st" || name == "et" || name == "evt" || name == "ao")
    {
        for (mivoAttribute* dynamic : dynamicAttributes())
            if (mivoAttributeHandle output(dynamic); contains(output.name(), "oev"))
                plugs.push_back(output);
    }
    else if (contains(name, "iev"))
        appendOutput(name.substr(3));
    else if (contains(name, "defo"))
        appendOutput(name.substr(4));
    status.set(mivoStatus::kSuccess);
}

void mivoSceneEventNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (startsWith(plug.name(), "oev"))
        computeEvent(status, plug);
    else
        mivoDependencyNode::compute(status, plug);
}

// Returns true only when the event really starts, so callers rewind the local time only then. A
// refused once-only start also makes the event inactive, which sends the output to its default.
bool mivoSceneEventNode::start(Event& event, double now, bool once)
{
    if (once && event.firedOnce)
    {
        event.active = false;
        return false;
    }
    event.active = true;
    event.startTime = now;
    if (once)
        event.firedOnce = true;
    return true;
}

void mivoSceneEventNode::computeEvent(mivoStatus& status, mivoAttributeHandle plug)
{
    auto readFloat = [this](const char* name)
    {
        float value = 0.0f;
        mivoStatus read;
        findAttribute(name).getFloat(read, value);
        return value;
    };
    auto readInt = [this](const char* name)
    {
        int32_t value = 0;
        mivoStatus read;
        findAttribute(name).getInt(read, value);
        return value;
    };

    const float windowStart = readFloat("st");
    const float windowEnd = readFloat("et");
    // An empty or reversed window fails before any event record is touched, so the timing and the
    // output stay as they were.
    if (windowEnd <= windowStart)
    {
        logError("startTime is equal or bigger than endTime");
        status.set(mivoStatus::kFailure);
        return;
    }
    const float input = readFloat("i");
    // The qualified name is needed because the variable being declared hides the function of the
    // same name.
    const double now = mivoSceneEventNode::now();
    const float threshold = readFloat("cond");
    const int32_t mode = readInt("evt");
    const bool once = readInt("ao") != 0;

    const std::string suffix = plug.name().substr(3);
    // An event numbered beyond the cap has no record: its output keeps its value.
    const int32_t eventNumber = mivoLeadingInteger(suffix);
    if (!withinLimit(plug.name(), int64_t(eventNumber), kMaxEventNumber))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const size_t number = static_cast<size_t>(eventNumber);
    // The list is indexed directly by number, so a first use of event 7 creates records 0 to 7.
    // Growing it can move the records, which is why the reference is taken only afterwards.
    if (m_events.size() <= number)
        m_events.resize(number + 1);
    Event& event = m_events[number];

    // Giving a new record the current time also makes the next test true, so it begins inactive
    // with a local time equal to "st".
    if (!event.initialised)
    {
        event.startTime = now;
        event.initialised = true;
    }
    // The first computation, or a clock that did not advance.
    if (event.startTime >= now)
    {
        event.active = false;
        event.running = false;
        event.firedOnce = false;
        event.elapsed = 0.0;
    }
    // With "st" 2, "et" 5 and a start at second 10, second 12 gives local time 4, and second 13.5
    // gives 5.5, which ends the event.
    double local = now - event.startTime + windowStart;
    if ((mode == 0 || mode == 1) && local > windowEnd)
        event.active = false;

    // A new playScene entry re-arms the rising edge.
    if (const mivoEngineServices* services = mivoEngineServices::instance();
        services && services->timeLineEntryChanged())
        m_conditionWas = false;

    const bool holds = threshold <= input;
    // Only a change from not holding to holding starts the event, so a condition that stays true
    // plays it once.
    if (mode == 0 && holds && !m_conditionWas)
    {
        if (start(event, now, once))
            local = windowStart;
    }
    else if (mode == 1 && holds && !event.active)
    {
        if (start(event, now, once))
            local = windowStart;
    }
    else if (mode == 2)
    {
        if (holds)
        {
            if (!event.running && start(event, now, once))
            {
                // Setting lastTime to now makes the first step add 0 instead of the time before
                // the start.
                event.lastTime = now;
                event.running = true;
            }
            event.elapsed += now - event.lastTime;
        }
        // The window ends once the accumulated time itself passes "et".
        if (event.elapsed > windowEnd)
        {
            event.active = false;
            event.running = false;
            event.elapsed = 0.0;
        }
        local = windowStart + event.elapsed;
        // This is updated even while the condition does not hold, so pauses are not counted.
        // Holding for 2 seconds, pausing for 3 and holding for 1 more gives 3 seconds elapsed, and
        // during the pause the animation stays at its last point.
        event.lastTime = now;
    }
    m_conditionWas = holds;

    // An output without its input or default keeps its value.
    float value = 0.0f;
    if (event.active)
    {
        const mivoAttributeHandle animated = findAttribute("iev" + suffix);
        if (animated.isNull())
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
        const mivoAttributeHandle source = animated.source();
        if (mivoDependencyNode* curve = source.isNull() ? nullptr : source.node();
            curve && curve->isOfType(kMivoAnimCurveNodeId))
        {
            const mivoAttributeHandle curveInput = curve->findAttribute("i");
            mivoStatus set;
            // The curve gets its new time and is marked dirty before the input is read below, so
            // that the read sees the value for this moment. A source that is not an animation
            // curve is read as it is.
            curveInput.setFloat(set, static_cast<float>(local));
            curveInput.propagateDirty();
        }
        animated.getFloat(status, value);
    }
    else
    {
        const mivoAttributeHandle fallback = findAttribute("defo" + suffix);
        if (fallback.isNull())
        {
            status.set(mivoStatus::kSuccess);
            return;
        }
        fallback.getFloat(status, value);
    }
    plug.setFloat(status, value);
    status.set(mivoStatus::kSuccess);
}

// Clearing a whole record also clears its initialised and firedOnce flags. The next computation
// stamps a new start time, and once-only events can play again.
void mivoSceneEventNode::reset()
{
    m_conditionWas = false;
    for (Event& event : m_events)
        event = Event();
}
