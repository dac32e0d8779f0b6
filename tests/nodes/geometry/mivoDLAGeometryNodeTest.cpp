/*
 * Grows point clouds through a geometry node and through the two generators, and compares them
 * with known digests and geometric rules. In the node tests the fixture sets count, type and seed,
 * pulls the output mesh and copies its streams into a plain struct that the checks read. The
 * generator tests work on a grid owned by the test, so its exact size, its reuse after a reset and
 * its final contents can be checked too. Digests are taken over raw float bytes, so any change in
 * the random sequence or the arithmetic shows up, even where the shape still looks right.
 */
#include "nodes/geometry/mivoDLAGeometryNode.h"

#include "core/mivoDigest.h"
#include "graph/mivoMesh.h"
#include "nodes/geometry/mivoDlaGenerator.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace
{
// A copy of the mesh's streams, four floats per position and normal, so two clouds can be compared
// whatever happens to their meshes. The -1 defaults match no expected draw range, so a value that
// drawRange left unwritten fails the checks.
struct Cloud
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
    int32_t drawEnd = -1;
    int32_t mode = -1;
};

class DLATest : public mivoDagFixture
{
protected:
    // The running number gives each node its own name, which lets one test hold several nodes with
    // equal settings.
    mivoDLAGeometryNode* dla(int32_t count, int32_t type, int32_t seed)
    {
        auto* node = add<mivoDLAGeometryNode>("dla" + std::to_string(m_nodes++), m_world);
        setInt(node, "noi", count);
        setInt(node, "type", type);
        setInt(node, "seed", seed);
        return node;
    }

    static Cloud build(mivoDLAGeometryNode* node)
    {
        mivoMesh* mesh = node->outputMesh();
        Cloud cloud;
        mivoVertexStream* position = mesh->findVertexStream("position");
        mivoVertexStream* normal = mesh->findVertexStream("normal");
        mivoIndexStream* points = findIndexStream(mesh->firstIndexStreamSet(), "points");
        EXPECT_NE(points, nullptr);
        int32_t first = -1;
        points->drawRange(first, cloud.drawEnd, cloud.mode);
        EXPECT_EQ(first, 0);
        // The position count sizes the locks of all three streams, so the other two counts are
        // compared with it first.
        const int32_t n = position->count();
        EXPECT_EQ(normal->count(), n);
        EXPECT_EQ(points->count(), n);
        // An empty mesh skips the locks and leaves the vectors empty; the cases with counts 0 and
        // -4 end here.
        if (n > 0)
        {
            const float* p = position->lock(n, false);
            const float* q = normal->lock(n, false);
            const uint32_t* i = points->lock(n, false);
            // Pointer arithmetic is in floats: 600 points copy 2400 of them.
            cloud.positions.assign(p, p + 4 * n);
            cloud.normals.assign(q, q + 4 * n);
            cloud.indices.assign(i, i + n);
        }
        return cloud;
    }

    // Hashes positions followed by normals, so a change in either shows. The size is given in
    // bytes: 400 points make 3200 floats, or 12800 bytes. Indices are left out and need their own
    // checks.
    static std::string digest(const Cloud& cloud)
    {
        std::vector<float> both = cloud.positions;
        both.insert(both.end(), cloud.normals.begin(), cloud.normals.end());
        mivoDigest out;
        md5Digest(both.data(), static_cast<int>(both.size() * sizeof(float)), out);
        return out.toHexString();
    }

    int32_t m_nodes = 0;
};

// Grid coordinates of a point of a cloud (positions are cells over 254).
std::array<int32_t, 3> cell(const Cloud& cloud, int32_t i)
{
    std::array<int32_t, 3> c{};
    // Rounding rather than truncating matters: 3 / 254 stored as a float and multiplied back can
    // land just under 3, which a plain cast would turn into 2.
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<int32_t>(std::lround(cloud.positions[4 * i + k] * 254.0f));
    return c;
}

