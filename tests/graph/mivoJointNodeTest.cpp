/*
 * Checks how a joint builds its local matrix, how world matrices follow a chain of joints, and
 * which bounding boxes joints and locators report. Tests set attributes on nodes under a world
 * node and then read the matrix, position or box, which brings the new values through the graph.
 * Expected points and boxes are worked out by hand and compared with a tolerance, since quarter
 * turns are not exact in floats.
 */
#include "graph/mivoJointNode.h"

#include "graph/mivoLocatorNode.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"

#include <functional>
#include <numbers>

namespace
{
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

// Records its draws; its own box is whatever the test sets.
class TestLocator : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0201;

    TestLocator(const std::string& name, mivoNodeContainer* container) : mivoLocatorNode(name, container)
    {
        registerNodeType(kTypeId);
    }
    ~TestLocator() override { unregisterNodeType(kTypeId); }

    void initializeAttributes() override {}
    void releaseAttributes() override {}
    void drawLocator(mivoDagPath* path) override { drawn.push_back(path->pathName()); }
    // Opens the inherited setOwnBox() to the tests; the box is given in the locator's own space.
    void setBox(const mivoVector4& min, const mivoVector4& max) { setOwnBox(mivoBoundingBox(min, max)); }

    std::vector<std::string> drawn;
};

// A w of 1 makes translations act on the point.
mivoVector4 point(float x, float y, float z)
{
    return mivoVector4(x, y, z, 1.0f);
}

// Fits only boxes with limits and content. The fourth component is not compared.
void expectBox(const mivoBoundingBox& box, const mivoVector4& min, const mivoVector4& max)
{
    EXPECT_TRUE(box.bounded);
    EXPECT_TRUE(box.nonEmpty);
    mivoVector4 boxMin;
    mivoVector4 boxMax;
    box.getMinMax(boxMin, boxMax);
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(boxMin[axis], min[axis], 1e-5f) << "min " << axis;
        EXPECT_NEAR(boxMax[axis], max[axis], 1e-5f) << "max " << axis;
    }
}
} // namespace

class JointNodeTest : public mivoDagFixture
{
protected:
    mivoJointNode* joint(const std::string& name, mivoDagNode* parent) { return add<mivoJointNode>(name, parent); }

    // Reads "m" afresh on each call, so changes made since the last call are picked up.
    mivoMatrix localMatrix(mivoDependencyNode* node)
    {
        mivoStatus status;
        mivoMatrix m;
        node->findAttribute("m").getMatrix(status, m);
        return m;
    }
};

