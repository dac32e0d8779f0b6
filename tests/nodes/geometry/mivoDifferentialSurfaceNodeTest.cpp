/*
 * Tests a node that evaluates text expressions for x, y and z over a grid of u and v and builds a
 * surface mesh with normals, tangents and texture coordinates. Most tests set attributes, mark
 * them dirty and read a stream, which makes the node rebuild. They cover the frame's orientation,
 * dynamic attributes used as expression variables, faulty expressions and grid size limits. The
 * last test calls the kernel directly with hand-made blocks, to check that it refuses sizes that
 * do not match.
 */
#include "nodes/geometry/mivoDifferentialSurfaceNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoMesh.h"
#include "nodes/geometry/mivoExpressionTask.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class DifferentialSurfaceTest : public mivoDagFixture
{
protected:
    DifferentialSurfaceTest() { m_surface = add<mivoDifferentialSurfaceNode>("sail", m_world); }

    // Marks the attribute dirty even if the value stays the same, so the next read of the mesh
    // builds it again.
    void setFloat(const std::string& attribute, float value)
    {
        mivoStatus status;
        mivoAttributeHandle plug = m_surface->findAttribute(attribute);
        plug.setFloat(status, value);
        plug.propagateDirty();
    }
    void setText(const char* attribute, const std::string& value)
    {
        mivoStatus status;
        mivoAttributeHandle plug = m_surface->findAttribute(attribute);
        plug.setString(status, value);
        plug.propagateDirty();
    }
    // The blueprint is made dynamic before the instance is created from it. The name can then be
    // used as a variable in the expressions.
    void addFloat(const std::string& name, float value)
    {
        mivoStatus status;
        mivoAttributeBlueprint* blueprint = createFloatBlueprint(name, value);
        blueprint->setDynamic(status, true);
        ASSERT_FALSE(createAttributeInstance(m_surface, blueprint).isNull());
    }
    // Drops the old links before making new ones, so it can be called again after more attributes
    // are added. Without these links, changing a dynamic attribute would not dirty the node's
    // output.
    void linkDynamicAttributes()
    {
        mivoStatus status;
        m_surface->removeDynamicAffections(status);
        m_surface->createDynamicAffections(status);
    }
    // The plane x = u, y = v, z = 0.
    void plane()
    {
        setText("xes", "u");
        setText("yes", "v");
        setText("zes", "0");
    }

    // Returns a copy, so the result of one build can be compared with the next. A missing stream
    // and an empty one both give an empty vector.
    std::vector<float> elements(const char* name)
    {
        mivoVertexStream* stream = m_surface->outputMesh()->findVertexStream(name);
        if (stream == nullptr || stream->count() == 0)
            return {};
        const float* data = stream->lock(stream->count(), false);
        return std::vector<float>(data, data + 4 * stream->count());
    }
    int32_t indexEnd()
    {
        mivoIndexStream* triangles = findIndexStream(m_surface->outputMesh()->firstIndexStreamSet(), "triangles");
        int32_t first = -1, end = -1, mode = -1;
        triangles->drawRange(first, end, mode);
        return end;
    }

    mivoDifferentialSurfaceNode* m_surface = nullptr;
};

// The expected x worked out in double, independently of the node's expression evaluator. At u = v
// = 0 the sines vanish and x is 2.
double defaultX(double u, double v)
{
    return 2.0 + 0.5 * std::cos(5 * u) * std::sin(5 * v) * std::cos(u) * std::sin(v);
}

