#include "nodes/geometry/mivoStupidBoidsNode.h"

#include "core/mivoRandom.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using Element = std::array<float, 4>;

// The runtime library's rand() after srand(1) and after srand(42).
TEST(RuntimeRandomTest, FollowsTheRuntimeLibrarySequence)
{
    mivoCrtRandom random;
    std::vector<int32_t> drawn;
    for (int i = 0; i < 5; ++i)
        drawn.push_back(random.next());
    EXPECT_EQ(drawn, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
    random.seed(42);
    EXPECT_EQ(random.next(), 175);
    EXPECT_EQ(random.state(), 42u * 214013u + 2531011u);
}

class BoidsTest : public mivoDagFixture
{
protected:
    BoidsTest()
    {
        m_source = add<mivoMeshNode>("fishShape", m_world);
        // A quad of two triangles with texture coordinates.
        mivoTestMeshes::build(*sourceMesh(), {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}, false,
                              {0, 1, 2, 0, 2, 3});
        m_boids = add<mivoStupidBoidsNode>("boids", m_world);
        connectSource();
    }

    mivoMesh* sourceMesh()
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        m_source->findAttribute("o").getMesh(status, mesh);
        return mesh;
    }
    void connectSource()
    {
        mivoStatus status;
        m_source->findAttribute("o").connect(status, m_boids->findAttribute("ig"));
        ASSERT_TRUE(status.ok());
    }
    void setFloat(const char* name, float value)
    {
        mivoStatus status;
        m_boids->findAttribute(name).setFloat(status, value);
        m_boids->findAttribute(name).propagateDirty();
    }
    mivoMesh* output() { return m_boids->outputMesh(); }
    static std::vector<Element> elements(mivoMesh* mesh, const char* name)
    {
        std::vector<Element> out;
        mivoVertexStream* stream = mesh->findVertexStream(name);
        if (stream == nullptr)
            return out;
        const float* data = stream->lock(stream->count(), true);
        for (int32_t i = 0; i < stream->count(); ++i)
            out.push_back({data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
        return out;
    }

    mivoMeshNode* m_source = nullptr;
    mivoStupidBoidsNode* m_boids = nullptr;
};

// The boids' values follow the draw order: angle (unless "dop"), offset,
// distance, random; then three axis draws (unless "ura" is 0) and the angle.
TEST_F(BoidsTest, EveryBoidDrawsItsParametersInOrder)
{
    struct Case
    {
        int32_t dop, dos, crbuff, ura;
    };
    const Case cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 0}};
    setInt(m_boids, "nb", 3);
    setInt(m_boids, "s", 7);
    setFloat("ts", 0.5f);
    setFloat("mmta0", 1.0f);
    setFloat("mmta1", 3.0f);
    setFloat("rs", 2.0f);
    setFloat("rota1", 0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dop " << c.dop << " dos " << c.dos << " crbuff " << c.crbuff << " ura "
                                        << c.ura);
        // Without "crbuff" the stream of the last evaluation stays as it was.
        const std::vector<Element> before = elements(output(), "boidsAttributes2");
        setInt(m_boids, "dop", c.dop);
        setInt(m_boids, "dos", c.dos);
        setInt(m_boids, "crbuff", c.crbuff);
        setInt(m_boids, "ura", c.ura);
        mivoMesh* mesh = output();

        uint32_t state = 7;
        const auto u = [&state]()
        {
            state = state * 214013u + 2531011u;
            return double((state >> 16) & 32767u) / 32767.0;
        };
        std::vector<Element> first, second;
        for (int b = 0; b < 3; ++b)
        {
            Element a{}, r{};
            a[1] = c.dop ? 0.0f : float(1.0 + u() * 2.0);
            a[0] = float(u() * 0.5);
            a[2] = float(u() * 2.0);
            a[3] = float(u());
            if (c.dos)
                a[2] = 2.0f;
            if (c.crbuff)
            {
                if (c.ura)
                    for (int k = 0; k < 3; ++k)
                        r[k] = float(2.0 * u() - 1.0);
                else
                    r = {1.0f, 0.25f, 0.0f, 0.0f};
                r[3] = float(u() * 6.2831855);
            }
            for (int v = 0; v < 4; ++v)
            {
                first.push_back(a);
                second.push_back(r);
            }
        }
        EXPECT_EQ(elements(mesh, "boidsAttributes1"), first);
        EXPECT_EQ(elements(mesh, "boidsAttributes2"), c.crbuff ? second : before);
        mivoVertexStream* stream = mesh->findVertexStream("boidsAttributes1");
        EXPECT_TRUE(stream->isInstanced());
        EXPECT_EQ(stream->elementsPerInstance(), 4);
    }
}

