/*
 * Checks DAG nodes and their paths: a node has one path for each way down to it from a root, so a
 * second parent gives it, and the nodes below, further instances. Tests build small trees under a
 * world node, attach or detach parents, and compare path names, instance numbers, world matrices
 * and boxes. World matrices are cached per path, marked dirty when an attribute above changes and
 * recomputed on reading. Boxes work differently: they are filled by a separate walk, so
 * computeBoxes must run after a change before a box is read.
 */
#include "graph/mivoDagNode.h"

#include "core/mivoMatrix.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoView.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoMathExpect.h"
#include "tests/support/mivoQuitSignalWatch.h"

#include <csignal>
#include <numbers>
#include <sstream>

namespace
{
// Rotations are set in radians; this is a quarter turn.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

using DagNodeTest = mivoDagFixture;

// Names come in instance order, so an entry's index is also its instance number.
std::vector<std::string> pathNames(const mivoDagNode* node)
{
    std::vector<std::string> names;
    for (const mivoDagPath* path : node->dagPaths().paths())
        names.push_back(path->pathName());
    return names;
}

// Children hang on a path, not on a node, so this lists what lies under that one instance.
std::vector<std::string> childNames(const mivoDagPath* path)
{
    std::vector<std::string> names;
    for (const mivoDagPath* child : path->children()->paths())
        names.push_back(child->pathName());
    return names;
}

// Instancing n under a and then b gives n two paths; the nodes below its
// first path each get a second one below its new path.
TEST_F(DagNodeTest, InstancingGivesPathsNamesAndNumbers)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* b = shape("b", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoTestShapeNode* c = shape("c", n);
    mivoStatus status;
    // The parent is given as a path, which says under which of its instances the node goes.
    n->addParent(status, b->dagPath());
    EXPECT_TRUE(status.ok());

    EXPECT_EQ(pathNames(n), (std::vector<std::string>{"|world|a|n", "|world|b|n"}));
    EXPECT_EQ(pathNames(c), (std::vector<std::string>{"|world|a|n|c", "|world|b|n|c"}));
    for (const mivoDagNode* node : {n, c})
    {
        for (int32_t i = 0; i < 2; ++i)
        {
            const mivoDagPath* path = node->dagPaths()[static_cast<size_t>(i)];
            EXPECT_EQ(path->instanceNumber(), i);
            // Each instance has its own element of "wm", chosen by its number, so renumbering an
            // instance also changes the element it reads.
            EXPECT_EQ(path->worldMatrixHandle().plugName(), "wm[" + std::to_string(i) + "]");
            EXPECT_EQ(path->instanceCount(), 2);
            EXPECT_TRUE(path->isInstanced());
        }
    }
    EXPECT_EQ(childNames(b->dagPath()), (std::vector<std::string>{"|world|b|n"}));
    EXPECT_EQ(n->dagPaths()[1]->parentPathName(), "|world|b");
    EXPECT_EQ(n->dagPaths()[1]->nodePathSegment(), "|n");
    EXPECT_FALSE(a->dagPath()->isInstanced());

    // Lookups by name use the first instance's parent path.
    EXPECT_EQ(n->pathName(), "|world|a");
    // A node's pathName() is the path of its parent and leaves out the node itself, so a root
    // gives an empty string.
    EXPECT_EQ(m_world->pathName(), "");
    EXPECT_EQ(m_scene.findByName("n", "|world|a"), n);
    EXPECT_EQ(m_scene.findByName("n", "|world|b"), nullptr);
    // Unlike findByName, this follows the paths themselves and reaches the second instance too.
    // Every level has to be named: leaving out n finds nothing.
    EXPECT_EQ(m_world->dagPath()->findByPathName("|world|b|n|c"), c->dagPaths()[1]);
    EXPECT_EQ(m_world->dagPath()->findByPathName("|world|b|c"), nullptr);

    // Attaching under a parent it already has changes nothing.
    n->addParent(status, b->dagPath());
    EXPECT_EQ(n->dagPaths().size(), 2u);

    // Only additional instances get a line; the first parent is not written. c gets one as well,
    // although it was never given a second parent directly.
    std::ostringstream lines;
    n->writeParentLines(lines);
    c->writeParentLines(lines);
    EXPECT_EQ(lines.str(),
              "PA " + std::to_string(n->id()) + " |world|b\nPA " + std::to_string(c->id()) + " |world|b|n\n");

    // Renaming renames the first instance and everything below it.
    n->setName("m");
    EXPECT_EQ(pathNames(c), (std::vector<std::string>{"|world|a|m|c", "|world|b|n|c"}));
}

// World matrices follow parents down three levels and are recomputed after
// a change anywhere above.
TEST_F(DagNodeTest, WorldMatricesThroughThreeLevels)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* b = shape("b", a);
    mivoTestShapeNode* c = shape("c", b);
    // c sits at (1, 0, 0) in b. The quarter turn about z makes that (0, 1, 0), b's translation
    // lifts it to (0, 6, 0), and a's moves it to (10, 6, 0).
    setVector(a, "t", 10, 0, 0);
    setVector(b, "r", 0, 0, kHalfPi);
    setVector(b, "t", 0, 5, 0);
    setVector(c, "t", 1, 0, 0);

