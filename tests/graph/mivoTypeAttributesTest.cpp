/*
 * Tests how node types declare their attributes through mivoTypeAttributes, and when a base's
 * declarations run again for a subclass. Constructing a node registers its type, which calls
 * initializeAttributes at that level, so a test stores its declarations in the static s_declare
 * before it creates the node. The destructors unregister in the reverse order. Counters in
 * CountingBase record how often declarations and releases ran, and refused declarations are
 * checked through the logged errors. Callbacks and counters are static and outlive a test, so the
 * fixture resets them.
 */
#include "graph/mivoTypeAttributes.h"

#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoDependencyNode.h"
#include "tests/support/mivoGraphFixture.h"

#include <functional>
#include <sstream>

namespace
{
// A node type whose attributes a test declares through the helper.
class DeclaringNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0101;

    explicit DeclaringNode(const std::string& name) : mivoDependencyNode(name, nullptr)
    {
        registerNodeType<DeclaringNode>();
    }
    ~DeclaringNode() override { unregisterNodeType<DeclaringNode>(); }

    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
    void initializeAttributes() override { s_declare(); }

    // Static, because registration calls it from inside the constructor, before a test holds the
    // node. It must be set by then: calling an empty std::function throws.
    static inline std::function<void()> s_declare;
};

// A base that counts its declarations and releases, and two subclasses that
// declare nothing: one registered through the helper template, one by bare id.
class CountingBase : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0102;

    explicit CountingBase(const std::string& name) : mivoDependencyNode(name, nullptr)
    {
        // While this constructor body runs, the object is still a CountingBase, so a virtual
        // initializeAttributes call reaches the one below even when a subclass is being built.
        // That declares "base" before a subclass registers itself.
        registerNodeType<CountingBase>();
    }
    ~CountingBase() override { unregisterNodeType<CountingBase>(); }

    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
    void initializeAttributes() override
    {
        ++s_declared;
        mivoTypeAttributes attributes;
        attributes.add(createFloatBlueprint("base", 0.0f));
    }
    void releaseAttributes() override { ++s_released; }

    static inline int s_declared = 0;
    static inline int s_released = 0;
};

class QuietSubclass : public CountingBase
{
public:
    static constexpr int32_t kTypeId = 0x9F0103;

    explicit QuietSubclass(const std::string& name) : CountingBase(name) { registerNodeType<QuietSubclass>(); }
    ~QuietSubclass() override { unregisterNodeType<QuietSubclass>(); }
};

class BareIdSubclass : public CountingBase
{
public:
    static constexpr int32_t kTypeId = 0x9F0104;

    // In this constructor body the object is a BareIdSubclass that inherits initializeAttributes
    // from CountingBase, so a registration that knows just the id runs the base's declarations a
    // second time.
    explicit BareIdSubclass(const std::string& name) : CountingBase(name) { registerNodeType(kTypeId); }
    ~BareIdSubclass() override { unregisterNodeType(kTypeId); }
};

// A subclass that declares what a test says, next to QuietSubclass, which
// keeps its base's defaults.
class DefaultingSubclass : public CountingBase
{
public:
    static constexpr int32_t kTypeId = 0x9F0105;

    explicit DefaultingSubclass(const std::string& name) : CountingBase(name)
    {
        registerNodeType<DefaultingSubclass>();
    }
    ~DefaultingSubclass() override { unregisterNodeType<DefaultingSubclass>(); }
    // This override replaces the base's declarations at this level only; "base" has already been
    // declared by the CountingBase constructor.
    void initializeAttributes() override { s_declare(); }

    static inline std::function<void()> s_declare;
};

class TypeAttributesTest : public mivoGraphFixture
{
protected:
    TypeAttributesTest()
    {
        // Logged errors use these names, such as "node type declaring", which the tests compare
        // literally.
        m_app.pipeline()->setNodeTypeName(DeclaringNode::kTypeId, "declaring");
        m_app.pipeline()->setNodeTypeName(QuietSubclass::kTypeId, "quiet");
        m_app.pipeline()->setNodeTypeName(BareIdSubclass::kTypeId, "bareId");
        m_app.pipeline()->setNodeTypeName(DefaultingSubclass::kTypeId, "defaulting");
        CountingBase::s_declared = CountingBase::s_released = 0;
    }
    ~TypeAttributesTest() override
    {
        // The stored lambdas capture locals of a test by reference, so they must not outlive it.
        DeclaringNode::s_declare = nullptr;
        DefaultingSubclass::s_declare = nullptr;
    }