TEST_F(DifferentialSurfaceTest, TheDefaultsGiveTwentyRowsOfTwentyWithCoordinatesFromZeroToOne)
{
    const std::vector<float> positions = elements("position");
    ASSERT_EQ(positions.size(), 400u * 4);
    EXPECT_EQ(elements("normal").size(), 400u * 4);
    EXPECT_EQ(elements("tangent").size(), 400u * 4);
    const std::vector<float> coordinates = elements("texCoord0");
    ASSERT_EQ(coordinates.size(), 400u * 4);
    // 19 x 19 cells between the vertices, two triangles each, three indices per triangle: 2166.
    EXPECT_EQ(indexEnd(), 2166);
    const uint32_t* indices =
        findIndexStream(m_surface->outputMesh()->firstIndexStreamSet(), "triangles")->lock(2166, false);
    // The first cell has vertices 0 and 1 in row 0 and 20 and 21 in row 1; its two triangles share
    // the diagonal from 0 to 21.
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 6), (std::vector<uint32_t>{0, 1, 21, 0, 21, 20}));

    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
        {
            // Rows run along u and columns along v, four floats per vertex. Dividing by 19 puts
            // the last of the 20 rows exactly at 1.
            const size_t at = 4 * (20 * r + c);
            EXPECT_NEAR(coordinates[at], r / 19.0, 1e-6) << r << " " << c;
            EXPECT_NEAR(coordinates[at + 1], c / 19.0, 1e-6) << r << " " << c;
            EXPECT_NEAR(positions[at], defaultX(r / 19.0, c / 19.0), 1e-5) << r << " " << c;
            EXPECT_EQ(positions[at + 3], 1.0f);
        }
    // The first coordinate must be exactly 0; the tolerance above would let a tiny offset through.
    EXPECT_EQ(coordinates[0], 0.0f);
    EXPECT_EQ(coordinates[1], 0.0f);
}

TEST_F(DifferentialSurfaceTest, TheWorkerAndTheCallingThreadBuildTheSameMesh)
{
    const std::vector<float> worker = elements("normal");
    m_surface->setRunInline(true);
    // Without the dirtying, the second read would return the mesh already built and compare it
    // with itself.
    setFloat("madU", 1.0f + 0.0f); // unchanged value, dirty again
    EXPECT_EQ(elements("normal"), worker);
}

// The plane x = u, y = v: the tangent points against the u direction of
// the rows, the normal is tangent x v direction.
TEST_F(DifferentialSurfaceTest, ReversedRangesTurnTheFrame)
{
    struct Case
    {
        float minU, maxU, minV, maxV;
        float tangentX, normalZ;
    };
    // Forward ranges give the tangent (-1,0,0) and the v direction (0,1,0), whose cross product is
    // (0,0,-1). Reversing one range flips the normal; reversing both flips it twice, back to -1.
    const Case cases[] = {{0, 1, 0, 1, -1, -1}, {1, 0, 0, 1, 1, 1}, {0, 1, 1, 0, -1, 1}, {1, 0, 1, 0, 1, -1}};
    plane();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minU << " " << c.maxU << " " << c.minV << " " << c.maxV);
        setFloat("midU", c.minU);
        setFloat("madU", c.maxU);
        setFloat("midV", c.minV);
        setFloat("madV", c.maxV);
        const std::vector<float> positions = elements("position");
        const std::vector<float> tangents = elements("tangent");
        const std::vector<float> normals = elements("normal");
        // Vertex 0 sits exactly at the start of both ranges, even where the start is the larger
        // end.
        EXPECT_EQ(positions[0], c.minU);
        EXPECT_EQ(positions[1], c.minV);
        EXPECT_NEAR(tangents[0], c.tangentX, 1e-3);
        EXPECT_NEAR(normals[2], c.normalZ, 1e-3);
    }
}

TEST_F(DifferentialSurfaceTest, UnnormalisedCoordinatesAreTheScaledParameters)
{
    mivoStatus status;
    // Set without being marked dirty; the setFloat calls that follow do that before the mesh is
    // read.
    m_surface->findAttribute("nUVs").setInt(status, 0);
    setFloat("tsU", 2.0f);
    setFloat("tsV", 3.0f);
    setFloat("madU", 2.0f);
    const std::vector<float> coordinates = elements("texCoord0");
    // The last of the 400 vertices has u = 2 and v = 1. The first coordinate is the negated
    // product, -(2 x 2) = -4, and the second is 1 x 3 = 3.
    const size_t last = 4 * 399;
    EXPECT_NEAR(coordinates[last], -4.0f, 1e-5);
    EXPECT_NEAR(coordinates[last + 1], 3.0f, 1e-5);
}

