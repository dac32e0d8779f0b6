#pragma once

#include "graph/mivoTransformNode.h"

#include <cstdint>
#include <string>

// "mivoCreditNotifier": a hidden credit. Its mesh children are the object the
// viewer must look at; while the scene's draw traversal reaches the node and
// the first mesh's world box stays in the current view's frustum (wholly
// inside to start, at least partly to go on), the node counts viewing time.
// After "ptime" milliseconds of continuous viewing, with "ncon" (read as an
// integer) 1, the credit "cn" is marked collected in the demo progress and
// the time-line display announces it. A gap of more than 200 ms between two
// counted draws starts the count again. "pcnr", when connected from an object
// set, limits collection to the cameras the set lists. A negative "cn" never
// collects: its count holds at "ptime". Outputs "ip" (counting and in view)
// and "ipf" (progress 0..1) let the scene show the charge. Main thread only.
class mivoCreditNotifierNode : public mivoTransformNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 72;
    // The longest gap between two counted draws that keeps a count running.
    static constexpr int32_t kLongestGap = 200;

    mivoCreditNotifierNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCreditNotifierNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    // Counts viewing time; draws nothing itself.
    void draw(mivoDagPath* path) override;

    // Forgets the count and the collection (the demo's restart).
    void reset();
    // 0 when the object at path is not in the current view, else the
    // frustum's classification of its first mesh's world box.
    int32_t inView(mivoDagPath* path);

    bool collected() const { return m_collected; }
    int32_t accumulated() const { return m_accumulated; }

    // The millisecond clock counted by; null restores the real one.
    static void setClock(uint32_t (*clock)());

    static inline mivoAttributeBlueprint* s_tick = nullptr;
    static inline mivoAttributeBlueprint* s_viewTime = nullptr;
    static inline mivoAttributeBlueprint* s_enable = nullptr;
    static inline mivoAttributeBlueprint* s_inProgress = nullptr;
    static inline mivoAttributeBlueprint* s_progress = nullptr;
    static inline mivoAttributeBlueprint* s_cameras = nullptr;
    static inline mivoAttributeBlueprint* s_credit = nullptr;

private:
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    mivoDagPath* firstPath() const;
    // A light is drawing its shadow map: a view the viewer never sees.
    static bool inShadowPass();

    bool m_started = false;
    bool m_collected = false;
    uint32_t m_lastUpdate = 0;
    int32_t m_accumulated = 0;
};
