#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct Flake
{
    std::vector<float> position, normal, tangent, particles;
    std::vector<uint32_t> indices;
    int32_t drawEnd = -1;
    int32_t mode = -1;

    float distance(int32_t a, int32_t b) const
    {
        const float dx = position[4 * a] - position[4 * b], dy = position[4 * a + 1] - position[4 * b + 1],
                    dz = position[4 * a + 2] - position[4 * b + 2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    float diameter(int32_t i) const { return particles[4 * i + 2]; }
};

class SphereFlakeTest : public mivoDagFixture
{
protected:
    mivoSphereFlakeSurfaceNode* flake(int32_t levels, int32_t lower, int32_t upper)
    {
        auto* node = add<mivoSphereFlakeSurfaceNode>("flake" + std::to_string(m_count++), m_world);
        setInt(node, "numi", levels);
        setInt(node, "lrs", lower);
        setInt(node, "hrs", upper);
        return node;
    }

    static Flake build(mivoSphereFlakeSurfaceNode* node)
    {
        mivoMesh* mesh = node->outputMesh();
        Flake f;
        f.position = readStream(mesh->findVertexStream("position"));
        f.normal = readStream(mesh->findVertexStream("normal"));
        f.tangent = readStream(mesh->findVertexStream("tangent"));
        f.particles = readStream(mesh->findVertexStream("particleData"));
        mivoIndexStream* points = findIndexStream(mesh->firstIndexStreamSet(), "points");
        EXPECT_NE(points, nullptr);
        int32_t first = -1;
        points->drawRange(first, f.drawEnd, f.mode);
        EXPECT_EQ(first, 0);
        if (points->count() > 0)
        {
            const uint32_t* i = points->lock(points->count(), false);
            f.indices.assign(i, i + points->count());
        }
        return f;
    }

    int32_t m_count = 0;
};

// The point count N = 1 + B + ... + B^numi, the jobs posted and the points
// they compute: the main thread keeps the levels above subtrees of 1023.
TEST_F(SphereFlakeTest, CountsAndJobsFollowTheLevels)
{
    const struct
    {
        int32_t levels, lower, upper;
        int32_t points;
        size_t jobs;
        int64_t jobPoints;
    } kCases[] = {
        {3, 6, 3, 820, 9, 9 * 90}, {5, 6, 3, 66430, 81, 81 * 819}, {1, 6, 3, 10, 0, 0},
        {2, 6, 0, 43, 6, 36},      {4, 0, 2, 31, 2, 28},           {0, 6, 3, 1, 0, 0},
        {-2, 6, 3, 1, 0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, " << c.lower << " + " << c.upper);
        auto* node = flake(c.levels, c.lower, c.upper);
        const Flake f = build(node);
        ASSERT_EQ(f.position.size(), 4u * c.points);
        EXPECT_EQ(f.particles.size(), 4u * c.points);
        EXPECT_EQ(f.drawEnd, c.points);
        EXPECT_EQ(f.mode, 0);
        for (int32_t i = 0; i < c.points; ++i)
            ASSERT_EQ(f.indices[i], static_cast<uint32_t>(i));
        EXPECT_EQ(node->lastJobCount(), c.jobs);
        EXPECT_EQ(node->lastJobPoints(), c.jobPoints);
    }
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// Every child touches its parent: the first ring of the defaults has
// diameters 0.66 at 1.33 from the root, and each first grandchild touches
// its child. Depth first: the first ring lies at elements 1, 92, 183, ...
TEST_F(SphereFlakeTest, ChildrenTouchTheirParents)
{
    const Flake f = build(flake(3, 6, 3));
    EXPECT_FLOAT_EQ(f.diameter(0), 2.0f);
    for (int32_t k = 0; k < 9; ++k)
    {
        const int32_t child = 1 + 91 * k;
        SCOPED_TRACE(child);
        EXPECT_NEAR(f.diameter(child), 0.66f, 1e-6f);
        EXPECT_NEAR(f.distance(0, child), 1.33f, 1e-5f);
        EXPECT_NEAR(f.distance(child, child + 1), (f.diameter(child) + f.diameter(child + 1)) / 2.0f, 1e-5f);
        EXPECT_NEAR(f.distance(child + 1, child + 2), (f.diameter(child + 1) + f.diameter(child + 2)) / 2.0f, 1e-5f);
    }
    // The lower ring at 100 degrees from the up axis, the upper at 40.
    EXPECT_NEAR(f.position[4 * 1 + 1] / 1.33f, std::cos(100.0f * 3.1415927f / 180.0f), 1e-5f);
    EXPECT_NEAR(f.position[4 * (1 + 91 * 6) + 1] / 1.33f, std::cos(40.0f * 3.1415927f / 180.0f), 1e-5f);
    // A sphere's up axis points away from its parent.
    const float* up = &f.normal[4 * 1];
    const float* centre = &f.position[4 * 1];
    EXPECT_NEAR((up[0] * centre[0] + up[1] * centre[1] + up[2] * centre[2]) / 1.33f, 1.0f, 1e-5f);
}

// One ring only when the other has no spheres.
TEST_F(SphereFlakeTest, AnEmptyRingLeavesTheOther)
{
    const struct
    {
        int32_t lower, upper;
        float angle;
    } kCases[] = {{0, 3, 40.0f}, {4, 0, 100.0f}};
    for (const auto& c : kCases)
    {
        const Flake f = build(flake(1, c.lower, c.upper));
        ASSERT_EQ(f.position.size(), 4u * (1 + c.lower + c.upper));
        for (int32_t i = 1; i <= c.lower + c.upper; ++i)
            EXPECT_NEAR(f.position[4 * i + 1] / 1.33f, std::cos(c.angle * 3.1415927f / 180.0f), 1e-5f);
    }
}

// Spheres computed by jobs keep the random rotation of the particle data;
// those the main thread writes get 0. The worker and the calling thread
// build the same flake.
TEST_F(SphereFlakeTest, JobsKeepTheParticleRotationAndMatchTheCallingThread)
{
    auto* node = flake(3, 6, 3);
    setInt(node, "ps", 7);
    const Flake worker = build(node);
    EXPECT_EQ(worker.particles[0], 0.0f);
    EXPECT_EQ(worker.particles[4 * 1], 0.0f);
    int32_t rotated = 0;
    for (int32_t i = 2; i < 92; ++i)
        rotated += worker.particles[4 * i] != 0.0f ? 1 : 0;
    EXPECT_EQ(rotated, 90);

    auto* inline_ = flake(3, 6, 3);
    setInt(inline_, "ps", 7);
    inline_->setTaskMode(mivoTaskBatch::kInline);
    const Flake here = build(inline_);
    EXPECT_EQ(here.position, worker.position);
    EXPECT_EQ(here.normal, worker.normal);
    EXPECT_EQ(here.tangent, worker.tangent);
    EXPECT_EQ(here.particles, worker.particles);
}

// The random part follows "ps" and the levels; the geometry does not
// change with the seed.
TEST_F(SphereFlakeTest, TheSeedRefreshesOnlyTheRandomPart)
{
    auto* node = flake(2, 6, 3);
    const Flake before = build(node);
    setInt(node, "ps", 11);
    const Flake after = build(node);
    EXPECT_EQ(after.position, before.position);
    EXPECT_NE(after.particles, before.particles);
    for (size_t i = 0; i < before.particles.size(); i += 4)
        EXPECT_EQ(after.particles[i + 2], before.particles[i + 2]);
    setInt(node, "numi", 3);
    EXPECT_EQ(build(node).position.size(), 4u * 820);
}

// Raising either ring adds spheres, and those get their random values as
// well: the grown flake is the one a fresh node builds with those rings.
TEST_F(SphereFlakeTest, SpheresAddedByTheRingsGetTheirRandomValues)
{
    const struct
    {
        const char* ring;
        int32_t lower, upper;
    } kCases[] = {{"lrs", 7, 3}, {"hrs", 6, 5}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.ring);
        auto* node = flake(3, 6, 3);
        setInt(node, "ps", 11);
        build(node);
        setInt(node, "lrs", c.lower);
        setInt(node, "hrs", c.upper);
        const Flake grown = build(node);
        auto* fresh = flake(3, c.lower, c.upper);
        setInt(fresh, "ps", 11);
        const Flake expected = build(fresh);
        ASSERT_EQ(grown.particles.size(), expected.particles.size());
        EXPECT_EQ(grown.particles, expected.particles);
        EXPECT_EQ(grown.position, expected.position);
    }
}

// Builds beyond what the node holds are refused with one warning and give
// an empty mesh; the rings are summed in 64 bits before the limit, so the
// largest counts cannot wrap below it. The node recovers with supported
// values.
TEST_F(SphereFlakeTest, UnsupportedBuildsAreRefused)
{
    const struct
    {
        int32_t levels, lower, upper;
        const char* message;
    } kCases[] = {
        {2, 30, 3, "\"lrs + hrs\" 33 is above its limit 32"},
        {2, INT32_MAX, 3, "\"lrs + hrs\" 2147483650 is above its limit 32"},
        {2, INT32_MAX, INT32_MAX, "\"lrs + hrs\" 4294967294 is above its limit 32"},
        {1025, 1, 0, "\"numi\" 1025 is above its limit 1024"},
        {INT32_MAX, 0, 0, "\"numi\" 2147483647 is above its limit 1024"},
        {9, 16, 16, "\"numi\" 9 is above its limit 3"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.message);
        clearLog();
        auto* node = flake(c.levels, c.lower, c.upper);
        const Flake f = build(node);
        EXPECT_TRUE(f.position.empty());
        EXPECT_TRUE(f.particles.empty());
        EXPECT_EQ(f.drawEnd, 0);
        build(node);
        EXPECT_EQ(logCount(c.message), 1) << logText();
        EXPECT_EQ(logCount("WARNING"), 1) << logText();
        setInt(node, "lrs", 2);
        setInt(node, "hrs", 1);
        setInt(node, "numi", 2);
        EXPECT_EQ(build(node).drawEnd, 13);
    }
}

// The kernel refuses a descriptor whose blocks are smaller than the subtree
// and leaves them untouched.
TEST(SphereFlakeTask, RefusesBlocksSmallerThanTheSubtree)
{
    mivoMatrix branches[2];
    branches[1].rotateX(1.0f);
    const mivoMatrix parent;
    std::vector<float> particles(4 * 6, 0.5f);
    std::vector<float> out[3] = {std::vector<float>(24, -1.0f), std::vector<float>(24, -1.0f),
                                 std::vector<float>(24, -1.0f)};
    uint32_t arguments[16] = {2, 2, std::bit_cast<uint32_t>(0.33f), std::bit_cast<uint32_t>(1.0f),
                              std::bit_cast<uint32_t>(0.33f)};
    mivoTaskBufferTable inputs = {{const_cast<mivoMatrix*>(&parent), branches, particles.data()}, {64, 128, 96}};
    mivoTaskBufferTable outputs = {{out[0].data(), out[1].data(), out[2].data(), particles.data()}, {96, 96, 96, 96}};
    EXPECT_TRUE(sphereFlakeTask(arguments, &inputs, 3, &outputs, 4, nullptr, 0));
    EXPECT_NE(out[0][4 * 5 + 3], -1.0f);

    const std::vector<float> kept = out[0];
    for (const auto& shrink : {std::pair<int, int>{0, 80}, {1, 80}, {2, 80}, {3, 80}})
    {
        mivoTaskBufferTable small = outputs;
        small.sizes[shrink.first] = shrink.second;
        std::fill(out[0].begin(), out[0].end(), -1.0f);
        EXPECT_FALSE(sphereFlakeTask(arguments, &inputs, 3, &small, 4, nullptr, 0));
        EXPECT_EQ(out[0], std::vector<float>(24, -1.0f));
    }
    arguments[0] = 33;
    EXPECT_FALSE(sphereFlakeTask(arguments, &inputs, 3, &outputs, 4, nullptr, 0));
}
} // namespace