TEST_F(DLATest, EqualSettingsGrowEqualCloudsAndSeedsDiffer)
{
    struct Case
    {
        int32_t type;
        int32_t seed;
        const char* digest;
    };
    // The digests pin exact output for each pair of type and seed. A deliberate change to the
    // growth or to the order of random draws needs new values here.
    const Case cases[] = {
        {1, 0, "b8072a2fefb667bd01ea0767c328a8a6"},
        {1, 12345, "b32b7389dde0c9b83acbc90916ad3bb8"},
        {2, 0, "a487a79c7cc6aaaa177e55c9a6c9e640"},
        {2, 12345, "d5f79118ad30f5a4f743f6603abfb2b2"},
    };
    // Four distinct digests show that type and seed both influence the cloud; a node that ignored
    // its seed would leave only two.
    std::set<std::string> seen;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type) + " seed " + std::to_string(c.seed));
        const Cloud first = build(dla(400, c.type, c.seed));
        // A second node grown from the same settings must not depend on anything the first one
        // left behind.
        const Cloud second = build(dla(400, c.type, c.seed));
        EXPECT_EQ(digest(first), c.digest);
        EXPECT_EQ(digest(first), digest(second));
        seen.insert(digest(first));
    }
    EXPECT_EQ(seen.size(), 4u);
}

