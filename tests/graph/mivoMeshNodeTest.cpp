/*
 * Checks mesh nodes from input to output: passing an unskinned mesh through, deforming a skinned
 * one by its joints, boxes, release of memory copies, the text and binary form of a mesh, and
 * shading groups. The "o" attribute holds the input mesh and "od" the deformed one; outputMesh()
 * picks which of them is used. Skinned tests build the mesh first, then a skin cluster feeding
 * "i", then joints feeding the cluster's matrices. Joint changes show up in the next mesh or box
 * that is asked for.
 */
#include "graph/mivoMeshNode.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoJointNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoSkinClusterNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <array>
#include <sstream>

namespace
{
using Vec3 = std::array<float, 3>;
using SkinnedVertex = mivoTestMeshes::Vertex;

void buildMesh(mivoMesh& mesh, const std::vector<SkinnedVertex>& vertices, bool skinned)
{
    mivoTestMeshes::build(mesh, vertices, skinned);
}

// Each position takes four floats in the stream, of which the first three are kept. The result is
// a copy, so it does not change when the mesh is deformed again.
std::vector<Vec3> positionsOf(mivoMesh* mesh)
{
    std::vector<Vec3> out;
    mivoVertexStream* position = mesh->findVertexStream("position");
    const float* data = position->lock(position->count(), false);
    for (int32_t i = 0; i < position->count(); ++i)
        out.push_back({data[4 * i], data[4 * i + 1], data[4 * i + 2]});
    return out;
}
} // namespace

class MeshNodeTest : public mivoDagFixture
{
protected:
    mivoMeshNode* meshNode(const std::vector<SkinnedVertex>& vertices, bool skinned)
    {
        mivoMeshNode* node = add<mivoMeshNode>("mesh", m_world);
        // The mesh is filled in place through its pointer, which the graph does not notice.
        // Setting the same pointer again and propagating tells everything downstream.
        buildMesh(inputMesh(node), vertices, skinned);
        mivoStatus status;
        node->findAttribute("o").setMesh(status, &inputMesh(node));
        node->findAttribute("o").propagateDirty();
        return node;
    }

    // Returns the node's own mesh, not a copy, so writing to it changes the node. A newly added
    // node already has one, and some tests fill it directly.
    static mivoMesh& inputMesh(mivoMeshNode* node)
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        node->findAttribute("o").getMesh(status, mesh);
        return *mesh;
    }

    // A joint at (x, 0, 0) bound at the origin, feeding influence `index`.
    mivoJointNode* bone(mivoSkinClusterNode* skin, const std::string& name, float x, int index)
    {
        mivoJointNode* joint = add<mivoJointNode>(name, m_world);
        setVector(joint, "t", x, 0, 0);
        mivoStatus status;
        joint->findAttribute("wm[0]").connect(status, skin->findAttribute("ma[" + std::to_string(index) + "]"));
        EXPECT_TRUE(status.ok());
        return joint;
    }

    // To be called before bone(), which needs the cluster to connect to.
    mivoSkinClusterNode* skinCluster(mivoMeshNode* mesh)
    {
        auto* skin = new mivoSkinClusterNode("skin", &m_scene);
        skin->setId(500);
        m_scene.add(skin);
        mivoStatus status;
        skin->findAttribute("og[0]").connect(status, mesh->findAttribute("i"));
        EXPECT_TRUE(status.ok());
        return skin;
    }
};

TEST_F(MeshNodeTest, AnUnskinnedMeshIsItsInput)
{
    mivoMeshNode* node = meshNode({{{1, 5, 0}, {}, {}}, {{3, 2, 0}, {}, {}}, {{0, 4, 0}, {}, {}}}, false);
    EXPECT_EQ(node->outputMesh(), &inputMesh(node));
    mivoMesh* deformed = nullptr;
    mivoStatus status;
    node->findAttribute("od").getMesh(status, deformed);
    // The "od" attribute has a mesh of its own even without skinning; it is outputMesh() that goes
    // back to the input.
    EXPECT_NE(deformed, &inputMesh(node));

    // The two vectors run in parallel: entry i of one belongs to entry i of the other.
    std::vector<mivoMesh*> meshes;
    std::vector<mivoDagPath*> paths;
    node->collectMeshes(node->dagPath(), meshes, paths);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0], &inputMesh(node));
    EXPECT_EQ(paths[0], node->dagPath());
}