TEST_F(BoidsTest, OneCopyOfTheGeometryDrawnOncePerBoid)
{
    struct Case
    {
        int32_t count;
        int32_t instances;
    };
    for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{-3, 0}})
    {
        SCOPED_TRACE(c.count);
        setInt(m_boids, "nb", c.count);
        mivoMesh* mesh = output();
        EXPECT_EQ(elements(mesh, "position"), elements(sourceMesh(), "position"));
        EXPECT_EQ(elements(mesh, "normal"), elements(sourceMesh(), "normal"));
        EXPECT_EQ(elements(mesh, "texCoord0"), elements(sourceMesh(), "texCoord0"));
        EXPECT_EQ(mesh->findVertexStream("tangent"), nullptr);
        mivoIndexStream* triangles = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
        ASSERT_NE(triangles, nullptr);
        const uint32_t* indices = triangles->lock(triangles->count(), true);
        EXPECT_EQ(std::vector<uint32_t>(indices, indices + triangles->count()),
                  (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        int32_t first = -1, end = -1, mode = -1;
        triangles->drawRange(first, end, mode);
        // Without boids nothing is drawn: the range is empty as well, so no
        // plain draw reads the empty per-boid streams.
        EXPECT_EQ((std::vector<int32_t>{first, end, mode, triangles->instanceCount()}),
                  (std::vector<int32_t>{0, c.instances > 0 ? 6 : 0, 4, c.instances}));
        EXPECT_EQ(elements(mesh, "boidsAttributes1").size(), size_t(4 * c.instances));
        EXPECT_FALSE(m_boids->ownBox().bounded);
    }
}

TEST_F(BoidsTest, BrokenInputsAreReportedAndTheInputKept)
{
    // No input: the output loses its streams, with a warning.
    output();
    mivoStatus status;
    m_source->findAttribute("o").disconnect(status, m_boids->findAttribute("ig"));
    EXPECT_FALSE(output()->hasVertexStreams());
    EXPECT_NE(logText().find("please select inputMesh!"), std::string::npos);
    connectSource();

    // Missing streams fail with their own message; the input stays whole.
    struct Case
    {
        const char* remove;
        const char* message;
    };
    const Case cases[] = {{"normal", "internal error in input mesh: no \"normal\" buffer"},
                          {"position", "internal error in input mesh: no \"position\" buffer"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remove);
        auto& streams = sourceMesh()->vertexStreams();
        auto found =
            std::find_if(streams.begin(), streams.end(), [&](mivoVertexStream* s) { return s->name() == c.remove; });
        ASSERT_NE(found, streams.end());
        delete *found;
        streams.erase(found);
        m_source->findAttribute("o").propagateDirty();
        output();
        EXPECT_EQ(errorLines().back(), c.message);
    }
    // An input without any index-stream set is reported, never emptied.
    auto& sets = sourceMesh()->indexStreamSets();
    for (auto& set : sets)
        for (mivoIndexStream* stream : set)
            delete stream;
    sets.clear();
    m_source->findAttribute("o").propagateDirty();
    output();
    EXPECT_EQ(errorLines().back(), "internal error in input mesh: no surfaces");
    EXPECT_EQ(sourceMesh()->vertexStreams().size(), 1u);
}

// Input streams of unequal length would give the flock streams that a draw
// reads past the end of: such an input is refused with a warning, and the
// flock is empty, every stream of one count. Mended, it flies again.
TEST_F(BoidsTest, AnInputOfUnequalStreamsGivesAnEmptyFlock)
{
    setInt(m_boids, "nb", 2);
    output();
    for (const std::string shortened : {"normal", "texCoord0"})
    {
        SCOPED_TRACE(shortened);
        clearLog();
        mivoVertexStream* stream = sourceMesh()->findVertexStream(shortened);
        stream->setCount(3);
        m_source->findAttribute("o").propagateDirty();
        mivoMesh* mesh = output();
        EXPECT_EQ(
            logCount("boids: the input mesh's \"" + shortened + "\" holds 3 elements and its \"position\" 4; refused"),
            1)
            << logText();
        for (mivoVertexStream* flock : mesh->vertexStreams())
            EXPECT_EQ(flock->count(), 0) << flock->name();
        mivoIndexStream* triangles = findIndexStream(mesh->firstIndexStreamSet(), "triangles");
        ASSERT_NE(triangles, nullptr);
        int32_t first = -1, end = -1, mode = -1;
        triangles->drawRange(first, end, mode);
        EXPECT_EQ((std::vector<int32_t>{triangles->count(), end, triangles->instanceCount()}),
                  (std::vector<int32_t>{0, 0, 0}));

        stream->setCount(4);
        m_source->findAttribute("o").propagateDirty();
        mesh = output();
        EXPECT_EQ(elements(mesh, shortened.c_str()), elements(sourceMesh(), shortened.c_str()));
        EXPECT_EQ(elements(mesh, "boidsAttributes1").size(), 8u);
        EXPECT_EQ(triangles->instanceCount(), 2);
    }
}

// A stream an earlier build left and the current one does not write goes
// once its count no longer fits the flock: a copied stream the input lost,
// and "boidsAttributes2" after "crbuff" was turned off and the flock grew.
TEST_F(BoidsTest, StreamsTheFlockOutgrewAreLeftOut)
{
    setInt(m_boids, "nb", 2);
    ASSERT_EQ(elements(output(), "boidsAttributes2").size(), 8u);
    ASSERT_EQ(elements(output(), "texCoord0").size(), 4u);
    // The input becomes one triangle without texture coordinates.
    auto& streams = sourceMesh()->vertexStreams();
    const auto coordinates =
        std::find_if(streams.begin(), streams.end(), [](mivoVertexStream* s) { return s->name() == "texCoord0"; });
    ASSERT_NE(coordinates, streams.end());
    delete *coordinates;
    streams.erase(coordinates);
    for (mivoVertexStream* stream : streams)
        stream->setCount(3);
    findIndexStream(sourceMesh()->firstIndexStreamSet(), "triangles")->setCount(3);
    m_source->findAttribute("o").propagateDirty();
    setInt(m_boids, "crbuff", 0);
    setInt(m_boids, "nb", 3);

    mivoMesh* mesh = output();
    EXPECT_EQ(mesh->findVertexStream("texCoord0"), nullptr);
    EXPECT_EQ(mesh->findVertexStream("boidsAttributes2"), nullptr);
    for (mivoVertexStream* stream : mesh->vertexStreams())
        EXPECT_EQ(stream->count(), stream->name() == "boidsAttributes1" ? 9 : 3) << stream->name();
}

// An input stream whose data went to the graphics card (a transient stream
// after its upload) is refused instead of copied from uninitialised memory,
// and the flock is empty.
TEST_F(BoidsTest, AnInputStreamNoLongerInMemoryIsRefused)
{
    output();
    sourceMesh()->findVertexStream("normal")->freeData();
    m_source->findAttribute("o").propagateDirty();
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    m_boids->findAttribute("o").getMesh(status, mesh);
    EXPECT_EQ(errorLines().back(), "the data of stream \"normal\" is no longer in memory");
    for (mivoVertexStream* flock : mesh->vertexStreams())
        EXPECT_EQ(flock->count(), 0) << flock->name();
}
} // namespace