// Every point after the seed stuck next to one placed before it, inside the
// disc (plane, z = 0) or ball of radius 0.5, with a unit normal pointing
// away from the seed.
TEST_F(DLATest, EveryPointSticksToTheAggregateGrownBeforeIt)
{
    for (int32_t type : {1, 2})
    {
        SCOPED_TRACE("type " + std::to_string(type));
        const Cloud cloud = build(dla(600, type, 3));
        ASSERT_EQ(cloud.indices.size(), 600u);
        EXPECT_EQ(cloud.drawEnd, 600);
        EXPECT_EQ(cloud.mode, 0);
        // The seed sits at the origin with w = 1. It has no direction away from itself, so its
        // normal is all zero instead of unit length.
        EXPECT_EQ(std::vector<float>(cloud.positions.begin(), cloud.positions.begin() + 4),
                  (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(std::vector<float>(cloud.normals.begin(), cloud.normals.begin() + 4),
                  (std::vector<float>{0, 0, 0, 0}));
        // Starts at 1 because the seed has nothing before it to touch.
        for (int32_t i = 1; i < 600; ++i)
        {
            EXPECT_EQ(cloud.indices[i], uint32_t(i));
            const auto c = cell(cloud, i);
            bool touches = false;
            for (int32_t j = 0; j < i && !touches; ++j)
            {
                const auto d = cell(cloud, j);
                // Touching means at most one cell apart on every axis, diagonals included: (3,4,0)
                // touches (4,5,0) but not (5,4,0). Two points in the same cell pass as well.
                touches = std::abs(c[0] - d[0]) <= 1 && std::abs(c[1] - d[1]) <= 1 && std::abs(c[2] - d[2]) <= 1;
            }
            EXPECT_TRUE(touches) << "point " << i;
            const float* p = &cloud.positions[4 * i];
            const float* n = &cloud.normals[4 * i];
            const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            EXPECT_LE(r, 0.5f);
            EXPECT_EQ(p[3], 1.0f);
            if (type == 1)
            {
                EXPECT_EQ(p[2], 0.0f);
            }
            // For a unit normal p / r the dot product with p is r again: p = (0.3, 0.4, 0) has r =
            // 0.5 and normal (0.6, 0.8, 0), giving 0.18 + 0.32 = 0.5. A normal pointing towards
            // the seed would give -0.5.
            EXPECT_NEAR(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], r, 1e-5f);
            EXPECT_EQ(n[3], 0.0f);
        }
    }
}

TEST_F(DLATest, SmallCountsAndUnknownTypes)
{
    struct Case
    {
        int32_t count;
        int32_t type;
        size_t points;
    };
    // Below one point the mesh is empty; an unknown type leaves every point
    // at the origin, as does a single point of either type.
    const Case cases[] = {{1, 1, 1}, {1, 2, 1}, {5, 3, 5}, {0, 1, 0}, {-4, 2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("noi " + std::to_string(c.count) + " type " + std::to_string(c.type));
        mivoDLAGeometryNode* node = dla(c.count, c.type, 0);
        const Cloud cloud = build(node);
        EXPECT_EQ(cloud.indices.size(), c.points);
        EXPECT_EQ(cloud.drawEnd, int32_t(c.points));
        for (size_t i = 0; i < c.points; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(cloud.positions[4 * i + k], 0.0f);
                EXPECT_EQ(cloud.normals[4 * i + k], 0.0f);
            }
        }
        // Corners 0 and 6 are opposite ends of the box; both stay at the origin, whether the mesh
        // is empty or holds only points at the origin.
        EXPECT_EQ(node->ownBox().corners[0].x, 0.0f);
        EXPECT_EQ(node->ownBox().corners[6].z, 0.0f);
        // The output must count as computed even when nothing was grown.
        EXPECT_FALSE(node->findAttribute("o").isDirty());
    }
}

TEST_F(DLATest, TheBoxEnclosesTheCloud)
{
    mivoDLAGeometryNode* node = dla(300, 2, 9);
    const Cloud cloud = build(node);
    // Starts inverted, so the first point replaces every bound.
    mivoVector4 lo(1e9f, 1e9f, 1e9f, 1), hi(-1e9f, -1e9f, -1e9f, 1);
    for (size_t i = 0; i < 300; ++i)
    {
        lo.set(std::min(lo.x, cloud.positions[4 * i]), std::min(lo.y, cloud.positions[4 * i + 1]),
               std::min(lo.z, cloud.positions[4 * i + 2]), 1);
        hi.set(std::max(hi.x, cloud.positions[4 * i]), std::max(hi.y, cloud.positions[4 * i + 1]),
               std::max(hi.z, cloud.positions[4 * i + 2]), 1);
    }
    // Compared exactly: the box has to come from the very floats in the stream, with no margin
    // added. Corner 0 holds the minima and corner 6 the maxima.
    EXPECT_EQ(node->ownBox().corners[0].x, lo.x);
    EXPECT_EQ(node->ownBox().corners[0].z, lo.z);
    EXPECT_EQ(node->ownBox().corners[6].y, hi.y);
    // A type 2 cloud leaves the plane; a flat one would have a lowest z of 0.
    EXPECT_LT(lo.z, 0.0f);
}

// A grid allocated at exactly size^d cells: the sanitizer catches any read
// beyond it. Growing far more points than the small grid's disc holds drives
// the launch radius to its cap, where the neighbour test reaches the edge.
TEST(DlaGeneratorTest, WalkersStayInsideASmallGridFilledToTheBrim)
{
    constexpr int32_t size = 16;
    {
        std::vector<uint32_t> grid(size * size);
        mivoComplexDlaGenerator generator(grid.data(), size, 'R');
        for (char mode : {'R', 'L', 'S'})
        {
            // One grid and one generator serve every mode, so reset has to clear the previous
            // aggregate. If it were still taken as started, growList would add no new seed and the
            // list would hold 150 points instead of 151.
            generator.reset();
            generator.mode = mode;
            std::vector<std::complex<float>> list;
            generator.growList(list, 150);
            // The seed plus 150 grown points. A disc of radius 6 covers only 113 cells, so some
            // points must share a cell, and growth has to end even when the disc is full.
            EXPECT_EQ(list.size(), 151u);
            // Positions are cells over size - 2, hence the factor 14 for size 16, against 254 for
            // the node's clouds. The capped radius of 6 is size / 2 - 2.
            EXPECT_LE(generator.radius, 6);
            for (const auto& p : list)
                EXPECT_LE(std::abs(p) * 14.0f, 6.0f + 1e-4f) << mode;
        }
    }
    {
        std::vector<uint32_t> grid(size * size * size);
        mivoQuaternionDlaGenerator generator(grid.data(), size, 'R');
        for (char mode : {'R', 'L', 'P'})
        {
            generator.reset();
            generator.mode = mode;
            std::vector<mivoQuaternion> list;
            generator.growList(list, 400);
            EXPECT_EQ(list.size(), 401u);
            EXPECT_LE(generator.radius, 6);
            for (const auto& p : list)
            {
                EXPECT_LE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) * 14.0f, 6.0f + 1e-4f) << mode;
                // The list form leaves w at 0, unlike the node's position stream, where it is 1.
                EXPECT_EQ(p.w, 0.0f);
            }
        }
    }
}

