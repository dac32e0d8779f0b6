/*
 * Turns input values into writes on node attributes in two steps: input takes a value at once, and
 * flushPending later settles the callbacks that were queued. Cumulating callbacks collect in m_sum
 * and hand it to their children on flush, while attribute callbacks write their target directly.
 * One pending list serves all callbacks and takes no new entries while a flush runs. Triggers turn
 * a press of any length into one 1 and one closing 0, and global triggers of the same name are
 * pressed together.
 */
#include "app/mivoControllerCallback.h"

#include "app/mivoShellClock.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoDependencyNode.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
struct PendingList
{
    // Entries of callbacks deleted while pending are nulled, not erased, so
    // a running flush keeps its place in the list.
    std::vector<mivoBaseControllerCallback*> callbacks;
    // While this is set, queueForFlush adds nothing. An attribute callback's flush calls its own
    // input, which would otherwise queue it again and keep flushPending going without end.
    bool flushing = false;
};

PendingList& pending()
{
    static PendingList list;
    return list;
}

struct GlobalTriggers
{
    std::map<std::string, std::vector<mivoGlobalTriggerCallback*>> byName;
    bool broadcasting = false;
};

GlobalTriggers& globalTriggers()
{
    static GlobalTriggers triggers;
    return triggers;
}

MIVO_STATIC_OBJECT(s_globalTriggers, kMivoStaticGlobalTriggers, [] { globalTriggers(); });

// The input logic shared by the trigger and the global trigger.
void triggerInput(mivoCumulateCallback& callback, bool& pressed, bool& settled, float value)
{
    // A press puts 1 in the sum, the next input, held or released, brings one closing 0, and
    // further held values do nothing. So the inputs 1, 1, 1, 0 with a flush after each give the
    // children 1, then 0, then nothing more.
    if (pressed)
    {
        if (!settled)
        {
            // Named with its class to bypass the virtual call, which would come back into this
            // function without end.
            callback.mivoCumulateCallback::input(0.0f);
            // Lets the closing 0 through to attribute children even if their enable attribute has
            // become 0 since the press, so the target does not stay at 1.
            callback.setEnabled(true);
            settled = true;
        }
        if (value == 0.0f)
            pressed = false;
    }
    else if (value != 0.0f)
    {
        pressed = true;
        settled = false;
        callback.mivoCumulateCallback::input(1.0f);
    }
}
} // namespace

// --- Base and the pending list.

mivoBaseControllerCallback::~mivoBaseControllerCallback()
{
    for (mivoBaseControllerCallback*& entry : pending().callbacks)
    {
        if (entry == this)
            entry = nullptr;
    }
}

void mivoBaseControllerCallback::inputAt(float value, int32_t)
{
    input(value);
}

void mivoBaseControllerCallback::heldUntil(int32_t) {}

mivoAttributeHandle mivoBaseControllerCallback::targetHandle() const
{
    return mivoAttributeHandle();
}

void mivoBaseControllerCallback::reset() {}

void mivoBaseControllerCallback::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void mivoBaseControllerCallback::queueForFlush(mivoBaseControllerCallback* callback)
{
    if (!pending().flushing)
        pending().callbacks.push_back(callback);
}

void mivoBaseControllerCallback::flushPending()
{
    PendingList& list = pending();
    list.flushing = true;
    // By index: a flush may delete callbacks further down the list.
    for (size_t i = 0; i < list.callbacks.size(); ++i)
    {
        if (mivoBaseControllerCallback* callback = list.callbacks[i])
            callback->flush();
    }
    list.callbacks.clear();
    list.flushing = false;
}

void mivoBaseControllerCallback::clearPending()
{
    pending().callbacks.clear();
}

size_t mivoBaseControllerCallback::pendingCount()
{
    const std::vector<mivoBaseControllerCallback*>& callbacks = pending().callbacks;
    // Entries nulled by a deletion do not count: three entries with one nulled give 2.
    return callbacks.size() - std::count(callbacks.begin(), callbacks.end(), nullptr);
}

// --- Compound.

mivoCompoundCallback::~mivoCompoundCallback()
{
    for (mivoBaseControllerCallback* child : m_children)
        delete child;
}

void mivoCompoundCallback::input(float value)
{
    for (mivoBaseControllerCallback* child : m_children)
        child->input(value);
}