TEST_F(DifferentialSurfaceTest, DynamicAttributesAreVariablesAndRebuildTheMesh)
{
    addFloat("height", 2.0f);
    addFloat("lean", 0.5f);
    linkDynamicAttributes();
    setText("zes", "height*v+lean");
    // Vertex 19 ends row 0, where v = 1, and offset 2 is its z: 2 x 1 + 0.5 = 2.5.
    EXPECT_NEAR(elements("position")[4 * 19 + 2], 2.5f, 1e-6);

    setFloat("height", 4.0f);
    // Checked before the mesh is read, because reading it rebuilds it. The dirtiness arrives
    // through the links made above.
    EXPECT_TRUE(m_surface->findAttribute("o").isDirty());
    EXPECT_NEAR(elements("position")[4 * 19 + 2], 4.5f, 1e-6);
}

// The values beyond the job's fixed stack room: every one reaches the job.
TEST_F(DifferentialSurfaceTest, HundredsOfDynamicAttributesAllReachTheRows)
{
    for (int i = 0; i < 300; ++i)
        addFloat("k" + std::to_string(i), static_cast<float>(i));
    // Uses one variable near the start and the very last one, so a list cut short anywhere before
    // k299 gives a wrong sum. Setting the text dirties the node, so no links are needed.
    setText("zes", "k299+k1");
    EXPECT_EQ(elements("position")[2], 300.0f);
}

TEST_F(DifferentialSurfaceTest, ExpressionErrorsAreLoggedAndTheBuildGoesOn)
{
    setText("xes", "u+");
    setText("yes", "w");
    EXPECT_EQ(elements("position").size(), 400u * 4);
    const std::vector<std::string> errors = errorLines();
    // One message per faulty expression, not one for each of the 400 vertices.
    EXPECT_EQ(logCount("missing right operator arg! token:'+' pos: 1."), 1);
    EXPECT_EQ(logCount("undefined symbol! token:'w' pos: 0."), 1);
}