    mivoDagPath* path = c->dagPath();
    expectVectorNear(worldPosition(path), {10, 6, 0, 1}, 1e-5f);
    // Row 0 is where the x axis ends up: the turn sends it onto y.
    expectVectorNear(path->worldMatrix().row(0), {0, 1, 0, 0}, 1e-6f);
    expectVectorNear(worldPosition(b->dagPath()), {10, 5, 0, 1}, 1e-5f);
    expectMatrixEq(path->parentWorldMatrix(), b->dagPath()->worldMatrix());
    // A root has no parent, so the identity stands in.
    expectMatrixEq(m_world->dagPath()->parentWorldMatrix(), mivoMatrix::identity);

    setVector(a, "t", 20, 0, 0);
    EXPECT_TRUE(path->isWorldMatrixDirty());
    expectVectorNear(worldPosition(path), {20, 6, 0, 1}, 1e-5f);
    // Reading the matrix is what cleans it.
    EXPECT_FALSE(path->isWorldMatrixDirty());

    // Without the turn, c's offset stays on x: 20 + 1 and 5.
    setVector(b, "r", 0, 0, 0);
    expectVectorNear(worldPosition(path), {21, 5, 0, 1}, 1e-5f);
    mivoStatus status;
    mivoMatrix element;
    // The attribute element and the path must give the same matrix for instance 0.
    c->findAttribute("wm[0]").getMatrix(status, element);
    expectMatrixEq(element, path->worldMatrix());
}

// Every instance below a translated parent is placed at once, whether the
// parent's matrices were computed before the instancing or not.
TEST_F(DagNodeTest, InstancedChildrenGetTheirParentsWorldMatrix)
{
    // Both rounds build in the same scene, so the suffix keeps the parents' names apart; "n" and
    // "c" may repeat because they lie under different parents.
    for (const bool evaluatedFirst : {false, true})
    {
        SCOPED_TRACE(evaluatedFirst ? "evaluated before instancing" : "fresh scene");
        const std::string suffix = evaluatedFirst ? "1" : "0";
        mivoTestShapeNode* a = shape("a" + suffix, m_world);
        mivoTestShapeNode* b = shape("b" + suffix, m_world);
        mivoTestShapeNode* n = shape("n", a);
        mivoTestShapeNode* c = shape("c", n);
        setVector(a, "t", 10, 0, 0);
        setVector(b, "t", 0, 20, 0);
        setVector(n, "t", 1, 0, 0);
        setVector(c, "t", 0, 0, 1);
        // These reads leave the matrices clean before the new paths exist, so a new path that took
        // over a clean state would show up as a wrong position.
        if (evaluatedFirst)
        {
            expectVectorNear(worldPosition(c->dagPath()), {11, 0, 1, 1}, 1e-5f);
            expectVectorNear(worldPosition(b->dagPath()), {0, 20, 0, 1}, 1e-5f);
        }

        mivoStatus status;
        n->addParent(status, b->dagPath());
        ASSERT_EQ(c->dagPaths().size(), 2u);
        // b gives y 20, n gives x 1 and c gives z 1. The deepest new path is read first, so it has
        // to bring its parents up to date by itself.
        expectVectorNear(worldPosition(c->dagPaths()[1]), {1, 20, 1, 1}, 1e-5f);
        expectVectorNear(worldPosition(n->dagPaths()[1]), {1, 20, 0, 1}, 1e-5f);
        expectVectorNear(worldPosition(c->dagPaths()[0]), {11, 0, 1, 1}, 1e-5f);

        // Both instances follow a change of the shared node.
        setVector(n, "t", 2, 0, 0);
        expectVectorNear(worldPosition(c->dagPaths()[1]), {2, 20, 1, 1}, 1e-5f);
        expectVectorNear(worldPosition(c->dagPaths()[0]), {12, 0, 1, 1}, 1e-5f);
    }
}

