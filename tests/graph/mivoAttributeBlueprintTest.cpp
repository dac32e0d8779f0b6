/*
 * Exercises attribute blueprints mostly by themselves, with no node built from them: what the
 * creators set up, defaults read and written by type, flags, callback lists and the links between
 * blueprints. A new blueprint has a reference count of 0 and a compound does not own its children,
 * so most tests free what they make by hand. The last test instead lets the count fall back to 0
 * and looks at what the deletion leaves behind in its neighbours.
 */
#include "graph/mivoAttributeBlueprint.h"

#include "graph/mivoAttributeMessage.h"
#include "tests/support/mivoGraphFixture.h"

#include <functional>

namespace
{
using AttributeBlueprintTest = mivoGraphFixture;

// One creator and what it must produce. The blueprint is made only when its row runs. childNames
// and childDefaults run in parallel, so they need the same length; both stay empty for a type
// without children.
struct CreatorCase
{
    std::function<mivoAttributeBlueprint*()> create;
    int32_t type;
    std::vector<std::string> childNames;
    std::vector<float> childDefaults; // read through the matching getter
};

// Deletes a blueprint that no attribute holds, with its children: a compound
// does not own them.
void deleteBlueprint(mivoAttributeBlueprint* blueprint)
{
    // Children go first because the list that leads to them belongs to the parent and cannot be
    // read once the parent is deleted.
    for (int i = 0; i < blueprint->numChildren(); ++i)
        deleteBlueprint(blueprint->child(i));
    delete blueprint;
}

TEST_F(AttributeBlueprintTest, CreatorsGiveTypesChildrenAndDefaults)
{
    const std::vector<CreatorCase> cases = {
        {[] { return createFloatBlueprint("f", 0.5f); }, kMivoFloatType, {}, {}},
        {[] { return createFloat2Blueprint("uv", 1, 2); }, kMivoCompoundType, {"uv0", "uv1"}, {1, 2}},
        {[] { return createFloat3Blueprint("p", 1, 2, 3); }, kMivoCompoundType, {"p0", "p1", "p2"}, {1, 2, 3}},
        {[] { return createVectorBlueprint("t", 4, 5, 6); }, kMivoCompoundType, {"tx", "ty", "tz"}, {4, 5, 6}},
        {[] { return createColorBlueprint("c", 7, 8, 9); }, kMivoCompoundType, {"cr", "cg", "cb"}, {7, 8, 9}},
        {[] { return createIntBlueprint("i", 3); }, kMivoIntType, {}, {}},
        {[] { return createInt2Blueprint("n", -1, 1); }, kMivoCompoundType, {"n0", "n1"}, {-1, 1}},
        {[] { return createInt3Blueprint("m", 4, 5, 6); }, kMivoCompoundType, {"m0", "m1", "m2"}, {4, 5, 6}},
        {[] { return createStringBlueprint("s", "x"); }, kMivoStringType, {}, {}},
        {[] { return createMatrixBlueprint("wm", mivoMatrix::identity); }, kMivoMatrixType, {}, {}},
        {[] { return createMeshBlueprint("mesh"); }, kMivoMeshType, {}, {}},
        {[] { return createCompoundBlueprint("cmp"); }, kMivoCompoundType, {}, {}},
    };
    for (const CreatorCase& test : cases)
    {
        mivoAttributeBlueprint* blueprint = test.create();
        SCOPED_TRACE(blueprint->name());
        EXPECT_EQ(blueprint->refCount(), 0);
        EXPECT_EQ(blueprint->type(), test.type);
        // Compares the whole flag word, so a creator that set a further flag would fail here too.
        EXPECT_EQ(blueprint->flags(), mivoAttributeBlueprint::kStorable | mivoAttributeBlueprint::kWritable);
        EXPECT_EQ(blueprint->pathName(), "");
        EXPECT_EQ(blueprint->parent(), nullptr);
        ASSERT_EQ(blueprint->numChildren(), static_cast<int>(test.childNames.size()));
        // The list pointer is null exactly when there are no children. That includes the bare
        // compound "cmp", so code walking children() has to allow for null even on a compound
        // type.
        EXPECT_EQ(blueprint->children() == nullptr, test.childNames.empty());
        for (size_t i = 0; i < test.childNames.size(); ++i)
        {
            mivoAttributeBlueprint* child = blueprint->child(static_cast<int>(i));
            EXPECT_EQ(child->name(), test.childNames[i]);
            EXPECT_EQ(child->parent(), blueprint);
            EXPECT_EQ(blueprint->child(test.childNames[i]), child);
            mivoStatus status;
            // -99 is no row's default, so a getter that reports success without writing anything
            // is still caught.
            float value = -99.0f;
            // Children of createInt2Blueprint and createInt3Blueprint hold integers and refuse the
            // float getter. Their small defaults convert to float exactly, so one list of floats
            // serves both kinds.
            if (child->type() == kMivoIntType)
            {
                int32_t integer = -99;
                child->getDefaultInt(status, integer);
                value = static_cast<float>(integer);
            }
            else
            {
                child->getDefaultFloat(status, value);
            }
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(value, test.childDefaults[i]);
        }
        // One past the end gives null: child(2) for "uv" with its two children, child(0) for a
        // plain float.
        EXPECT_EQ(blueprint->child(static_cast<int>(test.childNames.size())), nullptr);
        EXPECT_EQ(blueprint->child("nothing"), nullptr);
        deleteBlueprint(blueprint);
    }
}

// Tries all four getters and then all four setters on each blueprint. Only the one matching the
// type may succeed; a mesh and a compound accept none, even though the compound's children have
// defaults of their own.
TEST_F(AttributeBlueprintTest, DefaultsAreReachableOnlyThroughTheirType)
{
    struct Case
    {
        mivoAttributeBlueprint* blueprint;
        bool isFloat, isInt, isString, isMatrix;
    };
    mivoMatrix scaled;
    scaled.scale(2.0f, 2.0f, 2.0f);
    const std::vector<Case> cases = {
        {createFloatBlueprint("f", 2.5f), true, false, false, false},
        {createIntBlueprint("i", 3), false, true, false, false},
        {createStringBlueprint("s", "abc"), false, false, true, false},
        {createMatrixBlueprint("x", scaled), false, false, false, true},
        {createMeshBlueprint("m"), false, false, false, false},
        {createVectorBlueprint("v", 1, 2, 3), false, false, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.blueprint->name());
        // One status serves all the calls of a row, so each call has to overwrite the result
        // before it. For "s" the float and int getters fail first, and the string getter must then
        // turn the status back to ok.
        mivoStatus status;
        // Starting values that differ from the defaults show that a refused getter leaves its
        // output alone.
        float f = -1.0f;
        int32_t i = -1;
        std::string s = "untouched";
        test.blueprint->getDefaultFloat(status, f);
        EXPECT_EQ(status.ok(), test.isFloat);
        test.blueprint->getDefaultInt(status, i);
        EXPECT_EQ(status.ok(), test.isInt);
        test.blueprint->getDefaultString(status, s);
        EXPECT_EQ(status.ok(), test.isString);
        EXPECT_EQ(f, test.isFloat ? 2.5f : -1.0f);
        EXPECT_EQ(i, test.isInt ? 3 : -1);
        EXPECT_EQ(s, test.isString ? "abc" : "untouched");
        mivoMatrix matrix;
        // Marks an entry that is 0 in the scaled default. Reading 0 afterwards means the matrix
        // was overwritten, reading 5 means it was not touched. Entry 0 tells the same story with 2
        // against the 1 of a new matrix.
        matrix.m[1] = 5.0f;
        test.blueprint->getDefaultMatrix(status, matrix);
        EXPECT_EQ(status.ok(), test.isMatrix);
        EXPECT_EQ(matrix.m[0], test.isMatrix ? 2.0f : 1.0f);
        EXPECT_EQ(matrix.m[1], test.isMatrix ? 0.0f : 5.0f);

        // The setters run last because a successful one replaces the default that the getters were
        // checked against.
        test.blueprint->setDefaultFloat(status, 7.0f);
        EXPECT_EQ(status.ok(), test.isFloat);
        test.blueprint->setDefaultInt(status, 7);
        EXPECT_EQ(status.ok(), test.isInt);
        test.blueprint->setDefaultString(status, "seven");
        EXPECT_EQ(status.ok(), test.isString);
        test.blueprint->setDefaultMatrix(status, mivoMatrix::identity);
        EXPECT_EQ(status.ok(), test.isMatrix);
        deleteBlueprint(test.blueprint);
    }
}

TEST_F(AttributeBlueprintTest, AMatrixTypeStartsAtTheIdentity)
{
    mivoAttributeBlueprint blueprint("wm", kMivoMatrixType);
    mivoMatrix value;
    // Spoils the identity first, so that the value compared below has to come from the blueprint.
    value.m[0] = 3.0f;
    mivoStatus status;
    blueprint.getDefaultMatrix(status, value);
    EXPECT_TRUE(status.ok());
    EXPECT_FALSE(value.differs(mivoMatrix::identity));
}

// Flips each flag on a vector through member pointers and looks at its three children. Being an
// array concerns the compound alone, so that flag must stay as it was on the children.
TEST_F(AttributeBlueprintTest, FlagSettersReachChildrenButArrayDoesNot)
{
    using Setter = void (mivoAttributeBlueprint::*)(mivoStatus&, bool);
    using Test = bool (mivoAttributeBlueprint::*)() const;
    const std::vector<std::tuple<const char*, Setter, Test, bool>> cases = {
        {"storable", &mivoAttributeBlueprint::setStorable, &mivoAttributeBlueprint::isStorable, true},
        {"writable", &mivoAttributeBlueprint::setWritable, &mivoAttributeBlueprint::isWritable, true},
        {"structural", &mivoAttributeBlueprint::setStructural, &mivoAttributeBlueprint::isStructural, true},
        {"timeDriven", &mivoAttributeBlueprint::setTimeDriven, &mivoAttributeBlueprint::isTimeDriven, true},
        {"dynamic", &mivoAttributeBlueprint::setDynamic, &mivoAttributeBlueprint::isDynamic, true},
        {"array", &mivoAttributeBlueprint::setArray, &mivoAttributeBlueprint::isArray, false},
    };
    for (const auto& [label, setter, test, reachesChildren] : cases)
    {
        SCOPED_TRACE(label);
        mivoAttributeBlueprint* vector = createVectorBlueprint("t", 0, 0, 0);
        // Storable and writable start out set, so their rows test clearing; the other four rows
        // test setting.
        const bool initially = (vector->*test)();
        // Starts as a failure, so ok below proves that the setter wrote the status.
        mivoStatus status(mivoStatus::kFailure);
        (vector->*setter)(status, !initially);
        EXPECT_TRUE(status.ok());
        EXPECT_EQ((vector->*test)(), !initially);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((vector->child(i)->*test)(), reachesChildren ? !initially : initially);
        // The flags fit in the lowest six bits; setting or clearing one must not spill into higher
        // ones.
        EXPECT_EQ(vector->flags() >> 6, 0u);
        deleteBlueprint(vector);
    }

    mivoAttributeBlueprint* dynamic = createFloatBlueprint("d", 0);
    mivoStatus status;
    // isRemovable answers through the status, not a return value: failure for a static attribute,
    // ok once the dynamic flag is set.
    dynamic->isRemovable(status);
    EXPECT_TRUE(status.failed());
    dynamic->setDynamic(status, true);
    dynamic->isRemovable(status);
    EXPECT_TRUE(status.ok());
    delete dynamic;
}

void ignoreChange(mivoAttributeHandle, void*) {}

TEST_F(AttributeBlueprintTest, CallbackListsReportNullAndAbsentCallbacks)
{
    mivoAttributeBlueprint* blueprint = createFloatBlueprint("f", 0);
    mivoStatus status;

    // The null is refused before a list is made, which is why setCallbacks() is still null.
    blueprint->addSetCallback(status, nullptr);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(blueprint->setCallbacks(), nullptr);

    // A list never made: failure without a message.
    mivoAttributeBlueprint* other = createFloatBlueprint("other", 0);
    // Built directly and not through mivoAttributeMessage, so no list of the blueprint under test
    // holds it.
    mivoAttributeSetCallback stray(other, &ignoreChange, nullptr);
    blueprint->removeDirtiedCallback(status, &stray);
    EXPECT_TRUE(status.failed());

    mivoCallback* registered = mivoAttributeMessage::addDirtiedCallback(blueprint, &ignoreChange, nullptr);
    ASSERT_NE(blueprint->dirtiedCallbacks(), nullptr);
    EXPECT_EQ(blueprint->dirtiedCallbacks()->size(), 1u);
    // The list exists now but does not hold stray, and this time the failure is logged as well.
    blueprint->removeDirtiedCallback(status, &stray);
    EXPECT_TRUE(status.failed());
    blueprint->removeDirtiedCallback(status, registered);
    EXPECT_TRUE(status.ok());
    // Removing the last callback leaves an empty list, not a null one.
    EXPECT_TRUE(blueprint->dirtiedCallbacks()->empty());

    // Three calls failed but only two lines appear, since removal without a list is silent.
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"failed to add callback", "failed to remove callback"}));
    // Comes before the deletes because stray was made with a pointer to other and, as a local,
    // outlives it.
    stray.unregister(status);
    delete other;
    delete blueprint;
}

