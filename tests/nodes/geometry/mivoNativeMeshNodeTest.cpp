/*
 * Checks the mesh and the particle streams that mivoNativeMeshNode gives a node derived from it,
 * using a small test node that writes a known row of points. Reading the mesh with outputMesh()
 * evaluates the node: its compute runs the base's, fills "position", sets the box and ends the
 * build. The tests change attributes or the node's plain fields, read the mesh again and compare
 * streams, boxes, log lines and the build counter. A plain field has to be set before the
 * evaluation that should use it.
 */
#include "nodes/geometry/mivoNativeMeshNode.h"

#include "graph/mivoMesh.h"
#include "graph/mivoObjectSetNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"

#include <array>
#include <vector>

namespace
{
using Element = std::array<float, 4>;

// A procedural node whose build writes `vertices` points (i, 2i, -i) and
// sets its box around them, the way every geometry node ends a build.
class mivoTestNativeMeshNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0301;

    explicit mivoTestNativeMeshNode(const std::string& name, mivoNodeContainer* container = nullptr)
        : mivoNativeMeshNode(name, container)
    {
        registerNodeType<mivoTestNativeMeshNode>();
    }
    ~mivoTestNativeMeshNode() override { unregisterNodeType<mivoTestNativeMeshNode>(); }

    void compute(mivoStatus& status, mivoAttributeHandle plug) override
    {
        // Other plugs, such as "ppp", go straight to the base and are not counted, so `builds`
        // counts mesh builds alone.
        if (plug.blueprint() != s_output)
        {
            mivoNativeMeshNode::compute(status, plug);
            return;
        }
        ++builds;
        // The base readies the mesh that the lines below write into, so it has to run first.
        mivoNativeMeshNode::compute(status, plug);
        mivoMesh& mesh = heldMesh(plug);
        mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageOwned);
        // Locking for writing also gives the stream its length: elements() later finds `vertices`
        // elements in it.
        float* points = position->lock(vertices, true);
        mivoMeshBounds bounds;
        for (int32_t i = 0; i < vertices; ++i)
        {
            // With the default 3 vertices the last point is (2, 4, -2, 1).
            const float p[4] = {float(i), float(2 * i), float(-i), 1.0f};
            std::copy(p, p + 4, points + 4 * i);
            bounds.add(p[0], p[1], p[2]);
        }
        position->unlock();
        if (dropPosition)
        {
            // The mesh lists raw pointers, so the stream is taken out of the list before it is
            // deleted; otherwise the list would keep a dangling entry.
            std::erase(mesh.vertexStreams(), position);
            delete position;
        }
        // The box is in the node's own space; boundingBox() places it by the parent's transform.
        setOwnBox(bounds.box());
        // Ends the build, so the positions, or their absence, must be settled by here: the
        // particle streams take their count from them.
        finishBuild(plug, true);
    }

    // Plain members, not attributes: writing one does not make a built mesh out of date. A test
    // sets them before the first read or together with an attribute change.
    int32_t vertices = 3;
    bool dropPosition = false;
    int builds = 0;
};

