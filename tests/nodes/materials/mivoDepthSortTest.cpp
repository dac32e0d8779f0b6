#include "nodes/materials/mivoDepthSort.h"

#include "core/mivoRandom.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
std::vector<uint32_t> identityOrder(size_t n)
{
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

std::vector<uint32_t> radixSorted(const std::vector<uint16_t>& keys, const std::vector<float>& depths, uint32_t lo,
                                  uint32_t hi)
{
    std::vector<uint32_t> order = identityOrder(keys.size());
    std::vector<uint32_t> scratch(keys.size() + 1);
    radixSortByDepth(order.data(), scratch.data(), keys.data(), depths.data(), lo, hi, 0);
    return order;
}

TEST(DepthSort, KeyDigitsAreHighByteLowByteThenNone)
{
    struct Case
    {
        uint16_t key;
        int level;
        int digit;
    } const cases[] = {
        {0x1234, 0, 0x12}, {0x1234, 1, 0x34}, {0x1234, 2, 0}, {0xFFFF, 0, 255},
        {0xFFFF, 1, 255},  {0x00FF, 0, 0},    {0x0100, 0, 1}, {0x0100, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(depthKeyDigit(c.key, c.level), c.digit) << std::hex << c.key << " level " << c.level;
}

TEST(DepthSort, ScaledDepthsKeepTheirLow16BitsThroughA64BitInteger)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float scaled;
        uint16_t key;
    } const cases[] = {
        {0.0f, 0},
        {65535.9f, 65535},
        {65536.0f, 0}, // past the near plane: wraps
        {-0.9f, 0},    // truncation toward zero
        {-1.5f, 0xFFFF},
        {-65535.13f, 1}, // a depth of 2000, past the far plane
        {70000.0f, 70000 & 0xFFFF},
        {1e30f, 0xFFFF}, // saturates at the largest 64-bit integer
        {-1e30f, 0},
        {kInfinity, 0xFFFF},
        {-kInfinity, 0},
        {std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(depthKeyBits(c.scaled), c.key) << c.scaled;
}

TEST(DepthSort, InsertionSortPutsLargerDepthsFirstAndKeepsTiesInOrder)
{
    const std::vector<float> depths = {1.0f, 3.0f, 2.0f, 3.0f, 0.5f, 2.0f};
    std::vector<uint32_t> order = identityOrder(depths.size());
    insertionSortByDepth(order.data(), depths.data(), 0, 6);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 2, 5, 0, 4}));

    // Only the range moves.
    order = identityOrder(depths.size());
    insertionSortByDepth(order.data(), depths.data(), 2, 5);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 3, 2, 4, 5}));
}

TEST(DepthSort, RadixSortTable)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> keys;
        std::vector<float> depths;
        uint32_t lo;
        uint32_t hi;
        std::vector<uint32_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty range", {5, 1, 3}, {0, 0, 0}, 1, 1, {0, 1, 2}});
    cases.push_back({"single entry", {5, 1, 3}, {0, 0, 0}, 1, 2, {0, 1, 2}});

    // 33 equal keys fall into one bucket at every level and keep their order,
    // whatever their depths say.
    {
        Case c{"33 equal keys", std::vector<uint16_t>(33, 0x4242), {}, 0, 33, identityOrder(33)};
        for (int i = 0; i < 33; ++i)
            c.depths.push_back(float(i));
        cases.push_back(c);
    }
    // 32 equal keys are ordered by depth, larger first; equal depths keep
    // their order (items 0 and 1 are both at depth 0).
    {
        Case c{"32 equal keys", std::vector<uint16_t>(32, 0x4242), {}, 0, 32, {}};
        c.depths.push_back(0.0f);
        for (int i = 1; i < 32; ++i)
            c.depths.push_back(float(i - 1));
        for (uint32_t i = 31; i >= 2; --i)
            c.expected.push_back(i);
        c.expected.insert(c.expected.end(), {0, 1});
        cases.push_back(c);
    }
    // 0x0100 and 0x00FF differ in the high byte only: the first level puts
    // every 0x00FF (bucket 0) before every 0x0100 (bucket 1).
    {
        Case c{"0x0100 against 0x00FF", {}, std::vector<float>(40, 0.0f), 0, 40, {}};
        for (uint32_t i = 0; i < 40; ++i)
            c.keys.push_back(i % 2 == 0 ? 0x0100 : 0x00FF);
        for (uint32_t i = 1; i < 40; i += 2)
            c.expected.push_back(i);
        for (uint32_t i = 0; i < 40; i += 2)
            c.expected.push_back(i);
        cases.push_back(c);
    }
    // The low byte orders within a high-byte bucket; groups of up to 32
    // equal keys end ordered by depth.
    {
        Case c{"two levels", {}, {}, 0, 36, {}};
        for (uint32_t i = 0; i < 36; ++i)
        {
            c.keys.push_back(static_cast<uint16_t>(0x0700 | (i % 3)));
            c.depths.push_back(float(i));
        }
        for (uint32_t rest = 0; rest < 3; ++rest)
            for (int i = 35; i >= 0; --i)
                if (uint32_t(i) % 3 == rest)
                    c.expected.push_back(uint32_t(i));
        cases.push_back(c);
    }
    // Positions outside lo .. hi never move.
    {
        Case c{"inner range", {}, std::vector<float>(50, 0.0f), 5, 45, identityOrder(50)};
        for (uint32_t i = 0; i < 50; ++i)
            c.keys.push_back(static_cast<uint16_t>(1000 - i));
        std::reverse(c.expected.begin() + 5, c.expected.begin() + 45);
        cases.push_back(c);
    }

    for (const Case& c : cases)
        EXPECT_EQ(radixSorted(c.keys, c.depths, c.lo, c.hi), c.expected) << c.what;
}