TEST_F(DagNodeTest, ParentingUnderItsOwnSubtreeIsRefused)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoTestShapeNode* c = shape("c", n);
    mivoTestShapeNode* d = shape("d", c);
    // The node itself, its child and its grandchild: each would close a loop in which paths never
    // end. A refusal must leave the existing paths as they were.
    for (mivoDagPath* target : {n->dagPath(), c->dagPath(), d->dagPath()})
    {
        SCOPED_TRACE(target->pathName());
        mivoStatus status;
        n->addParent(status, target);
        EXPECT_TRUE(status.failed());
        EXPECT_EQ(pathNames(n), (std::vector<std::string>{"|world|a|n"}));
        EXPECT_EQ(pathNames(d), (std::vector<std::string>{"|world|a|n|c|d"}));
    }
    // One error line for each refused target.
    EXPECT_EQ(errorLines().size(), 3u);
    EXPECT_EQ(errorLines().back(),
              "mivoDagNode::addParent(): n cannot be parented under its own instance |world|a|n|c|d");
}

// Siblings of equal names share their path name; removing one must not
// touch the other's entry.
TEST_F(DagNodeTest, RemovingAPathTakesThatVeryPath)
{
    mivoTestShapeNode* p = shape("p", m_world);
    mivoTestShapeNode* first = shape("twin", p);
    mivoTestShapeNode* second = shape("twin", p);
    const mivoDagPath* kept = first->dagPath();
    mivoStatus status;
    // Both paths read "|world|p|twin", so a removal that matched by name would take the first one.
    // The node must find its own path object.
    second->removeParent(status, p->dagPath(), true);

    EXPECT_TRUE(second->dagPaths().empty());
    ASSERT_EQ(p->dagPath()->children()->size(), 1u);
    EXPECT_EQ((*p->dagPath()->children())[0], kept);
    m_world->dagPath()->visitAll();
    // The walk visits children before their parent, and the remaining twin appears once.
    EXPECT_EQ(mivoTestShapeNode::drawLog, (std::vector<std::string>{"|world|p|twin", "|world|p", "|world"}));
}

TEST_F(DagNodeTest, DetachingKeepsTheLastInstanceAsARootUnlessForced)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoTestShapeNode* c = shape("c", n);
    setVector(a, "t", 10, 0, 0);
    setVector(n, "t", 1, 0, 0);
    expectVectorNear(worldPosition(c->dagPath()), {1 + 10, 0, 0, 1}, 1e-5f);

    mivoStatus status;
    // Without force, losing the last parent turns n into a root, with its subtree still attached.
    n->removeParent(status, a->dagPath(), false);
    EXPECT_EQ(pathNames(n), (std::vector<std::string>{"|n"}));
    EXPECT_EQ(pathNames(c), (std::vector<std::string>{"|n|c"}));
    EXPECT_TRUE(a->dagPath()->children()->empty());
    EXPECT_EQ(n->pathName(), "");
    // a's translation of 10 no longer applies, so c drops from 11 to 1.
    expectVectorNear(worldPosition(c->dagPath()), {1, 0, 0, 1}, 1e-5f);

    // The root path is replaced, not kept beside the new one: c is back to a single path.
    n->addParent(status, a->dagPath());
    EXPECT_EQ(pathNames(c), (std::vector<std::string>{"|world|a|n|c"}));
    expectVectorNear(worldPosition(c->dagPath()), {11, 0, 0, 1}, 1e-5f);

    // With force the last path goes as well, together with the paths below it. dagPath() is then
    // null, so a caller has to check it.
    n->removeParent(status, a->dagPath(), true);
    EXPECT_TRUE(n->dagPaths().empty());
    EXPECT_TRUE(c->dagPaths().empty());
    EXPECT_EQ(n->dagPath(), nullptr);
    EXPECT_TRUE(errorLines().empty());
}

// Removing one instance renumbers the rest, which then read their own
// number's elements and still follow their parents.
TEST_F(DagNodeTest, RemainingInstancesFollowTheirParentsAfterARemoval)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* b = shape("b", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoStatus status;
    n->addParent(status, b->dagPath());
    setVector(b, "t", 0, 5, 0);
    // Read before the removal, so that the second instance has a computed matrix in wm[1] when it
    // is renumbered.
    expectVectorNear(worldPosition(n->dagPaths()[1]), {0, 5, 0, 1}, 1e-5f);

    n->removeParent(status, a->dagPath(), false);
    ASSERT_EQ(n->dagPaths().size(), 1u);
    mivoDagPath* path = n->dagPath();
    EXPECT_EQ(path->instanceNumber(), 0);
    EXPECT_EQ(path->worldMatrixHandle().plugName(), "wm[0]");
    // wm[0] used to belong to the instance under a, which would give y 0. The renumbered path must
    // show b's translation there.
    expectVectorNear(worldPosition(path), {0, 5, 0, 1}, 1e-5f);
    setVector(b, "t", 0, 7, 0);
    expectVectorNear(worldPosition(path), {0, 7, 0, 1}, 1e-5f);
}

