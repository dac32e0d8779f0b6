/*
 * Computes the spheres of a flake into four parallel streams, depth first, sharing the work
 * between the calling thread and jobs. emitLevel writes the upper levels itself and, once what
 * lies below a sphere fits kMivoSphereFlakeJobPoints, passes it to postSubtree, whose job enters
 * sphereFlakeTask and runs the recursive subtree. The counting functions decide where that split
 * falls, and sphereFlakeJobCount has to agree with emitLevel because it sizes the matrix pool.
 * Cursors move by exact sphere counts, which keeps the ranges of different jobs apart. Nothing
 * here waits for the jobs, so buffers, pool and branch matrices must outlive them.
 */
#include "nodes/geometry/mivoSphereFlakesTask.h"

#include "nodes/geometry/mivoTaskBatch.h"

#include <bit>
#include <cmath>

namespace
{
constexpr int64_t kElementBytes = 16;
constexpr int64_t kMatrixBytes = sizeof(mivoMatrix);

int32_t asInt(uint32_t word)
{
    return static_cast<int32_t>(word);
}

float asFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

// Sets the diameter alone and leaves x, y and w as they were. The factor is relative to the root,
// not the parent: radius 2 at factor 0.25 gives a diameter of 1.
void writeSphereParticle(float* particle, float radius, float factor)
{
    particle[2] = 2.0f * radius * factor;
}
} // namespace

int64_t sphereFlakeSubtreeCount(int32_t branches, int32_t levels, int64_t limit)
{
    if (levels < 1 || branches < 1)
        return 0;
    if (branches == 1)
        return levels > limit ? limit + 1 : levels;
    int64_t sum = 0;
    for (int32_t k = 1; k <= levels; ++k)
    {
        sum += static_cast<int64_t>(std::pow(static_cast<double>(branches), static_cast<double>(k)));
        // Checking after each power ends the loop early, before a power can outgrow 64 bits when
        // the limit is small. With limit 1023, two branches give 1022 for 9 levels, while 10
        // levels reach 2046 and return 1024.
        if (sum > limit)
            return limit + 1;
    }
    return sum;
}

int64_t sphereFlakePointCount(int32_t branches, int32_t levels, int64_t limit)
{
    // The root takes one point of the limit. A capped subtree then returns limit, and the total is
    // limit + 1.
    return 1 + sphereFlakeSubtreeCount(branches, levels, limit - 1);
}

int64_t sphereFlakeJobCount(int32_t branches, int32_t levels)
{
    // Levels split on the calling thread multiply the jobs by B each.
    int64_t spheres = 1;
    for (int32_t a = levels; a >= 1; --a)
    {
        // Repeats the test emitLevel makes at each depth, so the two must change together. For 2
        // branches and 12 levels, 11 and 10 levels below are too large and spheres grows to 4; 9
        // levels below hold 1022 points, giving 4 * 2 = 8 jobs. At a = 1 the children have nothing
        // below them, hence no job.
        if (sphereFlakeSubtreeCount(branches, a - 1, kMivoSphereFlakeJobPoints) <= kMivoSphereFlakeJobPoints)
            return a > 1 ? spheres * branches : 0;
        spheres *= branches;
        // Stops well before the product could overflow; the value is then no longer the exact
        // count.
        if (spheres > (int64_t(1) << 40))
            return spheres;
    }
    return 0;
}

void mivoSphereFlakeCursors::advance(int64_t elements)
{
    position += 4 * elements;
    normal += 4 * elements;
    tangent += 4 * elements;
    particles += 4 * elements;
}

mivoMatrix mivoSphereFlakeBranches::childOffset(float factor) const
{
    mivoMatrix offset;
    // With radius 1, scale 0.5 and factor 0.5 this is (2 + 1) * 0.5 = 1.5, the parent's radius 1
    // plus the child's 0.5.
    offset.m[13] = (1.0f / scale + 1.0f) * factor * radius;
    return offset;
}

void mivoSphereFlakeBranches::place(const mivoMatrix& m, float* position, float* normal, float* tangent)
{
    const mivoMatrix axes = m.inverse().transposed();
    const mivoVector4 p = m.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f));
    const mivoVector4 n = axes.transformVector(mivoVector4(0.0f, 1.0f, 0.0f, 0.0f));
    const mivoVector4 t = axes.transformVector(mivoVector4(1.0f, 0.0f, 0.0f, 0.0f));
    const mivoVector4* values[3] = {&p, &n, &t};
    float* targets[3] = {position, normal, tangent};
    for (int i = 0; i < 3; ++i)
    {
        targets[i][0] = values[i]->x;
        targets[i][1] = values[i]->y;
        targets[i][2] = values[i]->z;
        targets[i][3] = values[i]->w;
    }
}

void mivoSphereFlakeBranches::subtree(int32_t levels, float factor, const mivoMatrix& parent,
                                      mivoSphereFlakeCursors& out, const float*& particlesIn) const
{
    if (levels <= 0)
        return;
    const mivoMatrix offset = childOffset(factor);
    for (int32_t k = 0; k < branchCount; ++k)
    {
        // Applied left to right: out along the up axis, turned by the branch, then into the
        // parent's frame. No size is multiplied in; it travels separately in factor.
        const mivoMatrix m = offset.multiply(branchMatrices[k]).multiply(parent);
        place(m, out.position, out.normal, out.tangent);
        // The particle block may be the output itself.
        const float kept[4] = {particlesIn[0], particlesIn[1], particlesIn[2], particlesIn[3]};
        for (int c = 0; c < 4; ++c)
            out.particles[c] = kept[c];
        writeSphereParticle(out.particles, radius, factor);
        out.advance(1);
        particlesIn += 4;
        // Both out and particlesIn are references, so the recursion leaves them just past this
        // child's subtree, where the next branch starts.
        subtree(levels - 1, factor * scale, m, out, particlesIn);
    }
}

