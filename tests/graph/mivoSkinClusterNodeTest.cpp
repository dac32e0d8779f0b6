/*
 * Connects joints and other nodes to the influence plugs of a skin cluster and checks the bone
 * matrices it collects. The result is indexed by influence, so a place without a usable joint
 * still gets an identity matrix instead of being dropped. Each test wires the fixture's one skin
 * node first and then calls bones() to read the outcome.
 */
#include "graph/mivoSkinClusterNode.h"

#include "graph/mivoJointNode.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"

namespace
{
mivoMatrix skinTranslation(float x, float y, float z)
{
    mivoMatrix m;
    m.translate(x, y, z);
    return m;
}
} // namespace

class SkinClusterNodeTest : public mivoDagFixture
{
protected:
    SkinClusterNodeTest()
    {
        // The scene is handed the raw pointer, and the fixture itself never deletes the node.
        m_skin = new mivoSkinClusterNode("skin", &m_scene);
        m_skin->setId(100);
        m_scene.add(m_skin);
    }

    // A joint at (x, 0, 0) whose bind pose was at the origin.
    mivoJointNode* joint(const std::string& name, float x)
    {
        mivoJointNode* made = add<mivoJointNode>(name, m_world);
        setVector(made, "t", x, 0, 0);
        return made;
    }

    // A failed ASSERT here leaves only this helper, so the calling test still runs on.
    void connect(mivoDependencyNode* source, const std::string& sourcePlug, const std::string& influence)
    {
        mivoStatus status;
        source->findAttribute(sourcePlug).connect(status, m_skin->findAttribute(influence));
        ASSERT_TRUE(status.ok()) << influence;
    }

    std::vector<mivoMatrix> bones()
    {
        std::vector<mivoMatrix> matrices;
        m_skin->collectBoneMatrices(matrices);
        return matrices;
    }

    mivoSkinClusterNode* m_skin = nullptr;
};

TEST_F(SkinClusterNodeTest, AJointAtItsBindPoseGivesTheIdentity)
{
    mivoJointNode* bone = joint("bone", 3);
    mivoStatus status;
    // The bind pose is stored as it is, not inverted. Its inverse undoes the joint's world move of
    // 3, which leaves no movement.
    bone->findAttribute("bps").setMatrix(status, skinTranslation(3, 0, 0));
    connect(bone, "wm[0]", "ma[0]");
    const std::vector<mivoMatrix> matrices = bones();
    ASSERT_EQ(matrices.size(), 1u);
    expectMatrixNear(matrices[0], mivoMatrix(), 1e-6f);
}

TEST_F(SkinClusterNodeTest, EveryInfluenceIndexKeepsItsPlace)
{
    connect(joint("first", 1), "wm[0]", "ma[0]");
    connect(joint("third", 4), "wm[0]", "ma[2]");
    mivoStatus status;
    // This element holds a matrix but has no connection. Its 7s must not show up, and the expected
    // result is exactly the identity.
    m_skin->findAttribute("ma[1]").setMatrix(status, skinTranslation(7, 7, 7));

    std::vector<mivoMatrix> matrices = bones();
    ASSERT_EQ(matrices.size(), 3u) << "vertices name their bones by influence index";
    expectMatrixNear(matrices[0], skinTranslation(1, 0, 0), 1e-6f);
    expectMatrixNear(matrices[1], mivoMatrix(), 0.0f);
    expectMatrixNear(matrices[2], skinTranslation(4, 0, 0), 1e-6f);

    // The geometry matrix wraps each bone: a scale of 2 halves the move.
    mivoMatrix geometry;
    geometry.scale(2, 2, 2);
    // In numbers, a vertex at x is scaled to 2x, moved by the first joint to 2x + 1, and scaled
    // back to x + 0.5.
    m_skin->findAttribute("gm").setMatrix(status, geometry);
    matrices = bones();
    ASSERT_EQ(matrices.size(), 3u);
    expectMatrixNear(matrices[0], skinTranslation(0.5f, 0, 0), 1e-6f);
    expectMatrixNear(matrices[2], skinTranslation(2, 0, 0), 1e-6f);
}

TEST_F(SkinClusterNodeTest, AnInfluenceFromAnotherNodeTypeIsTheIdentity)
{
    mivoTestShapeNode* notAJoint = shape("shape", m_world);
    setVector(notAJoint, "t", 5, 0, 0);
    // Using index 1 also leaves index 0 empty, so both the gap and the shape must give the
    // identity, and the shape's move of 5 is ignored.
    connect(notAJoint, "wm[0]", "ma[1]");
    const std::vector<mivoMatrix> matrices = bones();
    ASSERT_EQ(matrices.size(), 2u);
    expectMatrixNear(matrices[0], mivoMatrix(), 0.0f);
    expectMatrixNear(matrices[1], mivoMatrix(), 0.0f);
}
