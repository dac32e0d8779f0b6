#pragma once

#include "nodes/geometry/mivoHeavyPoint.h"
#include "nodes/geometry/mivoNativeMeshNode.h"

#include <memory>
#include <vector>

class mivoRibbonSystem;

// Ribbons grown from every vertex of the mesh connected to "igeom", taken in
// world space ("mivoRibbonsSurface"): spring ribbons ("ribbtype" 1) of
// "nrails" rails of "nos" mass points, or trails ("ribbtype" 2) of "nos"
// rings of "nrails" vertices, led by the seeds or, with "useattr", by
// leaders flying under the metaobjects of the set feeding "pcnr".
//
// "isim" builds the ribbons in their initial state; "o" follows the seeds
// and then advances the ribbons, one step of 0.0417 s at a time, until they
// reach the scene's time; when the time goes back they start over. The
// seeds of the steps of one evaluation run evenly from those of the last
// step to the current ones. Animate "itime" to have "o" evaluated as time
// passes. The streams are owned: every step writes into the data the
// earlier ones left. "nos" and "nrails" below 1 or beyond their limits are
// refused with a warning: no ribbons; so is a "noi" below 1: ribbons
// standing still. A "noi" above kMaxIterations, or one whose sub-steps
// would move more than kMaxPoints points of spring ribbons a step, runs the
// most sub-steps allowed, with a warning.
class mivoRibbonsSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 54;
    // The time one step advances, and the step of the simulation.
    static constexpr float kStepTime = 0.0417f;
    // The most steps one evaluation takes; the rest follow in later ones.
    static constexpr int32_t kMaxStepsPerEvaluation = 2400;
    // The points of all ribbons together: every frame their owned streams
    // are uploaded and drawn again, and the steps move them. 2^15 points (a
    // ring of 273 vertices on each of the lighthouse's three trails) keep
    // its frame within twice its own; each costs up to 256 bytes (its stream
    // elements and indices, and a spring ribbon's mass point and springs),
    // 8 MiB in all.
    static constexpr int64_t kMaxPoints = int64_t(1) << 15;
    // Rails of a spring ribbon or vertices of a trail's ring: every step
    // places a whole ring, up to kMaxStepsPerEvaluation steps an evaluation.
    static constexpr int32_t kMaxRails = 1024;
    // Sub-steps of a spring ribbon's step ("noi"; a larger count is clamped
    // to it). They cost no memory.
    static constexpr int32_t kMaxIterations = 1024;

    mivoRibbonsSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoRibbonsSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // One step towards t; when t lies before the accumulated time the
    // ribbons start over first. Writes into the buffers last handed to the
    // system: call it only while "o" holds its streams locked. False, doing
    // nothing, before "isim" has built ribbons.
    bool advanceTo(float t);
    void stepOnce();
    float accumulatedTime() const { return m_time; }
    mivoRibbonSystem* system() const { return m_system.get(); }
    const std::vector<mivoAttractor>& attractors() const { return m_attractors; }

    static inline mivoAttributeBlueprint* s_iterations = nullptr;
    static inline mivoAttributeBlueprint* s_points = nullptr;
    static inline mivoAttributeBlueprint* s_rails = nullptr;
    static inline mivoAttributeBlueprint* s_restLength = nullptr;
    static inline mivoAttributeBlueprint* s_damping = nullptr;
    static inline mivoAttributeBlueprint* s_stiffness = nullptr;
    static inline mivoAttributeBlueprint* s_airFriction = nullptr;
    static inline mivoAttributeBlueprint* s_mass = nullptr;
    static inline mivoAttributeBlueprint* s_radius = nullptr;
    static inline mivoAttributeBlueprint* s_roll = nullptr;
    static inline mivoAttributeBlueprint* s_gravity = nullptr;
    static inline mivoAttributeBlueprint* s_up = nullptr;
    static inline mivoAttributeBlueprint* s_time = nullptr;
    static inline mivoAttributeBlueprint* s_simulate = nullptr;
    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_attractorMass = nullptr;
    static inline mivoAttributeBlueprint* s_useAttractors = nullptr;
    static inline mivoAttributeBlueprint* s_type = nullptr;
    static inline mivoAttributeBlueprint* s_connection = nullptr;

private:
    void releaseRibbons();
    void computeSimulation(mivoStatus& status);
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);
    // The input mesh's positions in world space; false when unreadable.
    bool readSeeds(std::vector<mivoVector4>& seeds);
    bool buildAttractorSet();
    // Steps the ribbons until they reach the scene's time.
    void followTime(const std::vector<mivoVector4>& seeds);
    void writeSpringIndices(uint32_t* indices, int32_t count) const;

    std::unique_ptr<mivoRibbonSystem> m_system;
    std::vector<mivoAttractor> m_attractors;
    bool m_useAttractors = false;
    std::vector<mivoVector4> m_startSeeds;
    std::vector<mivoVector4> m_currentSeeds;
    // The seeds the last step went to.
    std::vector<mivoVector4> m_steppedSeeds;
    float m_time = 0.0f;
    bool m_ready = false;
    int32_t m_points = 0;
    int32_t m_rails = 0;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
};
