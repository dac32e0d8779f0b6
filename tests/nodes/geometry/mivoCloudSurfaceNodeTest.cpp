/*
 * Evaluates a cloud node through its output mesh and checks the point streams, the index list and
 * the log. Each test sets attributes, marks them dirty and then reads the mesh, so the values read
 * belong to the latest settings. The tests share one picture of the node: a fixed sequence of
 * tries yields the accepted points, and noise and threshold then select which of those are drawn.
 * The accepted count therefore stays at 136 while the drawn count moves between 0 and 136.
 */
#include "nodes/geometry/mivoCloudSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <cmath>
#include <vector>

namespace
{
class CloudSurfaceTest : public mivoDagFixture
{
protected:
    CloudSurfaceTest() { m_cloud = add<mivoCloudSurfaceNode>("cloud", m_world); }

    // Propagating the dirty state after the write is what lets the next outputMesh() call pick up
    // the new value. Integer attributes such as "nump" need the same two steps written out in the
    // tests.
    void set(const char* attribute, float value)
    {
        mivoStatus status;
        mivoAttributeHandle plug = m_cloud->findAttribute(attribute);
        plug.setFloat(status, value);
        plug.propagateDirty();
    }

    // Copies the stream, four floats per element, so a result stays valid after the node is
    // evaluated again. A missing or empty stream gives an empty vector, hence the size checks
    // before indexing.
    std::vector<float> elements(const char* name)
    {
        mivoVertexStream* stream = m_cloud->outputMesh()->findVertexStream(name);
        if (stream == nullptr || stream->count() == 0)
            return {};
        const float* data = stream->lock(stream->count(), false);
        return std::vector<float>(data, data + 4 * stream->count());
    }

    // The points "o" lists and its draw end.
    std::vector<uint32_t> drawn()
    {
        mivoIndexStream* points = findIndexStream(m_cloud->outputMesh()->firstIndexStreamSet(), "points");
        int32_t first = -1, end = -1, mode = -1;
        points->drawRange(first, end, mode);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(mode, 0);
        // An empty range is never locked. The copy starts at index 0, which is why the range's
        // start is checked above.
        const uint32_t* indices = end > 0 ? points->lock(end, false) : nullptr;
        return indices ? std::vector<uint32_t>(indices, indices + end) : std::vector<uint32_t>{};
    }

    mivoCloudSurfaceNode* m_cloud = nullptr;
};

TEST_F(CloudSurfaceTest, TheDefaultsKeep136Of250TriesInsideTheUnitSphere)
{
    const std::vector<float> positions = elements("position");
    ASSERT_EQ(m_cloud->acceptedCount(), 136);
    ASSERT_EQ(positions.size(), 136u * 4);
    // Exact coordinates pin the sequence of tries: another order or generator would fail here even
    // if it also kept 136.
    EXPECT_FLOAT_EQ(positions[0], 0.5324399f);
    EXPECT_FLOAT_EQ(positions[1], -0.2043703f);
    EXPECT_FLOAT_EQ(positions[2], -0.3367727f);
    const std::vector<float> normals = elements("normal");
    for (size_t i = 0; i < 136; ++i)
    {
        const float* p = &positions[4 * i];
        EXPECT_LE(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f);
        EXPECT_FLOAT_EQ(p[3], 1.0f);
        const float* n = &normals[4 * i];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
    }
    EXPECT_EQ(elements("particleData").size(), 136u * 4);
    EXPECT_EQ(elements("particleColor").size(), 136u * 4);
}

TEST_F(CloudSurfaceTest, ABoxScalesTheSameTriesIntoItsEllipsoid)
{
    for (const char* corner : {"minc0", "minc1", "minc2"})
        set(corner, 0.0f);
    set("maxc0", 2.0f);
    set("maxc1", 4.0f);
    set("maxc2", 6.0f);
    const std::vector<float> positions = elements("position");
    ASSERT_EQ(m_cloud->acceptedCount(), 136);
    // Centre plus half extent times the unit sphere point of the default test: x = 1 + 1 ·
    // 0.53244, y = 2 + 2 · -0.20437 = 1.59126, z = 3 + 3 · -0.33677 = 1.98968.
    EXPECT_FLOAT_EQ(positions[0], 1.5324399f);
    EXPECT_FLOAT_EQ(positions[1], 1.5912595f);
    EXPECT_FLOAT_EQ(positions[2], 1.9896820f);
    mivoVector4 low, high;
    m_cloud->ownBox().getMinMax(low, high);
    EXPECT_EQ(low.x, 0.0f);
    EXPECT_EQ(high.y, 4.0f);
    EXPECT_EQ(high.z, 6.0f);
}

// Without noise (type 2) the threshold alone decides.
TEST_F(CloudSurfaceTest, TheThresholdDecidesWhichPointsAreDrawnAndHowLarge)
{
    mivoStatus status;
    m_cloud->findAttribute("noit").setInt(status, 2);
    m_cloud->findAttribute("noit").propagateDirty();
    EXPECT_TRUE(drawn().empty());
    std::vector<float> data = elements("particleData");
    // Points that are not drawn keep their entries, so the stream still has 136 elements; only the
    // index range is empty.
    ASSERT_EQ(data.size(), 136u * 4);
    for (size_t i = 0; i < 136; ++i)
        EXPECT_EQ(data[4 * i + 2] + data[4 * i + 3], 0.0f);

    set("noic", -0.5f);
    EXPECT_EQ(drawn().size(), 136u);
    data = elements("particleData");
    // Sizes are 0.5 times a factor from "mms" (0.5 to 1), alphas likewise from "mml".
    for (size_t i = 0; i < 136; ++i)
    {
        EXPECT_GE(data[4 * i + 2], 0.25f);
        EXPECT_LE(data[4 * i + 2], 0.5f);
        EXPECT_GE(data[4 * i + 3], 0.35f);
    }
}

TEST_F(CloudSurfaceTest, MovingTheNoiseKeepsThePoints)
{
    // The result is dropped; the read makes the node place its points before the mark goes in.
    elements("position");
    mivoVertexStream* position = m_cloud->outputMesh()->findVertexStream("position");
    // A mark a new placement would overwrite.
    position->lock(136, true)[0] = 7.0f;
    position->unlock();
    set("noio0", 0.75f);
    m_cloud->outputMesh();
    EXPECT_EQ(elements("position")[0], 7.0f);
    EXPECT_EQ(m_cloud->acceptedCount(), 136);
}

TEST_F(CloudSurfaceTest, NoTriesGiveAnEmptyCloud)
{
    for (const int32_t tries : {0, -5})
    {
        SCOPED_TRACE(tries);
        mivoStatus status;
        m_cloud->findAttribute("nump").setInt(status, tries);
        m_cloud->findAttribute("nump").propagateDirty();
        EXPECT_TRUE(elements("position").empty());
        EXPECT_TRUE(drawn().empty());
    }
    // Both passes share one log, so a single warning in total means that 0 is accepted silently
    // and that reading the mesh twice for -5 doesn't repeat the message.
    EXPECT_EQ(logCount("\"nump\" -5 is not within 0 to 16384"), 1);
    EXPECT_EQ(logCount("WARNING"), 1);
}
} // namespace
