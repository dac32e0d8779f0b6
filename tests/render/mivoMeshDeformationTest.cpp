/*
 * Checks mesh skinning by running the engine's deformer on small vertex arrays and comparing the
 * result with a plain double precision version or with numbers worked out by hand. The random test
 * copies one vertex set, skins one copy each way and compares float by float, so both ways must
 * start from the same bones and data. The cases worked out by hand add what random data would
 * hardly reach: vertices that no bone moves and normals that sum to nothing. Each test that
 * deforms registers the kernel first.
 */
#include "render/mivoMeshDeformation.h"

#include "core/mivoRandom.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Positions and normals take four floats a vertex, weights and bone indices one float per
// influence. Influence j of vertex i sits at i * influences + j: with 4 influences, the second
// weight of vertex 2 is element 9.
struct Vertices
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> weights;
    std::vector<float> boneIndices;
};

// Skinning computed the plain way, in double precision: each influence moves
// the point by its bone and the normal by the bone's rotation.
void referenceSkinning(const std::vector<mivoMatrix>& bones, Vertices& v, int32_t influences)
{
    const size_t count = v.positions.size() / 4;
    for (size_t i = 0; i < count; ++i)
    {
        double p[3] = {0, 0, 0};
        double n[3] = {0, 0, 0};
        for (int32_t j = 0; j < influences; ++j)
        {
            const double weight = v.weights[i * influences + j];
            const float boneValue = v.boneIndices[i * influences + j];
            // The range is checked on the float, before the cast, because converting -1 to size_t
            // is undefined. With 5 bones, -1 and 5 are skipped; their weight is dropped, not
            // shared out among the other influences.
            if (boneValue < 0 || boneValue >= static_cast<float>(bones.size()))
                continue;
            const mivoMatrix& m = bones[static_cast<size_t>(boneValue)];
            // The normal needs the rotation without the bone's scale, which reaches 1.4 along x in
            // someBones(5).
            const mivoMatrix r = m.orthonormalized();
            for (int c = 0; c < 3; ++c)
            {
                // Points are rows here: elements 12 to 14 hold the translation and 4 * k + c is
                // row k, column c. The normal's sum starts at 0 instead, since a direction does
                // not move.
                double moved = m.m[12 + c];
                double turned = 0;
                for (int k = 0; k < 3; ++k)
                {
                    moved += static_cast<double>(v.positions[4 * i + k]) * m.m[4 * k + c];
                    turned += static_cast<double>(v.normals[4 * i + k]) * r.m[4 * k + c];
                }
                p[c] += moved * weight;
                n[c] += turned * weight;
            }
        }
        // The weights need not add up to 1, so the blended normal is brought back to length 1
        // while the point keeps its plain sum. The length must not be 0, which is why
        // randomVertices gives every vertex one bone from the list.
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; ++c)
        {
            // Written only after all influences are summed, since each bone must move the original
            // point and not the result of the bone before it.
            v.positions[4 * i + c] = static_cast<float>(p[c]);
            v.normals[4 * i + c] = static_cast<float>(n[c] / length);
        }
        v.positions[4 * i + 3] = 1.0f;
    }
}

// The fixed seed makes a failure repeatable. The bone count must be at least 1, because the first
// influence takes i % bones.
Vertices randomVertices(int32_t count, int32_t influences, int32_t bones)
{
    mivoRandom random(7);
    Vertices v;
    for (int32_t i = 0; i < count; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            v.positions.push_back(random.uniform(-5.0f, 5.0f));
            v.normals.push_back(random.uniform(-0.5f, 0.5f));
        }
        v.positions.push_back(1.0f);
        v.normals.push_back(0.0f);
        for (int32_t j = 0; j < influences; ++j)
        {
            v.weights.push_back(random.nextFloat(1.0f));
            // Mostly real bones; some "no bone" and some past the list.
            const int32_t pick = static_cast<int32_t>(random.nextInt(static_cast<uint32_t>(bones + 2))) - 1;
            // With 5 bones, vertex 7 gets bone 2 as its first influence. The random pick is drawn
            // for that influence too and then dropped.
            v.boneIndices.push_back(static_cast<float>(j == 0 ? i % bones : pick));
        }
    }
    return v;
}

std::vector<mivoMatrix> someBones(int32_t count)
{
    std::vector<mivoMatrix> bones;
    for (int32_t b = 0; b < count; ++b)
    {
        mivoMatrix m;
        m.rotateZ(0.3f * static_cast<float>(b));
        // Scaling x alone makes a bone's matrix differ from its rotation, so normals turned by the
        // wrong one would show. Bone 3 turns by 0.9 radians, scales x by 1.3 and moves by (3, -6,
        // 0.5).
        m.scale(1.0f + 0.1f * static_cast<float>(b), 1.0f, 1.0f);
        m.translate(static_cast<float>(b), -2.0f * static_cast<float>(b), 0.5f);
        bones.push_back(m);
    }
    return bones;
}
} // namespace

