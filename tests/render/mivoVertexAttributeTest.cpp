/*
 * Checks generated vertex attributes: tangents, particle colours and data, fur lengths, and the
 * streams and quad indices of particle shader data. Most tests build a Mesh from plain arrays,
 * hand its streams to an attribute's generate() and compare the floats of the first generated
 * stream with values worked out by hand, by a second computation or by repeating a random
 * sequence. Streams are told apart by name, such as "position" or "triangles". The Mesh owns the
 * input streams, and the helper generated() takes over the resulting one.
 */
#include "render/mivoVertexAttribute.h"

#include "core/mivoRandom.h"
#include "graph/mivoSurfaceShaderData.h"
#include "media/mivoImage.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTangentVertexAttribute.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// A mesh's streams, owned by the test.
struct Mesh
{
    ~Mesh()
    {
        for (mivoVertexStream* stream : vertices)
            delete stream;
        for (mivoIndexStream* stream : indices)
            delete stream;
    }

    // Takes four floats per vertex, so 12 floats make 3 vertices. The size must be a multiple of
    // four: the count is rounded down, while the copy writes all the floats.
    void add(const char* name, const std::vector<float>& floats, int32_t kind = eMivoStorageOwned)
    {
        auto* stream = new mivoVertexStream(name, kind, 0);
        const int32_t count = static_cast<int32_t>(floats.size() / 4);
        std::copy(floats.begin(), floats.end(), stream->lock(count, true));
        stream->unlock();
        vertices.push_back(stream);
    }

    void addIndices(const char* name, const std::vector<uint32_t>& values)
    {
        auto* stream = new mivoIndexStream(name, eMivoStorageOwned, 0);
        std::copy(values.begin(), values.end(), stream->lock(static_cast<int32_t>(values.size()), true));
        stream->unlock();
        indices.push_back(stream);
    }

    mivoVertexStreams vertices;
    mivoIndexStreams indices;
};

// Runs the generator and takes its first stream's floats.
std::vector<float> generated(mivoVertexAttribute& attribute, const Mesh& mesh)
{
    EXPECT_TRUE(attribute.generate(mesh.vertices, mesh.indices).ok());
    // Success without a stream is a valid result too, as for the particle distance attribute
    // below.
    if (attribute.generatedStreams().empty())
        return {};
    // Takes ownership of the stream, which is deleted on return, after its floats are copied into
    // the result.
    std::unique_ptr<mivoVertexStream> stream(attribute.generatedStreams()[0]);
    EXPECT_EQ(stream->usage(), 1);
    const float* data = stream->lock(stream->count(), false);
    return std::vector<float>(data, data + 4 * stream->count());
}

class mivoVertexAttributeTest : public mivoTestFixture
{
protected:
    mivoTestApp app;
};

TEST_F(mivoVertexAttributeTest, TangentsOnTheWorkerEqualTheInlineComputation)
{
    // A bumpy 40 x 40 grid: 3042 triangles, more than one task of corners.
    const int side = 40;
    mivoRandom random(7);
    std::vector<float> positions, normals, texCoords;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            positions.insert(positions.end(), {float(x), random.uniform(-0.5f, 0.5f), float(y), 1});
            normals.insert(normals.end(), {random.uniform(-0.2f, 0.2f), 1, random.uniform(-0.2f, 0.2f), 0});
            texCoords.insert(texCoords.end(), {x / float(side - 1), y / float(side - 1), 0, 0});
        }
    std::vector<uint32_t> triangles;
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x)
        {
            // Two triangles per cell: for x = 2 and y = 1, i is 42 and they are 42, 43, 82 and 43,
            // 83, 82.
            const uint32_t i = y * side + x;
            triangles.insert(triangles.end(), {i, i + 1, i + side, i + 1, i + side + 1, i + side});
        }
    // The 39 x 39 cells give 9126 indices. This guards the test's purpose should kCornersPerTask
    // grow: a grid that fits one task would not split the work.
    ASSERT_GT(triangles.size(), 3u * mivoTangentVertexAttribute::kCornersPerTask);

    const int32_t n = side * side;
    std::vector<float> inline_(4 * n), worker(4 * n);
    mivoTangentVertexAttribute::calculate(positions.data(), normals.data(), texCoords.data(), n, triangles.data(),
                                          static_cast<int32_t>(triangles.size()), inline_.data(), false);
    mivoTangentVertexAttribute::calculate(positions.data(), normals.data(), texCoords.data(), n, triangles.data(),
                                          static_cast<int32_t>(triangles.size()), worker.data(), true);
    // Compared exactly, not within a tolerance: moving the work to the worker must leave even the
    // rounding of each float unchanged.
    EXPECT_EQ(worker, inline_);

    Mesh mesh;
    mesh.add("position", positions);
    mesh.add("normal", normals);
    mesh.add("texCoord0", texCoords);
    mesh.addIndices("triangles", triangles);
    mivoTangentVertexAttribute attribute;
    EXPECT_EQ(generated(attribute, mesh), inline_);
    const float* t = &inline_[4 * (side + 1)];
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f);
    EXPECT_EQ(t[3], 0.0f);
}

