/*
 * Turns the node's inputs into requests on the engine's clock and into changes of the demo's
 * progress. Evaluating "ms" does the main work: computeMs reads the request inputs, calls the
 * engine services, walks the trigger groups and clears the menu request. The other branches of
 * compute update or report latches, toggles and levels, which live in the mivoDemoProgress
 * singleton, while the node itself keeps just the pause-held flag and the fired flags. Because
 * several outputs change state as they are computed, how often an output is evaluated affects its
 * result.
 */
#include "nodes/demo/mivoTimeLineControlNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoDemoText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace
{
bool commandContains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool commandStartsWith(const std::string& text, const char* prefix)
{
    // Starting the backward search at position 0 leaves index 0 as the sole place a match can be
    // found, so the rest of the text is not searched.
    return text.rfind(prefix, 0) == 0;
}

// Without engine services the answer is false, so the latches and levels still follow their
// inputs.
bool windowLoading()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services && services->windowLoading();
}

// Without engine services the answer is false, so a true answer also proves that the services
// exist. computeMs relies on this before it resumes play.
bool paused()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services && services->isPaused();
}

// The scrub speed of a scrub amount: small amounts are eased in as 9 d^3,
// which meets d itself at |d| = 1/3.
float scrubSpeed(float amount)
{
    if (std::fabs(double(amount)) < double(0.33333f))
    {
        // An amount of 0.1 gives 0.3 cubed over 3, which is 0.009, while 0.5 is returned
        // unchanged. The cube keeps the sign, so rewinding is eased like forwarding: -0.2 gives
        // -0.072.
        const float tripled = 3.0f * amount;
        return tripled * (tripled * tripled) / 3.0f;
    }
    return amount;
}
} // namespace

mivoTimeLineControlNode::mivoTimeLineControlNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoTimeLineControlNode>();
    if (container)
        for (const std::string& root : rootNames())
            container->addEvaluationRoot(findAttribute(root));
    m_tpHeld = 0;
}

mivoTimeLineControlNode::~mivoTimeLineControlNode()
{
    // Undoes the constructor in reverse: the roots are withdrawn first, while the type is still
    // registered. Both walk rootNames, so a name added there is registered and removed alike.
    if (mivoNodeContainer* scene = container())
        for (const std::string& root : rootNames())
            scene->removeEvaluationRoot(findAttribute(root));
    unregisterNodeType<mivoTimeLineControlNode>();
}

mivoDependencyNode* mivoTimeLineControlNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTimeLineControlNode(name, container);
}

const std::vector<std::string>& mivoTimeLineControlNode::rootNames()
{
    static const std::vector<std::string> names = {"s5rout",  "rpout",  "ms",     "rsout0", "rsout1",
                                                   "rsout2",  "rsout3", "rsout4", "rsout5", "s5l1out",
                                                   "s5l2out", "s3rout", "s5sout"};
    return names;
}

void mivoTimeLineControlNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    auto input = [&](mivoAttributeBlueprint* blueprint) { return attributes.add(blueprint); };
    auto output = [&](mivoAttributeBlueprint* blueprint)
    { return attributes.add(blueprint, mivoTypeAttributes::kOutput); };

    mivoAttributeBlueprint* menuRequest = input(createIntBlueprint("pm", 0));
    mivoAttributeBlueprint* togglePause = input(createIntBlueprint("tp", 0));
    mivoAttributeBlueprint* resume = input(createIntBlueprint("bp", 0));
    mivoAttributeBlueprint* forward = input(createFloatBlueprint("ff", 0.0f));
    mivoAttributeBlueprint* rewind = input(createFloatBlueprint("rew", 0.0f));
    mivoAttributeBlueprint* tick = input(createIntBlueprint("t", 0));
    mivoAttributeBlueprint* setEnd = input(createIntBlueprint("mtle", 0));
    mivoAttributeBlueprint* end = input(createIntBlueprint("tle", 0));
    mivoAttributeBlueprint* pause = input(createIntBlueprint("ip", 0));
    input(createIntBlueprint("rt", 0));
    mivoAttributeBlueprint* rp = input(createIntBlueprint("rp", 0));
    mivoAttributeBlueprint* rpOut = output(createIntBlueprint("rpout", 0));
    mivoAttributeBlueprint* halted = output(createIntBlueprint("iipm", 0));
    mivoAttributeBlueprint* isPaused = output(createIntBlueprint("iispm", 0));
    mivoAttributeBlueprint* reversed = output(createIntBlueprint("iirs", 0));
    mivoAttributeBlueprint* random = output(createFloatBlueprint("rng", 0.0f));
    mivoAttributeBlueprint* ms = output(createIntBlueprint("ms", 0));
    mivoAttributeBlueprint* rs[6];
    mivoAttributeBlueprint* rsOut[6];
    for (int k = 0; k < 6; ++k)
        rs[k] = input(createIntBlueprint("rs" + std::to_string(k), 0));
    for (int k = 0; k < 6; ++k)
        rsOut[k] = output(createIntBlueprint("rsout" + std::to_string(k), 0));
    mivoAttributeBlueprint* s5s = input(createFloatBlueprint("s5s", 0.0f));
    mivoAttributeBlueprint* s5sOut = output(createFloatBlueprint("s5sout", 0.0f));
    mivoAttributeBlueprint* s5rOut = output(createFloatBlueprint("s5rout", 0.0f));
    mivoAttributeBlueprint* s5l1 = input(createIntBlueprint("s5l1", 0));
    mivoAttributeBlueprint* s5l1Out = output(createIntBlueprint("s5l1out", 0));
    mivoAttributeBlueprint* s5l2 = input(createIntBlueprint("s5l2", 0));
    mivoAttributeBlueprint* s5l2Out = output(createIntBlueprint("s5l2out", 0));
    mivoAttributeBlueprint* s3r = input(createFloatBlueprint("s3r", 0.0f));
    mivoAttributeBlueprint* s3rOut = output(createFloatBlueprint("s3rout", 0.0f));
    mivoAttributeBlueprint* unlockCredits = input(createIntBlueprint("rc", 0));

    // Each latch output depends on the input of its own number and on no other latch input.
    for (int k = 0; k < 6; ++k)
        attributes.affects(rs[k], rsOut[k]);
    attributes.affects(s5l1, s5l1Out);
    attributes.affects(s5l2, s5l2Out);
    attributes.affects(s5s, s5sOut);
    // The sum hangs on three outputs instead of on their inputs, so a change of "s5l1", "s5l2",
    // "s5s" or the tick reaches it through them. This is why "s5rout" is missing from the tick's
    // list below.
    for (mivoAttributeBlueprint* part : {s5l1Out, s5l2Out, s5sOut})
        attributes.affects(part, s5rOut);
    attributes.affects(s3r, s3rOut);
    attributes.affects(rp, rpOut);
    for (mivoAttributeBlueprint* ticked : {rsOut[0], rsOut[1], rsOut[2], rsOut[3], rsOut[4], rsOut[5], s5l1Out, s5l2Out,
                                           s5sOut, s3rOut, rpOut, halted, isPaused, reversed, random})
        attributes.affects(tick, ticked);
    // Each of these inputs has to make "ms" stale, since computeMs is where the requests are
    // carried out. An input left out here would wait until another one changed.
    for (mivoAttributeBlueprint* request :
         {menuRequest, togglePause, resume, forward, rewind, tick, setEnd, end, pause, unlockCredits})
        attributes.affects(request, ms);

    mivoDemoProgress::instance().initializeTimeLineControl();
}

void mivoTimeLineControlNode::hookAttributeCallbacks(mivoAttributeHandle attribute)
{
    // The test needs the whole prefix, so the matching "itl" input, such as "itl3", stays storable
    // and writable.
    if (!commandStartsWith(attribute.name(), "itlout"))
        return;
    mivoStatus status;
    attribute.blueprint()->setStorable(status, false);
    attribute.blueprint()->setWritable(status, false);
}

void mivoTimeLineControlNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                             std::vector<mivoAttributeHandle>& plugs)
{
    // Dynamic attributes have no affects relation in initializeAttributes, so their dependencies
    // are answered here by name. The first branch that matches decides.
    const std::string& name = attribute.name();
    // The parts of a trigger group, such as "gttl2", "tln2" or "r2", all lead to "ms", because its
    // evaluation is what walks the groups.
    if (commandContains(name, "ao") || commandContains(name, "tln") || commandContains(name, "gttl") ||
        commandContains(name, "toff") || commandContains(name, "es") || commandContains(name, "r"))
    {
        plugs.push_back(findAttribute("ms"));
    }
    else if (name == "t")
    {
        // The current timeline can change without a change of any "itl" input, so the tick makes
        // each timeline test stale.
        for (mivoAttribute* dynamic : dynamicAttributes())
            if (mivoAttributeHandle test(dynamic); commandContains(test.name(), "itlout"))
                plugs.push_back(test);
    }
    else if (commandStartsWith(name, "itl"))
    {
        // "itl3" leads to "itlout3". An "itlout3" comes here as well and looks for "itloutout3",
        // which the null test drops when there is no such attribute.
        if (mivoAttributeHandle test = findAttribute("itlout" + name.substr(3)); !test.isNull())
            plugs.push_back(test);
    }
    status.set(mivoStatus::kSuccess);
}

// A missing attribute reads as 0, which the callers take as no request. The status of the read is
// not passed on.
int32_t mivoTimeLineControlNode::intInput(const std::string& name)
{
    int32_t value = 0;
    if (mivoAttributeHandle input = findAttribute(name); !input.isNull())
    {
        mivoStatus status;
        input.getInt(status, value);
    }
    return value;
}

// A missing attribute reads as 0, which adds nothing to a level or to the scrub amount.
float mivoTimeLineControlNode::floatInput(const std::string& name)
{
    float value = 0.0f;
    if (mivoAttributeHandle input = findAttribute(name); !input.isNull())
    {
        mivoStatus status;
        input.getFloat(status, value);
    }
    return value;
}

// Each branch but the last ends in kSuccess, which replaces the status its own calls left. Names
// unknown here go to the base class, whose status is kept.
void mivoTimeLineControlNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const std::string& name = plug.name();
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    mivoEngineServices* services = mivoEngineServices::instance();
    const bool loading = windowLoading();

    if (name == "ms")
        computeMs(status, plug);
    else if (commandStartsWith(name, "itlout"))
        computeTimeLineTest(status, plug);
    else if (commandStartsWith(name, "rsout"))
        computeLatch(status, plug);
    else if (name == "rpout")
    {
        // This branch can raise the latch but not lower it: once set, the output stays 1 after the
        // input returns to 0.
        if (!loading && intInput("rp") != 0)
            progress.rpLatch = 1;
        plug.setInt(status, progress.rpLatch);
    }
    else if (name == "iipm" || name == "iispm")
    {
        // While loading the outputs keep their values.
        if (!loading)
        {
            const bool on = services && (name == "iipm" ? services->isHalted() : services->isPaused());
            plug.setInt(status, on ? 1 : 0);
        }
    }
    else if (name == "s5rout")
        plug.setFloat(status, 1.5f * float(progress.s5l1Toggle) + 1.5f * float(progress.s5l2Toggle) +
                                  2.0f * progress.s5sLevel / 1.2f);
    else if (name == "iirs" || name == "rng")
    {
        int32_t number = 0;
        std::string sceneName;
        float speed = 0.0f;
        // Without a current entry, and while loading, the outputs keep their values.
        const bool hasEntry = !loading && services && services->currentTimeLineEntry(number, sceneName, speed);
        if (hasEntry && name == "iirs")
            plug.setInt(status, speed < 0.0f ? 1 : 0);
        else if (hasEntry)
        {
            // The source is made on first use and kept in the progress, so later reads continue
            // one sequence instead of starting it again.
            if (!progress.randomSource)
                progress.randomSource.emplace(0);
            plug.setFloat(status, progress.randomSource->uniform(0.0f, 1.0f));
        }
    }
    else if (name == "s5l1out" || name == "s5l2out")
    {
        // The toggles flip also while loading.
        int& toggle = name == "s5l1out" ? progress.s5l1Toggle : progress.s5l2Toggle;
        // The first four characters of the output's name are the input's name: "s5l1out" reads
        // "s5l1". The toggle flips at each evaluation that finds the input non-zero, not once per
        // press, and stays 0 or 1.
        if (intInput(name.substr(0, 4)) != 0)
            toggle = 1 - toggle;
        plug.setInt(status, toggle);
    }
    else if (name == "s3rout")
    {
        // The step is a 400th of the input and the level is held within 0 to 1. An input of 100
        // adds 0.25, so 0.5 becomes 0.75 and 0.9 stops at 1.
        if (!loading)
            progress.s3rLevel = std::min(std::max(progress.s3rLevel + floatInput("s3r") / 400.0f, 0.0f), 1.0f);
        plug.setFloat(status, progress.s3rLevel);
    }
    else if (name == "s5sout")
    {
        // The decay of half a percent applies per evaluation, after the input is added. A level of
        // 1.0 with an input of 0.1 becomes 1.0945; with no input it sinks slowly towards 0. The
        // cap of 1.2 is what the scaling in "s5rout" counts on.
        if (!loading)
            progress.s5sLevel = std::min(1.2f, (progress.s5sLevel + floatInput("s5s")) * 0.995f);
        plug.setFloat(status, progress.s5sLevel);
    }
    else
    {
        mivoDependencyNode::compute(status, plug);
        return;
    }
    status.set(mivoStatus::kSuccess);
}