// Each case sets up a new joint and follows one point through its matrix. The points are chosen so
// that a wrong order of the parts would end somewhere else.
TEST_F(JointNodeTest, LocalMatrix)
{
    struct Case
    {
        const char* name;
        std::function<void(mivoJointNode*)> setUp;
        mivoVector4 from;
        mivoVector4 to;
    };
    // Parent scale is undone axis by axis, and only where it is positive: (2, 0, 4) turns (1, 1,
    // 1) into (0.5, 1, 0.25), and -2 leaves its axis alone.
    const Case cases[] = {
        {"joint orient", [](mivoJointNode* j) { setVector(j, "jo", 0, 0, kQuarterTurn); }, point(1, 0, 0),
         point(0, 1, 0)},
        {"orient before translation",
         [](mivoJointNode* j)
         {
             // The orient turns (1, 0, 0) into (0, 1, 0), then the translation adds 5 in x. The
             // other way round would give (0, 6, 0).
             setVector(j, "jo", 0, 0, kQuarterTurn);
             setVector(j, "t", 5, 0, 0);
         },
         point(1, 0, 0), point(5, 1, 0)},
        {"orient after rotation",
         [](mivoJointNode* j)
         {
             // The rotation about z gives (0, 1, 0), and the orient about x carries that to (0, 0,
             // 1). With the orient first the result would be (0, 1, 0).
             setVector(j, "r", 0, 0, kQuarterTurn);
             setVector(j, "jo", kQuarterTurn, 0, 0);
         },
         point(1, 0, 0), point(0, 0, 1)},
        {"rotate axis before rotation",
         [](mivoJointNode* j)
         {
             // The turn about x leaves (1, 0, 0) where it is, then the rotation gives (0, 1, 0).
             // Swapped, the point would end at (0, 0, 1).
             setVector(j, "ra", kQuarterTurn, 0, 0);
             setVector(j, "r", 0, 0, kQuarterTurn);
         },
         point(1, 0, 0), point(0, 1, 0)},
        {"parent scale undone", [](mivoJointNode* j) { setVector(j, "is", 2, 0, 4); }, point(1, 1, 1),
         point(0.5f, 1, 0.25f)},
        {"no parent scale", [](mivoJointNode* j) { setVector(j, "is", 0, 0, 0); }, point(1, 1, 1), point(1, 1, 1)},
        {"negative parent scale", [](mivoJointNode* j) { setVector(j, "is", -2, 1, 1); }, point(1, 1, 1),
         point(1, 1, 1)},
        {"compensation off",
         [](mivoJointNode* j)
         {
             // The same scale as in the case that undoes it, but with "ssc" at 0 the point stays
             // put.
             setVector(j, "is", 2, 0, 4);
             setInt(j, "ssc", 0);
         },
         point(1, 1, 1), point(1, 1, 1)},
        {"scale and parent scale",
         [](mivoJointNode* j)
         {
             // The joint's own 2 and the undone 2 cancel out.
             setVector(j, "s", 2, 2, 2);
             setVector(j, "is", 2, 2, 2);
         },
         point(1, 2, 3), point(1, 2, 3)},
        // Joints have no pivots.
        {"scale pivot ignored",
         [](mivoJointNode* j)
         {
             // A pivot at (1, 0, 0) would hold this very point in place; without one it moves to
             // (2, 0, 0).
             setVector(j, "s", 2, 2, 2);
             setVector(j, "sp", 1, 0, 0);
         },
         point(1, 0, 0), point(2, 0, 0)},
        {"rotate pivot ignored",
         [](mivoJointNode* j)
         {
             // Here too a pivot would keep the point fixed.
             setVector(j, "r", 0, 0, kQuarterTurn);
             setVector(j, "rp", 1, 0, 0);
         },
         point(1, 0, 0), point(0, 1, 0)},
        {"rotation order", // yzx: Ry Rz Rx
         [](mivoJointNode* j)
         {
             // The z turn gives (0, 1, 0) and the x turn after it (0, 0, 1). If x came first, the
             // result would be (0, 1, 0).
             setVector(j, "r", kQuarterTurn, 0, kQuarterTurn);
             setInt(j, "ro", 1);
         },
         point(1, 0, 0), point(0, 0, 1)},
        {"unknown rotation order",
         [](mivoJointNode* j)
         {
             // An order outside the known ones drops the rotation, so the point does not move.
             setVector(j, "r", 0, 0, kQuarterTurn);
             setInt(j, "ro", 7);
         },
         point(1, 0, 0), point(1, 0, 0)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoJointNode* node = joint(test.name, m_world);
        // Leaves a computed, clean matrix behind, so the second read is right only if the changes
        // in setUp() mark it dirty.
        localMatrix(node);
        test.setUp(node);
        expectVectorNear(localMatrix(node).transformVector(test.from), test.to, 1e-5f);
    }
}

TEST_F(JointNodeTest, WorldMatricesFollowTheChain)
{
    mivoJointNode* hip = joint("hip", m_world);
    mivoJointNode* knee = joint("knee", hip);
    setVector(hip, "t", 1, 0, 0);
    setVector(knee, "t", 0, 2, 0);
    expectVectorNear(worldPosition(knee->dagPath()), point(1, 2, 0), 1e-6f);
    // A change of orientation reaches the child.
    setVector(hip, "jo", 0, 0, kQuarterTurn);
    // The hip's quarter turn takes the knee's offset (0, 2, 0) to (-2, 0, 0), and the hip's
    // translation adds 1 in x.
    expectVectorNear(worldPosition(knee->dagPath()), point(-1, 0, 0), 1e-6f);

    // The bind pose is data for skinning, not part of the matrix.
    mivoStatus status;
    mivoMatrix bindPose;
    knee->findAttribute("bps").getMatrix(status, bindPose);
    EXPECT_TRUE(status.ok());
    expectMatrixEq(bindPose, mivoMatrix());
}

// Four kinds of joint: without children the box has no limits, with children a unit cube around
// the joint is joined with the boxes below it, and a hidden joint is empty even though it has no
// children.
TEST_F(JointNodeTest, BoundingBoxes)
{
    mivoJointNode* leaf = joint("leaf", m_world);
    mivoJointNode* withEmptyChild = joint("withEmptyChild", m_world);
    add<mivoDagNode>("empty", withEmptyChild);
    setVector(withEmptyChild, "t", 10, 0, 0);
    mivoJointNode* withShape = joint("withShape", m_world);
    mivoTestShapeNode* shape = this->shape("shape", withShape);
    shape->setOwnBox(point(0, 0, 0), point(3, 1, 1));
    mivoJointNode* hidden = joint("hidden", m_world);
    setInt(hidden, "pvis", 0);

    mivoStatus status;
    mivoBoundingBox box;
    leaf->boundingBox(status, leaf->dagPath(), box);
    EXPECT_TRUE(status.ok());
    EXPECT_FALSE(box.bounded);

    withEmptyChild->boundingBox(status, withEmptyChild->dagPath(), box);
    // The joint stands at x = 10, and half a unit on either side gives 9.5 to 10.5. The empty
    // child adds nothing.
    expectBox(box, point(9.5f, -0.5f, -0.5f), point(10.5f, 0.5f, 0.5f));
    expectBox(withEmptyChild->dagPath()->boundingBox(), point(9.5f, -0.5f, -0.5f), point(10.5f, 0.5f, 0.5f));

    withShape->boundingBox(status, withShape->dagPath(), box);
    // The minimum comes from the joint's cube, the maximum from the shape.
    expectBox(box, point(-0.5f, -0.5f, -0.5f), point(3, 1, 1));

    hidden->boundingBox(status, hidden->dagPath(), box);
    EXPECT_FALSE(box.nonEmpty);

    // One leaf joint leaves the whole scene without limits.
    computeBoxes();
    EXPECT_FALSE(m_world->dagPath()->boundingBox().bounded);
}

// Turned by 45 degrees about z, the cube's corners reach sqrt(0.5), about 0.707, in x and y, while
// z stays at 0.5. The shape's box sets the maximum.
TEST_F(JointNodeTest, TurnedJointBoxHoldsItsCube)
{
    mivoJointNode* turned = joint("turned", m_world);
    setVector(turned, "r", 0, 0, std::numbers::pi_v<float> / 4.0f);
    mivoTestShapeNode* shape = this->shape("shape", turned);
    shape->setOwnBox(point(2, 0, 0), point(3, 1, 1));

    mivoStatus status;
    mivoBoundingBox box;
    turned->boundingBox(status, turned->dagPath(), box);
    const float halfDiagonal = std::sqrt(0.5f);
    expectBox(box, point(-halfDiagonal, -halfDiagonal, -0.5f), point(3, 1, 1));
}

TEST_F(JointNodeTest, LocatorBoxAndDrawing)
{
    mivoTestShapeNode* parent = shape("parent", m_world);
    setVector(parent, "t", 0, 5, 0);
    TestLocator* placed = add<TestLocator>("placed", parent);
    placed->setBox(point(-1, -1, -1), point(1, 1, 1));
    // Built by hand because it gets a null parent, which gives it a path at the top where its box
    // comes out as set.
    TestLocator* root = new TestLocator("root", &m_scene);
    m_scene.add(root);
    mivoStatus status;
    root->addParent(status, nullptr);
    root->setBox(point(0, 0, 0), point(2, 2, 2));

    mivoBoundingBox box;
    placed->boundingBox(status, placed->dagPath(), box);
    EXPECT_TRUE(status.ok());
    // The parent's translation lifts the box by 5 in y, from -1..1 to 4..6.
    expectBox(box, point(-1, 4, -1), point(1, 6, 1));
    root->boundingBox(status, root->dagPath(), box);
    expectBox(box, point(0, 0, 0), point(2, 2, 2));

    setInt(placed, "pvis", 0);
    placed->boundingBox(status, placed->dagPath(), box);
    EXPECT_FALSE(box.nonEmpty);

    // "pvis" is still 0 here: it empties the box, but a direct draw() still reaches drawLocator()
    // with the full path.
    placed->draw(placed->dagPath());
    EXPECT_EQ(placed->drawn, std::vector<std::string>{"|world|parent|placed"});
    EXPECT_TRUE(placed->isOfType(kMivoLocatorNodeId));
    EXPECT_TRUE(placed->isOfType(kMivoDagNodeId));
}
