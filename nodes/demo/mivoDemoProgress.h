#pragma once

#include "core/mivoRandom.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The greetings panel's three shared flags.
struct mivoCreditBarFlags
{
    bool transition = false;
    bool newCreditShown = false;
    bool shown = false;
};

// The viewer's progress through the production, kept outside every scene so
// that it outlives scene changes: what is unlocked, the collected credits,
// the timeline-control node's latches, toggles and levels, the menu's fade
// flag and the pad hints in use. One record per process, zero at start;
// the demo-flow nodes read and write its fields directly. Main thread only.
struct mivoDemoProgress
{
    static mivoDemoProgress& instance();

    int creditsUnlocked = 0;
    int hiddenUnlocked = 0;
    // Empty until the first time-line display node appends its ten entries.
    std::vector<int> collectedCredits;
    int lastCollectedCredit = 0;
    bool newCredit = false;
    mivoCreditBarFlags creditBarFlags;
    std::array<int, 6> rsLatches{};
    int rpLatch = 0;
    int msToggle = 0;
    int s5l1Toggle = 0;
    int s5l2Toggle = 0;
    float s3rLevel = 0.0f;
    float s5sLevel = 0.0f;
    // Seeded once per process, at its first use; never reset.
    std::optional<mivoRandom> randomSource;
    // Raised by every change of playScene entry; cleared by the menu.
    int menuFadeFlag = 0;
    std::set<std::string> padHintSet;

    // The start values the timeline-control type sets for its first node.
    void initializeTimeLineControl();
    // Everything unlocked and every latch and toggle set; the levels, the last
    // credit and the saved position stay.
    void unlockAll();
    // The latches and toggles of the menu's "watch", after a restart.
    void applyWatchPreset();
    // The progress part of the demo's restart: the credit announcement and
    // bar flags, the collected credits (the vector keeps its length), the
    // latches, toggles and levels, and the pad hints. The unlock flags, the
    // last credit, the fade flag and the random source survive.
    void restart();
    // Back to the values at process start (tests).
    void clear();
};

class mivoNodeContainer;

// The demo restart's part in one scene, in this order: every expression
// node's accumulator, every timeline-control node's triggers, every scene
// event node's events and every credit notifier's timing.
void resetDemoSceneNodes(mivoNodeContainer& scene);