// Every motion grows the aggregate it grew when each step scanned the grid
// cells around the walker: the same random sequence, the same points, the
// same final radius. Among them grids whose launch radius reaches its cap.
TEST(DlaGeneratorTest, EveryMotionGrowsTheAggregateOfTheCellScan)
{
    const struct
    {
        int32_t dimensions;
        char mode;
        int32_t size;
        int32_t count;
        const char* digest;
        int32_t radius;
    } kCases[] = {
        {2, 'R', 256, 4000, "68a3d29ed9482e60b3a3abeeddeb4297", 126},
        {2, 'L', 256, 4000, "f886f38bafd02356cdbda23bd1ec29fa", 100},
        {2, 'S', 256, 4000, "431c639ca2e5ffc9b47a4d0d43cf3971", 106},
        {2, 'R', 16, 150, "68525214de22723342c4abd08fbd599e", 6},
        {2, 'L', 16, 150, "3601b7e28b5b4f926505955fbfed81c7", 6},
        {2, 'S', 16, 150, "ea6f031101f521fd1a75649e16324157", 6},
        {3, 'R', 256, 2000, "cbe94b97b3395e17349f5c59930658dc", 34},
        {3, 'R', 64, 3000, "01cfc1802498e47278c2f16de7fea266", 30},
        {3, 'L', 64, 3000, "62c69d968eb8a988b384eff4ecd463ea", 30},
        {3, 'P', 64, 3000, "f1742259eab70e308bea2eec525fb8ac", 30},
        {3, 'R', 16, 400, "c81725455e7103e9cb37ac83170cfcaa", 6},
        {3, 'L', 16, 400, "acdbc8b2d6d64f7f95dd9d7c57ff1bad", 6},
        {3, 'P', 16, 400, "32b1cce883c3d3fae733b9a2c837ee87", 6},
    };
    const auto grow = [](auto& generator, auto& list, int32_t count)
    {
        // Seeded before growing, so each digest depends only on its row's settings and this one
        // sequence.
        generator.random.setSeed(11);
        generator.growList(list, count);
        mivoDigest out;
        // The list includes the seed point, so a count of 4000 hashes 4001 entries.
        md5Digest(list.data(), static_cast<int>(list.size() * sizeof(list[0])), out);
        return out.toHexString();
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::to_string(c.dimensions) + "D " + c.mode + " size " + std::to_string(c.size));
        // Computed in size_t: the 256-cell cube has 16777216 cells, which take 64 MiB as 32-bit
        // values.
        size_t cells = size_t(c.size) * size_t(c.size);
        if (c.dimensions == 3)
            cells *= size_t(c.size);
        // Zeroed lazily: the walks touch a small part of the largest grid.
        const std::unique_ptr<uint32_t, decltype(&std::free)> grid(
            static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t))), &std::free);
        // calloc returns null when it fails; the assertion ends the test before a generator gets
        // the pointer. The memory goes back through free, as calloc requires.
        ASSERT_NE(grid, nullptr);
        if (c.dimensions == 2)
        {
            mivoComplexDlaGenerator generator(grid.get(), c.size, c.mode);
            std::vector<std::complex<float>> list;
            EXPECT_EQ(grow(generator, list, c.count), c.digest);
            // Valid only after grow has run, since the radius changes as the aggregate spreads.
            EXPECT_EQ(generator.radius, c.radius);
        }
        else
        {
            mivoQuaternionDlaGenerator generator(grid.get(), c.size, c.mode);
            std::vector<mivoQuaternion> list;
            EXPECT_EQ(grow(generator, list, c.count), c.digest);
            EXPECT_EQ(generator.radius, c.radius);
        }
    }
}

// The list form and the stream form of one seed place the same points; a
// second call continues the aggregate without a second seed.
TEST(DlaGeneratorTest, ListAndStreamsGrowTheSameAggregate)
{
    constexpr int32_t size = 64;
    std::vector<uint32_t> gridA(size * size), gridB(size * size);
    mivoComplexDlaGenerator a(gridA.data(), size, 'R'), b(gridB.data(), size, 'R');
    a.random.setSeed(5);
    b.random.setSeed(5);
    std::vector<std::complex<float>> list;
    // The first call places the seed and 19 points, the second 20 more: 40 in all. growInto counts
    // the seed in its number, so it is asked for 40 at once.
    a.growList(list, 19);
    a.growList(list, 20);
    std::vector<float> positions(4 * 40), normals(4 * 40);
    b.growInto(40, positions.data(), normals.data());
    ASSERT_EQ(list.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
    {
        EXPECT_EQ(list[i].real(), positions[4 * i]) << i;
        EXPECT_EQ(list[i].imag(), positions[4 * i + 1]) << i;
    }
    // Equal points are not enough: both forms must also leave the same marks in their grids, or
    // growth continued from them could part ways.
    EXPECT_EQ(gridA, gridB);
}
} // namespace
