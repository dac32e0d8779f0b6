#include "nodes/demo/mivoCreditNotifierNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "core/mivoTimer.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"

#include <algorithm>
#include <vector>

namespace
{
uint32_t (*g_clock)() = nullptr;

uint32_t now()
{
    return g_clock ? g_clock() : static_cast<uint32_t>(getTimeMilliseconds());
}
} // namespace

mivoCreditNotifierNode::mivoCreditNotifierNode(const std::string& name, mivoNodeContainer* container)
    : mivoTransformNode(name, container)
{
    registerNodeType<mivoCreditNotifierNode>();
}

mivoCreditNotifierNode::~mivoCreditNotifierNode()
{
    unregisterNodeType<mivoCreditNotifierNode>();
}

mivoDependencyNode* mivoCreditNotifierNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCreditNotifierNode(name, container);
}

void mivoCreditNotifierNode::setClock(uint32_t (*clock)())
{
    g_clock = clock;
}

void mivoCreditNotifierNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_tick = attributes.add(createIntBlueprint("itime", 0));
    s_viewTime = attributes.add(createIntBlueprint("ptime", 4000));
    s_enable = attributes.add(createFloatBlueprint("ncon", 0.0f));
    s_inProgress = attributes.add(createIntBlueprint("ip", 0), mivoTypeAttributes::kOutput);
    s_progress = attributes.add(createFloatBlueprint("ipf", 0.0f), mivoTypeAttributes::kOutput);
    s_cameras = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    s_credit = attributes.add(createIntBlueprint("cn", 0));
    for (mivoAttributeBlueprint* output : {s_inProgress, s_progress})
    {
        attributes.affects(s_viewTime, output);
        attributes.affects(s_tick, output);
    }
}

void mivoCreditNotifierNode::releaseAttributes() {}

int32_t mivoCreditNotifierNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    int32_t value = 0;
    attribute(blueprint).getInt(status, value);
    return value;
}

mivoDagPath* mivoCreditNotifierNode::firstPath() const
{
    return dagPaths().size() != 0 ? dagPaths()[0] : nullptr;
}

void mivoCreditNotifierNode::reset()
{
    m_started = false;
    m_collected = false;
    m_lastUpdate = 0;
    m_accumulated = 0;
}

int32_t mivoCreditNotifierNode::inView(mivoDagPath* path)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoView* view = services ? services->currentView() : nullptr;
    if (!view || !path)
        return 0;
    const mivoAttributeHandle cameras = attribute(s_cameras).source();
    if (!cameras.isNull())
    {
        std::vector<mivoDependencyNode*> members;
        mivoStatus status;
        if (mivoDependencyNode* set = cameras.node())
            set->members(status, members);
        const bool listed =
            std::any_of(members.begin(), members.end(),
                        [&](mivoDependencyNode* member)
                        { return member && member->isOfType(kMivoCameraNodeId) && member == view->node(); });
        if (!listed)
            return 0;
    }
    std::vector<mivoMesh*> meshes;
    std::vector<mivoDagPath*> paths;
    collectMeshes(path, meshes, paths);
    if (paths.empty())
        return 0;
    mivoBoundingBox box;
    mivoStatus status;
    paths.front()->node()->boundingBox(status, paths.front(), box);
    return view->frustum().classifyBox(box);
}

bool mivoCreditNotifierNode::inShadowPass()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoView* view = services ? services->currentView() : nullptr;
    return view && view->depthOnly();
}

void mivoCreditNotifierNode::draw(mivoDagPath* path)
{
    // A light drawing its shadow map reaches the node too; that view is not
    // seen by the viewer, so it neither counts nor breaks a count.
    if (inShadowPass())
        return;
    const int32_t c = inView(path);
    if (c == 0)
    {
        m_accumulated = 0;
        return;
    }
    // A count starts only while the object is wholly in view, but once
    // running it goes on while the object is partly in view.
    if (c != mivoFrustum::kInside && m_accumulated == 0)
        return;
    const uint32_t time = now();
    if (!m_started)
    {
        m_lastUpdate = time;
        m_started = true;
    }
    const uint32_t dt = time - m_lastUpdate;
    mivoStatus status;
    float enable = 0.0f;
    attribute(s_enable).getFloat(status, enable);
    // The object left the drawn part of the scene, or a frame took too long.
    // "ncon" read as an integer is 1: from 1 up to (not including) 2; a
    // value no integer holds (NaN, say) disables.
    const bool enabled = enable >= 1.0f && enable < 2.0f;
    if (dt > kLongestGap || !enabled || m_collected)
    {
        m_accumulated = 0;
        m_started = false;
        return;
    }
    m_lastUpdate = time;
    m_accumulated += static_cast<int32_t>(dt);
    int32_t credit = intValue(s_credit);
    const int32_t need = intValue(s_viewTime);
    if (m_accumulated <= need)
        return;
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    // Without a credit list (no display yet) there is nothing to mark: the
    // count holds at its full value, as for a notifier that never collects.
    if (credit < 0 || progress.collectedCredits.empty())
    {
        m_accumulated = need;
        return;
    }
    m_collected = true;
    credit = std::min(credit, static_cast<int32_t>(progress.collectedCredits.size()) - 1);
    progress.collectedCredits[static_cast<size_t>(credit)] = 1;
    progress.lastCollectedCredit = credit;
    mivoTimeLineDisplayNode::announceNewCredit();
    // Numbered as the greetings panel numbers its cells, from 1.
    logInfo("credit " + std::to_string(credit + 1) + " collected by " + name());
}

void mivoCreditNotifierNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* which = plug.blueprint();
    if (which == s_inProgress)
    {
        // Read while a light draws its shadow map (by a picture drawn there
        // too), the outputs give the count as it stands.
        const bool seen = inShadowPass() || inView(firstPath()) != 0;
        plug.setInt(status, m_accumulated != 0 && seen ? 1 : 0);
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (which == s_progress)
    {
        const int32_t need = intValue(s_viewTime);
        float progress = 1.0f;
        if (!m_collected)
        {
            if (inShadowPass() || inView(firstPath()) != 0)
                // A zero viewing time reads as complete rather than as a
                // division by zero.
                progress = need > 0 ? static_cast<float>(m_accumulated) / static_cast<float>(need) : 1.0f;
            else
            {
                m_accumulated = 0;
                progress = 0.0f;
            }
        }
        plug.setFloat(status, progress);
        status.set(mivoStatus::kSuccess);
        return;
    }
    mivoTransformNode::compute(status, plug);
}
