#pragma once

#include "graph/mivoLimits.h"
#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoSphereFlakesTask.h"
#include "nodes/geometry/mivoTaskBatch.h"

#include <array>
#include <cstdint>
#include <vector>

// A sphere flake ("mivoSphereFlakeSurface"): a root sphere of radius "sr",
// and below every sphere a lower ring of "lrs" children at the polar angle
// "lra" and an upper ring of "hrs" at "hra" (degrees from the parent's up
// axis, turned by "twis" about it), each child "ss" times its parent's size
// and touching it, for "numi" levels. The output is one point per sphere
// ("points", mode 0), depth first: "position" the centre, "normal" and
// "tangent" the sphere's up and side axes, "particleData" the sprite
// rotation (x), the diameter (z) and random y and w refreshed through
// "bpt". Subtrees of up to 1023 points are computed by "sphereFlakeTask"
// jobs on the task worker while the main thread writes the levels above
// them. More than 32 branches ("lrs" + "hrs", summed in 64 bits), more than
// 1024 levels or more than kMaxPoints points are refused with a warning and
// an empty mesh. "lrs" and "hrs", like "numi", refresh the random particle
// data.
class mivoSphereFlakeSurfaceNode : public mivoNativeMeshNode, public mivoSphereFlakesTask
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 37;
    static constexpr int32_t kMaxLevels = 1024;
    // Points: a particle material draws each as a quad of four vertices of
    // its own, so 2^19 of them hold about 300 MiB.
    static constexpr int64_t kMaxPoints = mivoLimits::kMaxVertices;

    mivoSphereFlakeSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoSphereFlakeSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    // "bpt" refreshes the random particle data, "o" builds the flake; other
    // plugs go to the base.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // Writes the branch spheres of `levels` levels below the sphere of
    // matrix `parent` (the root's children have the size factor `factor`),
    // posting the subtrees of up to 1023 points as jobs, and returns once
    // every job has run.
    void emitSphereFlakeLevel(int32_t levels, float factor, const mivoMatrix& parent, mivoSphereFlakeCursors& cursors);

    // How the jobs of the next builds run (the worker, or inline on the
    // calling thread for comparison).
    void setTaskMode(mivoTaskBatch::Mode mode) { m_taskMode = mode; }
    // Jobs and their points in the last build.
    size_t lastJobCount() const { return m_lastJobs; }
    int64_t lastJobPoints() const { return m_lastJobPoints; }

    static inline mivoAttributeBlueprint* s_levels = nullptr;
    static inline mivoAttributeBlueprint* s_refreshParticles = nullptr;
    static inline mivoAttributeBlueprint* s_radius = nullptr;
    static inline mivoAttributeBlueprint* s_scale = nullptr;
    static inline mivoAttributeBlueprint* s_twist = nullptr;
    static inline mivoAttributeBlueprint* s_lowerAngle = nullptr;
    static inline mivoAttributeBlueprint* s_lowerCount = nullptr;
    static inline mivoAttributeBlueprint* s_upperAngle = nullptr;
    static inline mivoAttributeBlueprint* s_upperCount = nullptr;

private:
    // B, the levels and N of the current attributes; false (with a warning
    // once per refused value) when the build is beyond what the node supports.
    bool counts(int32_t& branches, int32_t& levels, int64_t& points);
    // The most levels whose flake of B branches holds at most kMaxPoints.
    static int32_t levelLimit(int32_t branches);
    void buildBranchMatrices();
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);
    void computeParticles(mivoStatus& status);

    std::array<mivoMatrix, kMivoSphereFlakeMaxBranches> m_branches;
    // One parent matrix per job of a build, sized per build.
    std::vector<mivoMatrix> m_parentPool;
    mivoTaskBatch::Mode m_taskMode = mivoTaskBatch::kWorker;
    size_t m_lastJobs = 0;
    int64_t m_lastJobPoints = 0;
};
