#pragma once

#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Type ids of the demo-flow node types a global trigger looks for after its
// flush: the controller node whose "iv" inputs the callbacks write, and the
// expression nodes fed by that node's "ov" outputs.
inline constexpr int32_t kMivoControllerNodeTypeId = 0x900000;
inline constexpr int32_t kMivoExpressionNodeTypeId = 0x900001;

// Turns the raw values of one controller input into attribute values. A
// controller calls input with each value it reads (while the controllers are
// polled); a callback that shapes values over a frame queues itself, and the
// frame's flush (flushPending, once per frame before the scene is evaluated)
// hands the shaped value on. Callbacks form small trees: a shaping callback
// owns the callbacks it feeds.
//
// Main thread only: the pending list and the global-trigger lists are not locked.
class mivoBaseControllerCallback
{
public:
    mivoBaseControllerCallback() = default;
    // Takes the callback off the pending list, so a callback deleted between a
    // poll and the flush (a scene unloaded, a channel re-registered by an
    // evaluation during the flush) is never flushed.
    virtual ~mivoBaseControllerCallback();

    mivoBaseControllerCallback(const mivoBaseControllerCallback&) = delete;
    mivoBaseControllerCallback& operator=(const mivoBaseControllerCallback&) = delete;

    // One value of the input the callback is bound to.
    virtual void input(float value) = 0;
    // One value of the input with the time it came on the shell clock, the
    // device's own time for it, which can be before the frame that
    // dispatches it. A callback that counts time counts from then; the
    // others take the value as input does (the default: input(value)).
    virtual void inputAt(float value, int32_t time);
    // The input, pressed, was let go at the time given (shell clock), its
    // release waiting for a later flush: the next flush counts the press as
    // held up to then rather than up to the flush. Nothing here: only a
    // callback that counts time needs it.
    virtual void heldUntil(int32_t time);
    // Passes on what the inputs since the previous flush amount to.
    virtual void flush() = 0;
    // The attribute the callback tree writes or reads; the null handle here.
    virtual mivoAttributeHandle targetHandle() const;
    // Back to the state of a fresh demo run; nothing here.
    virtual void reset();
    // Forces writes through whatever the enable attribute says while set.
    virtual void setEnabled(bool enabled);

    bool enabled() const { return m_enabled; }

    // Appends the callback to the pending list, unless a flush is running.
    static void queueForFlush(mivoBaseControllerCallback* callback);
    // Flushes every pending callback in queue order (one queued twice is
    // flushed twice), then empties the list.
    static void flushPending();
    static void clearPending();
    static size_t pendingCount();

protected:
    bool m_enabled = false;
};

// A callback that feeds child callbacks, which it owns.
class mivoCompoundCallback : public mivoBaseControllerCallback
{
public:
    mivoCompoundCallback() = default;
    ~mivoCompoundCallback() override;

    void input(float value) override;
    // The first child target that is not null.
    mivoAttributeHandle targetHandle() const override;
    void reset() override;
    // Passes the flag to the children; this callback's own flag stays.
    void setEnabled(bool enabled) override;

    void addChild(mivoBaseControllerCallback* child);
    // Takes the child out and deletes it.
    void removeChild(mivoBaseControllerCallback* child);
    const std::vector<mivoBaseControllerCallback*>& children() const { return m_children; }

protected:
    std::vector<mivoBaseControllerCallback*> m_children;
};

// Sums the inputs since the previous flush; the flush hands the sum to the
// children and starts again from 0.
class mivoCumulateCallback : public mivoCompoundCallback
{
public:
    mivoCumulateCallback() = default;
    explicit mivoCumulateCallback(mivoBaseControllerCallback* child);

    void input(float value) override;
    void flush() override;

protected:
    float m_sum = 0.0f;
};

// Hands on the last input since the previous flush whose magnitude exceeds
// 0.00001, else 0.
class mivoForwardCumulateCallback : public mivoCumulateCallback
{
public:
    mivoForwardCumulateCallback() = default;
    explicit mivoForwardCumulateCallback(mivoBaseControllerCallback* child);

