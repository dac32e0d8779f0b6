/*
 * Checks a node that bakes a copy of the mesh on "inm" at each vertex of the mesh on "iig", and
 * writes an index list that culls and orders the copies by depth. The fixture wires a cube and
 * three points into it and gives the window a view for the depth tests. Tests edit the input
 * meshes in place, mark them dirty, call build and read the output's streams back. Since a cube
 * has 8 vertices and 36 indices, an index divided by 8 tells which copy it belongs to. The
 * window's view, both inputs and the output persist between the cases of a test, so each loop sets
 * up again what it depends on.
 */
#include "nodes/geometry/mivoInstancingSurfaceNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoTransformNode.h"
#include "graph/mivoView.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"
#include "tests/support/mivoTestMeshes.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Element = std::array<float, 4>;
using Point = std::array<float, 3>;

// The unit cube around the origin: 8 corners, 12 triangles.
const std::vector<unsigned> kCubeTriangles = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                              1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};

// The order matters: kCubeTriangles refers to these positions, and the orientation test picks
// corners by number, such as 1 for (0.5, -0.5, -0.5) and 6 for (0.5, 0.5, 0.5).
std::vector<mivoTestMeshes::Vertex> cubeCorners()
{
    std::vector<mivoTestMeshes::Vertex> corners;
    for (Point p : std::vector<Point>{{-0.5f, -0.5f, -0.5f},
                                      {0.5f, -0.5f, -0.5f},
                                      {0.5f, 0.5f, -0.5f},
                                      {-0.5f, 0.5f, -0.5f},
                                      {-0.5f, -0.5f, 0.5f},
                                      {0.5f, -0.5f, 0.5f},
                                      {0.5f, 0.5f, 0.5f},
                                      {-0.5f, 0.5f, 0.5f}})
        corners.push_back({p});
    return corners;
}