    // The set line the attribute writes, empty when it writes none.
    static std::string setLine(const mivoAttributeHandle& plug)
    {
        std::ostringstream script, binary;
        mivoStatus status;
        plug.attribute()->writeSetLine(status, script, binary);
        return script.str();
    }
};

TEST_F(TypeAttributesTest, DeclaresWithFlagsAndRefusesADuplicateShortName)
{
    mivoAttributeBlueprint* output = nullptr;
    // The non-null start values show that add really returned null, as an untouched variable would
    // fail the check. They are never dereferenced.
    mivoAttributeBlueprint* duplicate = reinterpret_cast<mivoAttributeBlueprint*>(1);
    mivoAttributeBlueprint* childDuplicate = reinterpret_cast<mivoAttributeBlueprint*>(1);
    bool ok = true;
    DeclaringNode::s_declare = [&]
    {
        mivoTypeAttributes attributes;
        mivoAttributeBlueprint* input = attributes.add(createFloatBlueprint("in", 1.0f));
        output = attributes.add(createVectorBlueprint("out", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kOutput);
        mivoAttributeBlueprint* structural =
            attributes.add(createIntBlueprint("st", 0), mivoTypeAttributes::kStructural);
        attributes.affects(input, output);
        attributes.affects(structural, output);
        // The second "in" differs in type and default, so the later read of 1.0 shows which
        // declaration won.
        duplicate = attributes.add(createIntBlueprint("in", 5));
        mivoAttributeBlueprint* compound = createCompoundBlueprint("pair");
        attributes.addChild(compound, createFloatBlueprint("pa", 0.0f));
        // This child collides with "outx", the first component of the vector "out", and that makes
        // add refuse the whole compound, "pa" included.
        attributes.addChild(compound, createFloatBlueprint("outx", 0.0f));
        childDuplicate = attributes.add(compound);
        // The refused duplicate is null, so this relation logs the third error.
        attributes.affects(duplicate, output);
        ok = attributes.ok();
    };
    DeclaringNode node("n");

    EXPECT_FALSE(ok);
    EXPECT_EQ(duplicate, nullptr);
    EXPECT_EQ(childDuplicate, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->isStorable());
    EXPECT_FALSE(output->isWritable());
    EXPECT_FALSE(output->child(0)->isWritable());
    // The first "in" keeps its name: a float with its default.
    const mivoAttributeHandle in = node.findAttribute("in");
    ASSERT_FALSE(in.isNull());
    mivoStatus status;
    float value = 0.0f;
    in.getFloat(status, value);
    EXPECT_EQ(value, 1.0f);
    EXPECT_TRUE(node.findAttribute("pair").isNull());
    EXPECT_TRUE(node.findAttribute("st").attribute()->blueprint()->isStructural());
    // Six blueprints: "in", "st", "out" and the three components of "out". Nothing of "pair" was
    // kept.
    EXPECT_EQ(mivoDependencyNode::factory(DeclaringNode::kTypeId)->blueprints().size(), 6u);
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "attribute in declared twice by node type declaring",
                                "attribute outx declared twice by node type declaring",
                                "node type declaring: an affects relation with a missing attribute",
                            }));
}

TEST_F(TypeAttributesTest, OutsideInitializeAttributesNothingIsDeclared)
{
    mivoTypeAttributes attributes;
    // No node type is being registered here, so there is no type to add to; the message shows id 0
    // in place of a name.
    EXPECT_EQ(attributes.add(createFloatBlueprint("lost", 0.0f)), nullptr);
    EXPECT_FALSE(attributes.ok());
    EXPECT_EQ(errorLines(),
              std::vector<std::string>{"node type 0: attribute lost declared outside initializeAttributes"});
}