// Copies a stream out as four floats per vertex. A missing stream gives an empty vector, the same
// as a stream with no elements.
std::vector<Element> elements(mivoMesh* mesh, const char* name)
{
    std::vector<Element> out;
    mivoVertexStream* stream = mesh->findVertexStream(name);
    if (stream == nullptr)
        return out;
    const float* data = stream->lock(stream->count(), false);
    for (int32_t i = 0; i < stream->count(); ++i)
        out.push_back({data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
    return out;
}

class NativeMeshNodeTest : public mivoDagFixture
{
protected:
    mivoTestNativeMeshNode* node(const std::string& name = "native")
    {
        return add<mivoTestNativeMeshNode>(name, m_world);
    }

    // Reading "ppp" as an integer evaluates that plug, and `status` carries the outcome. The value
    // stays 0 if the read stores nothing.
    static int32_t readParticles(mivoDependencyNode* node, mivoStatus& status)
    {
        int32_t value = 0;
        node->findAttribute("ppp").getInt(status, value);
        return value;
    }
};

TEST_F(NativeMeshNodeTest, ABuildReadiesTheMeshAndEndsWithTheParticleStreams)
{
    mivoTestNativeMeshNode* mesh = node();
    mivoMesh* out = mesh->outputMesh();
    ASSERT_NE(out, nullptr);
    // The mesh has its index streams and both vertex streams after the first read, with "position"
    // ahead of "normal".
    EXPECT_TRUE(out->hasIndexStreams());
    ASSERT_EQ(out->vertexStreams().size(), 2u);
    EXPECT_EQ(out->vertexStreams()[0]->name(), "position");
    EXPECT_EQ(out->vertexStreams()[1]->name(), "normal");
    EXPECT_EQ(out->vertexStreams()[0]->storageKind(), eMivoStorageOwned);
    EXPECT_EQ(elements(out, "position").size(), 3u);
    EXPECT_EQ(mesh->builds, 1);

    // Without "gpd" and "gpc" no particle stream is made.
    mivoStatus status;
    readParticles(mesh, status);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(out->findVertexStream("particleData"), nullptr);
    EXPECT_EQ(out->findVertexStream("particleColor"), nullptr);

    // A particle setting rebuilds the mesh, and the streams follow its new count.
    mesh->vertices = 5;
    setInt(mesh, "gpd", 1);
    out = mesh->outputMesh();
    EXPECT_EQ(mesh->builds, 2);
    EXPECT_EQ(elements(out, "particleData").size(), 5u);
    EXPECT_EQ(out->findVertexStream("particleData")->storageKind(), eMivoStorageOwned);
}

// Draws for seed 0 (states 374441, 106772, 1558718, 1356879, ...) and for the
// seed whose first draw is the generator's largest state.
TEST_F(NativeMeshNodeTest, ParticleStreamsTakeTheirDrawsInOrder)
{
    struct Case
    {
        const char* what;
        // "gpd" and "gpc" switch on the data and colour streams. "ctex" fills the first two colour
        // components and "cc" the last two, each as a cell of a 4 by 4 grid, unless "gctex" or
        // "gcc" asks for random cells. A fixed cell n gives its corner (n % 4 / 4, n / 4 / 4): 5
        // gives (0.25, 0.25) and 14 gives (0.5, 0.75).
        int32_t seed, gpd, gpc, ctex, gctex, cc, gcc;
        std::vector<Element> data;
        // A random cell gives its centre, (cell + 0.5) / 4, from one draw per component. For seed
        // 0 the first state gives 374441 / 1770874 * 4 = 0.85, cell 0 and 0.125; the third gives
        // 1558718 / 1770874 * 4 = 3.52, cell 3 and 0.875. An empty list expects no elements in
        // that stream.
        std::vector<Element> color;
    } const cases[] = {
        {"data, seed 0",
         0,
         1,
         0,
         0,
         0,
         0,
         0,
         {{-0.10072498f, 1.0602934f, 0.94009852f, 0.92986602f}, {-0.035669338f, 1.3316137f, 0.69479138f, 0.83286625f}},
         {}},
        {"random cells, seed 0",
         0,
         0,
         1,
         0,
         1,
         0,
         1,
         {},
         {{0.125f, 0.125f, 0.875f, 0.875f}, {0.375f, 0.375f, 0.375f, 0.375f}}},
        {"fixed cells 5 and 14", 0, 0, 1, 5, 0, 14, 0, {}, {{0.25f, 0.25f, 0.5f, 0.75f}, {0.25f, 0.25f, 0.5f, 0.75f}}},
        // Vertex by vertex, data first and then colour: the second vertex's
        // data starts at draw 7.
        {"data then a random first cell",
         0,
         1,
         1,
         0,
         1,
         6,
         0,
         {{-0.10072498f, 1.0602934f, 0.94009852f, 0.92986602f}, {-0.038542882f, 1.4428875f, 0.61354816f, 0.96276599f}},
         {{0.375f, 0.375f, 0.5f, 0.25f}, {0.375f, 0.875f, 0.5f, 0.25f}}},
        // State 1770874 gives uniform(0, 4) = 4: the cell centre 1.125.
        {"largest state", 702038, 0, 1, 0, 1, 0, 0, {}, {{1.125f, 0.125f, 0.0f, 0.0f}, {0.875f, 0.375f, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A node for each case keeps one case's attributes out of the next.
        mivoTestNativeMeshNode* mesh = node(c.what);
        // Two vertices are enough to show that the second goes on from the first one's draws
        // instead of starting again at the seed.
        mesh->vertices = 2;
        setInt(mesh, "ps", c.seed);
        setInt(mesh, "gpd", c.gpd);
        setInt(mesh, "gpc", c.gpc);
        setInt(mesh, "ctex", c.ctex);
        setInt(mesh, "gctex", c.gctex);
        setInt(mesh, "cc", c.cc);
        setInt(mesh, "gcc", c.gcc);
        mivoMesh* out = mesh->outputMesh();
        // The floats are compared exactly, so a change in the order of draws or in the rounding of
        // the arithmetic shows up here.
        EXPECT_EQ(elements(out, "particleData"), c.data);
        EXPECT_EQ(elements(out, "particleColor"), c.color);
    }
}

// Both ends of each range are set to the same number, so the result is that number whatever is
// drawn. The angles are given in degrees and stored in radians: 180 becomes about 3.14159.
TEST_F(NativeMeshNodeTest, ParticleDataRangesComeFromTheChildren)
{
    mivoTestNativeMeshNode* mesh = node();
    mesh->vertices = 1;
    mivoStatus status;
    for (const char* name : {"mma0", "mma1"})
        mesh->findAttribute(name).setFloat(status, 180.0f);
    for (const char* name : {"mmc0", "mmc1", "mms0", "mms1"})
        mesh->findAttribute(name).setFloat(status, 3.0f);
    mesh->findAttribute("mml0").setFloat(status, -1.0f);
    mesh->findAttribute("mml1").setFloat(status, -1.0f);
    setInt(mesh, "gpd", 1);
    EXPECT_EQ(elements(mesh->outputMesh(), "particleData"),
              (std::vector<Element>{{180.0f * 0.017453292f, 3.0f, 3.0f, -1.0f}}));
}

// A build that leaves no positions logs an error and makes no particle stream, but the rest of the
// mesh stays usable.
TEST_F(NativeMeshNodeTest, AMeshWithoutPositionsFailsTheParticleStreams)
{
    mivoTestNativeMeshNode* mesh = node();
    mesh->dropPosition = true;
    setInt(mesh, "gpd", 1);
    mivoMesh* out = mesh->outputMesh();
    EXPECT_EQ(logCount("there is no position buffer!"), 1);
    EXPECT_EQ(out->findVertexStream("particleData"), nullptr);
    ASSERT_EQ(out->vertexStreams().size(), 1u);
    EXPECT_EQ(out->vertexStreams()[0]->name(), "normal");
    mivoStatus status;
    // outputMesh() returns no status, so the plug is computed directly to see the failure. That
    // logs the message a second time.
    mesh->compute(status, mesh->findAttribute("ppp"));
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(logCount("there is no position buffer!"), 2);
}

// Four vertices span (0, 0, -3) to (3, 6, 0). The parent moves them by 10 along x, which gives
// (10, 0, -3) to (13, 6, 0).
TEST_F(NativeMeshNodeTest, BoxesFollowTheMeshAndPvis)
{
    mivoTransformNode* parent = add<mivoTransformNode>("parent", m_world);
    mivoTestNativeMeshNode* mesh = add<mivoTestNativeMeshNode>("native", parent);
    setVector(parent, "t", 10.0f, 0.0f, 0.0f);
    mesh->vertices = 4;

    // Hidden: the empty box, and the mesh is not built for it.
    setInt(mesh, "pvis", 0);
    mivoStatus status;
    mivoBoundingBox box;
    mesh->boundingBox(status, mesh->dagPath(), box);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(box.nonEmpty, 0);
    // No build may have run yet, so this has to be checked before the node is shown.
    EXPECT_EQ(mesh->builds, 0);

    // Shown: the build's box placed by the parent.
    setInt(mesh, "pvis", 1);
    mesh->boundingBox(status, mesh->dagPath(), box);
    EXPECT_EQ(mesh->builds, 1);
    mivoVector4 low, high;
    box.getMinMax(low, high);
    EXPECT_EQ((Element{low.x, low.y, low.z, low.w}), (Element{10, 0, -3, 1}));
    EXPECT_EQ((Element{high.x, high.y, high.z, high.w}), (Element{13, 6, 0, 1}));
}

// The child is a mesh node as well but is left out. Meshes and paths run in parallel, one path for
// each mesh.
TEST_F(NativeMeshNodeTest, CollectingMeshesStopsAtTheNode)
{
    mivoTestNativeMeshNode* mesh = node();
    add<mivoTestNativeMeshNode>("child", mesh);
    std::vector<mivoMesh*> meshes;
    std::vector<mivoDagPath*> paths;
    mesh->collectMeshes(mesh->dagPath(), meshes, paths);
    EXPECT_EQ(meshes, (std::vector<mivoMesh*>{mesh->outputMesh()}));
    EXPECT_EQ(paths, (std::vector<mivoDagPath*>{mesh->dagPath()}));
}

TEST_F(NativeMeshNodeTest, ConnectionsFromIogMarkTheShadingGroupsForTheNextDraw)
{
    mivoTestNativeMeshNode* mesh = node();
    mivoTestNativeMeshNode* other = node("other");
    // A local is destroyed before the fixture's members, so the engine goes while the scene it was
    // given still exists.
    mivoShadingEngineNode engine("engine", &m_scene);
    EXPECT_FALSE(mesh->shadingDirty());

    // A connection into the node's own inputs is not a shading change.
    mivoStatus status;
    other->findAttribute("ps").connect(status, mesh->findAttribute("ps"));
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(mesh->shadingDirty());

    mesh->findAttribute("iog[0]").connect(status, engine.findAttribute("dsm[0]"));
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(mesh->shadingDirty());
    // Only the node whose "iog" was connected is marked, not others in the scene.
    EXPECT_FALSE(other->shadingDirty());

    // The draw gives the mesh the group once and clears the flag.
    mesh->drawLocator(mesh->dagPath());
    EXPECT_FALSE(mesh->shadingDirty());
    ASSERT_EQ(mesh->outputMesh()->shaderDataLists().size(), 1u);
    ASSERT_EQ(mesh->outputMesh()->shaderDataLists()[0].size(), 1u);

    // Removing the connection marks the node just as making it did, so the next draw can drop the
    // group.
    mesh->findAttribute("iog[0]").disconnect(status, engine.findAttribute("dsm[0]"));
    EXPECT_TRUE(mesh->shadingDirty());
}
} // namespace