void mivoTimeLineControlNode::computeMs(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    mivoEngineServices* services = mivoEngineServices::instance();

    // The pause toggles on the press; the ms toggle flips while it is held.
    const int32_t togglePause = intInput("tp");
    // The held flag turns a level into a press. If "tp" reads 1, 1, 0, 1, the pause toggles at the
    // first and the fourth evaluation, while the ms toggle below flips at three of them.
    if (togglePause != 0 && m_tpHeld == 0)
    {
        if (services)
            services->togglePause();
        m_tpHeld = 1;
    }
    if (togglePause == 0)
        m_tpHeld = 0;
    if (togglePause != 0)
        progress.msToggle = 1 - progress.msToggle;

    // paused() is true only with services present, so the pointer needs no test of its own.
    if (intInput("bp") != 0 && paused())
        services->resumePlay();
    // Here the pointer must be tested, because !paused() also holds without services. The pause
    // state is asked for again, so this request sees what the toggle and the resume above did.
    if (intInput("ip") != 0 && !paused() && services)
        services->togglePause();

    // Equal forward and rewind amounts cancel out. The speed is handed over at each evaluation,
    // also when it is 0, so letting go of both inputs reaches the clock too.
    const float speed = scrubSpeed(floatInput("ff") - floatInput("rew"));
    if (services)
        services->scrub(speed);

    if (intInput("mtle") != 0 && services)
        services->setTimeLineEnd("demo", intInput("tle"));
    if (intInput("rc") != 0 && !windowLoading())
        progress.creditsUnlocked = 1;

    if (intInput("pm") != 0)
    {
        // The log line has to come before the switch, as it names the entry that is current when
        // it is written.
        logMenuRequest();
        if (services && services->hasTimeLine("menu"))
        {
            // The position is saved before the switch; saved afterwards it would be one in the
            // menu, not the place the request came from.
            services->saveTimeLinePosition();
            services->switchTimeLine("menu", 0);
        }
    }

    // The groups run after the menu jump, so a group that fires in the same evaluation makes the
    // later switch.
    fireTriggerGroups();

    // The menu request is consumed.
    mivoStatus written;
    // Left non-zero, "pm" would jump to the menu again at the next evaluation.
    findAttribute("pm").setInt(written, 0);
    plug.setInt(status, progress.msToggle);
}

void mivoTimeLineControlNode::logMenuRequest() const
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    int32_t number = 0;
    std::string sceneName;
    float speed = 0.0f;
    if (!services || !services->currentTimeLineEntry(number, sceneName, speed))
        return;
    std::ostringstream line;
    // The position is in milliseconds and is logged in seconds: 12500 reads 12.5.
    line << "scene nr: " << number << "  name: " << sceneName << "  time: " << float(services->timeLineAt()) / 1000.0f;
    logInfo(line.str());
}

// An unknown rule text fails, so its group does not fire. The end rule also fails during a pause,
// even when the position has passed the end.
bool mivoTimeLineControlNode::rulePasses(const std::string& rule) const
{
    if (rule == "always")
        return true;
    if (rule == "in pause mode")
        return paused();
    if (rule == "not in pause mode")
        return !paused();
    if (rule == "after timeLine end")
    {
        const mivoEngineServices* services = mivoEngineServices::instance();
        return services && services->timeLineAt() >= services->timeLineEnd() && !paused();
    }
    return false;
}

