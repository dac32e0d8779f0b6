#pragma once

#include "core/mivoMatrix.h"
#include "core/mivoTaskDesc.h"
#include "core/mivoTaskLibrary.h"

#include <cstdint>
#include <vector>

class mivoTaskBatch;

// Branches one sphere of a flake can have: the size of the node's matrix array.
constexpr int32_t kMivoSphereFlakeMaxBranches = 32;
// Largest subtree a job computes; larger ones are split on the calling thread.
constexpr int64_t kMivoSphereFlakeJobPoints = 1023;

// 1 + B + B^2 + ... + B^levels points (each power taken in floating point
// and truncated); a level count below 1 gives the root alone. Counts above
// `limit` give limit + 1.
int64_t sphereFlakePointCount(int32_t branches, int32_t levels, int64_t limit);
// B + B^2 + ... + B^levels: the spheres below one sphere of a subtree that
// deep, capped at limit + 1 like sphereFlakePointCount.
int64_t sphereFlakeSubtreeCount(int32_t branches, int32_t levels, int64_t limit);
// The jobs a build of that many levels posts.
int64_t sphereFlakeJobCount(int32_t branches, int32_t levels);

// Where the next sphere of each stream goes: 4 floats per element.
struct mivoSphereFlakeCursors
{
    float* position;
    float* normal;
    float* tangent;
    float* particles;

    void advance(int64_t elements);
};

// The state the branch computation works on: B rotations, one per branch
// (acting on row vectors), the root radius and the child-to-parent size
// ratio. Plain data shared read-only by the calling thread and the jobs.
struct mivoSphereFlakeBranches
{
    const mivoMatrix* branchMatrices = nullptr;
    int32_t branchCount = 0;
    float radius = 1.0f;
    float scale = 0.33f;

    // The offset of a child of size factor f from its parent's centre,
    // (0, (1 / scale + 1) f radius, 0), so that the two touch.
    mivoMatrix childOffset(float factor) const;
    // The spheres of a subtree `levels` deep below the sphere of matrix
    // `parent`, depth first, each keeping its particle element (copied from
    // `particlesIn`) with the diameter replaced. Advances the cursors.
    void subtree(int32_t levels, float factor, const mivoMatrix& parent, mivoSphereFlakeCursors& out,
                 const float*& particlesIn) const;
    // Centre, up axis and side axis of the sphere of matrix m (the axes
    // carried by the transpose of m's inverse, all four components).
    static void place(const mivoMatrix& m, float* position, float* normal, float* tangent);
};

// "sphereFlakeTask": one subtree. Arguments: B, levels, size factor (float),
// radius (float), scale (float). Inputs: the parent matrix (64 bytes), the
// B branch matrices, the subtree's particle elements. Outputs: the
// subtree's "position", "normal", "tangent" and "particleData" elements
// (16 bytes each per sphere). A descriptor whose blocks are smaller than
// the subtree, or with more than 32 branches, is refused untouched.
bool sphereFlakeTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                     mivoTaskBufferTable* outputs, uint32_t outputCount, void* scratch, uint32_t scratchSize);

// The sphere flake's task base: the branch state, and the kernel registered
// by name (the first registration counts).
struct mivoSphereFlakesTask : mivoSphereFlakeBranches
{
    mivoSphereFlakesTask() : m_registrar(&sphereFlakeTask, "sphereFlakeTask") {}

    mivoTaskRegistrar m_registrar;
};

// Writes the levels of a flake that the calling thread keeps, and hands
// every subtree of at most kMivoSphereFlakeJobPoints points to a job of the
// batch, while it goes on with the next branch. Each job reads its parent
// matrix from the pool, which holds one entry per job and must not move
// while the jobs run: give it sphereFlakeJobCount entries. Main thread only.
class mivoSphereFlakeEmitter
{
public:
    mivoSphereFlakeEmitter(const mivoSphereFlakeBranches& branches, std::vector<mivoMatrix>& pool, mivoTaskBatch& batch)
        : m_branches(branches), m_pool(pool), m_batch(batch)
    {
    }

    // The branch spheres of `levels` levels below the sphere of matrix
    // `parent` and size factor `factor` (the children's), depth first;
    // spheres written here get the rotation 0.
    void emitLevel(int32_t levels, float factor, const mivoMatrix& parent, mivoSphereFlakeCursors& cursors);
    // Posts the subtree below one sphere as one job and advances the cursors
    // past it; false when the pool is full or the batch refused it.
    bool postSubtree(int32_t levels, float factor, const mivoMatrix& parent, mivoSphereFlakeCursors& cursors);

    size_t jobsPosted() const { return m_used; }
    int64_t pointsPosted() const { return m_pointsPosted; }

private:
    const mivoSphereFlakeBranches& m_branches;
    std::vector<mivoMatrix>& m_pool;
    mivoTaskBatch& m_batch;
    size_t m_used = 0;
    int64_t m_pointsPosted = 0;
};
