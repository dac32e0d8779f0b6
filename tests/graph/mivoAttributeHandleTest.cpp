/*
 * Exercises reading, writing, connecting and identifying node attributes through handles. The
 * fixture holds two nodes of one type: most tests work on the first, and the second serves as the
 * upstream end of connections. Outcomes come back in a status object passed to the call, so the
 * tests judge both that status and the value left in the output argument. A table drives the
 * conversion rules between kinds, and the later tests cover reading through a connection, explicit
 * dirtying, handle equality and the array reader.
 */
#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "tests/support/mivoGraphFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace
{
class AttributeHandleTest : public mivoGraphFixture
{
protected:
    AttributeHandleTest() : m_node("node"), m_source("source") {}

    mivoAttributeHandle plug(const std::string& name) { return m_node.findAttribute(name); }

    // Destination side of the connection tests, and the node that plug() looks names up on.
    mivoTestDerivedNode m_node;
    mivoTestDerivedNode m_source;
};

// Default stream formatting drops trailing zeros, so 4.0f gives "4" and 0.25f gives "0.25"; the
// expected strings in the table rely on that.
std::string text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST_F(AttributeHandleTest, ValuesConvertBetweenNumericKindsOnly)
{
    using Operation = std::function<std::string(mivoStatus&)>;
    // One conversion: the operation sets the status it is given and returns what a reader then
    // sees, as text.
    struct Case
    {
        const char* what;
        Operation operation;
        bool succeeds;
        std::string result;
    };
    const auto getFloat = [this](const char* name)
    {
        // The inner lambda copies name because it runs from the table, long after the outer call
        // has returned.
        return [this, name](mivoStatus& status)
        {
            // No row expects -9, so a "0" from a refused read proves that the output was
            // overwritten and not left alone.
            float value = -9.0f;
            plug(name).getFloat(status, value);
            return text(value);
        };
    };
    const auto getInt = [this](const char* name)
    {
        return [this, name](mivoStatus& status)
        {
            int32_t value = -9;
            plug(name).getInt(status, value);
            return std::to_string(value);
        };
    };
    const auto setFloatThenInt = [this](const char* name, float value)
    {
        return [this, name, value](mivoStatus& status)
        {
            plug(name).setFloat(status, value);
            // The read back has its own status, so that the caller's still holds the outcome of
            // the write being tested.
            mivoStatus ignored;
            int32_t stored = -9;
            plug(name).getInt(ignored, stored);
            return std::to_string(stored);
        };
    };
    // The rows share one node and run in order, so earlier writes stay visible. "n" must be read
    // as 7 before it is stored to, and "a" must be truncated from 1.5 to 1 before a later row sets
    // it to 4. Storing a float in an integer drops the fraction (-2.9 gives -2), turns NaN into 0
    // and clamps to the 32-bit limits, so 3e9 gives 2147483647.
    const std::vector<Case> cases = {
        {"float of an integer", getFloat("n"), true, "7"},
        {"integer of a float truncates", getInt("a"), true, "1"},
        {"integer 2.9 stored", setFloatThenInt("n", 2.9f), true, "2"},
        {"integer -2.9 stored", setFloatThenInt("n", -2.9f), true, "-2"},
        {"integer NaN stored", setFloatThenInt("n", std::nanf("")), true, "0"},
        {"integer 3e9 stored", setFloatThenInt("n", 3e9f), true, "2147483647"},
        {"integer -3e9 stored", setFloatThenInt("n", -3e9f), true, "-2147483648"},
        {"float from an integer",
         [this](mivoStatus& status)
         {
             plug("a").setInt(status, 4);
             float value = 0.0f;
             mivoStatus ignored;
             plug("a").getFloat(ignored, value);
             return text(value);
         },
         true, "4"},
        {"float of a string", getFloat("s"), false, "0"},
        {"float of a compound", getFloat("t"), false, "0"},
        {"integer of a matrix", getInt("mat"), false, "0"},
        {"string of a float",
         [this](mivoStatus& status)
         {
             // A refused string read empties the output; the brackets make an empty result visible
             // as "[]".
             std::string value = "untouched";
             plug("a").getString(status, value);
             return "[" + value + "]";
         },
         false, "[]"},
        {"matrix of a float",
         [this](mivoStatus& status)
         {
             mivoMatrix value;
             // Makes the matrix differ from the identity beforehand, so that "identity" can only
             // come from the refused read resetting it.
             value.m[3] = 8.0f;
             plug("a").getMatrix(status, value);
             return std::string(value.differs(mivoMatrix::identity) ? "other" : "identity");
         },
         false, "identity"},
        {"mesh of a float",
         [this](mivoStatus& status)
         {
             // Merely a non-null value that is not dereferenced here; the refused read has to
             // replace it with null.
             mivoMesh* mesh = reinterpret_cast<mivoMesh*>(this);
             plug("a").getMesh(status, mesh);
             return std::string(mesh == nullptr ? "null" : "set");
         },
         false, "null"},
        {"vector of a float",
         [this](mivoStatus& status)
         {
             // All fives go in, and a refused read leaves 0, 0, 0, 1, printed without separators
             // as "0001".
             mivoVector4 value(5, 5, 5, 5);
             plug("a").getVector(status, value);
             return text(value.x) + text(value.y) + text(value.z) + text(value.w);
         },
         false, "0001"},
        {"vector of a colour keeps w",
         [this](mivoStatus& status)
         {
             // A successful read of a colour fills x, y and z only, so w keeps the caller's 5.
             mivoVector4 value(5, 5, 5, 5);
             plug("c").getVector(status, value);
             return text(value.x) + " " + text(value.y) + " " + text(value.z) + " " + text(value.w);
         },
         true, "0.25 0.5 0.75 5"},
        {"string into a float",
         [this](mivoStatus& status)
         {
             plug("a").setString(status, "x");
             return std::string();
         },
         false, ""},
        {"float into a string",
         [this](mivoStatus& status)
         {
             // The refused write must leave the stored string alone, which the read back shows as
             // "abc".
             plug("s").setFloat(status, 1.0f);
             std::string value;
             mivoStatus ignored;
             plug("s").getString(ignored, value);
             return value;
         },
         false, "abc"},
        {"float into a compound",
         [this](mivoStatus& status)
         {
             plug("t").setFloat(status, 1.0f);
             return std::string();
         },
         false, ""},
        {"matrix into a float",
         [this](mivoStatus& status)
         {
             plug("a").setMatrix(status, mivoMatrix::identity);
             return std::string();
         },
         false, ""},
        {"mesh into a float",
         [this](mivoStatus& status)
         {
             plug("a").setMesh(status, nullptr);
             return std::string();
         },
         false, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Starts as the opposite of what is expected, so an operation that never touches the
        // status fails the check.
        mivoStatus status(test.succeeds ? mivoStatus::kFailure : mivoStatus::kSuccess);
        EXPECT_EQ(test.operation(status), test.result);
        EXPECT_EQ(status.ok(), test.succeeds);
    }
    // A refused conversion is told through the status alone and writes no error line.
    EXPECT_TRUE(errorLines().empty());
}

// Without a connection, reading a string from the float "a" fails; with one, the request goes on
// to the connected attribute, which can answer it.
TEST_F(AttributeHandleTest, AKindWithoutTheValueAsksItsSource)
{
    mivoStatus status;
    m_source.findAttribute("s").setString(status, "from the source");
    m_source.findAttribute("s").connect(status, plug("a"));
    std::string value;
    plug("a").getString(status, value);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(value, "from the source");

    // The same holds for a compound asked for a matrix. Element 13 is the middle one of the
    // translation 1, 2, 3 that "mat" starts with, hence 2.
    m_source.findAttribute("mat").connect(status, plug("t"));
    mivoMatrix matrix;
    plug("t").getMatrix(status, matrix);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(matrix.m[13], 2.0f);
}

TEST_F(AttributeHandleTest, SettingDoesNotPropagateUntilAsked)
{
    mivoStatus status;
    const mivoAttributeHandle source = m_source.findAttribute("a");
    const mivoAttributeHandle destination = plug("a");
    source.connect(status, destination);
    float value = 0.0f;
    // Both ends start at 1.5, so this read does not yet show that the value travelled; it leaves
    // the destination clean for the steps below. Only the later 6 must have come through the
    // connection.
    destination.getFloat(status, value);
    EXPECT_EQ(value, 1.5f);

    source.setFloat(status, 6.0f);
    // The destination is still clean, so it goes on answering 1.5 although its source already
    // holds 6.
    EXPECT_FALSE(destination.isDirty());
    destination.getFloat(status, value);
    EXPECT_EQ(value, 1.5f);

    source.propagateDirty();
    EXPECT_TRUE(destination.isDirty());
    // Reading a dirty destination fetches the source's value and clears the dirty flag.
    destination.getFloat(status, value);
    EXPECT_EQ(value, 6.0f);
    EXPECT_FALSE(destination.isDirty());
}

TEST_F(AttributeHandleTest, IdentityOfPlugs)
{
    // A child's name is the short "tz", while its plug name carries the parent's as well.
    const mivoAttributeHandle tz = plug("t.tz");
    EXPECT_EQ(tz.type(), kMivoFloatAttribute);
    EXPECT_EQ(tz.name(), "tz");
    EXPECT_EQ(tz.plugName(), "t.tz");
    EXPECT_EQ(tz.childIndex(), 2);
    EXPECT_EQ(tz.compoundParent(), plug("t"));
    EXPECT_EQ(tz.node(), &m_node);
    // The handle leads back to the blueprint shared by the node type: the third child of "t",
    // index 2.
    EXPECT_EQ(tz.blueprint(), mivoTestBaseNode::s_t->child(2));
    EXPECT_FALSE(tz.isDynamic());
    EXPECT_EQ(tz.numChildren(), 0);

    const mivoAttributeHandle t = plug("t");
    EXPECT_TRUE(t.isCompound());
    EXPECT_EQ(t.type(), kMivoCompoundAttribute);
    // An attribute outside a compound has child index -1 and a null parent handle.
    EXPECT_EQ(t.childIndex(), -1);
    EXPECT_TRUE(t.compoundParent().isNull());
    // Handles compare by what they refer to: one built from node and blueprint equals one found by
    // name.
    EXPECT_EQ(mivoAttributeHandle(&m_node, mivoTestBaseNode::s_t), t);
    EXPECT_EQ(plug("mat").type(), kMivoMatrixAttribute);
    EXPECT_EQ(plug("s").type(), kMivoStringAttribute);
    EXPECT_EQ(plug("n").type(), kMivoIntAttribute);

    mivoStatus status(mivoStatus::kFailure);
    // Adds a fourth child to the three that "t" starts with, so checks that depend on its children
    // belong above this line.
    t.addChild(status, plug("a"));
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(t.numChildren(), 4);
    // A float is no compound and refuses children.
    plug("a").addChild(status, plug("n"));
    EXPECT_TRUE(status.failed());
}

TEST_F(AttributeHandleTest, AnArrayWithElementsTakesOnlyItsCount)
{
    const mivoAttributeHandle pts = plug("pts");
    mivoStatus status;
    // The count and the semicolon are both consumed, leaving "SA" as the next word for the caller.
    // The 3 does not resize the array, which still has one element afterwards.
    std::istringstream script("[3] ; SA");
    // An empty cursor is enough, since reading the count takes no binary data.
    mivoBinaryCursor cursor;
    pts.unSerialize(status, script, cursor);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(pts.numElements(), 1);
    std::string next;
    script >> next;
    EXPECT_EQ(next, "SA");
    EXPECT_TRUE(errorLines().empty());
}
} // namespace