TEST_F(TypeAttributesTest, ASubclassThatDeclaresNothingNeverDeclaresItsBaseAgain)
{
    const struct
    {
        const char* name;
        std::function<mivoDependencyNode*()> make;
        int declared;
        int released;
        size_t attributes;
    } cases[] = {
        // The template registration leaves a level without its own
        // declarations alone; by bare id the base's run again at the
        // subclass's level and every node carries its attributes twice.
        {"template", [] { return new QuietSubclass("q"); }, 1, 1, 1},
        {"bare id", [] { return new BareIdSubclass("b"); }, 2, 2, 2},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        CountingBase::s_declared = CountingBase::s_released = 0;
        mivoDependencyNode* node = test.make();
        EXPECT_EQ(CountingBase::s_declared, test.declared);
        EXPECT_FALSE(node->findAttribute("base").isNull());
        // By bare id the node carries "base" twice, once from the CountingBase level and once from
        // its own, yet no duplicate error is logged, unlike a repeat inside one
        // initializeAttributes run.
        EXPECT_EQ(node->staticAttributes().size(), test.attributes);
        // The destructors unregister each level, so the releases can be counted only after the
        // node is gone.
        delete node;
        EXPECT_EQ(CountingBase::s_released, test.released);
        EXPECT_TRUE(errorLines().empty());
    }
}
// A subclass gives an inherited float a default of its own without a
// second attribute: its nodes start there and write a set line against it,
// while the base's other subclasses keep the blueprint's default.
TEST_F(TypeAttributesTest, ASubclassGivesAnInheritedFloatItsOwnDefault)
{
    bool ok = false;
    DefaultingSubclass::s_declare = [&]
    {
        mivoTypeAttributes attributes;
        mivoAttributeBlueprint* own = attributes.add(createFloatBlueprint("own", 0.0f));
        // The lookup works because the CountingBase constructor, which runs first, has registered
        // its type by now.
        const mivoAttributeBlueprint* base = mivoDependencyNode::factory(CountingBase::kTypeId)->blueprints().at(0);
        attributes.inheritedDefault(base, 2.5f);
        // Read before the two refused calls, so it reports on the accepted default alone.
        ok = attributes.ok();
        attributes.inheritedDefault(own, 1.0f);
        attributes.inheritedDefault(nullptr, 1.0f);
    };
    DefaultingSubclass defaulting("d");
    QuietSubclass quiet("q");
    EXPECT_TRUE(ok);
    EXPECT_EQ(defaulting.staticAttributes().size(), 2u);

    struct Case
    {
        mivoDependencyNode* node;
        float starts;
        float other; // a value the node writes a set line for
    };
    // Each node gets the other's default as its changed value. Writing 0.0 needs a set line on the
    // first node, though the blueprint's own default is 0.0, because its type starts at 2.5.
    for (const Case& c : {Case{&defaulting, 2.5f, 0.0f}, Case{&quiet, 0.0f, 2.5f}})
    {
        SCOPED_TRACE(c.node->name());
        const mivoAttributeHandle base = c.node->findAttribute("base");
        mivoStatus status;
        // A start value of -1 keeps a failed read from passing.
        float value = -1.0f;
        base.getFloat(status, value);
        EXPECT_EQ(value, c.starts);
        EXPECT_EQ(setLine(base), "");
        base.setFloat(status, c.other);
        EXPECT_EQ(setLine(base), "\tSA base\n");
    }
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "node type defaulting: attribute own is no inherited float and keeps its default",
                                "node type defaulting: attribute (missing) is no inherited float and keeps its default",
                            }));
    // Outside initializeAttributes nothing is recorded.
    clearLog();
    mivoTypeAttributes late;
    // The refused 7.0 must not reach the type: a node created afterwards still starts at 2.5.
    late.inheritedDefault(quiet.findAttribute("base").blueprint(), 7.0f);
    EXPECT_FALSE(late.ok());
    DefaultingSubclass second("d2");
    mivoStatus status;
    float value = -1.0f;
    second.findAttribute("base").getFloat(status, value);
    EXPECT_EQ(value, 2.5f);
}
} // namespace