// A cube ("inm") baked onto the vertices of a point mesh ("iig") that hangs
// below a transform; the window's view sits at the origin looking down -Z,
// so a copy's depth is minus its z.
class InstancingSurfaceTest : public mivoDagFixture
{
protected:
    InstancingSurfaceTest() : m_view(nullptr)
    {
        m_cube = add<mivoMeshNode>("cubeShape", m_world);
        mivoTestMeshes::build(*mesh(m_cube), cubeCorners(), false, kCubeTriangles);
        m_pointsTransform = add<mivoTransformNode>("points", m_world);
        m_points = add<mivoMeshNode>("pointsShape", m_pointsTransform);
        // Needs m_points, and runs before the surface exists, so the surface is first connected to
        // a finished mesh.
        setPoints({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
        m_surface = add<mivoInstancingSurfaceNode>("surface", m_world);
        connect(m_cube, "inm");
        connect(m_points, "iig");
        m_app.window()->setCurrentView(&m_view);
    }
    // Runs before m_view is destroyed, so the window is never left pointing to a dead view.
    ~InstancingSurfaceTest() override { m_app.window()->setCurrentView(nullptr); }

    // Asking "o" for its mesh also brings the node up to date, which build relies on. The pointer
    // leads to the node's own mesh, so edits through it need a propagateDirty.
    static mivoMesh* mesh(mivoMeshNode* node)
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        node->findAttribute("o").getMesh(status, mesh);
        return mesh;
    }
    void connect(mivoMeshNode* from, const char* plug)
    {
        mivoStatus status;
        from->findAttribute("o").connect(status, m_surface->findAttribute(plug));
        // A failure here leaves only this helper; the constructor that called it carries on.
        ASSERT_TRUE(status.ok());
    }
    void setPoints(const std::vector<mivoTestMeshes::Vertex>& points)
    {
        // Empties the mesh before it is built again, so that points from an earlier case don't
        // stay beside the new ones.
        mesh(m_points)->clear(true);
        mivoTestMeshes::build(*mesh(m_points), points, false);
        m_points->findAttribute("o").propagateDirty();
    }
    // Takes one element per vertex, and the stream's count follows the list. The caller must match
    // the mesh's vertex count, as nothing here checks it.
    void addStream(mivoMeshNode* node, const char* name, const std::vector<Element>& elements)
    {
        auto* stream = new mivoVertexStream(name, eMivoStorageOwned, 0);
        float* data = stream->lock(static_cast<int32_t>(elements.size()), true);
        for (size_t i = 0; i < elements.size(); ++i)
            std::copy(elements[i].begin(), elements[i].end(), data + 4 * i);
        stream->unlock();
        mesh(node)->vertexStreams().push_back(stream);
        node->findAttribute("o").propagateDirty();
    }
    void set(const char* name, float value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = m_surface->findAttribute(name);
        // The plug's own type picks the setter, so a table can hold all its values as floats. For
        // an int plug the cast drops any fraction.
        if (plug.type() == kMivoIntAttribute)
            plug.setInt(status, static_cast<int32_t>(value));
        else
            plug.setFloat(status, value);
        plug.propagateDirty();
    }
    // Brings the inputs up to date and builds "o", giving the build's status.
    mivoStatus build()
    {
        // Called for their effect alone: compute is invoked directly below, so the inputs are
        // brought up to date here first.
        mesh(m_cube);
        mesh(m_points);
        mivoStatus status;
        m_surface->compute(status, m_surface->findAttribute("o"));
        return status;
    }
    mivoMesh* output() { return m_surface->outputMesh(); }
    // Copies a stream out as groups of four floats. A missing stream, or one whose lock gives
    // null, yields an empty list, so callers check the size before they index into it.
    static std::vector<Element> elements(mivoMesh* mesh, const char* name)
    {
        std::vector<Element> out;
        mivoVertexStream* stream = mesh->findVertexStream(name);
        const float* data = stream != nullptr ? stream->lock(stream->count(), false) : nullptr;
        for (int32_t i = 0; data != nullptr && i < stream->count(); ++i)
            out.push_back({data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
        return out;
    }
    mivoIndexStream* triangles() { return findIndexStream(output()->firstIndexStreamSet(), "triangles"); }
    // The copies the draw range names, in drawing order; each must be a
    // whole cube's index list moved onto its copy's vertices.
    std::vector<uint32_t> drawnCopies()
    {
        mivoIndexStream* list = triangles();
        // Start values that no valid range has, so a drawRange that left one unset would fail the
        // checks on first and mode.
        int32_t first = -1, end = -1, mode = -1;
        list->drawRange(first, end, mode);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(mode, mivoIndexStream::kTriangles);
        EXPECT_EQ(end % 36, 0);
        // Locks the whole list, but only entries before end are read: culled copies shorten the
        // range, and what lies after it isn't checked.
        const uint32_t* indices = list->lock(list->count(), false);
        std::vector<uint32_t> copies;
        for (int32_t k = 0; k + 36 <= end; k += 36)
        {
            // The cube's first index is 0, so a copy's first index is 8 times its number: copy 2
            // starts at 16, and 16 / 8 gives 2. The loop below then compares all 36 indices with
            // that offset.
            const uint32_t copy = indices[k] / 8;
            copies.push_back(copy);
            for (int32_t i = 0; i < 36; ++i)
                EXPECT_EQ(indices[k + i], kCubeTriangles[size_t(i)] + 8 * copy) << "index " << k + i;
        }
        return copies;
    }

    mivoMeshNode* m_cube = nullptr;
    mivoTransformNode* m_pointsTransform = nullptr;
    mivoMeshNode* m_points = nullptr;
    mivoInstancingSurfaceNode* m_surface = nullptr;
    mivoView m_view;
};

TEST_F(InstancingSurfaceTest, BakesOneCubePerVertexPlacedByTheGeometrysNode)
{
    // Moves only the transform above the points, so the expected y values 10, 12 and 10 show that
    // the copies follow the geometry's node and not just its vertices.
    setVector(m_pointsTransform, "t", 0, 10, 0);
    ASSERT_TRUE(build().ok());
    mivoMesh* mesh = output();
    const std::vector<Element> positions = elements(mesh, "position");
    // 3 copies of 8 vertices; the 108 indices below are 3 times 36.
    ASSERT_EQ(positions.size(), 24u);
    ASSERT_EQ(triangles()->count(), 108);
    EXPECT_EQ(drawnCopies(), (std::vector<uint32_t>{0, 1, 2}));

    const std::vector<mivoTestMeshes::Vertex> corners = cubeCorners();
    const Point points[3] = {{1, 10, 0}, {0, 12, 0}, {0, 10, 3}};
    for (size_t j = 0; j < 3; ++j)
        for (size_t i = 0; i < 8; ++i)
        {
            const Element& p = positions[8 * j + i];
            // Exact comparison works because halves and small whole numbers have exact float
            // values and nothing is rotated here.
            EXPECT_EQ(p[0], corners[i].position[0] + points[j][0]) << j << " " << i;
            EXPECT_EQ(p[1], corners[i].position[1] + points[j][1]) << j << " " << i;
            EXPECT_EQ(p[2], corners[i].position[2] + points[j][2]) << j << " " << i;
            EXPECT_EQ(p[3], 1.0f);
        }
    // Without tangents on the points the copies keep the input's directions.
    for (const Element& n : elements(mesh, "normal"))
        EXPECT_EQ(n, (Element{0, 0, 1, 0}));
    EXPECT_EQ(elements(mesh, "texCoord0").size(), 24u);
    EXPECT_EQ(mesh->findVertexStream("tangent"), nullptr);

    // The box encloses every copied vertex and no more.
    mivoVector4 low, high;
    // The lowest y is 10 - 0.5 and the highest 12 + 0.5; the largest x and z come from the copies
    // at x = 1 and z = 3.
    m_surface->ownBox().getMinMax(low, high);
    expectVectorNear(low, mivoVector4(-0.5f, 9.5f, -0.5f, 1.0f), 0.0f);
    expectVectorNear(high, mivoVector4(1.5f, 12.5f, 3.5f, 1.0f), 0.0f);
}

TEST_F(InstancingSurfaceTest, EachCopyTurnsWithItsVertexsNormalAndTangent)
{
    // Copy 0: normal +Z, tangent +X (b = n x t = +Y); copy 1: normal +X,
    // tangent along +Y (unnormalised), so b = +Z.
    setPoints({{{0, 0, 0}}, {{5, 0, 0}}});
    // The lengths 2 and 3 are deliberate: a tangent used without normalising would stretch the
    // copy along it.
    addStream(m_points, "tangent", {{2, 0, 0, 0}, {0, 3, 0, 0}});
    // Elements are four floats wide, so 4 and 6 are the x and z of the second vertex's normal,
    // which turns from (0, 0, 1) to (1, 0, 0).
    float* pointNormals = mesh(m_points)->findVertexStream("normal")->lock(2, true);
    pointNormals[4] = 1.0f;
    pointNormals[6] = 0.0f;
    mesh(m_points)->findVertexStream("normal")->unlock();
    addStream(m_cube, "tangent", std::vector<Element>(8, Element{1, 0, 0, 0}));
    ASSERT_TRUE(build().ok());

    struct Case
    {
        // Index into the baked streams: 8 times the copy plus the corner, so 8 + 6 is corner 6 of
        // copy 1. That corner, (0.5, 0.5, 0.5), becomes 0.5 Z + 0.5 X + 0.5 Y around (5, 0, 0),
        // which is (5.5, 0.5, 0.5).
        uint32_t vertex;
        Element position, normal, tangent;
    };
    // A corner (x, y, z) lands at x b + y n + z t; every input normal is +Z
    // and every input tangent +X, so they map to the frame's t and b.
    const Case cases[] = {{1, {-0.5f, 0.5f, -0.5f, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}},
                          {8 + 6, {5.5f, 0.5f, 0.5f, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                          {8 + 1, {4.5f, -0.5f, 0.5f, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const std::vector<Element> positions = elements(output(), "position");
    const std::vector<Element> normals = elements(output(), "normal");
    const std::vector<Element> tangents = elements(output(), "tangent");
    // Two copies of 8. Fatal, because the cases index up to 14.
    ASSERT_EQ(tangents.size(), 16u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertex);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(positions[c.vertex][k], c.position[k], 1e-6f) << k;
            EXPECT_NEAR(normals[c.vertex][k], c.normal[k], 1e-6f) << k;
            EXPECT_NEAR(tangents[c.vertex][k], c.tangent[k], 1e-6f) << k;
        }
    }

    // Once the input has no tangents, the output drops its own.
    auto& cubeStreams = mesh(m_cube)->vertexStreams();
    // The tangents were added last, so they are at the back. The earlier build gave the output a
    // tangent stream, so this checks that it is removed and not merely never made.
    delete cubeStreams.back();
    cubeStreams.pop_back();
    m_cube->findAttribute("o").propagateDirty();
    build();
    EXPECT_EQ(output()->findVertexStream("tangent"), nullptr);
}

TEST_F(InstancingSurfaceTest, CullingAndSortingRewriteTheIndexList)
{
    struct Case
    {
        const char* what;
        std::vector<mivoTestMeshes::Vertex> points;
        // For sort, 2 draws back to front, 0 leaves the copies unsorted and other values tried
        // here, 1 and 7, draw front to back. The depth band counts only when cull is 1: with cull
        // 0 a band of 0 to 0 still draws every copy, while with cull 1 it draws none.
        int sort, cull;
        float mind, maxd;
        bool leftPlane;
        std::vector<uint32_t> expected;
    };
    // Depths 1, 5 and 3. Back to front gives copies 1, 2, 0; the band from 2 to 6 keeps copies 1
    // and 2, and the band from 3 to 5 keeps none, as both depths lie on its bounds.
    const std::vector<mivoTestMeshes::Vertex> spread = {{{-10, 0, -1}}, {{0, 0, -5}}, {{0, 0, -3}}};
    // All at depth 2, so only the tie rule decides: back to front keeps the copy order, and front
    // to back is its exact reverse.
    const std::vector<mivoTestMeshes::Vertex> level = {{{0, 0, -2}}, {{1, 0, -2}}, {{2, 0, -2}}};
    const Case cases[] = {
        {"back to front", spread, 2, 0, 0, 0, false, {1, 2, 0}},
        {"front to back", spread, 1, 0, 0, 0, false, {0, 2, 1}},
        {"any other sort value", spread, 7, 0, 0, 0, false, {0, 2, 1}},
        {"band only: descending copies", spread, 0, 1, 2, 6, false, {2, 1}},
        {"band bounds are exclusive", spread, 0, 1, 3, 5, false, {}},
        {"empty band", spread, 0, 1, 0, 0, false, {}},
        {"outside the view", spread, 2, 1, 0, 10, true, {1, 2}},
        {"equal depths keep their order", level, 2, 0, 0, 0, false, {0, 1, 2}},
        {"equal depths, front to back", level, 1, 0, 0, 0, false, {2, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setPoints(c.points);
        // The view is shared by all cases, so a plane set by one would otherwise still cull in the
        // next.
        m_view.frustum() = mivoFrustum();
        // Keeps x >= 0 only.
        if (c.leftPlane)
            m_view.frustum().planes[0] = mivoVector4(1.0f, 0.0f, 0.0f, 0.0f);
        set("sort", float(c.sort));
        set("cull", float(c.cull));
        set("mind", c.mind);
        set("maxd", c.maxd);
        ASSERT_TRUE(build().ok());
        EXPECT_EQ(drawnCopies(), c.expected);
        // Culling never drops vertices: every copy stays baked.
        EXPECT_EQ(elements(output(), "position").size(), 8 * c.points.size());
    }
}

// Each case breaks one input after a good build, then checks the message, the status, that neither
// input lost or gained a vertex stream, and whether the earlier output survives.
TEST_F(InstancingSurfaceTest, BrokenInputsAreReportedAndNeverChanged)
{
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        const char* message;
        // Independent of the error line: a mesh without index sets logs an error, yet the build
        // succeeds with an emptied output. The other cases fail and leave the previous output's
        // streams in place.
        bool succeeds;
        bool outputEmptied;
    };
    const Case cases[] = {
        {"input without index sets",
         [this]
         {
             auto& sets = mesh(m_cube)->indexStreamSets();
             for (auto& set : sets)
                 for (mivoIndexStream* stream : set)
                     delete stream;
             sets.clear();
             m_cube->findAttribute("o").propagateDirty();
         },
         "internal error in input mesh: no surfaces", true, true},
        {"input without triangles",
         [this]
         {
             // A reference to the slot in the set, so that the assignment below replaces the
             // stream there and no dangling pointer stays behind.
             mivoIndexStream*& list = mesh(m_cube)->firstIndexStreamSet()[0];
             delete list;
             list = new mivoIndexStream("lines", eMivoStorageOwned, 0);
             m_cube->findAttribute("o").propagateDirty();
         },
         "internal error in input mesh: no \"triangles\" buffer", false, false},
        {"input without positions",
         [this]
         {
             auto& streams = mesh(m_cube)->vertexStreams();
             delete streams.front();
             streams.erase(streams.begin());
             m_cube->findAttribute("o").propagateDirty();
         },
         "internal error in tentacle mesh: no \"position\" buffer", false, false},
        {"geometry without index sets",
         [this]
         {
             auto& sets = mesh(m_points)->indexStreamSets();
             for (auto& set : sets)
                 for (mivoIndexStream* stream : set)
                     delete stream;
             sets.clear();
             m_points->findAttribute("o").propagateDirty();
         },
         "internal error in input Instancing Geometry: no surfaces", true, true},
        {"geometry without positions",
         [this]
         {
             auto& streams = mesh(m_points)->vertexStreams();
             delete streams.front();
             streams.erase(streams.begin());
             m_points->findAttribute("o").propagateDirty();
         },
         "internal error in instancing geometry: no \"position\" buffer", false, false},
        // Products beyond what a mesh may hold, counted in 64 bits, are
        // refused with a warning before any stream is read or locked.
        {"too many vertices",
         [this]
         {
             // Only the count grows: 16777216 points times 8 corners is the 134217728 in the
             // message. The refusal has to come from the counts alone.
             mesh(m_points)->findVertexStream("position")->setCount(1 << 24);
             m_points->findAttribute("o").propagateDirty();
         },
         "\"iig x inm vertices\" 134217728 is above its limit 524288", false, false},
        {"too many indices",
         [this]
         {
             // 0x7fffffff / 8 is 268435455, and times 3 points gives 805306365, which still fits
             // in 32 bits but is above the limit.
             mesh(m_cube)->firstIndexStreamSet()[0]->setCount(0x7fffffff / 8);
             m_cube->findAttribute("o").propagateDirty();
         },
         "\"iig x inm indices\" 805306365 is above its limit 3145728", false, false},
        {"vertex product past 32 bits",
         [this]
         {
             // Both counts are 2147483647. Their product needs 62 bits, so arithmetic in 32 bits
             // would wrap and could slip under the limit.
             mesh(m_points)->findVertexStream("position")->setCount(0x7fffffff);
             mesh(m_cube)->findVertexStream("position")->setCount(0x7fffffff);
             m_points->findAttribute("o").propagateDirty();
         },
         "\"iig x inm vertices\" 4611686014132420609 is above its limit 524288", false, false},
        {"input data no longer in memory",
         [this]
         {
             // The stream stays in the mesh's list with its data gone, so a check for its presence
             // alone would not notice.
             mesh(m_cube)->findVertexStream("normal")->freeData();
             m_cube->findAttribute("o").propagateDirty();
         },
         "the data of stream \"normal\" is no longer in memory", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh, whole inputs and a good first build.
        mesh(m_cube)->clear(true);
        mivoTestMeshes::build(*mesh(m_cube), cubeCorners(), false, kCubeTriangles);
        m_cube->findAttribute("o").propagateDirty();
        setPoints({{{1, 0, 0}}, {{0, 2, 0}}, {{0, 0, 3}}});
        // Gives the output streams, without which the last check couldn't tell an output left
        // alone from an emptied one.
        ASSERT_TRUE(build().ok());
        const size_t cubeStreams = mesh(m_cube)->vertexStreams().size();

        c.breakIt();
        // Counted after the break and before the build, so any difference later is the build's
        // doing.
        const size_t brokenStreams = mesh(m_cube)->vertexStreams().size();
        const size_t pointStreams = mesh(m_points)->vertexStreams().size();
        clearLog();
        EXPECT_EQ(build().ok(), c.succeeds);
        // The refused sizes are warnings, the broken inputs errors.
        if (c.message[0] == '"')
        {
            EXPECT_EQ(logCount(c.message), 1) << logText();
            EXPECT_TRUE(errorLines().empty()) << logText();
        }
        else
        {
            ASSERT_FALSE(errorLines().empty());
            EXPECT_EQ(errorLines().back(), c.message);
        }
        EXPECT_EQ(mesh(m_cube)->vertexStreams().size(), brokenStreams);
        EXPECT_EQ(mesh(m_points)->vertexStreams().size(), pointStreams);
        EXPECT_LE(brokenStreams, cubeStreams);
        EXPECT_EQ(output()->hasVertexStreams(), !c.outputEmptied);
    }
}

// The disconnections add up: "iig" goes first, and by the second round both inputs are missing,
// yet the message about "inm" must still appear. Missing inputs are no failure, so the build stays
// ok.
TEST_F(InstancingSurfaceTest, MissingInputsEmptyTheOutputWithAWarning)
{
    ASSERT_TRUE(build().ok());
    const char* plugs[] = {"iig", "inm"};
    for (const char* plug : plugs)
    {
        SCOPED_TRACE(plug);
        mivoStatus status;
        const mivoAttributeHandle input = m_surface->findAttribute(plug);
        // The disconnect is made from the upstream plug, which is looked up through the input, so
        // the loop needn't know which node feeds it.
        input.source().disconnect(status, input);
        EXPECT_TRUE(build().ok());
        EXPECT_FALSE(output()->hasVertexStreams());
    }
    // The log is read after both rounds, so each message may come from either build.
    EXPECT_NE(logText().find("please select input Instancing Geometry!"), std::string::npos);
    EXPECT_NE(logText().find("please select inputMesh!"), std::string::npos);
}
} // namespace
