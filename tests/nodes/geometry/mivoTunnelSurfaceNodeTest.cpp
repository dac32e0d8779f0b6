#include "nodes/geometry/mivoTunnelSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct Tube
{
    std::vector<float> position, normal, tangent, texCoord;
    std::vector<uint32_t> indices;
    int32_t drawEnd = -1;
    int32_t mode = -1;

    const float* at(const std::vector<float>& stream, int32_t columns, int32_t row, int32_t column) const
    {
        return stream.data() + 4 * (row * columns + column);
    }
};

class TunnelTest : public mivoDagFixture
{
protected:
    TunnelTest() : m_set("path", &m_scene) { m_set.setId(900); }

    mivoTunnelSurfaceNode* tunnel()
    {
        return add<mivoTunnelSurfaceNode>("tunnel" + std::to_string(m_count++), m_world);
    }

    // A transform at (x, y, z), a member of the path set.
    void member(float x, float y, float z)
    {
        mivoTransformNode* place = add<mivoTransformNode>("member" + std::to_string(m_members), m_world);
        setVector(place, "t", x, y, z);
        mivoStatus status;
        place->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[" + std::to_string(m_members++) + "]"));
        ASSERT_TRUE(status.ok());
    }

    void follow(mivoTunnelSurfaceNode* node)
    {
        mivoStatus status;
        m_set.findAttribute("pcnr").connect(status, node->findAttribute("pcnr"));
        ASSERT_TRUE(status.ok());
    }

    static Tube build(mivoTunnelSurfaceNode* node)
    {
        mivoMesh* mesh = node->outputMesh();
        Tube t;
        t.position = readStream(mesh->findVertexStream("position"));
        t.normal = readStream(mesh->findVertexStream("normal"));
        t.tangent = readStream(mesh->findVertexStream("tangent"));
        t.texCoord = readStream(mesh->findVertexStream("texCoord0"));
        mivoIndexStream* triangles = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
        EXPECT_NE(triangles, nullptr);
        int32_t first = -1;
        triangles->drawRange(first, t.drawEnd, t.mode);
        if (triangles->count() > 0)
        {
            const uint32_t* i = triangles->lock(triangles->count(), false);
            t.indices.assign(i, i + triangles->count());
        }
        return t;
    }

    mivoObjectSetNode m_set;
    int32_t m_count = 0;
    int32_t m_members = 0;
};

// Without a path: a tube of radius 1 around the z axis from 0 to 1 on a
// 20 x 20 grid, its normals pointing in, the first and last rows on top of
// each other, texture coordinates (u, t).
TEST_F(TunnelTest, TheDefaultTubeRunsAlongZ)
{
    const Tube t = build(tunnel());
    ASSERT_EQ(t.position.size(), 4u * 400);
    ASSERT_EQ(t.indices.size(), 2166u);
    EXPECT_EQ(t.drawEnd, 2166);
    EXPECT_EQ(t.mode, 4);
    for (int32_t r = 0; r < 20; ++r)
        for (int32_t c = 0; c < 20; ++c)
        {
            SCOPED_TRACE(testing::Message() << r << ", " << c);
            const float* p = t.at(t.position, 20, r, c);
            const float* n = t.at(t.normal, 20, r, c);
            const float* uv = t.at(t.texCoord, 20, r, c);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0f, 1e-5f);
            EXPECT_NEAR(p[2], static_cast<float>(c) / 19.0f, 1e-5f);
            EXPECT_NEAR(n[0], -p[0], 5e-3f);
            EXPECT_NEAR(n[1], -p[1], 5e-3f);
            EXPECT_NEAR(n[2], 0.0f, 5e-3f);
            EXPECT_EQ(n[3], 0.0f);
            EXPECT_NEAR(uv[0], static_cast<float>(r) / 19.0f, 1e-5f);
            EXPECT_NEAR(uv[1], static_cast<float>(c) / 19.0f, 1e-5f);
        }
    for (int32_t c = 0; c < 20; ++c)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(t.at(t.position, 20, 0, c)[k], t.at(t.position, 20, 19, c)[k], 1e-5f);
    // The first cell's two triangles.
    EXPECT_EQ(std::vector<uint32_t>(t.indices.begin(), t.indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 21, 0, 21, 20}));
}