TEST_F(DagNodeTest, DestroyingANodeRemovesTheInstancesBelowIt)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* b = shape("b", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoTestShapeNode* c = shape("c", n);
    mivoStatus status;
    n->addParent(status, b->dagPath());

    // removeById hands the node back to the caller, who deletes it. c stays in the scene but has
    // lost both of its paths.
    delete m_scene.removeById(n->id());
    EXPECT_TRUE(c->dagPaths().empty());
    EXPECT_TRUE(a->dagPath()->children()->empty());
    EXPECT_TRUE(b->dagPath()->children()->empty());
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(DagNodeTest, RemovingByPathNameTakesThePathFromItsOwnParent)
{
    mivoTestShapeNode* a = shape("a", m_world);
    mivoTestShapeNode* n = shape("n", a);
    mivoDagPath* c = shape("c", n)->dagPath();
    mivoDagPaths& top = *m_world->dagPath()->children();
    // The search starts in the world's child list but finds the path two levels further down. It
    // is taken from n's children, so the list searched keeps its single entry.
    EXPECT_EQ(top.removeByPathName("|world|a|n|c"), c);
    EXPECT_TRUE(n->dagPath()->children()->empty());
    EXPECT_EQ(top.size(), 1u);
    EXPECT_EQ(top.removeByPathName("|world|nothing"), nullptr);
    EXPECT_EQ(top.removeByPathName("|world|a"), a->dagPath());
    EXPECT_TRUE(top.empty());
}

TEST_F(DagNodeTest, BoxesAreTheUnionOfWhatLiesBelow)
{
    mivoTestShapeNode* group = shape("group", m_world);
    mivoTestShapeNode* one = shape("one", group);
    mivoTestShapeNode* two = shape("two", group);
    one->setOwnBox({0, 0, 0, 1}, {1, 1, 1, 1});
    two->setOwnBox({2, -1, 0, 1}, {3, 0, 5, 1});
    computeBoxes();
    mivoVector4 min, max;
    group->dagPath()->boundingBox().getMinMax(min, max);
    // Taken per axis: x runs from 0 to 3, y from -1 to 1 and z from 0 to 5.
    expectVectorNear(min, {0, -1, 0, 1}, 0.0f);
    expectVectorNear(max, {3, 1, 5, 1}, 0.0f);
    EXPECT_TRUE(m_world->dagPath()->boundingBox().nonEmpty);

    // A hidden group has an empty box, whatever its children hold, and adds nothing to the
    // world's. Empty is not the same as unbounded, so bounded stays true.
    setInt(group, "pvis", 0);
    computeBoxes();
    EXPECT_FALSE(group->dagPath()->boundingBox().nonEmpty);
    EXPECT_TRUE(group->dagPath()->boundingBox().bounded);
    EXPECT_FALSE(m_world->dagPath()->boundingBox().nonEmpty);

    setInt(group, "pvis", 1);
    // One unbounded shape makes each ancestor up to the world unbounded, while its parent's
    // sibling is unaffected.
    shape("sky", one)->setUnbounded();
    computeBoxes();
    EXPECT_FALSE(one->dagPath()->boundingBox().bounded);
    EXPECT_FALSE(group->dagPath()->boundingBox().bounded);
    EXPECT_FALSE(m_world->dagPath()->boundingBox().bounded);
    EXPECT_TRUE(two->dagPath()->boundingBox().bounded);
}

// A shape that counts the boxes it is asked for and raises SIGTERM at the
// one given: a signal that comes while a long box walk computes surfaces.
class mivoQuitRaisingShape : public mivoTestShapeNode
{
public:
    using mivoTestShapeNode::mivoTestShapeNode;

    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override
    {
        // Counting comes before the comparison, so 1 means the first box asked for and 0 never
        // matches. The node that raises still computes its own box afterwards.
        if (++asked == raiseAt)
            std::raise(SIGTERM);
        mivoTestShapeNode::boundingBox(status, path, box);
    }

    // Shared by all shapes of the type, so the count runs over the whole walk and must be set to 0
    // before each one.
    static inline int asked = 0;
    static inline int raiseAt = 0;
};

TEST_F(DagNodeTest, ARequestToEndStopsTheBoxWalkBeforeItsNextNode)
{
    // Four groups of five shapes: 24 nodes below the world.
    for (int g = 0; g < 4; ++g)
    {
        auto* group = add<mivoQuitRaisingShape>("group" + std::to_string(g), m_world);
        for (int s = 0; s < 5; ++s)
            add<mivoQuitRaisingShape>("shape" + std::to_string(s), group)->setOwnBox({0, 0, 0, 1}, {1, 1, 1, 1});
    }
    const struct
    {
        int raiseAt;
        // A signal at node 7 stops the walk with 7 asked, as the request is noticed before the
        // eighth. At 24 nothing is left to skip, and 0 raises no signal. The world is of another
        // type and is not counted.
        int asked;
    } cases[] = {{0, 24}, {1, 1}, {7, 7}, {24, 24}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.raiseAt);
        // Must be in place before the walk can raise, since SIGTERM by default ends the process.
        // Its scope is one case, so the next walk starts without a request.
        mivoQuitSignalWatch watch;
        mivoQuitRaisingShape::asked = 0;
        mivoQuitRaisingShape::raiseAt = test.raiseAt;
        computeBoxes();
        EXPECT_EQ(mivoQuitRaisingShape::asked, test.asked);
    }
    mivoQuitRaisingShape::raiseAt = 0;
    // Without the request the walk is whole again.
    computeBoxes();
    EXPECT_TRUE(m_world->dagPath()->boundingBox().nonEmpty);
}