TEST(MeshDeformation, TasksSplitTheVerticesInMultiplesOfFour)
{
    EXPECT_EQ(mivoMeshDeformation::verticesPerTask(4), 1024);
    EXPECT_EQ(mivoMeshDeformation::verticesPerTask(8), 512);
    EXPECT_EQ(mivoMeshDeformation::verticesPerTask(12), 340);
    EXPECT_EQ(mivoMeshDeformation::verticesPerTask(4096), 4);
}

// The 37 vertices of 8 influences fit into one task of 512 and leave one vertex over after nine
// groups of four.
TEST(MeshDeformation, WorkerResultMatchesTheReference)
{
    mivoMeshDeformation::registerKernel();
    // 5000 vertices of 4 influences make five tasks, the last of 904.
    for (const auto& [count, influences] : {std::pair{5000, 4}, std::pair{37, 8}})
    {
        SCOPED_TRACE(std::to_string(count) + " vertices");
        const std::vector<mivoMatrix> bones = someBones(5);
        Vertices deformed = randomVertices(count, influences, 5);
        // Copied before either skinning runs, as both write over their input.
        Vertices expected = deformed;
        referenceSkinning(bones, expected, influences);
        mivoMeshDeformation::deform(bones, deformed.positions.data(), deformed.normals.data(), count,
                                    deformed.weights.data(), deformed.boneIndices.data(), influences);
        for (size_t i = 0; i < deformed.positions.size(); ++i)
        {
            ASSERT_NEAR(deformed.positions[i], expected.positions[i], 1e-4f) << "position float " << i;
            // The fourth float is compared too: the reference never writes it, so the deformer
            // must leave it at 0.
            ASSERT_NEAR(deformed.normals[i], expected.normals[i], 1e-4f) << "normal float " << i;
        }
    }
}

TEST(MeshDeformation, BoneIndicesOutsideTheListContributeNothing)
{
    mivoMeshDeformation::registerKernel();
    mivoMatrix lift;
    lift.translate(0, 10, 0);
    Vertices v;
    v.positions = {1, 2, 3, 1};
    v.normals = {0, 0, 1, 0};
    v.weights = {0.5f, 0.25f, 0.25f, 1.0f};
    v.boneIndices = {0, -1, 1, 2}; // 1 and 2 lie past a one-bone list
    mivoMeshDeformation::deform({lift}, v.positions.data(), v.normals.data(), 1, v.weights.data(), v.boneIndices.data(),
                                4);
    // Only bone 0 counts: (1, 2 + 10, 3) times 0.5 is (0.5, 6, 1.5). The normal shrinks to 0.5 as
    // well and is then brought back to length 1.
    EXPECT_FLOAT_EQ(v.positions[0], 0.5f);
    EXPECT_FLOAT_EQ(v.positions[1], 6.0f);
    EXPECT_FLOAT_EQ(v.positions[2], 1.5f);
    EXPECT_FLOAT_EQ(v.normals[2], 1.0f);

    // No vertices: nothing is posted, nothing divides by zero.
    mivoMeshDeformation::deform({lift}, nullptr, nullptr, 0, nullptr, nullptr, 0);
}

TEST(MeshDeformation, AVertexNoBoneMovesKeepsItsPlaceAndNormal)
{
    mivoMeshDeformation::registerKernel();
    mivoMatrix lift;
    lift.translate(0, 10, 0);
    // NaN compares false with everything, so a check that only rejects indices below 0 or past the
    // end would let it through. It has to count as no bone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<float> boneIndices;
        std::vector<float> weights;
        std::vector<float> position; // x, y, z afterwards
        std::vector<float> normal;
    };
    // The list holds one bone, index 0. When no influence names it, the vertex stays at (1, 2, 3)
    // instead of falling to the origin, which is what a sum over no bones would give.
    const Case cases[] = {
        {"no bones", {-1, -1, -1, -1}, {1, 0, 0, 0}, {1, 2, 3}, {0, 0.6f, 0.8f}},
        {"bones past the list", {1, 2, 7, -2}, {0.5f, 0.5f, 0, 0}, {1, 2, 3}, {0, 0.6f, 0.8f}},
        {"no number", {nan, -1, -1, -1}, {1, 0, 0, 0}, {1, 2, 3}, {0, 0.6f, 0.8f}},
        // A real bone weighed at 0 moves the point to its sum, the origin,
        // and leaves the normal nothing to point along.
        {"weight 0", {0, -1, -1, -1}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0.6f, 0.8f}},
        // An index truncates to its bone.
        {"index -0.5", {-0.5f, -1, -1, -1}, {1, 0, 0, 0}, {1, 12, 3}, {0, 0.6f, 0.8f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Built anew for each case, because deform writes its result into these arrays.
        std::vector<float> position = {1, 2, 3, 1};
        std::vector<float> normal = {0, 0.6f, 0.8f, 0};
        mivoMeshDeformation::deform({lift}, position.data(), normal.data(), 1, test.weights.data(),
                                    test.boneIndices.data(), 4);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_FLOAT_EQ(position[c], test.position[c]) << c;
            EXPECT_FLOAT_EQ(normal[c], test.normal[c]) << c;
        }
        EXPECT_FLOAT_EQ(position[3], 1.0f);
    }
}