// Texture coordinates: scaled by "uts" and "vts", and once more by the
// scale over the range with "nuvs".
TEST_F(TunnelTest, TextureCoordinatesFollowTheScales)
{
    const struct
    {
        int32_t normalize;
        float uScale, uEnd;
        float expected; // tu of the last row
    } kCases[] = {{0, 2.0f, 1.0f, 2.0f}, {1, 2.0f, 1.0f, 4.0f}, {1, 2.0f, 0.5f, 0.5f * 2.0f * 2.0f / 0.5f}};
    for (const auto& c : kCases)
    {
        auto* node = tunnel();
        setInt(node, "nuvs", c.normalize);
        setFloat(node, "uts", c.uScale);
        setFloat(node, "ue", c.uEnd);
        const Tube t = build(node);
        EXPECT_NEAR(t.at(t.texCoord, 20, 19, 0)[0], c.expected, 1e-5f);
    }
}

// A reversed range runs the rows the other way and takes the tangent
// towards smaller u.
TEST_F(TunnelTest, AReversedRangeTurnsTheTangent)
{
    const Tube forward = build(tunnel());
    auto* node = tunnel();
    setFloat(node, "us", 1.0f);
    setFloat(node, "ue", 0.0f);
    const Tube backward = build(node);
    for (int32_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(backward.at(backward.position, 20, 19, 3)[k], forward.at(forward.position, 20, 0, 3)[k], 1e-5f);
        EXPECT_NEAR(backward.at(backward.tangent, 20, 5, 3)[k], -forward.at(forward.tangent, 20, 14, 3)[k], 5e-3f);
    }
}

// Members at z 0, 1 and 3: the curve time is the normalised length, so the
// middle member lies at 1/3, and the tube passes through every member.
TEST_F(TunnelTest, ThePathRunsThroughTheMembers)
{
    member(0.0f, 0.0f, 0.0f);
    member(0.0f, 0.0f, 1.0f);
    member(0.0f, 0.0f, 3.0f);
    auto* node = tunnel();
    follow(node);
    setInt(node, "vd", 4);
    setFloat(node, "s", 0.5f);
    const Tube t = build(node);
    ASSERT_EQ(node->path().curve(2).keyCount(), 3);
    EXPECT_FLOAT_EQ(node->path().curve(2).key(1)->time(), 1.0f / 3.0f);
    EXPECT_NEAR(node->pathPosition(1.0f / 3.0f).z, 1.0f, 1e-5f);
    // Columns at t 0, 1/3, 2/3, 1: the middle member is column 1, the last
    // member column 3; the circle of radius 0.5 spans the members' y and z
    // axes.
    for (int32_t r = 0; r < 20; ++r)
        for (const auto& [column, z] : {std::pair{1, 1.0f}, std::pair{3, 3.0f}})
        {
            const float* p = t.at(t.position, 4, r, column);
            EXPECT_NEAR(p[0], 0.0f, 1e-5f);
            EXPECT_NEAR(std::hypot(p[1], p[2] - z), 0.5f, 1e-4f);
        }
}

// Fewer than two rows or columns leave the tube empty, with one warning
// per bad grid.
TEST_F(TunnelTest, GridsBelowTwoByTwoAreEmpty)
{
    const int32_t kGrids[][2] = {{0, 0}, {1, 20}, {20, 1}, {-3, 5}};
    for (const auto& grid : kGrids)
    {
        SCOPED_TRACE(testing::Message() << grid[0] << " x " << grid[1]);
        auto* node = tunnel();
        setInt(node, "ud", grid[0]);
        setInt(node, "vd", grid[1]);
        const size_t before = logText().size();
        Tube t = build(node);
        EXPECT_TRUE(t.position.empty());
        EXPECT_TRUE(t.indices.empty());
        EXPECT_EQ(t.drawEnd, 0);
        EXPECT_NE(logText().find("refused", before), std::string::npos);
        // Asked again, the same grid is not reported again.
        setFloat(node, "s", 2.0f);
        const size_t again = logText().size();
        t = build(node);
        EXPECT_EQ(logText().find("refused", again), std::string::npos);
        setInt(node, "ud", 3);
        setInt(node, "vd", 3);
        EXPECT_EQ(build(node).drawEnd, 24);
    }
}
} // namespace