mivoAttributeHandle mivoCompoundCallback::targetHandle() const
{
    for (const mivoBaseControllerCallback* child : m_children)
    {
        const mivoAttributeHandle target = child->targetHandle();
        // The first child with a target speaks for the whole compound, so removing callbacks by
        // that attribute deletes the other children with it.
        if (!target.isNull())
            return target;
    }
    return mivoAttributeHandle();
}

void mivoCompoundCallback::reset()
{
    for (mivoBaseControllerCallback* child : m_children)
        child->reset();
}

void mivoCompoundCallback::setEnabled(bool enabled)
{
    for (mivoBaseControllerCallback* child : m_children)
        child->setEnabled(enabled);
}

void mivoCompoundCallback::addChild(mivoBaseControllerCallback* child)
{
    m_children.push_back(child);
}

void mivoCompoundCallback::removeChild(mivoBaseControllerCallback* child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end())
        return;
    // Reached only for a pointer found among the children; any other is left alone, not deleted.
    m_children.erase(found);
    delete child;
}

// --- Cumulate and forward.

mivoCumulateCallback::mivoCumulateCallback(mivoBaseControllerCallback* child)
{
    addChild(child);
}

void mivoCumulateCallback::input(float value)
{
    queueForFlush(this);
    m_sum += value;
}

void mivoCumulateCallback::flush()
{
    for (mivoBaseControllerCallback* child : m_children)
        child->input(m_sum);
    m_sum = 0.0f;
}

mivoForwardCumulateCallback::mivoForwardCumulateCallback(mivoBaseControllerCallback* child)
    : mivoCumulateCallback(child)
{
}

void mivoForwardCumulateCallback::input(float value)
{
    queueForFlush(this);
    // Only values clearly away from 0 replace the sum: 0.8 followed by 0 leaves m_sum at 0.8.
    if (std::fabs(value) > 0.00001f)
        m_sum = value;
}

// --- Time cumulate.

mivoTimeCumulateCallback::mivoTimeCumulateCallback(mivoBaseControllerCallback* child) : mivoCumulateCallback(child) {}

void mivoTimeCumulateCallback::input(float value)
{
    take(value, std::nullopt);
}

void mivoTimeCumulateCallback::inputAt(float value, int32_t time)
{
    take(value, time);
}

// A press notes the clock, a new value while held counts from the next flush, and a 0 without a
// press does nothing. Held time is added in flush alone, so the release has to come after the
// flush that is to count it.
void mivoTimeCumulateCallback::take(float value, std::optional<int32_t> time)
{
    if (m_pressed && value == 0.0f)
    {
        m_heldValue = 0.0f;
        mivoCumulateCallback::input(0.0f);
        m_pressed = false;
        m_releaseClock.reset();
    }
    else if (!m_pressed && value != 0.0f)
    {
        queueForFlush(this);
        m_pressClock = time ? *time : shellClock();
        m_heldValue = value;
        m_pressed = true;
    }
    else if (m_pressed)
    {
        queueForFlush(this);
        m_heldValue = value;
    }
}

void mivoTimeCumulateCallback::heldUntil(int32_t time)
{
    // Fixes the moment up to which flush counts, so the release can arrive later without
    // lengthening the hold.
    if (m_pressed)
        m_releaseClock = time;
}

void mivoTimeCumulateCallback::flush()
{
    if (m_pressed)
    {
        const int32_t until = m_releaseClock ? *m_releaseClock : shellClock();
        // Two device times taken a moment apart can be a millisecond out of order.
        const int32_t held = std::max(clockDifference(until, m_pressClock), 0);
        // Milliseconds become seconds, weighted by the value: pressed at 1000 with value 2 and
        // flushed at 1250, the sum grows by 250 / 1000 * 2 = 0.5.
        m_sum += static_cast<float>(held) / 1000.0f * m_heldValue;
        // The next flush counts on from here, so no stretch is counted twice; once a release time
        // is set, later flushes add 0.
        m_pressClock = until;
    }
    mivoCumulateCallback::flush();
}

// --- Triggers.

mivoTriggerCallback::mivoTriggerCallback(mivoBaseControllerCallback* child) : mivoCumulateCallback(child) {}

void mivoTriggerCallback::input(float value)
{
    triggerInput(*this, m_pressed, m_settled, value);
}

void mivoTriggerCallback::flush()
{
    mivoCumulateCallback::flush();
    setEnabled(false);
}