TEST(DepthSort, RadixSortOrdersAnyKeysAscending)
{
    mivoRandom random(11);
    std::vector<uint16_t> keys;
    std::vector<float> depths;
    for (int i = 0; i < 3000; ++i)
    {
        // Few distinct high bytes, so that buckets of every size occur.
        keys.push_back(static_cast<uint16_t>((random.nextInt(6) << 8) | random.nextInt(256)));
        depths.push_back(random.nextFloat(10.0f));
    }
    const std::vector<uint32_t> order = radixSorted(keys, depths, 0, 3000);
    std::vector<uint32_t> sortedItems = order;
    std::sort(sortedItems.begin(), sortedItems.end());
    EXPECT_EQ(sortedItems, identityOrder(3000));
    for (size_t i = 1; i < order.size(); ++i)
    {
        ASSERT_LE(keys[order[i - 1]], keys[order[i]]) << "position " << i;
        if (keys[order[i - 1]] == keys[order[i]])
        {
            ASSERT_GE(depths[order[i - 1]], depths[order[i]]) << "position " << i;
        }
    }
}

// Triangles in a mesh of their own, seen by views placed in the scene.
class TriangleDepthSort : public mivoDagFixture
{
protected:
    TriangleDepthSort() : m_positions("position", eMivoStorageOwned, 0), m_indices("triangles", eMivoStorageOwned, 0) {}

    // One triangle per entry, centred at (0, 0, z) with corners 1 apart.
    void setTriangles(const std::vector<float>& zs, int extraIndices = 0)
    {
        float* p = m_positions.lock(static_cast<int32_t>(3 * zs.size()), true);
        for (size_t t = 0; t < zs.size(); ++t)
        {
            const float corners[3][3] = {{-1, -1, zs[t]}, {1, -1, zs[t]}, {0, 2, zs[t]}};
            for (int k = 0; k < 3; ++k)
            {
                float* v = p + 4 * (3 * t + k);
                v[0] = corners[k][0];
                v[1] = corners[k][1];
                v[2] = corners[k][2];
                v[3] = 1.0f;
            }
        }
        m_positions.unlock();
        const int32_t count = static_cast<int32_t>(3 * zs.size()) + extraIndices;
        uint32_t* indices = m_indices.lock(count, true);
        for (int32_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint32_t>(i) % static_cast<uint32_t>(3 * zs.size());
        m_indices.unlock();
    }

    std::vector<uint32_t> indices()
    {
        const uint32_t* p = m_indices.lock(m_indices.count(), false);
        return std::vector<uint32_t>(p, p + m_indices.count());
    }

    // The triangles in index-stream order, as their first index / 3.
    std::vector<uint32_t> triangleOrder()
    {
        std::vector<uint32_t> order;
        const std::vector<uint32_t> all = indices();
        for (size_t i = 0; i + 2 < all.size(); i += 3)
            order.push_back(all[i] / 3);
        return order;
    }

    // A view at the point looking down -Z.
    void placeView(float x, float y, float z)
    {
        mivoMatrix world;
        world.setTranslation(mivoVector4(x, y, z, 1.0f));
        m_view.setWorldMatrix(world);
    }

    mivoDepthSortBuffers m_buffers;
    mivoVertexStream m_positions;
    mivoIndexStream m_indices;
    mivoView m_view{nullptr};
};

TEST_F(TriangleDepthSort, TrianglesGoBackToFrontForTheView)
{
    setTriangles({0.0f, -5.0f, 3.0f, -2.0f});
    placeView(0.0f, 0.0f, 10.0f);
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(triangleOrder(), (std::vector<uint32_t>{1, 3, 0, 2}));
    // Each triangle keeps its corners in their order.
    EXPECT_EQ(indices(), (std::vector<uint32_t>{3, 4, 5, 9, 10, 11, 0, 1, 2, 6, 7, 8}));
    EXPECT_TRUE(m_indices.isDirty());
    EXPECT_EQ(m_buffers.capacity(), 4u);

    // A view from below, looking up +Z, reverses the order.
    mivoMatrix turned;
    turned.m[0] = -1.0f;
    turned.m[10] = -1.0f;
    turned.setTranslation(mivoVector4(0.0f, 0.0f, -10.0f, 1.0f));
    m_view.setWorldMatrix(turned);
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(triangleOrder(), (std::vector<uint32_t>{2, 0, 3, 1}));
}

TEST_F(TriangleDepthSort, WithoutAViewEveryDepthIsZeroAndTheOrderStays)
{
    // More than 32 triangles take the bucket passes, fewer the insertion sort.
    for (size_t count : {5u, 40u})
    {
        std::vector<float> zs;
        for (size_t t = 0; t < count; ++t)
            zs.push_back(float(t) * 3.0f - 20.0f);
        setTriangles(zs);
        const std::vector<uint32_t> before = indices();
        sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, nullptr);
        EXPECT_EQ(indices(), before) << count;
    }
}