    void input(float value) override;
};

// While the input is held at a non-zero value, each flush hands on that value
// times the seconds since the previous flush (or the press: the time it came,
// else the clock when it is taken), on the shell clock; a press let go before
// the flush (heldUntil) counts up to its release, the flush after it 0.
class mivoTimeCumulateCallback : public mivoCumulateCallback
{
public:
    mivoTimeCumulateCallback() = default;
    explicit mivoTimeCumulateCallback(mivoBaseControllerCallback* child);

    void input(float value) override;
    void inputAt(float value, int32_t time) override;
    void heldUntil(int32_t time) override;
    void flush() override;

private:
    // A value, with the time it came when the device gave one.
    void take(float value, std::optional<int32_t> time);

    bool m_pressed = false;
    int32_t m_pressClock = 0;
    float m_heldValue = 0.0f;
    // The time of the release waiting behind the press, when told.
    std::optional<int32_t> m_releaseClock;
};

// A press (an input becoming non-zero) hands 1 to the children at the next
// flush; the next input after it hands 0 with the children force-enabled for
// that one flush, so the 0 is written whatever their enable attribute says.
class mivoTriggerCallback : public mivoCumulateCallback
{
public:
    mivoTriggerCallback() = default;
    explicit mivoTriggerCallback(mivoBaseControllerCallback* child);

    void input(float value) override;
    void flush() override;

private:
    bool m_pressed = false;
    bool m_settled = true;
};

// A trigger that fires together with every other global trigger of its name:
// an input to any one of them is passed to all, in construction order.
class mivoGlobalTriggerCallback : public mivoCumulateCallback
{
public:
    explicit mivoGlobalTriggerCallback(const std::string& name);
    mivoGlobalTriggerCallback(mivoBaseControllerCallback* child, const std::string& name);
    ~mivoGlobalTriggerCallback() override;

    void input(float value) override;
    // The trigger's flush, then the expression nodes fed by the fired
    // controller output are brought up to date (evaluateExpressionsFedBy).
    void flush() override;

    const std::string& name() const { return m_name; }
    // The live global triggers of a name, in construction order.
    static std::vector<mivoGlobalTriggerCallback*> triggersNamed(const std::string& name);

    // When target is a controller node's "iv"S input, reads (and so
    // evaluates) "oe" of every expression node that the node's "ov"S output
    // is connected to. The values read are not used.
    static void evaluateExpressionsFedBy(mivoAttributeHandle target);

private:
    void join();

    bool m_pressed = false;
    bool m_settled = true;
    std::string m_name;
};

// Offers an attribute's value to a controller output (a pad's motors); inputs
// and flushes do nothing.
class mivoFeedbackCallback : public mivoBaseControllerCallback
{
public:
    explicit mivoFeedbackCallback(mivoAttributeHandle source) : m_source(source) {}

    void input(float value) override;
    void flush() override;
    mivoAttributeHandle targetHandle() const override { return m_source; }
    // The source's float value, pulled up to date; 0 without a source.
    virtual float value() const;

private:
    mivoAttributeHandle m_source;
};

// Writes each value it receives into the target attribute and marks it dirty,
// when the enable attribute's integer value is not 0 (no enable attribute
// counts as 1) or the callback is force-enabled.
class mivoAttributeCallback : public mivoBaseControllerCallback
{
public:
    mivoAttributeCallback(mivoAttributeHandle target, mivoAttributeHandle enable) : m_target(target), m_enable(enable)
    {
    }

    void input(float value) override;
    // Writes 0 (through input).
    void flush() override;
    mivoAttributeHandle targetHandle() const override { return m_target; }
    // Stores 0 into the target and marks it dirty.
    void reset() override;

private:
    mivoAttributeHandle m_target;
    mivoAttributeHandle m_enable;
};
