/*
 * Holds the process-wide progress record and the changes made to it as a whole, and resets the
 * node state that lives in a scene instead. A full demo restart needs both restart() and
 * resetDemoSceneNodes(), since restart() touches no node.
 */
#include "nodes/demo/mivoDemoProgress.h"

#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoCreditNotifierNode.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoSceneEventNode.h"
#include "nodes/demo/mivoTimeLineControlNode.h"

#include <algorithm>

mivoDemoProgress& mivoDemoProgress::instance()
{
    // Built at the first call and kept until the process ends, so references to it stay valid
    // across scene changes.
    static mivoDemoProgress progress;
    return progress;
}

void mivoDemoProgress::initializeTimeLineControl()
{
    rsLatches.fill(0);
    rpLatch = 0;
    s5l1Toggle = 0;
    s5l2Toggle = 0;
    s3rLevel = 0.0f;
    s5sLevel = 0.0f;
    msToggle = 1;
    creditsUnlocked = 0;
}

void mivoDemoProgress::applyWatchPreset()
{
    rsLatches.fill(1);
    rpLatch = 1;
    s5l1Toggle = 1;
    s5l2Toggle = 1;
    // The preset clears this toggle, whereas initializeTimeLineControl() and restart() set it.
    // That is why the preset has to follow a restart.
    msToggle = 0;
}

void mivoDemoProgress::unlockAll()
{
    applyWatchPreset();
    creditsUnlocked = 1;
    hiddenUnlocked = 1;
    // While the list is still empty, this marks nothing.
    std::fill(collectedCredits.begin(), collectedCredits.end(), 1);
}

void mivoDemoProgress::restart()
{
    newCredit = false;
    creditBarFlags = mivoCreditBarFlags();
    std::fill(collectedCredits.begin(), collectedCredits.end(), 0);
    rsLatches[0] = 0;
    // A restarted run reads the rp latch as set, unlike a fresh one.
    rpLatch = 1;
    s5l1Toggle = 0;
    s5l2Toggle = 0;
    s3rLevel = 0.0f;
    s5sLevel = 0.0f;
    msToggle = 1;
    // Entry 0 was cleared above; this clears entries 1 to 5.
    std::fill(rsLatches.begin() + 1, rsLatches.end(), 0);
    padHintSet.clear();
}

void mivoDemoProgress::clear()
{
    *this = mivoDemoProgress();
}

void resetDemoSceneNodes(mivoNodeContainer& scene)
{
    mivoExpressionNode::resetAccumulators(&scene);
    // Copies: a reset must not disturb the scene's lists while they are walked.
    const std::vector<mivoDependencyNode*> controls = scene.nodesOfType(mivoTimeLineControlNode::kTypeId);
    // The static_casts here and below rely on nodesOfType() returning only nodes of the class
    // whose kTypeId was asked for.
    for (mivoDependencyNode* node : controls)
        static_cast<mivoTimeLineControlNode*>(node)->resetTriggers();
    const std::vector<mivoDependencyNode*> events = scene.nodesOfType(mivoSceneEventNode::kTypeId);
    for (mivoDependencyNode* node : events)
        static_cast<mivoSceneEventNode*>(node)->reset();
    const std::vector<mivoDependencyNode*> notifiers = scene.nodesOfType(mivoCreditNotifierNode::kTypeId);
    for (mivoDependencyNode* node : notifiers)
        static_cast<mivoCreditNotifierNode*>(node)->reset();
}