TEST_F(mivoVertexAttributeTest, ATangentComponentWithANegativeTermTakesOneInstead)
{
    // Texture coordinates (0, 0), (0, 1), (1, 0) make every component's first
    // cross-product term negative; it is replaced by 1, so the components are
    // -k.y: x = -2 / sqrt(5), y = 0, z = -1 / sqrt(2), then normalised.
    Mesh mesh;
    mesh.add("position", {0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 1, 1});
    mesh.add("normal", {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
    mesh.add("texCoord0", {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0});
    // Out-of-range and partial triangles from data are skipped.
    mesh.addIndices("triangles", std::vector<uint32_t>{0, 1, 2, 0, 1, 99, 2, 1});
    mivoTangentVertexAttribute attribute;
    const std::vector<float> tangents = generated(attribute, mesh);
    ASSERT_EQ(tangents.size(), 12u);
    // The first two positions coincide, so with (position, u, v) as axes the edges for x are (0,
    // 0, 1) and (2, 1, 0). Their cross product is (-1, 2, 0) with length sqrt(5), hence -2 /
    // sqrt(5). For z the second edge is (1, 1, 0), which gives (-1, 1, 0) with length sqrt(2).
    const float x = -2.0f / std::sqrt(5.0f);
    const float z = -1.0f / std::sqrt(2.0f);
    const float length = std::sqrt(x * x + z * z);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_NEAR(tangents[4 * v], x / length, 1e-6f);
        EXPECT_NEAR(tangents[4 * v + 1], 0.0f, 1e-6f);
        EXPECT_NEAR(tangents[4 * v + 2], z / length, 1e-6f);
    }

    Mesh noTriangles;
    noTriangles.add("position", {0, 0, 0, 1});
    noTriangles.add("normal", {0, 1, 0, 0});
    noTriangles.add("texCoord0", {0, 0, 0, 0});
    mivoTangentVertexAttribute missing;
    EXPECT_TRUE(missing.generate(noTriangles.vertices, noTriangles.indices).failed());
    EXPECT_TRUE(missing.generatedStreams().empty());
}

TEST_F(mivoVertexAttributeTest, ParticleColourDataAndDistance)
{
    Mesh mesh;
    mesh.add("position", {0, 0, 0, 1, 3, 0, 0, 1, 0, 4, 0, 1, 9, 9, 9, 1});
    mivoParticleColorVertexAttribute color(5, 10);
    const std::vector<float> colors = generated(color, mesh);
    ASSERT_EQ(colors.size(), 16u);
    EXPECT_EQ((std::vector<float>(colors.begin() + 12, colors.end())), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_TRUE(color.equals(mivoParticleColorVertexAttribute(5, 10)));
    EXPECT_FALSE(color.equals(mivoParticleColorVertexAttribute(5, 11)));

    // One 3-4-5 triangle of area 6, and one naming a vertex that does not exist.
    mesh.addIndices("triangles", std::vector<uint32_t>{0, 1, 2, 0, 1, 7});
    const mivoParticleDataVertexAttribute::Ranges ranges{10, 20, 0, 1, 0, 1, 100, 98};
    mivoParticleDataVertexAttribute data(ranges);
    const std::vector<float> values = generated(data, mesh);
    ASSERT_EQ(values.size(), 16u);
    // Seed 0 repeats the attribute's own sequence, which draws component 0 before component 1 for
    // each vertex. Vertex 3 takes its draws too, though no valid triangle uses it.
    mivoRandom random(0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(values[4 * i], random.uniform(0, 1));
        EXPECT_EQ(values[4 * i + 1], random.uniform(10, 20));
    }
    EXPECT_FLOAT_EQ(values[2], 6.0f);
    // The area runs through the last range without clamping: 100 + 6 * (98 - 100) = 88. In the
    // same way 0 + 6 * (1 - 0) gives the 6 above.
    EXPECT_FLOAT_EQ(values[3], 88.0f);
    EXPECT_EQ(values[14], 0.0f) << "vertex 3 is in no valid triangle";
    EXPECT_TRUE(data.equals(mivoParticleDataVertexAttribute(ranges)));

    mivoParticleDistanceDataVertexAttribute distance;
    EXPECT_TRUE(generated(distance, mesh).empty());

    Mesh empty;
    mivoParticleColorVertexAttribute noPositions(0, 0);
    EXPECT_TRUE(noPositions.generate(empty.vertices, empty.indices).failed());
}

TEST_F(mivoVertexAttributeTest, FurLengthsComeFromTheImageOrDefaultToOne)
{
    auto* image = new mivoImage("fur.png", 2, 2, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    const uint8_t pixels[12] = {0, 0, 0, 10, 10, 10, 20, 20, 20, 255, 128, 0};
    std::copy(pixels, pixels + 12, image->levelData(0, 0));
    Mesh mesh;
    mesh.add("position", {0, 0, 0, 1, 0, 0, 0, 1});
    mesh.add("texCoord0", {1, 1, 0, 0, -5, 0.2f, 0, 0});
    mivoFurLengthVertexAttribute fur(image);
    const std::vector<float> lengths = generated(fur, mesh);
    ASSERT_EQ(lengths.size(), 8u);
    // Coordinate (1, 1) reads the last texel: 255, 128, 0. The first channel maps to 0..1 and the
    // others to -1..1, so 2 * 128 / 255 - 1 = 1 / 255, and 0 gives -1.
    EXPECT_EQ(lengths[0], 1.0f);
    EXPECT_NEAR(lengths[1], 1.0f / 255.0f, 1e-6f);
    EXPECT_EQ(lengths[2], -1.0f);
    EXPECT_EQ(lengths[3], 0.0f);
    EXPECT_EQ(lengths[4], 0.0f) << "clamped to the first texel";

    image->releasePixels();
    mivoFurLengthVertexAttribute released(image);
    EXPECT_EQ(generated(released, mesh), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0}));
    // The two compare equal although they gave different floats, as both were made from the same
    // image.
    EXPECT_TRUE(fur.equals(released));
    image->release();
}

TEST_F(mivoVertexAttributeTest, ParticleDataIndexesQuadsInParticleOrder)
{
    std::vector<float> positions(40, 0.0f);
    Mesh mesh;
    mesh.add("position", positions);
    mesh.add("normal", positions);
    // The constructor already sizes the order to 40 / 4 = 10 particles and makes texCoord0, yet an
    // update is still due; the quads are examined after it.
    mivoParticleShaderData data(nullptr, mesh.vertices);
    EXPECT_TRUE(data.needsUpdate());
    ASSERT_EQ(data.order().size(), 10u);
    ASSERT_NE(findVertexStream(data.streams(), "texCoord0"), nullptr);
    data.update(mesh.vertices);
    EXPECT_FALSE(data.needsUpdate());
    EXPECT_NE(findVertexStream(data.streams(), "normal"), nullptr);
    ASSERT_EQ(data.quads().count(), 40);
    const uint32_t* quads = data.quads().lock(40, false);
    // Each particle has four corners, stored in blocks of 10, so particle i uses i, i + 10, i + 20
    // and i + 30.
    EXPECT_EQ((std::vector<uint32_t>(quads, quads + 8)), (std::vector<uint32_t>{0, 10, 20, 30, 1, 11, 21, 31}));
    int32_t first = -1, end = -1, mode = -1;
    data.quads().drawRange(first, end, mode);
    EXPECT_EQ(end, 40);
    EXPECT_EQ(mode, mivoIndexStream::kQuads);
}
} // namespace