TEST_F(DagNodeTest, RenderLayerMembershipNeedsAConnectedElement)
{
    mivoTestShapeNode* node = shape("n", m_world);
    mivoTestLayerNode layer("layer");
    EXPECT_FALSE(node->isInRenderLayer(0));

    // The element now names layer 5, but with nothing connected to it this is not membership.
    setInt(node, "rlio[2].rli", 5);
    EXPECT_FALSE(node->isInRenderLayer(5));
    mivoStatus status;
    // The layer is connected to the whole element, not to its "rli" child.
    layer.findAttribute("rlid").connect(status, node->findAttribute("rlio[2]"));
    ASSERT_TRUE(status.ok());
    // The layer is matched by the value in "rli", 5, not by the element's index, 2.
    EXPECT_TRUE(node->isInRenderLayer(5));
    EXPECT_FALSE(node->isInRenderLayer(0));
}

TEST_F(DagNodeTest, DescendantsOfATypeUnderTheFirstInstance)
{
    mivoTestShapeNode* a = shape("a", m_world);
    // Not a transform itself, yet it must not end the search: leaf lies below it and is still
    // collected.
    mivoDagNode* plain = add<mivoDagNode>("plain", a);
    mivoTestShapeNode* leaf = shape("leaf", plain);
    std::vector<mivoDagNode*> found;
    m_world->collectDescendantsOfType(found, kMivoTransformNodeId);
    // The starting node is included, and parents come before their children.
    EXPECT_EQ(found, (std::vector<mivoDagNode*>{m_world, a, leaf}));
    found.clear();
    a->collectDescendantsOfType(found, kMivoDagNodeId);
    // A base type id also matches nodes of derived types, so the shapes count as DAG nodes.
    EXPECT_EQ(found, (std::vector<mivoDagNode*>{a, plain, leaf}));
}

// The local-matrix callback belongs to the DAG type: it stays while any
// node of it lives, whatever derived type goes.
TEST_F(DagNodeTest, PathsAreInvalidatedAsLongAsDagNodesLive)
{
    // Without a parent, so it has a root path of its own and outlives the world.
    mivoDagNode* plain = add<mivoDagNode>("plain", nullptr);
    // The world was the last transform node, so the derived type's count drops to 0 while a plain
    // DAG node still lives.
    delete m_scene.removeById(m_world->id());
    EXPECT_EQ(mivoDependencyNode::instanceCount(kMivoTransformNodeId), 0);

    mivoDagPath* path = plain->dagPath();
    ASSERT_NE(path, nullptr);
    // Read for its side effect: the path must be clean first, or the dirty state expected at the
    // end would prove nothing about the callback.
    path->worldMatrix();
    EXPECT_FALSE(path->isWorldMatrixDirty());
    plain->findAttribute("m").propagateDirty();
    EXPECT_TRUE(path->isWorldMatrixDirty());
}
} // namespace