// Each "gttl" attribute stands for a group and its suffix names the other parts. The walk does not
// stop at the first group that fires: several may switch in one evaluation, in the order of the
// attributes.
void mivoTimeLineControlNode::fireTriggerGroups()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    // The groups are read from a copy: reading an attribute may evaluate its
    // source, which must not disturb the walk.
    const mivoAttributeList dynamics = dynamicAttributes();
    for (mivoAttribute* dynamic : dynamics)
    {
        const mivoAttributeHandle trigger(dynamic);
        const std::string& name = trigger.name();
        if (!commandContains(name, "gttl"))
            continue;
        // "gttl7" gives "7", and so "ao7", "tln7", "toff7", "es7" and "r7". A group that lacks one
        // of them is passed over.
        const std::string group = name.substr(4);
        const mivoAttributeHandle once = findAttribute("ao" + group);
        const mivoAttributeHandle target = findAttribute("tln" + group);
        const mivoAttributeHandle offset = findAttribute("toff" + group);
        const mivoAttributeHandle enable = findAttribute("es" + group);
        const mivoAttributeHandle rule = findAttribute("r" + group);
        if (once.isNull() || target.isNull() || offset.isNull() || enable.isNull() || rule.isNull())
            continue;
        mivoStatus status;
        int32_t enabled = 0;
        enable.getInt(status, enabled);
        if (enabled == 0)
            continue;
        std::string ruleText;
        rule.getString(status, ruleText);
        // The rule is tested before the trigger is read, so a group whose rule fails does not
        // evaluate its trigger's source.
        if (!rulePasses(ruleText))
            continue;
        int32_t fired = 0;
        trigger.getInt(status, fired);
        if (fired == 0)
            continue;
        std::string targetName;
        target.getString(status, targetName);
        // An unknown target is passed over before a flag is set, so an at-most-once group can
        // still fire later, when the timeline exists.
        if (!services || !services->hasTimeLine(targetName))
            continue;
        int32_t startMs = 0;
        offset.getInt(status, startMs);
        int32_t atMostOnce = 0;
        once.getInt(status, atMostOnce);
        if (atMostOnce == 0)
        {
            // A group without the once flag switches again at each evaluation while its trigger
            // stays non-zero.
            services->switchTimeLine(targetName, startMs);
            continue;
        }
        // A group numbered beyond the cap has no flag to keep: it never fires.
        const int32_t groupNumber = mivoLeadingInteger(group);
        if (!withinLimit(name, int64_t(groupNumber), kMaxOnceGroup))
            continue;
        const size_t number = static_cast<size_t>(groupNumber);
        // The list grows on demand and new entries are 0, meaning not fired. Group 7 firing first
        // makes the list eight entries long.
        if (number >= m_firedFlags.size())
            m_firedFlags.resize(number + 1, 0);
        else if (m_firedFlags[number] != 0)
            continue;
        services->switchTimeLine(targetName, startMs);
        m_firedFlags[number] = 1;
    }
}

void mivoTimeLineControlNode::computeLatch(mivoStatus& status, mivoAttributeHandle plug)
{
    // "rsout3" gives "3", which picks the latch and also names the input "rs3".
    const std::string suffix = plug.name().substr(5);
    const int32_t k = mivoLeadingInteger(suffix, true);
    // Only six latches exist: any other number has none to set or report.
    if (k < 0 || k >= 6)
    {
        plug.setInt(status, 0);
        status.set(mivoStatus::kSuccess);
        return;
    }
    std::array<int, 6>& latches = mivoDemoProgress::instance().rsLatches;
    // A latch is only raised here. While the window is loading the input is ignored, but the latch
    // is still reported.
    if (!windowLoading() && intInput("rs" + suffix) != 0)
        latches[k] = 1;
    plug.setInt(status, latches[k]);
    status.set(mivoStatus::kSuccess);
}

void mivoTimeLineControlNode::computeTimeLineTest(mivoStatus& status, mivoAttributeHandle plug)
{
    // "itlout3" is paired with "itl3". Without that input the output is not set and the call still
    // succeeds.
    const mivoAttributeHandle test = findAttribute("itl" + plug.name().substr(6));
    if (!test.isNull())
    {
        std::string name;
        test.getString(status, name);
        const mivoEngineServices* services = mivoEngineServices::instance();
        const std::string current = services ? services->timeLineName() : std::string();
        plug.setInt(status, name == current ? 1 : 0);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoTimeLineControlNode::resetTriggers()
{
    // The list keeps its length; clearing the entries is enough for the groups to fire again.
    std::fill(m_firedFlags.begin(), m_firedFlags.end(), 0);
}