TEST_F(TriangleDepthSort, IndicesPastTheLastWholeTriangleStayWhereTheyAre)
{
    setTriangles({-1.0f, 4.0f, -3.0f}, 2);
    std::vector<uint32_t> before = indices();
    ASSERT_EQ(before.size(), 11u);
    placeView(0.0f, 0.0f, 10.0f);
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    const std::vector<uint32_t> after = indices();
    ASSERT_EQ(after.size(), 11u);
    EXPECT_EQ(triangleOrder(), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(after[9], before[9]);
    EXPECT_EQ(after[10], before[10]);
}

TEST_F(TriangleDepthSort, TheEyeIsBroughtIntoTheParentsSpace)
{
    // The parent mirrors z and moves the mesh 100 along it: in the mesh's
    // space the eye sits at z 90 looking down +Z, so the triangle at z 3 is
    // the farther one.
    mivoTransformNode* parent = add<mivoTransformNode>("parent", m_world);
    mivoTestShapeNode* child = shape("child", parent);
    setVector(parent, "s", -1.0f, 1.0f, -1.0f);
    setVector(parent, "t", 0.0f, 0.0f, 100.0f);
    setTriangles({0.0f, 3.0f});
    placeView(0.0f, 0.0f, 10.0f);

    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, child->dagPath(), &m_view);
    EXPECT_EQ(triangleOrder(), (std::vector<uint32_t>{1, 0}));

    // Seen without the parent, the triangle at z 0 is the farther one.
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(triangleOrder(), (std::vector<uint32_t>{0, 1}));
}

TEST_F(TriangleDepthSort, KeysBeyondTheFarPlaneWrapAround)
{
    // More than 32 triangles, so that keys decide: depth 2000 wraps to key 1
    // (drawn first), depth 1100 to key 58983, above the 32767 of depth 500,
    // so it is drawn after the nearer triangles.
    std::vector<float> zs = {10.0f - 1100.0f, 10.0f - 2000.0f};
    zs.resize(34, 10.0f - 500.0f);
    setTriangles(zs);
    placeView(0.0f, 0.0f, 10.0f);
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    std::vector<uint32_t> expected = {1};
    for (uint32_t t = 2; t < 34; ++t)
        expected.push_back(t);
    expected.push_back(0);
    EXPECT_EQ(triangleOrder(), expected);
}

TEST_F(TriangleDepthSort, ATriangleNamingAMissingVertexLeavesTheStreamUnsorted)
{
    setTriangles({0.0f, -5.0f});
    uint32_t* p = m_indices.lock(6, true);
    p[4] = 6;
    m_indices.unlock();
    const std::vector<uint32_t> before = indices();
    placeView(0.0f, 0.0f, 10.0f);
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(indices(), before);
    EXPECT_EQ(logCount("names a vertex past the positions"), 1);
}

TEST_F(TriangleDepthSort, MissingStreamsChangeNothing)
{
    setTriangles({0.0f, -5.0f});
    const std::vector<uint32_t> before = indices();
    placeView(0.0f, 0.0f, 10.0f);
    sortTrianglesByDepth(m_buffers, nullptr, &m_indices, nullptr, &m_view);
    sortTrianglesByDepth(m_buffers, &m_positions, nullptr, nullptr, &m_view);
    EXPECT_EQ(indices(), before);
    EXPECT_EQ(m_buffers.capacity(), 0u);
}

TEST_F(TriangleDepthSort, BuffersGrowOnlyAndReleaseEmptiesThem)
{
    placeView(0.0f, 0.0f, 10.0f);
    setTriangles(std::vector<float>(7, 0.0f));
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(m_buffers.capacity(), 7u);
    setTriangles(std::vector<float>(3, 0.0f));
    sortTrianglesByDepth(m_buffers, &m_positions, &m_indices, nullptr, &m_view);
    EXPECT_EQ(m_buffers.capacity(), 7u);
    m_buffers.release();
    EXPECT_EQ(m_buffers.capacity(), 0u);
    EXPECT_EQ(m_buffers.order(), nullptr);
}
} // namespace