mivoGlobalTriggerCallback::mivoGlobalTriggerCallback(const std::string& name) : m_name(name)
{
    join();
}

mivoGlobalTriggerCallback::mivoGlobalTriggerCallback(mivoBaseControllerCallback* child, const std::string& name)
    : mivoCumulateCallback(child), m_name(name)
{
    join();
}

mivoGlobalTriggerCallback::~mivoGlobalTriggerCallback()
{
    auto& byName = globalTriggers().byName;
    const auto list = byName.find(m_name);
    if (list == byName.end())
        return;
    std::erase(list->second, this);
    if (list->second.empty())
        byName.erase(list);
}

void mivoGlobalTriggerCallback::join()
{
    globalTriggers().byName[m_name].push_back(this);
}

std::vector<mivoGlobalTriggerCallback*> mivoGlobalTriggerCallback::triggersNamed(const std::string& name)
{
    const auto& byName = globalTriggers().byName;
    const auto list = byName.find(name);
    return list == byName.end() ? std::vector<mivoGlobalTriggerCallback*>() : list->second;
}

void mivoGlobalTriggerCallback::input(float value)
{
    GlobalTriggers& triggers = globalTriggers();
    // The first trigger to get an input sets the flag and calls each trigger of its name, itself
    // included; those calls land here and take the value. Without the flag each would start a
    // broadcast of its own.
    if (triggers.broadcasting)
    {
        triggerInput(*this, m_pressed, m_settled, value);
        return;
    }
    triggers.broadcasting = true;
    // A copy: the list of this name must not change under the broadcast.
    for (mivoGlobalTriggerCallback* trigger : triggersNamed(m_name))
        trigger->input(value);
    triggers.broadcasting = false;
}

void mivoGlobalTriggerCallback::flush()
{
    mivoCumulateCallback::flush();
    setEnabled(false);
    // Has to follow the children's input, so that the expressions read the value just written.
    evaluateExpressionsFedBy(targetHandle());
}

void mivoGlobalTriggerCallback::evaluateExpressionsFedBy(mivoAttributeHandle target)
{
    if (target.isNull())
        return;
    mivoDependencyNode* node = target.node();
    const std::string& name = target.name();
    if (!node || !node->isOfType(kMivoControllerNodeTypeId) || name.find("iv") == std::string::npos)
        return;
    // Input and output names differ in their first two letters: "iv3" leads to "ov3".
    const mivoAttributeHandle output = node->findAttribute("ov" + name.substr(2));
    if (output.isNull())
        return;
    for (int i = 0; i < output.numDestinations(); ++i)
    {
        const mivoAttributeHandle destination = output.destination(i);
        mivoDependencyNode* expression = destination.isNull() ? nullptr : destination.node();
        if (!expression || !expression->isOfType(kMivoExpressionNodeTypeId))
            continue;
        const mivoAttributeHandle result = expression->findAttribute("oe");
        if (result.isNull())
            continue;
        mivoStatus status;
        float unused = 0.0f;
        // The number is thrown away: the read is there to make the expression evaluate now.
        result.getFloat(status, unused);
    }
}

// --- Feedback and attribute.

void mivoFeedbackCallback::input(float) {}

void mivoFeedbackCallback::flush() {}

float mivoFeedbackCallback::value() const
{
    if (m_source.isNull())
        return 0.0f;
    mivoStatus status;
    float value = 0.0f;
    m_source.getFloat(status, value);
    return value;
}

void mivoAttributeCallback::input(float value)
{
    // Queued so that flush writes 0 after a direct input. Under a cumulating parent the input
    // comes during a flush, is not queued, and the value stands until the parent flushes again.
    queueForFlush(this);
    int32_t enable = 1;
    if (!m_enable.isNull())
    {
        mivoStatus status;
        m_enable.getInt(status, enable);
    }
    // Without an enable attribute, enable stays 1 and the value passes; with enable at 0,
    // m_enabled can still let it through.
    if ((enable != 0 || m_enabled) && !m_target.isNull())
    {
        mivoStatus status;
        m_target.setFloat(status, value);
        m_target.propagateDirty();
    }
}

void mivoAttributeCallback::flush()
{
    input(0.0f);
}

void mivoAttributeCallback::reset()
{
    if (m_target.isNull())
        return;
    mivoStatus status;
    // Unlike flush, this writes 0 whatever the enable attribute says, and queues nothing.
    m_target.setInt(status, 0);
    m_target.propagateDirty();
}
