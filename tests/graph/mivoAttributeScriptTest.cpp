/*
 * Checks the text form in which attributes are saved and read back: "SA" lines that set a value
 * and "AA" lines that declare a dynamic attribute. Set lines use two channels, with float values
 * going as raw bytes to a binary companion while integers, strings and matrices stay in the text.
 * Writer and reader must therefore consume both in the same order. The tests compare exact lines,
 * send values from one node to another, and feed malformed text to the reader to see what it
 * refuses, reports and leaves for the next command.
 */
#include "core/mivoMatrix.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoBinaryCursor.h"
#include "tests/support/mivoGraphFixture.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace
{
class AttributeScriptTest : public mivoGraphFixture
{
protected:
    AttributeScriptTest() : m_node("node"), m_copy("copy") {}

    mivoAttributeHandle plug(const std::string& name) { return m_node.findAttribute(name); }

    // Adds a dynamic attribute, as an add line would.
    mivoAttributeHandle addDynamic(mivoDependencyNode& node, mivoAttributeBlueprint* blueprint, bool writable = true,
                                   bool storable = true)
    {
        mivoStatus status;
        // The flags go onto the blueprint before the attribute is created from it.
        blueprint->setWritable(status, writable);
        blueprint->setStorable(status, storable);
        blueprint->setDynamic(status, true);
        return createAttributeInstance(&node, blueprint);
    }

    // Writes the set lines of the named attributes of the node.
    static void writeSetLines(mivoDependencyNode& node, const std::vector<std::string>& names, std::string& script,
                              std::string& binary)
    {
        std::ostringstream text;
        std::ostringstream bytes;
        for (const std::string& name : names)
        {
            // Starts as a failure, so a writer that leaves the status alone is caught.
            mivoStatus status(mivoStatus::kFailure);
            node.findAttribute(name).attribute()->writeSetLine(status, text, bytes);
            EXPECT_TRUE(status.ok()) << name;
        }
        // Both outputs are replaced, not appended to, so callers may pass the same strings again.
        script = text.str();
        binary = bytes.str();
    }

    // Reads set lines back as the script reader does: "SA", the name, then
    // the attribute reads its own value.
    static void readSetLines(mivoDependencyNode& node, const std::string& script, const std::string& binary)
    {
        std::istringstream text(script);
        mivoBinaryCursor cursor(binary.data(), binary.size());
        std::string word;
        // Works only if each attribute takes exactly its own value: one word too few or too many
        // and the next word is not "SA".
        while (text >> word)
        {
            ASSERT_EQ(word, "SA");
            std::string name;
            text >> name;
            mivoStatus status;
            node.findAttribute(name).unSerialize(status, text, cursor);
            EXPECT_TRUE(status.ok()) << name;
        }
        // Leftover bytes would mean that a float failed to take its four.
        EXPECT_EQ(cursor.remaining(), 0u);
    }

    mivoTestDerivedNode m_node;
    mivoTestDerivedNode m_copy;
};

// The four bytes of the float as they lie in memory, which is what a set line puts into the
// companion.
std::string bytesOf(float value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The offsets land in elements 12, 13 and 14, the first three of the last row as written.
mivoMatrix translation(float x, float y, float z)
{
    mivoMatrix matrix;
    matrix.translate(x, y, z);
    return matrix;
}

TEST_F(AttributeScriptTest, SetLinesOnlyForValuesThatDifferFromTheirDefault)
{
    struct Case
    {
        const char* what;
        const char* name;
        // Changes the value before the line is written; it does nothing in the rows that test a
        // default.
        std::function<void(mivoAttributeHandle)> change;
        std::string script;
        std::string binary;
    };
    // Captured by reference in the lambdas below, so it has to live as long as the table.
    mivoStatus status;
    mivoMatrix precise;
    // More digits than the text keeps: 0.123456789 is written as 0.123457 and 1234567 as
    // 1.23457e+06, so a matrix can lose precision where a float, saved as bytes, does not.
    precise.m[0] = 0.123456789f;
    precise.m[5] = -2.5e-7f;
    precise.m[14] = 1234567.0f;
    // The rows share one node and keep each other's changes, so the row for a default must come
    // before the row that changes the same attribute. A float's line ends after its name, because
    // its value is in the binary column.
    const std::vector<Case> cases = {
        {"float at its default", "a", [](mivoAttributeHandle) {}, "", ""},
        {"float changed", "a", [&](mivoAttributeHandle h) { h.setFloat(status, 2.0f); }, "\tSA a\n", bytesOf(2.0f)},
        {"compound child", "t.tx", [&](mivoAttributeHandle h) { h.setFloat(status, -0.5f); }, "\tSA t.tx\n",
         bytesOf(-0.5f)},
        {"element child", "pts[2].ptsy", [&](mivoAttributeHandle h) { h.setFloat(status, 3.0f); }, "\tSA pts[2].ptsy\n",
         bytesOf(3.0f)},
        {"integer at its default", "n", [](mivoAttributeHandle) {}, "", ""},
        {"integer changed", "n", [&](mivoAttributeHandle h) { h.setInt(status, -3); }, "\tSA n -3\n", ""},
        {"string at its default", "s", [](mivoAttributeHandle) {}, "", ""},
        {"string changed, blanks kept", "s", [&](mivoAttributeHandle h) { h.setString(status, "x  y"); },
         "\tSA s \"x  y\"\n", ""},
        // The matrix's default is a translation; add lines always declare the
        // identity, so both that default and the identity are written.
        {"matrix at a default that is not the identity", "mat", [](mivoAttributeHandle) {},
         "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n", ""},
        {"matrix set to the identity", "mat", [&](mivoAttributeHandle h) { h.setMatrix(status, mivoMatrix::identity); },
         "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n", ""},
        {"matrix in six digits", "mat", [&](mivoAttributeHandle h) { h.setMatrix(status, precise); },
         "\tSA mat 0.123457 0 0 0 0 -2.5e-07 0 0 0 0 1 0 0 0 1.23457e+06 1\n", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        test.change(plug(test.name));
        std::string script, binary;
        writeSetLines(m_node, {test.name}, script, binary);
        EXPECT_EQ(script, test.script);
        EXPECT_EQ(binary, test.binary);
    }

    // The counterpart of the "mat" rows: where the default is the identity, a matrix at that
    // default writes no line.
    mivoAttributeHandle identity = addDynamic(m_node, createMatrixBlueprint("wm", mivoMatrix::identity));
    std::string script, binary;
    writeSetLines(m_node, {"wm"}, script, binary);
    EXPECT_EQ(script, "");
    // A single element now differs from the identity, and the whole matrix is written.
    identity.setMatrix(status, translation(0, 0, 1));
    writeSetLines(m_node, {"wm"}, script, binary);
    EXPECT_EQ(script, "\tSA wm 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1\n");
}

TEST_F(AttributeScriptTest, AddLinesDeclareTypeDefaultAndFlags)
{
    struct Case
    {
        // Each blueprint serves one row and is handed to addDynamic there; the test does not
        // delete it.
        mivoAttributeBlueprint* blueprint;
        bool writable, storable;
        std::string line;
    };
    // The two flags at the end follow writable and storable. A float default stands here as text,
    // unlike in a set line, and the last row's default 1, 2, 3 is still declared as the identity.
    const std::vector<Case> cases = {
        {createFloatBlueprint("w", 0.5f), true, false, "\tAA w float 0.5 w=t s=f\n"},
        {createIntBlueprint("k", -4), false, true, "\tAA k int -4 w=f s=t\n"},
        {createStringBlueprint("label", "two words"), true, true, "\tAA label string \"two words\" w=t s=t\n"},
        {createMatrixBlueprint("m", translation(1, 2, 3)), true, true,
         "\tAA m matrix  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 w=t s=t\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.line);
        mivoAttributeHandle handle = addDynamic(m_node, test.blueprint, test.writable, test.storable);
        std::ostringstream script;
        mivoStatus status(mivoStatus::kFailure);
        handle.attribute()->writeAddLine(status, script);
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(script.str(), test.line);
    }
}

TEST_F(AttributeScriptTest, EveryKindReadsBackWhatItWrote)
{
    mivoStatus status;
    // The elements are short enough for six digits, so the matrix comes back equal although it
    // travels as text.
    mivoMatrix matrix = translation(-4.0f, 0.5f, 1e-3f);
    matrix.m[1] = 0.25f;
    plug("a").setFloat(status, 0.1f);
    plug("t.ty").setFloat(status, -7.75f);
    // Tiny values pass unchanged because floats travel as bytes; the path also has the reader
    // reach an element's child on the other node.
    plug("pts[3].ptsx").setFloat(status, 1e-30f);
    plug("n").setInt(status, std::numeric_limits<int32_t>::min());
    plug("b").setInt(status, 0);
    // Neither inner quote is followed by a blank, so neither ends the value. The double blank and
    // the tab each come back as one blank, as checked below.
    plug("s").setString(status, "with \"inner\"quotes  and\tblanks");
    plug("mat").setMatrix(status, matrix);
    const std::vector<std::string> names = {"a", "t.ty", "pts[3].ptsx", "n", "b", "s", "mat"};
    std::string script, binary;
    writeSetLines(m_node, names, script, binary);
    // Three floats of four bytes each; the other four attributes add nothing to the companion.
    EXPECT_EQ(binary.size(), 12u);

    // The second node still has its defaults, so the changed values below must come from the
    // lines.
    readSetLines(m_copy, script, binary);
    float f = 0.0f;
    m_copy.findAttribute("a").getFloat(status, f);
    EXPECT_EQ(f, 0.1f);
    m_copy.findAttribute("t.ty").getFloat(status, f);
    EXPECT_EQ(f, -7.75f);
    m_copy.findAttribute("pts[3].ptsx").getFloat(status, f);
    EXPECT_EQ(f, 1e-30f);
    int32_t i = 0;
    m_copy.findAttribute("n").getInt(status, i);
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    m_copy.findAttribute("b").getInt(status, i);
    EXPECT_EQ(i, 0);
    std::string s;
    m_copy.findAttribute("s").getString(status, s);
    EXPECT_EQ(s, "with \"inner\"quotes and blanks");
    mivoMatrix read;
    m_copy.findAttribute("mat").getMatrix(status, read);
    EXPECT_FALSE(read.differs(matrix));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(AttributeScriptTest, StringsThatCannotReadBackAreReported)
{
    mivoStatus status;
    // A quote followed by a blank would end the value early, a leading blank would be lost, and a
    // line end would cut the value off. The fourth value only has blanks that may shrink, and for
    // that no warning is wanted.
    for (const char* value : {"ends\" early", " leading blank", "two\nlines", "fine  blanks ", ""})
    {
        plug("s").setString(status, value);
        std::string script, binary;
        // The written line is not compared; the warning comes out while writing, and the log is
        // what counts here.
        writeSetLines(m_node, {"s"}, script, binary);
    }
    const std::string log = logText();
    EXPECT_NE(log.find("WARNING: string value of s will not read back unchanged: ends\" early"), std::string::npos);
    EXPECT_NE(log.find("WARNING: string value of s will not read back unchanged:  leading blank"), std::string::npos);
    // A line end ends a value read back.
    EXPECT_NE(log.find("WARNING: string value of s will not read back unchanged: two"), std::string::npos);
    // Finding no "fine" in the log shows that the value with a double blank was written without a
    // warning.
    EXPECT_EQ(log.find("fine"), std::string::npos);
}

TEST_F(AttributeScriptTest, MalformedValuesAreRefusedAndReadingGoesOn)
{
    struct Case
    {
        const char* what;
        const char* name;
        std::string script;
        // Companion bytes; only the float rows depend on them.
        std::string binary;
        bool succeeds;
        std::string value; // the attribute's value afterwards, as text
        // The first word still in the stream afterwards, which shows how much the reader consumed.
        std::string nextWord;
        // Empty also for some failures: an integer or a string at the end of the text fails
        // through its status alone.
        std::vector<std::string> errors;
    };
    // A refused value leaves the default: 1.5, 7, "abc" or the translation 1, 2, 3. An unclosed
    // string is the exception: it reports failure but stores what it read. A word that does not
    // start as a number stays in the stream, so "abc SA" leaves "abc", while "2.5 next" is refused
    // yet consumed and leaves "next". "1.5e2" is accepted because it is the whole number 150.
    const std::vector<Case> cases = {
        {"float with a short companion",
         "a",
         "SA",
         std::string(2, '\0'),
         false,
         "1.5",
         "SA",
         {"parseError binary data ends early: 4 bytes wanted, 2 left"}},
        {"float with no companion left",
         "a",
         "",
         "",
         false,
         "1.5",
         "",
         {"parseError binary data ends early: 4 bytes wanted, 0 left"}},
        {"integer that is a word", "n", "abc SA", "", false, "7", "abc", {"parseError bad number: abc"}},
        {"integer missing before a command", "n", "SA b 3", "", false, "7", "SA", {"parseError bad number: SA"}},
        // A word that starts as a number is the value, refused whole.
        {"integer out of range",
         "n",
         "99999999999 next",
         "",
         false,
         "7",
         "next",
         {"parseError bad number: 99999999999 (no whole 32-bit integer)"}},
        {"integer with a tail", "n", "3x next", "", false, "7", "next", {"parseError bad number: 3x"}},
        {"integer that is not whole",
         "n",
         "2.5 next",
         "",
         false,
         "7",
         "next",
         {"parseError bad number: 2.5 (no whole 32-bit integer)"}},
        {"integer written as a whole float", "n", "1.5e2 next", "", true, "150", "next", {}},
        {"integer glued to a semicolon", "n", "12; x", "", true, "12", ";", {}},
        {"integer at the end of the text", "n", "", "", false, "7", "", {}},
        // An open quote ends at its line's end; the next line is read as usual.
        {"string without its closing quote",
         "s",
         "\"never  closed\nSA n 3\"",
         "",
         false,
         "never closed",
         "SA",
         {"parseError setAttr s: no closing double quote, the value ends at its line's end"}},
        {"string without its closing quote at the end of the text",
         "s",
         "\"never closed",
         "",
         false,
         "never closed",
         "",
         {"parseError setAttr s: no closing double quote, the value ends at its line's end"}},
        {"string of one word without quotes", "s", "plain next", "", true, "plain", "next", {}},
        {"string of a lone quote", "s", "\" rest\"", "", true, "", "rest\"", {}},
        {"empty string", "s", "\"\" next", "", true, "", "next", {}},
        {"string at the end of the text", "s", "", "", false, "abc", "", {}},
        {"matrix with a bad element",
         "mat",
         "1 0 0 x 0 1 0 0 0 0 1 0 0 0 0 1",
         "",
         false,
         "1 2 3",
         "x",
         {"parseError bad number: x"}},
        {"matrix cut short by a command", "mat", "1 0 0 SA a", "", false, "1 2 3", "SA", {"parseError bad number: SA"}},
        // Its other elements are still read, so that the words after it are not.
        {"matrix with an element that goes on",
         "mat",
         "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6x 1 next",
         "",
         false,
         "1 2 3",
         "next",
         {"parseError bad number: 6x"}},
        // An element is a finite number: the matrix that was there stays.
        {"matrix of infinities",
         "mat",
         "inf -inf nan 0 0 1 0 0 0 0 1 0 7 8 9 1",
         "",
         false,
         "1 2 3",
         "",
         {"parseError bad number: inf (is no finite number)", "parseError bad number: -inf (is no finite number)",
          "parseError bad number: nan (is no finite number)"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // A new node per row, so the value found after a refusal is the default and not the result
        // of an earlier row.
        mivoTestDerivedNode node("fresh");
        // The error lines compared at the end must be those of this row only.
        clearLog();
        std::istringstream script(test.script);
        mivoBinaryCursor cursor(test.binary.data(), test.binary.size());
        mivoStatus status(test.succeeds ? mivoStatus::kFailure : mivoStatus::kSuccess);
        const mivoAttributeHandle handle = node.findAttribute(test.name);
        handle.unSerialize(status, script, cursor);
        EXPECT_EQ(status.ok(), test.succeeds);
        // Holds for the short companion too: the two bytes that cannot make a float are used up,
        // not left for the next reader.
        EXPECT_EQ(cursor.remaining(), 0u);

        std::ostringstream value;
        mivoStatus ignored;
        // Integers are read through getFloat as well, whose conversion gives 7 as "7" and 150 as
        // "150".
        if (handle.type() == kMivoFloatAttribute || handle.type() == kMivoIntAttribute)
        {
            float f = 0.0f;
            handle.getFloat(ignored, f);
            value << f;
        }
        else if (handle.type() == kMivoStringAttribute)
        {
            std::string s;
            handle.getString(ignored, s);
            value << s;
        }
        else
        {
            mivoMatrix m;
            handle.getMatrix(ignored, m);
            // The translation is enough to tell old from new: the row with "6x" offers 4 and 5
            // before it, and still 1 2 3 must be found, so a matrix is taken whole or not at all.
            value << m.m[12] << " " << m.m[13] << " " << m.m[14];
        }
        EXPECT_EQ(value.str(), test.value);

        // Failing is allowed only at the end of the text. Otherwise a refusal must leave the
        // stream usable, or the commands after the bad value would be lost.
        EXPECT_FALSE(script.fail() && !script.eof()) << "the stream must stay readable";
        std::string next;
        // With nothing left to read, next stays empty, as the rows that end the text expect.
        script >> next;
        EXPECT_EQ(next, test.nextWord);
        EXPECT_EQ(errorLines(), test.errors);
    }
}
} // namespace