bool sphereFlakeTask(uint32_t* arguments, mivoTaskBufferTable* inputs, uint32_t inputCount,
                     mivoTaskBufferTable* outputs, uint32_t outputCount, void*, uint32_t)
{
    if (inputCount < 3 || outputCount < 4)
        return false;
    const int32_t branches = asInt(arguments[0]);
    const int32_t levels = asInt(arguments[1]);
    if (branches < 0 || branches > kMivoSphereFlakeMaxBranches || levels < 0)
        return false;
    // The count is capped at 1024, so a subtree that is too deep fails the next test however large
    // it is, and bytes stays at or below 1023 * 16 = 16368.
    const int64_t points = sphereFlakeSubtreeCount(branches, levels, kMivoSphereFlakeJobPoints);
    if (points > kMivoSphereFlakeJobPoints)
        return false;
    const int64_t bytes = points * kElementBytes;
    if (inputs->sizes[0] < kMatrixBytes || inputs->sizes[1] < kMatrixBytes * branches || inputs->sizes[2] < bytes)
        return false;
    // Null blocks pass when the subtree is empty, since nothing is read or written then.
    for (uint32_t i = 0; i < 3; ++i)
        if (points > 0 && inputs->pointers[i] == nullptr)
            return false;
    for (uint32_t i = 0; i < 4; ++i)
        if (outputs->sizes[i] < bytes || (points > 0 && outputs->pointers[i] == nullptr))
            return false;
    if (points == 0)
        return true;

    mivoSphereFlakeBranches flake;
    flake.branchMatrices = static_cast<const mivoMatrix*>(inputs->pointers[1]);
    flake.branchCount = branches;
    // These words carry float bits, so they are reinterpreted, not converted.
    flake.radius = asFloat(arguments[3]);
    flake.scale = asFloat(arguments[4]);
    mivoSphereFlakeCursors out = {static_cast<float*>(outputs->pointers[0]), static_cast<float*>(outputs->pointers[1]),
                                  static_cast<float*>(outputs->pointers[2]), static_cast<float*>(outputs->pointers[3])};
    const float* particlesIn = static_cast<const float*>(inputs->pointers[2]);
    flake.subtree(levels, asFloat(arguments[2]), *static_cast<const mivoMatrix*>(inputs->pointers[0]), out,
                  particlesIn);
    return true;
}

void mivoSphereFlakeEmitter::emitLevel(int32_t levels, float factor, const mivoMatrix& parent,
                                       mivoSphereFlakeCursors& cursors)
{
    if (levels < 1)
        return;
    const mivoMatrix offset = m_branches.childOffset(factor);
    // Sibling subtrees are equally deep, so one count decides for the whole loop whether to
    // recurse or to post.
    const int64_t below = sphereFlakeSubtreeCount(m_branches.branchCount, levels - 1, kMivoSphereFlakeJobPoints);
    const float childFactor = factor * m_branches.scale;
    for (int32_t k = 0; k < m_branches.branchCount; ++k)
    {
        const mivoMatrix m = offset.multiply(m_branches.branchMatrices[k]).multiply(parent);
        mivoSphereFlakeBranches::place(m, cursors.position, cursors.normal, cursors.tangent);
        // Elements y and w keep what the particle stream already holds.
        cursors.particles[0] = 0.0f;
        writeSphereParticle(cursors.particles, m_branches.radius, factor);
        cursors.advance(1);
        if (below > kMivoSphereFlakeJobPoints)
            emitLevel(levels - 1, childFactor, m, cursors);
        else if (levels > 1 && !postSubtree(levels - 1, childFactor, m, cursors))
        {
            // Nothing can be posted: the subtree is computed here.
            const float* particles = cursors.particles;
            // A failed postSubtree leaves the cursors on the subtree's first element, so the work
            // can start right there. Particles are read and rewritten in place.
            m_branches.subtree(levels - 1, childFactor, m, cursors, particles);
        }
    }
}

bool mivoSphereFlakeEmitter::postSubtree(int32_t levels, float factor, const mivoMatrix& parent,
                                         mivoSphereFlakeCursors& cursors)
{
    if (m_used >= m_pool.size())
        return false;
    const int32_t branches = m_branches.branchCount;
    const int64_t points = sphereFlakeSubtreeCount(branches, levels, kMivoSphereFlakeJobPoints);
    const size_t bytes = static_cast<size_t>(points * kElementBytes);
    mivoMatrix& parentCopy = m_pool[m_used];
    // The caller's matrix is a loop local that may be gone when the job runs, so the job reads
    // this copy.
    parentCopy = parent;
    mivoTaskPosting posting;
    posting.argument(0, branches)
        .argument(1, levels)
        .argument(2, factor)
        .argument(3, m_branches.radius)
        .argument(4, m_branches.scale)
        .input(&parentCopy, sizeof(mivoMatrix))
        .input(m_branches.branchMatrices, sizeof(mivoMatrix) * static_cast<size_t>(branches))
        .input(cursors.particles, bytes)
        .output(cursors.position, bytes)
        .output(cursors.normal, bytes)
        .output(cursors.tangent, bytes)
        .output(cursors.particles, bytes);
    if (!m_batch.post("sphereFlakeTask", posting))
        return false;
    // The pool entry is claimed only after the post succeeded; a refused post leaves it free for
    // the next subtree.
    ++m_used;
    m_pointsPosted += points;
    cursors.advance(points);
    return true;
}