TEST_F(MeshNodeTest, SkinnedFixtureDeformsAsTheReferenceSays)
{
    // Vertex 0 follows bone 0, vertex 1 bone 2 (influence 1 has no joint),
    // vertex 2 is shared half and half; -1 names no bone.
    mivoMeshNode* node = meshNode({{{1, 5, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                                   {{3, 2, 0}, {2, -1, -1, -1}, {1, 0, 0, 0}},
                                   {{0, 4, 0}, {0, 2, -1, -1}, {0.5f, 0.5f, 0, 0}}},
                                  true);
    mivoSkinClusterNode* skin = skinCluster(node);
    mivoJointNode* first = bone(skin, "first", 0, 0);
    mivoJointNode* third = bone(skin, "third", 0, 2);
    mivoStatus status;
    // Influence 1 gets its matrix directly, as no joint feeds it.
    skin->findAttribute("ma[1]").setMatrix(status, mivoMatrix());

    // Bound where they stand: the skinned mesh equals its input, and the box is its points'.
    std::vector<Vec3> points = positionsOf(node->outputMesh());
    EXPECT_EQ(points, (std::vector<Vec3>{{1, 5, 0}, {3, 2, 0}, {0, 4, 0}}));
    mivoBoundingBox box;
    node->boundingBox(status, node->dagPath(), box);
    mivoVector4 low, high;
    box.getMinMax(low, high);
    // The smallest and largest value of each axis over the three points: x from 0 to 3, y from 2
    // to 5.
    EXPECT_EQ((Vec3{low.x, low.y, low.z}), (Vec3{0, 2, 0}));
    EXPECT_EQ((Vec3{high.x, high.y, high.z}), (Vec3{3, 5, 0}));

    // Moving the joints moves the vertices by the weighted bone moves.
    setVector(first, "t", 2, 0, 0);
    setVector(third, "t", 0, 10, 0);
    points = positionsOf(node->outputMesh());
    // Vertex 0 moves by (2, 0, 0) and vertex 1 by (0, 10, 0). Vertex 2 takes half of each move,
    // (1, 5, 0), and goes from (0, 4, 0) to (1, 9, 0).
    EXPECT_EQ(points, (std::vector<Vec3>{{3, 5, 0}, {3, 12, 0}, {1, 9, 0}}));
    node->boundingBox(status, node->dagPath(), box);
    box.getMinMax(low, high);
    // The box follows the deformed points, not the input ones.
    EXPECT_EQ((Vec3{low.x, low.y, low.z}), (Vec3{1, 5, 0}));
    EXPECT_EQ((Vec3{high.x, high.y, high.z}), (Vec3{3, 12, 0}));

    // A turned bone turns the normals it carries.
    setVector(first, "r", 1.5707964f, 0, 0);
    mivoVertexStream* normal = node->outputMesh()->findVertexStream("normal");
    const float* normals = normal->lock(normal->count(), false);
    EXPECT_NEAR(normals[0], 0.0f, 1e-6f);
    EXPECT_NEAR(normals[1], -1.0f, 1e-6f);
    EXPECT_NEAR(normals[2], 0.0f, 1e-6f);
    EXPECT_EQ(inputMesh(node).findVertexStream("position")->lock(3, false)[0], 1.0f) << "the input stays as loaded";
}

TEST_F(MeshNodeTest, HousekeepingFreesTheDeformedCopiesButKeepsTheStreams)
{
    mivoMeshNode* node = meshNode({{{1, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                                   {{0, 1, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}},
                                   {{0, 0, 1}, {0, -1, -1, -1}, {1, 0, 0, 0}}},
                                  true);
    bone(skinCluster(node), "joint", 1, 0);
    // Asking for the output first runs the deformation, so there are copies to release.
    mivoMesh* deformed = node->outputMesh();
    mivoVertexStream* position = deformed->findVertexStream("position");
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(position->hasSystemCopy());
    // A static call that covers the shared streams rather than one node's. The stream object found
    // before must still be the one in the mesh, without its system copy, while the input keeps its
    // own.
    mivoMeshNode::releaseSharedStreams();
    EXPECT_EQ(deformed->findVertexStream("position"), position);
    EXPECT_FALSE(position->hasSystemCopy());
    EXPECT_FALSE(mivoMeshNode::findIndexStream(deformed->firstIndexStreamSet(), "triangles")->hasSystemCopy());
    EXPECT_TRUE(inputMesh(node).findVertexStream("position")->hasSystemCopy());
}

TEST_F(MeshNodeTest, AHiddenMeshHasAnEmptyBoxAndIsNotDeformed)
{
    mivoMeshNode* node = meshNode({{{1, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}}}, true);
    bone(skinCluster(node), "joint", 1, 0);
    setInt(node, "pvis", 0);
    mivoStatus status;
    mivoBoundingBox box;
    node->boundingBox(status, node->dagPath(), box);
    EXPECT_FALSE(box.nonEmpty);
    // Still dirty after the box was asked for, so the hidden mesh was answered without running the
    // deformation.
    EXPECT_TRUE(node->findAttribute("od").isDirty());
}

// Writes a mesh with two index sets and one shader entry, checks the exact text, and reads it into
// a second node. The text carries the structure, the binary stream the box.
TEST_F(MeshNodeTest, MeshSetLineRoundTrip)
{
    mivoMeshNode* node = meshNode({{{1, 5, 0}, {}, {}}, {{3, 2, 0}, {}, {}}, {{0, 4, 0}, {}, {}}}, false);
    mivoMesh& mesh = inputMesh(node);
    mesh.vertexStreams().push_back(new mivoVertexStream("tangent", eMivoStorageOwned, 1)); // derived: not written
    auto* lines = new mivoIndexStream("lines", eMivoStorageOwned, 0);
    // Locking for two entries gives the stream its count of 2, which shows up in the written line
    // and in the draw range.
    lines->lock(2, true);
    lines->unlock();
    mesh.indexStreamSets().push_back({lines});
    mesh.shaderDataLists().resize(1);
    mesh.shaderDataLists()[0].push_back({});
    mesh.shaderDataLists()[0][0].set = 1;
    mesh.shaderDataLists()[0][0].shadingEngineId = 42;
    node->setOwnBox(mivoBoundingBox(mivoVector4(0, 2, 0, 1), mivoVector4(3, 5, 0, 1)));

    std::ostringstream script;
    std::ostringstream binary;
    mivoStatus status;
    node->findAttribute("o").attribute()->writeSetLine(status, script, binary);
    EXPECT_TRUE(status.ok());
    const std::string zero = mivoDigest().toHexString();
    // After the name comes 0 for unskinned, then 3 vertex streams of 3 elements. Next are 2 index
    // sets, each with 1 stream and its index count, and last 1 shader list with 1 entry: set 1,
    // engine 42. "tangent" does not appear.
    EXPECT_EQ(script.str(), "\tSA o 0\n 3 3 position " + zero + " normal " + zero + " texCoord0 " + zero +
                                "\n 2 1 3 triangles " + zero + " 1 2 lines " + zero + "\n 1 1 1 42\n");
    // The box's two corners of four floats each: 2 * 4 * 4 = 32 bytes.
    EXPECT_EQ(binary.str().size(), 32u);

    mivoMeshNode* copy = add<mivoMeshNode>("copy", m_world);
    // Reading starts at the value, so the command and the attribute name are cut off first.
    std::istringstream in(script.str().substr(std::string("\tSA o").size()));
    // The cursor gets a pointer into these bytes, so they need a named string that outlives it.
    const std::string bytes = binary.str();
    mivoBinaryCursor cursor(bytes.data(), bytes.size());
    copy->findAttribute("o").attribute()->unSerialize(status, in, cursor);
    EXPECT_TRUE(status.ok());
    mivoMesh& read = inputMesh(copy);
    ASSERT_EQ(read.vertexStreams().size(), 3u);
    EXPECT_EQ(read.vertexStreams()[2]->name(), "texCoord0");
    EXPECT_EQ(read.vertexStreams()[2]->count(), 3);
    EXPECT_EQ(read.vertexStreams()[2]->storageKind(), eMivoStorageMemoryBuffer);
    ASSERT_EQ(read.indexStreamSets().size(), 2u);
    int32_t first = 0, end = 0, mode = 0;
    read.indexStreamSets()[1][0]->drawRange(first, end, mode);
    EXPECT_EQ((std::array{first, end, mode}), (std::array{0, 2, 1}));
    ASSERT_EQ(read.shaderDataLists().size(), 1u);
    EXPECT_EQ(read.shaderDataLists()[0][0].shadingEngineId, 42);
    mivoVector4 low, high;
    copy->ownBox().getMinMax(low, high);
    EXPECT_EQ(high.y, 5.0f);
    // Reading has used up exactly what was written.
    EXPECT_EQ(cursor.remaining(), 0u);
}

// A mesh without any streams fails, but one whose streams are all derived is written as zero
// streams and succeeds.
TEST_F(MeshNodeTest, IncompleteMeshesWriteAZeroAndFail)
{
    mivoMeshNode* node = add<mivoMeshNode>("empty", m_world);
    std::ostringstream script, binary;
    mivoStatus status;
    node->findAttribute("o").attribute()->writeSetLine(status, script, binary);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(script.str(), "\tSA o 0 0\n");

    // Only derived streams: nothing stored, which reads back as an empty mesh.
    inputMesh(node).vertexStreams().push_back(new mivoVertexStream("tangent", eMivoStorageOwned, 1));
    script.str("");
    node->findAttribute("o").attribute()->writeSetLine(status, script, binary);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(script.str(), "\tSA o 0\n 0");
    // Neither write added binary data; only the script stream was cleared in between.
    EXPECT_TRUE(binary.str().empty());
    // The 1 marks the mesh as skinned and the 0 announces no streams. Reading it replaces what the
    // mesh held, so the "tangent" stream is gone.
    std::istringstream in(" 1\n 0");
    mivoBinaryCursor cursor;
    node->findAttribute("o").attribute()->unSerialize(status, in, cursor);
    EXPECT_TRUE(status.ok());
    EXPECT_FALSE(inputMesh(node).hasVertexStreams());
    EXPECT_TRUE(inputMesh(node).isSkinned());

    // A file cut short stops reading and fails.
    std::istringstream cut(" 0 2 5 position");
    node->findAttribute("o").attribute()->unSerialize(status, cut, cursor);
    EXPECT_TRUE(status.failed());
}

// assignShadingGroups() derives the engine ids from the "iog" connections at the time of the call,
// so it has to be called again after a change.
TEST_F(MeshNodeTest, ShadingGroupsFollowTheInstanceGroupConnections)
{
    mivoMeshNode* node = meshNode({{{1, 5, 0}}, {{3, 2, 0}}, {{0, 4, 0}}}, false);
    auto* engine = new mivoShadingEngineNode("engine", &m_scene);
    engine->setId(300);
    m_scene.add(engine);
    mivoStatus status;
    node->findAttribute("iog[0]").connect(status, engine->findAttribute("dsm[0]"));
    ASSERT_TRUE(status.ok());

    mivoMesh& mesh = inputMesh(node);
    mesh.assignShadingGroups(node->findAttribute("iog"));
    ASSERT_EQ(mesh.shaderDataLists().size(), 1u);
    ASSERT_EQ(mesh.shaderDataLists()[0].size(), 1u);
    EXPECT_EQ(mesh.shaderDataLists()[0][0].shadingEngineId, 300);
    EXPECT_EQ(mesh.shaderDataLists()[0][0].set, 0);

    node->findAttribute("iog[0]").disconnect(status, engine->findAttribute("dsm[0]"));
    mesh.assignShadingGroups(node->findAttribute("iog"));
    // The entry stays in the list after the disconnect; -1 stands for no engine.
    EXPECT_EQ(mesh.shaderDataLists()[0][0].shadingEngineId, -1);
}