// Links in to out to further and deletes the middle one. Each link is recorded at both ends, so
// the deletion has to clear an affects entry on one side and an affectedBy entry on the other, or
// a neighbour would keep a dangling pointer.
TEST_F(AttributeBlueprintTest, DeletionUnlinksAffectsAndRemovesItsCallbacks)
{
    mivoAttributeBlueprint* input = createFloatBlueprint("in", 0);
    mivoAttributeBlueprint* output = createFloatBlueprint("out", 0);
    mivoAttributeBlueprint* further = createFloatBlueprint("further", 0);
    mivoStatus status;
    mivoDependencyNode::attributeAffects(status, input, output);
    mivoDependencyNode::attributeAffects(status, output, further);
    EXPECT_TRUE(status.ok());
    ASSERT_EQ(input->affects(), mivoAttributeBlueprint::BlueprintList{output});
    ASSERT_EQ(further->affectedBy(), mivoAttributeBlueprint::BlueprintList{output});

    mivoCallback* dirtied = mivoAttributeMessage::addDirtiedCallback(output, &ignoreChange, nullptr);
    mivoAttributeMessage::addSetCallback(output, &ignoreChange, nullptr);
    // The count starts at 0, so a reference is needed before release can bring it back there. From
    // the release on, output must not be used.
    output->addRef();
    output->release(); // back to 0: deleted

    EXPECT_TRUE(input->affects().empty());
    EXPECT_TRUE(further->affectedBy().empty());
    // Its callbacks went with it: removing one again is unknown.
    mivoMessage::removeCallback(status, dirtied);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(errorLines(), std::vector<std::string>{"callback not found"});
    // These two were never referenced, so no release will delete them.
    delete input;
    delete further;
}

} // namespace