// Grids in turn on one node: counts below 1 and grids of more vertices than
// a mesh may hold (counted in 64 bits, whatever a 32-bit product would wrap to)
// give an empty mesh with one warning, and the next sound size builds again.
TEST_F(DifferentialSurfaceTest, GridSizes)
{
    struct Case
    {
        int32_t rows, columns;
        size_t vertices;
        int32_t indices;
        const char* warning;
    };
    // A single row or column has vertices but no cells, hence no indices. In 32 bits 65536 x 65536
    // would wrap to 0 and 65537 x 65537 to 131073, which is under the limit; 724 x 725 = 524900 is
    // just above it. A side that breaks its own bound is named alone, before any product.
    const Case cases[] = {
        {1, 5, 5, 0, nullptr},
        {5, 1, 5, 0, nullptr},
        {2, 2, 4, 6, nullptr},
        {0, 5, 0, 0, "\"ndU\" 0 is not within 1 to 524288"},
        {3, -2, 0, 0, "\"ndV\" -2 is not within 1 to 524288"},
        {20, 20, 400, 2166, nullptr},
        {65536, 65536, 0, 0, "\"ndU x ndV\" 4294967296 is above its limit 524288"},
        {9, 9, 81, 384, nullptr},
        {65537, 65537, 0, 0, "\"ndU x ndV\" 4295098369 is above its limit 524288"},
        {724, 725, 0, 0, "\"ndU x ndV\" 524900 is above its limit 524288"},
        {INT32_MAX, INT32_MAX, 0, 0, "\"ndU\" 2147483647 is above its limit 524288"},
        {1, INT32_MAX, 0, 0, "\"ndV\" 2147483647 is above its limit 524288"},
        {20, 20, 400, 2166, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        // Cleared for each case, so the counts below belong to this grid only.
        clearLog();
        mivoStatus status;
        m_surface->findAttribute("ndU").setInt(status, c.rows);
        m_surface->findAttribute("ndV").setInt(status, c.columns);
        m_surface->findAttribute("ndU").propagateDirty();
        m_surface->findAttribute("ndV").propagateDirty();
        EXPECT_TRUE(m_surface->findAttribute("ppp").isDirty());
        EXPECT_EQ(elements("position").size(), 4 * c.vertices);
        EXPECT_EQ(elements("tangent").size(), 4 * c.vertices);
        EXPECT_EQ(indexEnd(), c.indices);
        // With one row or column the span between vertices is zero; dividing by it would give NaN
        // coordinates.
        for (float value : elements("texCoord0"))
            EXPECT_TRUE(std::isfinite(value));
        if (c.warning != nullptr)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
        // Counts every warning, so an additional one with other wording fails as well.
        EXPECT_EQ(logCount("WARNING"), c.warning != nullptr ? 1 : 0) << logText();
        EXPECT_TRUE(errorLines().empty()) << logText();
    }
}

// The kernel refuses blocks smaller than its arguments say, and a program
// that reaches past its stack evaluates to 0.
TEST(DiffSJobTest, RefusesShortBlocksAndRunsOnlyProgramsThatFit)
{
    const mivoExpressionRecord program[] = {{kExpressionSetVariable, 0}, {0, 0}, {kExpressionSet, 200}, {0, 0}};
    uint32_t counts[4] = {2, 2, 0, 0};
    float values[4] = {};
    float position[8] = {}, normal[8] = {}, tangent[8] = {};
    const float u = 0.25f, zero = 0.0f, one = 1.0f;
    uint32_t arguments[16] = {2, 0, 2, 0, 0, 0, 0, 4};
    // The argument block holds 32-bit words, so floats go in as bits. A plain assignment would
    // convert 0.25 to 0.
    std::memcpy(&arguments[1], &u, 4);
    std::memcpy(&arguments[3], &zero, 4);
    std::memcpy(&arguments[5], &one, 4);
    std::memcpy(&arguments[6], &one, 4);
    mivoTaskBufferTable inputs = {{const_cast<mivoExpressionRecord*>(program), counts, values},
                                  {sizeof(program), sizeof(counts), sizeof(values)}};
    // 32 bytes are two vertices of four floats. Both get x = 0.25, because u is the same for the
    // two.
    mivoTaskBufferTable outputs = {{position, normal, tangent}, {32, 32, 32}};
    std::vector<unsigned char> scratch(mivoExpressionTask::scratchSize(4));

    EXPECT_TRUE(diffSJob(arguments, &inputs, 3, &outputs, 3, scratch.data(), uint32_t(scratch.size())));
    EXPECT_EQ(position[0], 0.25f);
    EXPECT_EQ(position[4], 0.25f);
    EXPECT_EQ(position[1], 0.0f); // slot 200 is past the stack

    // A marker value: the three refused calls below must leave the outputs untouched, which the
    // last check confirms.
    position[0] = 9.0f;
    const uint32_t shortScratch = uint32_t(scratch.size()) - 4;
    EXPECT_FALSE(diffSJob(arguments, &inputs, 3, &outputs, 3, scratch.data(), shortScratch));
    // Room for one normal where two are needed. It is put back afterwards, so the next refusal can
    // only come from the counts.
    outputs.sizes[1] = 16;
    EXPECT_FALSE(diffSJob(arguments, &inputs, 3, &outputs, 3, scratch.data(), uint32_t(scratch.size())));
    outputs.sizes[1] = 32;
    // The counts now claim 2 + 2 + 1 = 5 records, while the program block holds 4.
    counts[2] = 1;
    EXPECT_FALSE(diffSJob(arguments, &inputs, 3, &outputs, 3, scratch.data(), uint32_t(scratch.size())));
    EXPECT_EQ(position[0], 9.0f);
}
} // namespace
