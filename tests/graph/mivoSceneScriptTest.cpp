/*
 * Feeds scene script texts, together with the bytes of their binary companion, to the fixture's
 * scene and checks the nodes, values, connections, DAG paths and log lines that come out. A script
 * goes in through runScript, which returns the count of companion bytes left over, or through
 * loadFiles, which also gives a status and puts the scene's file name into messages. Log lines are
 * compared as whole texts, so the wording of a message is part of what is tested. Tables of cases
 * reuse one scene, which is cleared before each round because the scripts use the same node ids
 * again; tables that compare the log per case clear that too. A type a script names must be
 * registered with the pipeline before the script runs.
 */
#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoDigest.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoTransformNode.h"
#include "media/mivoImageManager.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoSceneFixture.h"
#include "tests/support/mivoTestDagNodes.h"
#include "tests/support/mivoTestImageLoaders.h"
#include "tests/support/mivoTestMeshes.h"
#include "tests/support/mivoTestNodes.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace
{
// The value starts at -999, which no test here expects, so a read that writes nothing fails its
// comparison instead of passing as a plausible 0. The status is not looked at, and the node is
// used unchecked, so callers need one that exists.
float floatOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    float value = -999.0f;
    node->findAttribute(name).getFloat(status, value);
    return value;
}

// Works as floatOf does, with the same -999 start. The tests lean on the "n" of a testBase reading
// 7 until a script sets it: an expected 7 means that no set line for it took effect.
int32_t intOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    int32_t value = -999;
    node->findAttribute(name).getInt(status, value);
    return value;
}

// Starts from an empty string, so a read that writes nothing cannot be told from an empty value.
// Tests that use it therefore compare with a text that is not empty.
std::string stringOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    std::string value;
    node->findAttribute(name).getString(status, value);
    return value;
}

// A script on one line, its line ends shown, for a failure's trace.
std::string shownScript(const std::string& script)
{
    // The last arm of the conditional is a std::string, which makes the whole chain one and lets
    // each character add one or two. A text of "a", CR, LF, "b" grows from 4 characters to 6; a
    // NUL inside the script passes through as it is.
    std::string shown;
    for (const char c : script)
        shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return shown;
}

// The error lines logged since the count given.
bool hasError(const std::vector<std::string>& lines, const std::string& text)
{
    // Compares whole lines, so a message that merely contains the text does not count. Callers use
    // it when other lines may be logged beside the wanted one; where the order and number of lines
    // matter, errorLines() is compared directly.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}
} // namespace

using mivoSceneScriptTest = mivoSceneFixture;

// Runs one script that uses settings, creation, parenting, set lines, array lines, added
// attributes and connections together, then checks each result by itself. It goes through
// loadFiles, since the paths and the scene name checked first come from real files.
TEST_F(mivoSceneScriptTest, HandWrittenSceneLoadsValuesConnectionsParentingAndArrays)
{
    // Words may be separated by tabs or several blanks, and the ";" of setConfig may touch its
    // value or stand alone. The ids have gaps, 1 to 4 and then 10 and 11, so that an id cannot be
    // mistaken for a position in the node list.
    const std::string text = "setConfig startTime 100;\n"
                             "setConfig endTime 5000 ;\n"
                             "CN testShape 1 world -e\n"
                             "CN transform 2 arm  -p 1\n"
                             "\tSA tx\n"
                             "CN transform 3 hand  -p 2\n"
                             "CN transform 4 spare  -p 1\n"
                             "PA 4 |world|arm\n"
                             "CN testBase 10 base -e\n"
                             "\tSA a\n"
                             "\tSA n 12\n"
                             "\tSA s \"hello   there\"\n"
                             "\tSA pts[2].ptsx\n"
                             "\tAI pts 6\n"
                             "\tAA extra float 0.5 w=t s=f\n"
                             "\tAA title string \"a b c\" w=f s=t\n"
                             "\tSA extra\n"
                             "CN adderNode 11 adder -e\n"
                             "CA 10 o 11 a\n"
                             "CA 10 n 11 b\n";
    // Four set lines take their value from here, in script order: tx gets 2.5, a gets -4,
    // pts[2].ptsx gets 9.5 and extra gets 0.125. The integer and the string carry their values on
    // their own lines and use no bytes, so a reader that took some for them would shift the floats
    // after them.
    const std::string binary = binaryFloats({2.5f, -4.0f, 9.5f, 0.125f});
    ASSERT_TRUE(loadFiles("scene", text, binary).ok());

    EXPECT_EQ(m_scene.scriptPath(), "scene.pa");
    EXPECT_EQ(m_scene.binaryPath(), "scene.pb");
    EXPECT_EQ(m_scene.sceneName(), "scene");
    EXPECT_EQ(m_scene.startTime(), 100);
    EXPECT_EQ(m_scene.endTime(), 5000);
    ASSERT_EQ(m_scene.size(), 6u);

    mivoDependencyNode* arm = m_scene.findById(2);
    EXPECT_FLOAT_EQ(floatOf(arm, "tx"), 2.5f);
    EXPECT_EQ(m_scene.rootNode(), m_scene.findById(1));
    EXPECT_EQ(m_scene.findByName("hand", "|world|arm"), m_scene.findById(3));
    auto* spare = static_cast<mivoDagNode*>(m_scene.findById(4));
    // The PA line adds a place and takes none away: spare was created under world with -p 1 and
    // now hangs under arm as well. The new path comes second in the list.
    ASSERT_EQ(spare->dagPaths().size(), 2u);
    EXPECT_EQ(spare->dagPaths()[1]->pathName(), "|world|arm|spare");

    mivoDependencyNode* base = m_scene.findById(10);
    EXPECT_FLOAT_EQ(floatOf(base, "a"), -4.0f);
    EXPECT_EQ(intOf(base, "n"), 12);
    // The script has three blanks between the two words; the value comes back with one, as runs of
    // blanks inside quotes are joined too.
    EXPECT_EQ(stringOf(base, "s"), "hello there");
    EXPECT_FLOAT_EQ(floatOf(base, "pts[2].ptsx"), 9.5f);
    EXPECT_FLOAT_EQ(floatOf(base, "extra"), 0.125f);
    // The flags are crossed on purpose between the two added attributes: extra has w=t s=f and
    // title has w=f s=t. A reader that swapped the two flags would fail on both.
    mivoAttributeHandle extra = base->findAttribute("extra");
    EXPECT_TRUE(extra.isDynamic());
    EXPECT_FALSE(extra.blueprint()->isStorable());
    EXPECT_TRUE(extra.blueprint()->isWritable());
    // The default of a string attribute is the text inside its quotes.
    std::string title;
    mivoStatus status;
    base->findAttribute("title").blueprint()->getDefaultString(status, title);
    EXPECT_EQ(title, "a b c");
    EXPECT_FALSE(base->findAttribute("title").blueprint()->isWritable());

    mivoDependencyNode* adder = m_scene.findById(11);
    // The adder's inputs are both connected: a to the base's o and b to its n, which the script
    // set to 12. Its sum can only match if both connections carry values, one of them from an
    // integer to a float input.
    EXPECT_FLOAT_EQ(floatOf(adder, "sum"), floatOf(base, "o") + 12.0f);
    EXPECT_FLOAT_EQ(floatOf(adder, "a"), floatOf(base, "o"));
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// Takes a scene through save and load and compares the copy with the original that is still alive.
// Equal scene texts cover the whole at once; the checks after that name single values, so a
// failure points at the part that was lost.
TEST_F(mivoSceneScriptTest, SavedSceneReloadsNodeByNode)
{
    // save names its folder after the scene, which a loaded scene knows.
    writeFile("sample.pa", "");
    // The load asks for both files, so the companion has to exist even though it is empty, as is
    // the script. Loading the pair gives the scene its name before the sample nodes are built into
    // it.
    writeFile("sample.pb", "");
    mivoStatus status;
    m_scene.loadScene(status, "sample.pa");
    buildSampleScene(m_scene);
    // Taken before the save, so that a save which altered the scene in memory would also show up
    // as a difference from the reloaded text.
    const std::string original = sceneText(m_scene);
    m_scene.save(status);
    ASSERT_TRUE(status.ok());
    // Saving is expected to enter both files in the pipeline's cache table under the folder made
    // from the scene name, the script with the value 0 and the companion with 1.
    EXPECT_EQ(m_app.pipeline()->cacheFiles(0).at("./mivo/sample/sample.pa"), 0);
    EXPECT_EQ(m_app.pipeline()->cacheFiles(0).at("./mivo/sample/sample.pb"), 1);

    // A second container keeps the original untouched. The reload therefore cannot succeed by
    // finding nodes that were there already, and both graphs can be read side by side.
    mivoNodeContainer reloaded;
    reloaded.load(status, "./mivo/sample/sample.pa");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(sceneText(reloaded), original);
    ASSERT_EQ(reloaded.size(), m_scene.size());
    // Nodes are matched by id and not by position, so the loop says nothing about the order of the
    // reloaded list. Together with the equal sizes above, finding each original id means that no
    // node was lost or added, as long as ids are unique.
    for (size_t i = 0; i < m_scene.size(); ++i)
    {
        mivoDependencyNode* before = m_scene.nodes()[i];
        mivoDependencyNode* after = reloaded.findById(before->id());
        ASSERT_NE(after, nullptr) << before->name();
        EXPECT_EQ(after->name(), before->name());
        EXPECT_EQ(after->typeId(), before->typeId());
        EXPECT_EQ(after->pathName(), before->pathName());
    }
    EXPECT_EQ(reloaded.startTime(), 250);
    EXPECT_EQ(reloaded.endTime(), 9000);
    EXPECT_EQ(stringOf(reloaded.findById(10), "s"), "two words");
    // Compared with the live node and not with a literal, so the check follows whatever the sample
    // scene gives gain.
    EXPECT_FLOAT_EQ(floatOf(reloaded.findById(11), "gain"), floatOf(m_scene.findById(11), "gain"));
    EXPECT_FLOAT_EQ(floatOf(reloaded.findById(2), "tz"), -2.5f);
    EXPECT_FLOAT_EQ(floatOf(reloaded.findById(10), "pts[3].ptsy"), 7.0f);
    std::string label;
    reloaded.findById(11)->findAttribute("label").blueprint()->getDefaultString(status, label);
    EXPECT_EQ(label, "x y");
    EXPECT_EQ(static_cast<mivoDagNode*>(reloaded.findById(4))->dagPaths().size(), 2u);
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// Each script starts with a node whose n is 7 and ends with the value that the branch taken has
// left there. The cases cover "else" and "endif" with and without ";", comparisons of variables
// and of attribute names in quotes, and nested blocks.
TEST_F(mivoSceneScriptTest, IfElseBlocksRunOrSkip)
{
    struct Case
    {
        const char* script;
        int32_t expected; // the value of "n" afterwards
    };
    // A bare float condition is judged by its size against a small tolerance: 0.0000005 counts as
    // false and -0.00001 as true, so the threshold lies between these magnitudes and the sign
    // plays no part. An expected 7 marks a condition that was false with no else to run.
    const Case cases[] = {
        {"defValue float f 1.0 ; if f ; SA n 1 else SA n 2 endif", 1},
        {"defValue float f 0.0000005 ; if f ; SA n 1 else SA n 2 endif", 2},
        {"defValue float f -0.00001; if f; SA n 1 endif", 1},
        {"defValue int i 0 ; if i; SA n 1 else; SA n 2 endif;", 2},
        {"defValue int i 3 ; defValue int k 3 ; if i == k ; SA n 1 else SA n 2 endif", 1},
        {"defValue int i 3 ; defValue int k 3 ; if i != k; SA n 1 else SA n 2 endif", 2},
        {"defValue float f 0.5 ; defValue float g 0.25 ; if f > g ; SA n 1 else SA n 2 endif", 1},
        {"defValue int i 3 ; defValue int j 4 ; if i < j ; SA n 1 endif", 1},
        {"defValue int i 3 ; defValue int j 4 ; if i >= j ; SA n 1 endif", 7},
        {"if \"n\" = \"n\"; SA n 5 endif", 5},
        {"getValue v \"s\"; if \"s\" = v ; SA n 5 endif", 5},
        {"getValue v \"s\"; if v < \"s\" ; SA n 5 endif", 7},
        // An inner block inside a skipped one does not end the skipping.
        {"defValue int z 0 ; if z ; if z ; else SA n 1 endif SA n 2 else SA n 3 endif", 3},
        {"defValue int o 1 ; defValue int z 0 ; if o ; if z ; SA n 1 else SA n 4 endif else SA n 3 endif", 4},
        {"defValue int o 1 ; if o ; SA n 1 else if o ; SA n 2 endif SA n 3 endif SA s \"after\"", 1},
    };
    for (const Case& test : cases)
    {
        // Only the scene is cleared here. The log keeps growing over the loop, which lets the
        // single check after it cover the errors of all cases at once.
        m_scene.clear();
        runScript(std::string("CN testBase 1 node -e ") + test.script);
        mivoDependencyNode* node = m_scene.findById(1);
        EXPECT_EQ(intOf(node, "n"), test.expected) << test.script;
    }
    // The scene still holds the last case. Its outer condition is true, so the else block with the
    // inner if, its endif and the SA n 3 is skipped; reading "after" shows that the skipping ended
    // at the outer endif and not later.
    EXPECT_EQ(stringOf(m_scene.findById(1), "s"), "after");
    EXPECT_TRUE(errorLines().empty()) << logText();
}

// First runs the variable commands as they are meant to be used, then a table of wrong uses, each
// of which must log one error and the place where it stands.
TEST_F(mivoSceneScriptTest, VariableCommandsCopyValuesAndReportErrors)
{
    // Both commands act on the current node, while variables outlive a change of node: copy takes
    // the 1.5 of node 1's a, then the CN line makes node 2 current and setValue writes there. The
    // integer goes straight from a defined variable into n, which becomes 9.
    runScript("CN testBase 1 node -e\n"
              "defValue int i 9 ;\n"
              "setValue i \"n\";\n"
              "getValue copy \"a\" ;\n"
              "CN testBase 2 other -e\n"
              "setValue copy \"a\";\n"
              "getValue text \"s\";\n");
    EXPECT_EQ(intOf(m_scene.findById(1), "n"), 9);
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(2), "a"), 1.5f);
    EXPECT_TRUE(errorLines().empty()) << logText();

    struct Case
    {
        const char* script;
        const char* error;
    };
    // The expected texts are compared letter by letter, spelling included, so a change to a
    // message in the reader has to be made here as well. Where the command lacks its ";" the error
    // names only the command.
    const Case cases[] = {
        {"defValue double d 1 ;", "parseError defValue - usupported type: double"},
        {"defValue int i 1 x", "parseError defValue"},
        {"defValue int i 1 ; setValue i \"missing\";", "parseError setValue - attribute not found: missing"},
        {"defValue int i 1 ; setValue i \"a\";", "parseError setValue - incompatibile types."},
        {"defValue int i 1 ; setValue i \"n\" x", "parseError setValue"},
        {"setValue nothing \"n\";", "parseError setValue - variable not defined: nothing"},
        {"getValue v \"missing\";", "parseError getValue - attribute not found: missing"},
        {"getValue v \"t\";", "parseError getValue - usupported type: 5"},
        {"getValue v \"n\" x", "parseError getValue"},
        {"defValue int i 1 ; if i < \"a\" ; endif", "parseError evaluate - types not compatibile."},
        {"defValue int i 1 ; if i <> i ; endif", "parseError evaluate - unsupported conditional operator: <>"},
        {"if \"s\" ; endif", "parseError if evaluate - attribute type not supported: 4"},
        {"if \"t\" = \"t\" ; endif", "parseError evaluate - unsupported types."},
        {"if \"missing\" ; endif", "parseError evaluate - attribute not found: missing"},
        {"if a b; endif", "parseError if evaluate - parse error"},
        {"if a = ; endif", "parseError if evaluate - parse error"},
        {"if a = b c endif", "parseError if evaluate - parse error"},
        {"setConfig endTime 5 x", "parseError setConfig: \"x\" where its \";\" belongs"},
        {"setConfig startTim 5;", "parseError setConfig: \"startTim\" is no setting (startTime or endTime)"},
        {"selectNode x", "parseError select: no name paremeter (-n)"},
        {"selectNode -n \"node\" -q", "parseError select: no path parameter (-p)"},
        {"selectNode -n \"nobody\" -p \"\";", "parseError select: node not found: \"nobody\" with the path \"\""},
        {"selectNode -n \"nobody\";", "parseError select: node not found: \"nobody\" as a child of node, "
                                      "which is no DAG node"},
        {"SA nothing 3", "attribute: nothing not found!"},
        {"AI nothing 3", "attribute: nothing not found!"},
    };
    for (const Case& test : cases)
    {
        m_scene.clear();
        clearLog();
        runScript(std::string("CN testBase 1 node -e\n") + test.script);
        const std::vector<std::string> lines = errorLines();
        ASSERT_EQ(lines.size(), 2u) << test.script << "\n" << logText();
        EXPECT_EQ(lines[0], test.error) << test.script;
        EXPECT_EQ(lines[1], "  in scene script (text) line 2") << test.script;
    }
}

// Checks both ways to select: with -p the node is looked up by its parent's path, without it as a
// child of the node that is current. An empty path finds nodes outside the DAG.
TEST_F(mivoSceneScriptTest, SelectNodeFindsByPathOrAsChild)
{
    // The two floats go to the two SA lines for hand, tx first and ty second, so each value also
    // tells which select led to it. The second route first selects arm under |world and then hand
    // with no path, as arm's child.
    runScript("CN testShape 1 world -e CN transform 2 arm -p 1 CN transform 3 hand -p 2 "
              "CN testBase 4 base -e "
              "selectNode -n \"hand\" -p \"|world|arm\"; SA tx "
              "selectNode -n \"arm\" -p \"|world\"; selectNode -n \"hand\"; SA ty "
              "selectNode -n \"base\" -p \"\"; SA n 8 "
              // Not a DAG node: it has no children to select.
              "selectNode -n \"hand\"; SA n 9",
              binaryFloats({1.0f, 2.0f}));
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(3), "tx"), 1.0f);
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(3), "ty"), 2.0f);
    EXPECT_EQ(intOf(m_scene.findById(4), "n"), 8);
    const std::vector<std::string> lines = errorLines();
    // Two faults at two lines each: the select that fails and the set line after it. Base was
    // current before the failed select, yet SA n 9 finds no attribute and base keeps 8, so a
    // failed select does not leave the old node current.
    ASSERT_EQ(lines.size(), 4u) << logText();
    EXPECT_EQ(lines[0], "parseError select: node not found: \"hand\" as a child of base, which is no DAG node");
    EXPECT_EQ(lines[2], "attribute: n not found!");
}

// Checks how the text is cut into words: where blanks and line ends stand makes no difference to a
// complete command, while upper and lower case do.
TEST_F(mivoSceneScriptTest, WordsAndKeywords)
{
    // Line ends, tabs and runs of blanks separate words alike; keywords are
    // case-sensitive and other words are skipped.
    EXPECT_EQ(runScript(""), 0u);
    runScript("junk CN\ttestBase\n\n1   node\t-e sa n 4 Sa n 5 SA\nn\n6 trailing");
    EXPECT_EQ(intOf(m_scene.findById(1), "n"), 6);
    // Only a word left after a set line's value is named.
    EXPECT_EQ(errorLines(),
              (std::vector<std::string>{"parseError setAttr n: words after its value are not read: trailing",
                                        "  in scene script (text) line 5"}))
        << logText();
    clearLog();
    // With no word after it the command looks up an empty name, which leaves two blanks in the
    // message. Using at(0) makes an empty log throw and fail the test instead of reading past the
    // end.
    runScript("SA");
    EXPECT_EQ(errorLines().at(0), "attribute:  not found!");
}

// An else or endif with no open if is named and ignored; an if whose block
// no endif closes is named with its line, and says when the rest of the
// script was skipped for it. A skipped block reads each command's words as
// the command does, quoted values whole.
TEST_F(mivoSceneScriptTest, BlocksOutOfStepAreNamedAndTheScriptAfterThemIsRead)
{
    // The shared start of the message for blocks that swallow the rest of the script; the cases
    // add whether the false condition or the else began the skipping.
    const std::string skippedToItsEnd = "parseError if - no endif closes its block: the script after ";
    struct Case
    {
        const char* lines; // from line 4
        std::vector<std::string> errors;
        int32_t n;           // node a's "n" afterwards
        bool nodeAfterwards; // the node made after the lines exists
    };
    const Case cases[] = {
        {"else\nSA n 1",
         {"parseError else - no if is open: the else is ignored", "  in scene script (text) line 4"},
         1,
         true},
        {"else;\nSA n 1",
         {"parseError else - no if is open: the else is ignored", "  in scene script (text) line 4"},
         1,
         true},
        {"SA n 1 endif;",
         {"parseError endif - no if is open: the endif is ignored", "  in scene script (text) line 4"},
         1,
         true},
        {"endif\nelse\nSA n 1",
         {"parseError endif - no if is open: the endif is ignored", "  in scene script (text) line 4",
          "parseError else - no if is open: the else is ignored", "  in scene script (text) line 5"},
         1,
         true},
        {"if o ;\nSA n 1",
         {"parseError if - no endif closes its block before the end of the script", "  in scene script (text) line 4"},
         1,
         true},
        {"if o ;\nif z ;\nSA n 2\nendif\nSA n 1",
         {"parseError if - no endif closes its block before the end of the script", "  in scene script (text) line 4"},
         1,
         true},
        {"if z ;\nSA n 1",
         {skippedToItsEnd + "its condition, which is false, was skipped to its end", "  in scene script (text) line 4"},
         7,
         false},
        {"if z ;\nif o ;\nSA n 2",
         {skippedToItsEnd + "its condition, which is false, was skipped to its end", "  in scene script (text) line 4"},
         7,
         false},
        {"SA n 1\nif o ;\nelse\nSA n 2",
         {skippedToItsEnd + "its else at line 6 was skipped to its end", "  in scene script (text) line 5"},
         1,
         false},
        // Words inside values are no keywords.
        {"if z ;\n\tAA zzq string \"a if b\" w=t s=t\n\tSA s \"else if\"\nendif\nSA n 1", {}, 1, true},
        {"if z ;\n\tAA else int 3 w=t s=t\n\tSA n 2\nelse\nSA n 1\nendif", {}, 1, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(shownScript(test.lines));
        m_scene.clear();
        clearLog();
        runScript(std::string("CN testBase 1 a -e\ndefValue int z 0 ;\ndefValue int o 1 ;\n") + test.lines +
                  "\nCN testBase 2 b -e");
        EXPECT_EQ(errorLines(), test.errors) << logText();
        // Node a's n tells which set lines ran: 1 comes from a line that should run, 2 from one
        // that should be skipped, and 7 means that none was reached.
        EXPECT_EQ(intOf(m_scene.findById(1), "n"), test.n);
        EXPECT_EQ(m_scene.findById(2) != nullptr, test.nodeAfterwards);
    }
}

// Words that no command reads are skipped, and one warning per scene names
// how many runs of them there were and where the first begins. A UTF-8
// byte-order mark at the head of the text is no word.
TEST_F(mivoSceneScriptTest, SkippedWordsAreNamedOnceAScript)
{
    using namespace std::string_literals;
    struct Case
    {
        // A std::string and not a C string, because one script holds a NUL byte: its literal has
        // the s suffix, which keeps the length, where a plain pointer would end the text at the
        // NUL.
        std::string script;
        std::vector<std::string> warnings;
        int32_t n; // node a's "n" afterwards
    };
    // A run is a row of neighbouring words that no command took. In the misspelt case "junk" is
    // the first, the whole CM line the second and "sa n 5" the third, as the SA line between them
    // is read. Only the first run's word and line are named.
    const std::string skipped = "words that no command reads were skipped: ";
    const Case cases[] = {
        {"CN testBase 1 a -e\n\tSA n 4", {}, 4},
        {"\xEF\xBB\xBF"
         "CN testBase 1 a -e\n\tSA n 4",
         {},
         4},
        // A misspelt create line: its set lines go to the node before it.
        {"junk CN testBase 1 a -e\nCM testBase 2 b -p 1\n\tSA n 4\nsa n 5",
         {skipped + "3 runs, the first at \"junk\" in scene script (text) line 1"},
         4},
        {"CN testBase 1 a -e\n\tSAA s \"x y\"\n\tSA n 4",
         {skipped + "1 run, the first at \"SAA\" in scene script (text) line 2"},
         4},
        {"CN testBase 1 a -e\rSA n 4\r\njunk",
         {skipped + "1 run, the first at \"junk\" in scene script (text) line 3"},
         4},
        {"CN testBase 1 a -e\nSA n 4\nbad\0word"s,
         {skipped + "1 run, the first at \"bad\\x00word\" in scene script (text) line 3"},
         4},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(shownScript(test.script));
        m_scene.clear();
        clearLog();
        runScript(test.script);
        EXPECT_EQ(warningLines(), test.warnings);
        EXPECT_TRUE(errorLines().empty()) << logText();
        mivoDependencyNode* node = m_scene.findById(1);
        // Expects and then tests the pointer where an assertion would leave the test, so the
        // remaining cases still run when one script makes no node.
        EXPECT_NE(node, nullptr);
        if (node)
        {
            EXPECT_EQ(intOf(node, "n"), test.n);
        }
    }
}

// Every error of the scene reader names the line of its fault: a value
// missing before the next command is placed on the line that misses it.
// Lines end at LF, CR LF or CR alone, and bytes that are not printable are
// written as \xNN.
TEST_F(mivoSceneScriptTest, EveryErrorNamesTheLineOfItsFault)
{
    using namespace std::string_literals;
    struct Case
    {
        // Long enough to hold a NUL byte in the middle of a word, which the messages are expected
        // to show as \x00.
        std::string script;
        std::vector<std::string> errors;
        // Whether the text ends at the fault; else a create line follows it, which runs.
        bool atEnd = false;
    };
    // Builds the second line of an error, the place. An error may come with several messages for
    // one place, or with a place for each, so the cases list the lines in the order in which they
    // are logged.
    const auto at = [](int line) { return "  in scene script (text) line " + std::to_string(line); };
    const std::string node = "CN testBase 1 a -e\n";
    const Case cases[] = {
        {node + "\tAA x float y w=t s=t", {"parseError bad number: y", at(2)}},
        {node + "\tAA x float", {"parseError bad number: CN", at(2)}},
        {node + "\tAA x", {"parseError addAttr", at(2)}},
        {node + "\tSA n", {"parseError bad number: CN", at(2)}},
        {node + "\tSA n", {"parseError setAttr n: its value could not be read", at(2)}, true},
        {node + "\tSA pts [3]", {"parseError setAttr1", at(2)}, true},
        {node + "\tSA nothing",
         {"attribute: nothing not found!", at(2), "parseError binary data ends early: 4 bytes wanted, 0 left", at(2)}},
        {node + "\tAI pts", {"parseError bad number: CN", "parseError AI - bad element count for pts", at(2)}},
        {node + "if\nCN testBase 3 c -e\nendif", {"parseError if evaluate - parse error", at(2)}},
        {"setConfig endTime 5", {"parseError setConfig: no \";\" ends it", at(1)}},
        {"setConfig", {"parseError setConfig: no setting (startTime or endTime) follows it", at(1)}},
        {"defValue int i 3", {"parseError defValue", at(1)}},
        {"setValue i", {"parseError setValue", at(1)}},
        {"selectNode -n \"a\"", {"parseError select: no path parameter (-p)", at(1)}},
        {node + "CN testBase 2 b -p", {"parseError bad number: CN", "parseError createNode", at(2)}},
        {node + "CA 3 o 1 a", {"connection between .o and .a failed: no node with id 3 (its destination is a)", at(2)}},
        {node + "\tSA no\0thing 3"s, {"attribute: no\\x00thing not found!", at(2)}},
        {"CN mystery\0type 3 m -e"s, {"parseError createNode - unknown node type: mystery\\x00type", at(1)}},
        {"CN testBase 1 a -e\rSA nothing 3\r\n\tSA s \"open\r\tSA n 4",
         {"attribute: nothing not found!", at(2),
          "parseError setAttr s: no closing double quote, the value ends at its line's end", at(3)}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(shownScript(test.script));
        m_scene.clear();
        clearLog();
        // The create line added here is the bait: a command that lacks its last word could take CN
        // for it. When node 9 exists afterwards, the keyword was left for its own command.
        runScript(test.script + (test.atEnd ? "" : "\nCN testBase 9 last -e"));
        EXPECT_EQ(errorLines(), test.errors) << logText();
        EXPECT_EQ(m_scene.findById(9) != nullptr, !test.atEnd);
    }
    // The lines after a missing value or an open quote are read.
    m_scene.clear();
    // Two lines with missing values are each followed by a complete one. The value of s shows that
    // the line after SA n was read in full, and y, added and given 3, shows the same for the line
    // after the default without a number.
    runScript(node + "\tSA n\n\tSA s \"b\"\n\tAA x float\n\tAA y int 3 w=t s=t");
    EXPECT_EQ(stringOf(m_scene.findById(1), "s"), "b");
    ASSERT_FALSE(m_scene.findById(1)->findAttribute("y").isNull());
    EXPECT_EQ(intOf(m_scene.findById(1), "y"), 3);
    m_scene.clear();
    // Mixes the three kinds of line end. The open quote ends at the CR, so the value is "open"
    // without the CR in it, and the SA n 4 behind that CR is a line of its own.
    runScript("CN testBase 1 a -e\rSA nothing 3\r\n\tSA s \"open\r\tSA n 4");
    EXPECT_EQ(stringOf(m_scene.findById(1), "s"), "open");
    EXPECT_EQ(intOf(m_scene.findById(1), "n"), 4);
}

// A ";" glued to the last word of a line reads as it does on the other
// commands' lines.
TEST_F(mivoSceneScriptTest, ASemicolonGluedToTheEndOfALineIsNoPartOfIt)
{
    // Glues the ";" to different kinds of last word: a flag, a parent id, a name, a count, an
    // attribute and a path. Were it kept as part of the word, the name would be "a;" and the path
    // "|world|u;", and neither would be found by the checks below.
    runScript("CN testShape 1 world -e;\n"
              "CN transform 2 t -p 1;\n"
              "\tSA tx\n"
              "CN testBase 3 a;\n"
              "\tAI pts 4;\n"
              "CN testBase 4 b -e\n"
              "CA 3 o 4 a;\n"
              "CN transform 5 u -p 1\n"
              "PA 2 |world|u;\n",
              binaryFloats({2.5f}));
    EXPECT_TRUE(errorLines().empty()) << logText();
    EXPECT_TRUE(warningLines().empty()) << logText();
    ASSERT_EQ(m_scene.size(), 5u);
    EXPECT_EQ(m_scene.findByName("t", "|world"), m_scene.findById(2));
    // One path comes from -p 1 and the second from the PA line, whose path was found without its
    // ";".
    EXPECT_EQ(static_cast<mivoDagNode*>(m_scene.findById(2))->dagPaths().size(), 2u);
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(2), "tx"), 2.5f);
    EXPECT_EQ(m_scene.findById(3)->name(), "a");
    EXPECT_EQ(m_scene.findById(3)->findAttribute("o").numDestinations(), 1);
}

// A line with its last word left out is named at its own line, and the
// command of the next line, whose keyword it does not take for its word,
// runs. The same line in a skipped block leaves the block's endif (a set
// line without words there is judged a float's by its form). A name or a
// string may still be a keyword on its own line.
TEST_F(mivoSceneScriptTest, ALineWithItsLastWordLeftOutLeavesTheNextLinesCommand)
{
    const auto at = [](int line) { return "  in scene script (text) line " + std::to_string(line); };
    // Stands in for the companion bytes of one float. The pattern differs from the bytes of 42, so
    // a float read from the wrong place cannot pass for the one that belongs to node 9.
    const std::string fourBytes(4, '\x7f');
    struct Case
    {
        const char* line; // line 6, node b current
        std::string bytes;
        std::vector<std::string> errors;
        // The bytes the line owns when it is skipped may differ from those it owns when it runs.
        // "SA s" shows it: on a live node s is known to be a string and takes none, while in a
        // skipped block the bare line passes for a float's and steps over four.
        std::string skippedBytes = std::string(); // in a skipped block
    };
    const Case cases[] = {
        {"CA 3 o 4", "", {"parseError connectAttr", at(6)}},
        {"CA 3", "", {"parseError connectAttr", at(6)}},
        {"PA 2", "", {"parseError parent", at(6)}},
        {"\tSA", fourBytes, {"attribute:  not found!", at(6)}, fourBytes},
        {"\tSA s", "", {"parseError setAttr s: its value could not be read", at(6)}, fourBytes},
        {"\tAA t string", "", {"parseError addAttr t: its default could not be read", at(6)}},
        {"\tAA", "", {"parseError addAttr", at(6)}},
        {"\tAI", "", {"attribute:  not found!", at(6)}},
        {"CN testBase 5", "", {"parseError createNode", at(6)}},
        {"CN", "", {"parseError createNode", at(6)}},
        {"defValue int", "", {"parseError bad number: CA", at(6), "parseError defValue", at(6)}},
    };
    const std::string nodes = "CN testShape 1 world -e\nCN transform 2 t -p 1\nCN transform 6 u -p 1\n"
                              "CN testBase 3 a -e\nCN testBase 4 b -e\n";
    // Follows the tested line directly with CA, the keyword most at risk of being taken as the
    // missing word. The commands after it then leave a connection, a second path and a float, each
    // of which is checked.
    const std::string after = "\nCA 3 o 4 a\nPA 2 |world|u\nCN testBase 9 last -e\n\tSA a";
    for (const Case& test : cases)
    {
        for (const bool skipped : {false, true})
        {
            SCOPED_TRACE(std::string(test.line) + (skipped ? " in a skipped block" : ""));
            m_scene.clear();
            clearLog();
            // In the skipped form the same line stands in a block whose condition is 0, with the
            // endif on the next line. Here the endif is the word at risk: if it were swallowed,
            // the block would stay open and skip what follows.
            const std::string text = skipped ? nodes + "defValue int z 0 ; if z ;\n" + test.line + "\nendif" + after
                                             : nodes + test.line + after;
            // The leftover count has to be 0 in both forms. Too few bytes taken would leave some
            // over, and too many would leave the last float short.
            EXPECT_EQ(runScript(text, (skipped ? test.skippedBytes : test.bytes) + binaryFloats({42.0f})), 0u);
            EXPECT_EQ(errorLines(), skipped ? std::vector<std::string>() : test.errors) << logText();
            EXPECT_TRUE(warningLines().empty()) << logText();
            EXPECT_EQ(m_scene.findById(3)->findAttribute("o").numDestinations(), 1);
            EXPECT_EQ(static_cast<mivoDagNode*>(m_scene.findById(2))->dagPaths().size(), 2u);
            mivoDependencyNode* last = m_scene.findById(9);
            // A missing node gives -1, which fails the comparison without the null pointer being
            // used, so the other cases can still run.
            EXPECT_FLOAT_EQ(last ? floatOf(last, "a") : -1.0f, 42.0f);
        }
    }

    // On their own line, keywords are names.
    m_scene.clear();
    clearLog();
    // Uses CA as a node name, AI as an attribute and CN as a string value, each on the line of its
    // own command. The 2.5 is set on node 1's AI and arrives at node 2's a through the connection,
    // so the last check needs both uses of the name AI to work.
    runScript("CN testBase 1 CA -e\n\tAA AI float 1 w=t s=t\n\tSA AI\n\tSA s CN\nCN testBase 2 b -e\nCA 1 AI 2 a",
              binaryFloats({2.5f}));
    EXPECT_TRUE(errorLines().empty()) << logText();
    ASSERT_NE(m_scene.findById(1), nullptr);
    EXPECT_EQ(m_scene.findById(1)->name(), "CA");
    EXPECT_EQ(stringOf(m_scene.findById(1), "s"), "CN");
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(2), "a"), 2.5f);
}

// A parent line that changes nothing names why, with its scene and line.
TEST_F(mivoSceneScriptTest, AParentLineThatChangesNothingNamesWhy)
{
    const auto at = [](int line) { return "  in scene script (text) line " + std::to_string(line); };
    const std::string dag = "CN testShape 1 world -e\nCN transform 2 arm -p 1\nCN transform 3 spare -p 1\n"
                            "CN testBase 4 base -e\n";
    struct Case
    {
        std::string script;
        std::vector<std::string> errors;
        size_t paths; // of node 3 afterwards
    };
    const Case cases[] = {
        {dag + "PA 3 |world|arm", {}, 2},
        {dag + "PA 27 |world|arm", {"parseError parent - no node with id 27", at(5)}, 1},
        {dag + "PA 4 |world|arm", {"parseError parent - node base (id 4) is no DAG node", at(5)}, 1},
        {dag + "PA 3 |world|nowhere", {"parseError parent - path not found: |world|nowhere", at(5)}, 1},
        {"CN transform 3 spare -e\nPA 3 |world",
         {"parseError parent - path not found: |world: the scene has no root DAG node", at(2)},
         0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(shownScript(test.script));
        m_scene.clear();
        clearLog();
        runScript(test.script);
        EXPECT_EQ(errorLines(), test.errors) << logText();
        // The paths of node 3 are counted even where the PA line names another node or none at
        // all: a fault must not move the wrong node. In the script without a root, node 3 is
        // created with -e and has no path, hence the 0.
        EXPECT_EQ(static_cast<mivoDagNode*>(m_scene.findById(3))->dagPaths().size(), test.paths);
    }
}

// The two commands act on the window and not on the scene, so the result is read from the window's
// flags.
TEST_F(mivoSceneScriptTest, CustomCommandsActOnTheApplication)
{
    // Lowers the flag first, so that the 1 read below can only come from the startDemo command.
    m_app.window()->setStartFlag(false);
    runScript("startDemo; exitDemo;");
    EXPECT_EQ(m_app.window()->startFlag(), 1);
    EXPECT_EQ(m_app.window()->exitRequested(), 1);
}

// The script and the companion are read side by side, and a float line that cannot be carried out
// still has to use up its four bytes. If it did not, later nodes would quietly get the values of
// earlier ones.
TEST_F(mivoSceneScriptTest, CompanionStaysInStepPastUnknownTypesAndAttributes)
{
    // Unknown types and attributes still step over their float values, so
    // the nodes after them read their own.
    const size_t left = runScript("CN mysteryType 1 m -e\n"
                                  "\tSA foo\n"
                                  "\tSA bar 3\n"
                                  "CN testBase 2 known -e\n"
                                  "\tSA nope\n"
                                  "\tSA a\n",
                                  binaryFloats({1.0f, 2.0f, 3.0f}));
    // The three floats belong to foo, nope and a in this order, and "SA bar 3" takes none because
    // its value is on its line. Node 2's a therefore reads 3; a reader that skipped no bytes for
    // foo and nope would give it 1.
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(2), "a"), 3.0f);
    const std::vector<std::string> lines = errorLines();
    EXPECT_TRUE(hasError(lines, "parseError createNode - unknown node type: mysteryType")) << logText();
    EXPECT_TRUE(hasError(lines, "  in scene script (text) line 1"));
    EXPECT_TRUE(hasError(lines, "attribute: nope not found!"));
    EXPECT_TRUE(hasError(lines, "  in scene script (text) line 5"));
}

// The companion bytes of a curve with keyCount keys (all fields 0).
std::string curveBytes(uint32_t keyCount)
{
    // A curve is a head of 16 bytes and 32 bytes for each key, with the count at offset 12: two
    // keys make 80 bytes and none makes 16. The count is copied in the byte order of the machine.
    std::string bytes(16 + 32 * keyCount, '\0');
    std::memcpy(bytes.data() + 12, &keyCount, sizeof(keyCount));
    return bytes;
}

// Lines in skipped blocks and lines for unknown nodes or attributes have no effect, but the bytes
// they own must still be stepped over. Each case gives those bytes and then one float for a last
// node, which reads right only if the step was exact.
TEST_F(mivoSceneScriptTest, CompanionStaysInStepPastLinesThatDoNotRun)
{
    // Registered before the scripts run, since the bytes of a curve lie behind its CN line and the
    // reader has to know the type to tell that they are there, even in a skipped block.
    m_app.pipeline()->registerType(kMivoAnimCurveNodeTLId, "animCurveTL", &mivoAnimCurveNodeTL::creator);
    const std::string digest = "00112233445566778899aabbccddeeff";
    // A mesh value with shading groups, which owns 32 companion bytes, and
    // one that ends before its shading groups, which owns none.
    const std::string mesh = " 0 1 3 position " + digest + " 1 1 3 triangles " + digest + " 1 1 0 5 ";
    // Ends with a 0 in the place where the other text goes on to its shading groups. The same
    // words up to there make the difference between 32 companion bytes and none, so skipping a
    // mesh means following its counts.
    const std::string meshWithoutGroups = " 0 1 3 position " + digest + " 1 1 3 triangles " + digest + " 0 ";
    struct Case
    {
        std::string script;
        std::string skippedBytes = std::string(); // in a skipped block
        bool errors;
    };
    const std::string fourBytes(4, '\x7f');
    const std::string meshBytes(32, '\x7f');
    // A skipped block owns the bytes of both branches of an if inside it, so three SA a lines make
    // 12 bytes. The "if endif" in quotes must not count as keywords. Sixteen numbers after an
    // unknown name read as a matrix and a quoted text as a string, and neither owns bytes.
    const Case cases[] = {
        {"if z ; SA a endif", fourBytes, false},
        {"if o ; else SA a endif", fourBytes, false},
        {"if z ; if o ; SA a else SA a endif SA a endif", fourBytes + fourBytes + fourBytes, false},
        {"if z ; SA n 4 SA s \"if endif\" SA a endif", fourBytes, false},
        {"if z ; SA m" + mesh + "endif", meshBytes, false},
        {"if z ; SA m" + meshWithoutGroups + "endif", "", false},
        {"if z ; CN animCurveTL 5 curve -e endif", curveBytes(2), false},
        {"if z ; CN animCurveTL 5 curve -p 1 SA a endif", curveBytes(0) + fourBytes, false},
        {"if z ; CN transform 6 t -e SA tx endif", fourBytes, false},
        // A misspelt line in a skipped block is named and steps over its bytes.
        {"if z ;\nSAA a\nendif", fourBytes, true},
        {"if z ;\nCM animCurveTL 5 curve -e\nendif", curveBytes(2), true},
        // The condition of an if in a skipped block is read as the if reads
        // it: a word of it that starts a line is no misspelt command.
        {"if z ;\nif n\n== a ;\nSA a\nendif\nendif", fourBytes, false},
        {"if z ;\nif n\n== a\nSA a\nendif\nendif", fourBytes, false},
        // Attributes that do not exist, whose values are read all the same.
        {"SA nothing" + mesh, meshBytes, true},
        {"CN mysteryType 3 x -e SA m" + mesh + "SA a", meshBytes + fourBytes, true},
        {"SA nothing 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "", true},
        {"SA nothing \"a CN b\"", "", true},
    };
    for (const Case& test : cases)
    {
        m_scene.clear();
        clearLog();
        // The tested text stands between a first node, with the variables z as 0 and o as 1, and a
        // last node that takes the final float. The bytes are joined in the same order.
        const size_t left = runScript("CN testBase 1 node -e defValue int z 0 ; defValue int o 1 ; " + test.script +
                                          " CN testBase 9 last -e SA a",
                                      test.skippedBytes + binaryFloats({42.0f}));
        EXPECT_EQ(left, 0u) << test.script;
        mivoDependencyNode* last = m_scene.findById(9);
        ASSERT_NE(last, nullptr) << test.script;
        EXPECT_FLOAT_EQ(floatOf(last, "a"), 42.0f) << test.script;
        // The first node's n stays at 7, so the SA n 4 in a skipped block was read for its length
        // only and not carried out.
        EXPECT_EQ(intOf(m_scene.findById(1), "n"), 7) << test.script;
        EXPECT_EQ(!errorLines().empty(), test.errors) << test.script << "\n" << logText();
    }
}

// Checks that a mesh set from a variable is a copy in its own right, with streams, index streams
// and shading groups, and that setting a mesh from itself does not empty it.
TEST_F(mivoSceneScriptTest, SetValueCopiesAMesh)
{
    runScript("CN testBase 1 one -e AA m mesh w=t s=t CN testBase 2 two -e AA m mesh w=t s=t");
    mivoMesh* source = nullptr;
    mivoStatus status;
    m_scene.findById(1)->findAttribute("m").getMesh(status, source);
    ASSERT_NE(source, nullptr);
    // Fills the mesh through the pointer that getMesh gave out. The copy made later carries this
    // content, so the pointer leads to the attribute's own mesh and not to a snapshot.
    mivoTestMeshes::build(*source, {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}}, false);
    source->shaderDataLists().resize(1);
    source->shaderDataLists()[0].resize(1);
    source->shaderDataLists()[0][0].shadingEngineId = 12;

    // The variable is filled while node one is current and used after node two is selected. The
    // last two commands read and write the same attribute, which would lose its content if the
    // target were cleared before it was copied.
    runScript("selectNode -n \"one\" -p \"\"; getValue v \"m\";\n"
              "selectNode -n \"two\" -p \"\"; setValue v \"m\";\n"
              // A mesh set from itself stays as it is.
              "getValue w \"m\"; setValue w \"m\";");
    EXPECT_TRUE(errorLines().empty()) << logText();

    mivoMesh* copy = nullptr;
    m_scene.findById(2)->findAttribute("m").getMesh(status, copy);
    // The two nodes must not share one mesh object; otherwise the comparisons below would compare
    // a mesh with itself and prove nothing.
    ASSERT_NE(copy, source);
    mivoVertexStream* position = copy->findVertexStream("position");
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->count(), 3);
    // Elements are four floats apart, so index 4 is the x of the second point, 4, and index 10 is
    // 2 * 4 + 2, the z of the third point, 9. The lock is released right after the two reads.
    const float* values = position->lock(3, false);
    EXPECT_FLOAT_EQ(values[4], 4.0f);
    EXPECT_FLOAT_EQ(values[10], 9.0f);
    position->unlock();
    EXPECT_EQ(copy->vertexStreams().size(), source->vertexStreams().size());
    ASSERT_EQ(copy->firstIndexStreamSet().size(), 1u);
    EXPECT_EQ(copy->firstIndexStreamSet()[0]->count(), 3);
    ASSERT_EQ(copy->shaderDataLists().size(), 1u);
    ASSERT_EQ(copy->shaderDataLists()[0].size(), 1u);
    EXPECT_EQ(copy->shaderDataLists()[0][0].shadingEngineId, 12);
}

// One fault per script, with the one line that must be among the errors. Other errors may stand
// beside it, so the lines are searched and not compared as a list.
TEST_F(mivoSceneScriptTest, MalformedScriptsAreReportedAndNeverCrash)
{
    struct Case
    {
        const char* script;
        const char* binary;
        // The size is kept apart from the pointer because the bytes of one case are zeros, which a
        // C string would take for its end.
        size_t binarySize;
        // A null pointer asks for the opposite check: the script must log no error at all.
        const char* error;
    };
    const Case cases[] = {
        {"CN testBase x node -e", "", 0, "parseError bad number: x"},
        {"CN testBase 1 node -e SA a", "\x01\x02", 2, "parseError binary data ends early: 4 bytes wanted, 2 left"},
        {"CN testBase 1 node -e if x ; SA a endif", "", 0, "parseError evaluate - variable not defined: x"},
        {"CN testShape 1 world -e CN transform 2 arm -e PA 2 |world|nowhere", "", 0,
         "parseError parent - path not found: |world|nowhere"},
        {"CN transform 2 arm -e PA 2 |world", "", 0,
         "parseError parent - path not found: |world: the scene has no root DAG node"},
        {"CN testBase 1 node -e AI pts -5", "", 0, "parseError AI - bad element count for pts"},
        {"CN testBase 1 node -e AI pts 100000000", "", 0, "parseError AI - bad element count for pts"},
        {"CN testBase 1 node -e AA q vector 1 w=t s=t", "", 0, "parseError addAttr - unknown type: vector"},
        {"AA q float 1 w=t s=t", "", 0, "parseError addAttr - no current node for q"},
        // A connection from a missing node to an existing one names the id
        // and the destination; one to a missing node is a warning (below).
        {"CN testBase 2 node -e CA 1 o 2 a", "", 0,
         "connection between .o and .a failed: no node with id 1 (its destination is node)"},
        {"CN testBase 1 node -e CA 1 o 2 a", "", 0, nullptr},
        {"selectNode -n \"x\";", "", 0,
         "parseError select: node not found: \"x\" as a child of the current node, and no node is current"},
        {"CDA createDynamicAffections;", "", 0, nullptr},
        {"setConfig", "", 0, "parseError setConfig: no setting (startTime or endTime) follows it"},
        {"CN", "", 0, "parseError createNode"},
        {"CN laterType 1 later -e", "", 0, "node type has no creator: laterType (node later not created)"},
        {"CN laterType 1 later -e", "", 0, "parseError createNode - node not created: later"},
        {"CN mysteryType 1 m -e", "", 0, "parseError createNode - unknown node type: mysteryType"},
        // A curve whose keys the binary file cuts short names its node.
        {"CN animCurveTL 5 c -e", "\0\0\0\0\0\0\0\0", 8,
         "parseError createNode: unserialize failed for c (animCurveTL)"},
    };
    // Makes the name known to the pipeline without a way to create a node. The two laterType cases
    // run the same script and look for the two separate lines this gives, while mysteryType, which
    // is not registered, gets a different message.
    m_app.pipeline()->registerAbstractType(0x9F0300, "laterType");
    m_app.pipeline()->registerType(kMivoAnimCurveNodeTLId, "animCurveTL", &mivoAnimCurveNodeTL::creator);
    for (const Case& test : cases)
    {
        m_scene.clear();
        clearLog();
        runScript(test.script, std::string(test.binary, test.binarySize));
        const std::vector<std::string> lines = errorLines();
        if (!test.error)
            EXPECT_TRUE(lines.empty()) << test.script << "\n" << logText();
        else
            EXPECT_TRUE(hasError(lines, test.error)) << test.script << "\n" << logText();
    }
}

// A double quote left open ends its value at its line's end: the error names
// the scene, the line and the cause, and the lines after it are read.
TEST_F(mivoSceneScriptTest, AnOpenQuoteEndsAtItsLineAndTheLinesAfterItAreRead)
{
    // Three open quotes in three places: a string value, the default of an added string and the
    // value of an unknown attribute. The last one owns no companion bytes, so the only float, 3.5,
    // has to reach the second node's a.
    const std::string text = "CN testBase 1 first -e\n"
                             "\tSA s \"open to   its line's end\n"
                             "\tSA n 5\n"
                             "\tAA open string \"x y w=t s=f\n"
                             "\tAA plain string word w=t s=f\n"
                             "\tSA nothing \"skipped\n"
                             "CN testBase 2 second -e\n"
                             "\tSA a\n";
    ASSERT_TRUE(loadFiles("broken", text, binaryFloats({3.5f})).ok());
    ASSERT_EQ(m_scene.size(), 2u) << logText();
    mivoDependencyNode* first = m_scene.findById(1);
    // The value runs to the end of the line with its three blanks joined to one, and the
    // apostrophe inside it ends nothing.
    EXPECT_EQ(stringOf(first, "s"), "open to its line's end");
    EXPECT_EQ(intOf(first, "n"), 5);
    // The open default took its line's flags, which keep their defaults; a
    // default without quotes is its word whole.
    const struct
    {
        const char* name;
        const char* value;
        bool storable;
    } defaults[] = {{"open", "x y w=t s=f", true}, {"plain", "word", false}};
    // For "open" the words w=t s=f became part of the text, so it is storable as by default. The
    // "plain" line has the same flags, but read as flags, and is not storable; that contrast shows
    // where the flags went.
    for (const auto& expected : defaults)
    {
        SCOPED_TRACE(expected.name);
        const mivoAttributeHandle added = first->findAttribute(expected.name);
        ASSERT_FALSE(added.isNull());
        std::string value;
        mivoStatus status;
        added.blueprint()->getDefaultString(status, value);
        EXPECT_EQ(value, expected.value);
        EXPECT_TRUE(added.blueprint()->isWritable());
        EXPECT_EQ(added.blueprint()->isStorable(), expected.storable);
    }
    EXPECT_FLOAT_EQ(floatOf(m_scene.findById(2), "a"), 3.5f);
    EXPECT_EQ(errorLines(), (std::vector<std::string>{
                                "parseError setAttr s: no closing double quote, the value ends at its line's end",
                                "  in scene script broken.pa line 2",
                                "parseError addAttr open: no closing double quote, the default ends at its line's end",
                                "  in scene script broken.pa line 4",
                                "attribute: nothing not found!",
                                "  in scene script broken.pa line 6",
                            }))
        << logText();
}

// A connection to something missing is a warning where the destination or both ends are unknown,
// and the script goes on. The whole log is compared, so an additional line or an error in place of
// a warning would fail.
TEST_F(mivoSceneScriptTest, ConnectionsToWhatIsMissingAreSkippedWithAWarningNamingIt)
{
    const std::string place = "WARNING:   in scene script (text) line 1";
    struct Case
    {
        const char* script;
        std::vector<std::string> logged;
        // Read from node 1 after the script; -1 stands for the case in which there is no node 1 to
        // ask. In the last case the same CA line fails before node 2 is created and succeeds after
        // it, which leaves exactly one destination.
        int connected; // destinations of node 1's "o" after the script
    };
    const Case cases[] = {
        {"CN testBase 1 node -e CA 1 o 2 a",
         {"WARNING: connection between node.o and .a failed: no node with id 2", place},
         0},
        {"CA 1 o 2 a", {"WARNING: connection between .o and .a failed: no nodes with ids 1 and 2", place}, -1},
        {"CN testBase 1 node -e CN testBase 2 other -e CA 1 o 2 nowhere",
         {"WARNING: connection between node.o and other.nowhere failed: other has no attribute nowhere", place},
         0},
        // The script goes on after it.
        {"CN testBase 1 node -e CA 1 o 2 a CN testBase 2 other -e CA 1 o 2 a",
         {"WARNING: connection between node.o and .a failed: no node with id 2", place},
         1},
    };
    for (const Case& test : cases)
    {
        m_scene.clear();
        clearLog();
        runScript(test.script);
        EXPECT_EQ(logLines(), test.logged) << test.script;
        mivoDependencyNode* node = m_scene.findById(1);
        EXPECT_EQ(node ? node->findAttribute("o").numDestinations() : -1, test.connected) << test.script;
    }
}

// The two missing files each make the load fail, while bytes that the script did not use are only
// reported and the load still succeeds.
TEST_F(mivoSceneScriptTest, LoadReportsMissingFilesAndLeftoverBytes)
{
    mivoStatus status;
    m_scene.load(status, "dir/none.pa");
    EXPECT_TRUE(status.failed());
    EXPECT_TRUE(hasError(errorLines(), "ascii file doesn't exist: dir/none.pa"));

    // Only the script is written, so the load gets past the first check and stops at the
    // companion.
    writeFile("only.pa", "");
    m_scene.load(status, "only.pa");
    EXPECT_TRUE(status.failed());
    EXPECT_TRUE(hasError(errorLines(), "binary file doesn't exist: only.pb"));

    // The script takes one of the two floats, which leaves the 4 bytes that the message counts.
    EXPECT_TRUE(loadFiles("extra", "CN testBase 1 node -e SA a", binaryFloats({1.0f, 2.0f})).ok());
    EXPECT_TRUE(hasError(errorLines(), "binary file extra.pb: 4 bytes were not read by its script"));
}

// A script or companion past its bound is refused before it is read, with
// an error naming the file and the scene, and the load fails. The companion
// may be as large as the scene's graph budget: here 100,000 bytes.
TEST_F(mivoSceneScriptTest, AScriptOrCompanionPastItsBoundIsRefusedUnread)
{
    // The bound is 64 times 1024 times 1024, or 67108864 bytes, as the expected message spells
    // out. The script tested is one byte longer, which must be enough to refuse it.
    constexpr uint32_t kScriptBound = mivoNodeContainer::kMaxScriptBytes;
    const struct
    {
        const char* name;
        uint32_t scriptBytes; // a sparse script of this size unless 0
        uint32_t binaryBytes;
        const char* refusal;
    } cases[] = {
        {"within", 0, 100000, nullptr},
        {"companion", 0, 100001,
         "scene companion companion.pb of scene companion refused: its 100001 bytes pass the 100000 bytes a "
         "scene companion may have"},
        {"script", kScriptBound + 1, 0,
         "scene script script.pa of scene script refused: its 67108865 bytes pass the 67108864 bytes a "
         "scene script may have"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_scene.clear();
        // The budget is lowered so that a companion of 100,000 bytes sits exactly on the bound and
        // one of 100,001 passes it. It has to be set before the load, which measures the files
        // against it.
        m_scene.setGraphBudget(100000);
        clearLog();
        const std::string base = test.name;
        writeFile(base + ".pa", "CN testBase 1 node -e\n");
        writeFile(base + ".pb", std::string(test.binaryBytes, '\0'));
        // Grows the file without writing the bytes, so that a script of more than 64 MiB costs
        // little on file systems that store holes.
        if (test.scriptBytes != 0)
            std::filesystem::resize_file(base + ".pa", test.scriptBytes);
        mivoStatus status;
        m_scene.load(status, base + ".pa");
        if (!test.refusal)
        {
            // The script has no set line and leaves the 100,000 bytes unread, which is reported as
            // in the test of leftover bytes above. The log is therefore not compared here, only
            // the status and the node.
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(m_scene.size(), 1u);
            continue;
        }
        EXPECT_TRUE(status.failed());
        // An empty scene shows that the script was not run, although it begins with a create line
        // that is valid by itself.
        EXPECT_EQ(m_scene.size(), 0u);
        EXPECT_EQ(errorLines(), std::vector<std::string>{test.refusal}) << logText();
    }
}

// The results fit cutting the text at its dot before the part behind the slash is taken: "a.b/c"
// first becomes "a", so nothing of "c" is left. A path without a dot keeps nothing in front of the
// new ending, so "x" and the empty path both give "pb".
TEST_F(mivoSceneScriptTest, PathNamesOfTheCompanionAndTheScene)
{
    EXPECT_EQ(mivoNodeContainer::binaryPathOf("dir/name.pa"), "dir/name.pb");
    EXPECT_EQ(mivoNodeContainer::sceneNameOf("dir/name.pa"), "name");
    EXPECT_EQ(mivoNodeContainer::sceneNameOf("plain"), "plain");
    EXPECT_EQ(mivoNodeContainer::sceneNameOf("a.b/c"), "a");
    EXPECT_EQ(mivoNodeContainer::binaryPathOf("x"), "pb");
    EXPECT_EQ(mivoNodeContainer::binaryPathOf(""), "pb");
}

// Setting the scene's time writes it to the time attributes that nothing is connected to; a
// connected one keeps taking its value from its source. The second half checks which evaluation
// roots are computed.
TEST_F(mivoSceneScriptTest, TimeDrivesUnconnectedAttributesOnly)
{
    auto* free = new mivoFailingNode("free", &m_scene);
    auto* driven = new mivoFailingNode("driven", &m_scene);
    auto* source = new mivoTestBaseNode("source", &m_scene);
    m_scene.add(free);
    m_scene.add(driven);
    m_scene.add(source);
    mivoStatus status;
    source->findAttribute("a").setFloat(status, 4.0f);
    source->findAttribute("a").connect(status, driven->findAttribute("tm"));
    // Both tm attributes are listed, the connected one as well. The connection is thus respected
    // when the time is written and not when the list is made.
    ASSERT_EQ(m_scene.timeDrivenAttributes().size(), 2u);
    // The time is given in milliseconds and kept in seconds, so 1500 reads as 1.5. The driven node
    // still reads 4, the value set on the source.
    m_scene.setTimeMs(1500);
    EXPECT_FLOAT_EQ(m_scene.time(), 1.5f);
    EXPECT_FLOAT_EQ(floatOf(free, "tm"), 1.5f);
    EXPECT_FLOAT_EQ(floatOf(driven, "tm"), 4.0f);

    m_scene.addEvaluationRoot(source->findAttribute("o"));
    m_scene.addEvaluationRoot(free->findAttribute("o"));
    // Takes back one of the two roots just added. The next evaluation then has only the o of the
    // free node to compute, which it does once.
    m_scene.removeEvaluationRoot(source->findAttribute("o"));
    ASSERT_EQ(m_scene.evaluationRoots().size(), 1u);
    m_scene.evaluateRoots();
    EXPECT_EQ(free->computeCount, 1);
    // The lists hold attributes of the scene's nodes, so they have to be emptied with it. The
    // three node pointers are not used from here on.
    m_scene.clear();
    EXPECT_TRUE(m_scene.timeDrivenAttributes().empty());
    EXPECT_TRUE(m_scene.evaluationRoots().empty());
}

// Prepares a scene that has no render layer attribute to look up, and checks that the layer
// numbers set by hand stay as they are and that the handle remains null.
TEST_F(mivoSceneScriptTest, PrepareUsesTheGlobalLayerWithoutALayerPlug)
{
    runScript("CN testShape 1 world -e CN testShape 2 child -p 1");
    m_scene.setRenderLayerId(5);
    m_scene.setRenderLayerAttribute(3);
    // The log belongs to the class and not to a node, so it may still hold draws of an earlier
    // test.
    mivoTestShapeNode::drawLog.clear();
    m_scene.prepare(250);
    EXPECT_FLOAT_EQ(m_scene.time(), 0.25f);
    EXPECT_EQ(m_scene.renderLayerId(), 5);
    EXPECT_EQ(m_scene.renderLayerAttribute(), 3);
    EXPECT_TRUE(m_scene.renderLayerHandle().isNull());
    // The child is drawn before its parent, and each of the two once. The 250 milliseconds given
    // to prepare have become 0.25 seconds by then.
    EXPECT_EQ(mivoTestShapeNode::drawLog, (std::vector<std::string>{"|world|child", "|world"}));

    // A scene without a root prepares without drawing.
    mivoNodeContainer empty;
    empty.prepare(0);
}

// An image that has been released stays in the cache until the next prepare, which is the step
// that frees it.
TEST_F(mivoSceneScriptTest, PrepareFreesImagesNobodyHolds)
{
    // The loaders are shared by the whole program, so the test starts from none and registers its
    // own, and clears them again at its end to leave no table loader behind for other tests.
    mivoImageManager::clearLoaders();
    mivoImageManager::registerLoader(mivoTestImageLoaders::fromTable);
    mivoTestImageLoaders::table()["mivo/texturesWIN32/wall"] = [](const std::string& path)
    { return new mivoCountedTestImage(path, true); };
    mivoImageManager& images = mivoBaseApp::instance()->pipeline()->imageManager();
    mivoImage* wall = images.getImage("wall", false);
    ASSERT_NE(wall, nullptr);
    // Gives back the hold that getImage handed out. Without this line the image would still be in
    // use and prepare would have to keep it.
    wall->release();

    runScript("CN testShape 1 world -e");
    m_scene.prepare(0);
    EXPECT_EQ(images.cachedCount(), 0u);
    // The cache count alone would also be 0 if the entry were dropped but the image leaked; the
    // counter of living images shows that the object itself was deleted.
    EXPECT_EQ(mivoCountedTestImage::alive(), 0);
    mivoImageManager::clearLoaders();
}

namespace
{
// The nodes a creator made, and the one at which it raises SIGTERM (0 for none).
struct CountedCreations
{
    // The counters are static because creators are registered as plain function pointers and
    // cannot carry state. They outlive a test, which is why the tests using them call reset at
    // their start and end.
    static inline int32_t made = 0;
    static inline int32_t raiseAt = 0;

    template <class Node> static mivoDependencyNode* create(const std::string& name, mivoNodeContainer* container)
    {
        // The count goes up before it is compared, so the first node is number 1 and a raiseAt of
        // 0 never matches. The signal is raised before the node is made and its handler has
        // finished when raise returns, so this node is still created.
        if (++made == raiseAt)
            std::raise(SIGTERM);
        return Node::creator(name, container);
    }
    // Does the same as create but builds the test node directly with new and not through a creator
    // function of its class.
    static mivoDependencyNode* createBase(const std::string& name, mivoNodeContainer* container)
    {
        if (++made == raiseAt)
            std::raise(SIGTERM);
        return new mivoTestBaseNode(name, container);
    }
    static void reset()
    {
        made = 0;
        raiseAt = 0;
    }
};

// Attribute objects a node holds: its lists' entries (compound children and
// array elements are entries of their own).
int64_t attributeObjects(const mivoDependencyNode* node)
{
    // Null entries of a list are passed over, so the result counts attributes that exist and not
    // the length of the lists. This is the independent count that the scene's own attributesMade()
    // is compared with.
    int64_t count = 0;
    for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
        count += std::count_if(list->begin(), list->end(), [](const mivoAttribute* a) { return a != nullptr; });
    return count;
}
} // namespace

// The scene's graph estimate follows what the script makes: each node, each
// attribute made for it however it came (its type's, a dynamic one, an array
// element and its children) and the room an "AI" line reserves.
TEST_F(mivoSceneScriptTest, TheGraphEstimateCountsNodesAttributesAndArrayRoom)
{
    // The room an array reserves is counted in pointers, one for each element, so the expected
    // figures follow the pointer size of the build.
    const int64_t pointer = sizeof(void*);
    const struct
    {
        const char* script;
        int64_t room;
    } cases[] = {
        {"CN transform 1 world -e", 0},
        {"CN testBase 1 base -e", 0},
        {"CN testBase 1 base -e AA extra float 0.5 w=t s=t AA title string \"a b\" w=t s=t", 0},
        {"CN testBase 1 base -e SA pts[5].ptsx SA pts[9].ptsx", 0},
        // Room for 1,000 elements, the first of which the array holds.
        {"CN testBase 1 base -e AI pts 1000", 999 * pointer},
        // Reserving less than there is room for reserves nothing more.
        {"CN testBase 1 base -e AI pts 1000 AI pts 10", 999 * pointer},
        {"CN transform 1 world -e CN transform 2 a -p 1 CN testBase 3 base -e", 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.script);
        // A cleared scene must count 0 bytes, otherwise the estimate of one case would be added to
        // the next.
        m_scene.clear();
        EXPECT_EQ(m_scene.graphBytes(), 0);
        // Two floats are given to each script although only some have set lines for them;
        // runScript returns what is left over and logs no error for it, so the empty error log
        // below still holds.
        runScript(test.script, binaryFloats({1.0f, 2.0f}));
        int64_t attributes = 0;
        for (const mivoDependencyNode* node : m_scene.nodes())
            attributes += attributeObjects(node);
        EXPECT_EQ(m_scene.attributesMade(), attributes);
        const int64_t nodes = static_cast<int64_t>(m_scene.size());
        // The estimate is a fixed amount for each node and for each attribute plus the reserved
        // room. "AI pts 1000" adds 999 pointers, which is 7992 bytes at 8 bytes each, since the
        // first element exists already and is counted as an attribute.
        const int64_t estimate =
            nodes * mivoLimits::kSceneNodeBytes + attributes * mivoLimits::kSceneAttributeBytes + test.room;
        EXPECT_EQ(m_scene.graphBytes(), estimate);
        EXPECT_TRUE(errorLines().empty()) << logText();
    }
}

// A scene whose graph would pass its budget is refused whole: the script
// stops at the node that passes it, one error names the scene, the budget
// and where, nothing is kept, and the load fails. A scene just inside
// loads. Here the budget is a hundred transforms' worth; the player's is
// kMaxValueBytes.
TEST_F(mivoSceneScriptTest, ASceneWhoseGraphPassesItsBudgetIsRefusedWhole)
{
    EXPECT_EQ(mivoNodeContainer().graphBudget(), mivoLimits::kMaxValueBytes);
    // The counting creator replaces the normal one for transforms, so the test can tell how many
    // nodes were made even when the refused scene is empty afterwards.
    CountedCreations::reset();
    m_app.pipeline()->registerType(kMivoTransformNodeId, "transform", &CountedCreations::create<mivoTransformNode>);

    // Each transform takes a float of the companion, which a stopped
    // script leaves unread without a second error.
    const auto scene = [](int32_t transforms, std::string& binary)
    {
        std::string text = "CN transform 1 world -e\n";
        binary.clear();
        for (int32_t id = 2; id <= transforms + 1; ++id)
        {
            text += "CN transform " + std::to_string(id) + " t" + std::to_string(id) + " -p 1\n\tSA tx\n";
            binary += binaryFloats({float(id)});
        }
        return text;
    };
    // What the world and each transform under it count.
    runScript("CN transform 1 world -e");
    // The costs are measured on a small scene and not written down as numbers, so the test keeps
    // its meaning when the amounts per node or attribute change.
    const int64_t world = m_scene.graphBytes();
    const int64_t perNode = m_scene.attributesMade();
    // Runs on top of the world without clearing it, as the difference of the two totals is what
    // one transform under it adds.
    runScript("CN transform 2 t -p 1");
    const int64_t transform = m_scene.graphBytes() - world;
    // Exactly enough for the world and 100 transforms. The case with 100 therefore ends on the
    // budget and must load, and the one with 101 passes it with its last node.
    const int64_t budget = world + 100 * transform;

    const struct
    {
        int32_t transforms;
        bool loads;
    } cases[] = {{100, true}, {101, false}, {1000, false}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.transforms);
        m_scene.clear();
        m_scene.setGraphBudget(budget);
        clearLog();
        // Set back after the measuring runs above and for each case, as those nodes were counted
        // too.
        CountedCreations::made = 0;
        std::string binary;
        const std::string text = scene(test.transforms, binary);
        const mivoStatus status = loadFiles("big", text, binary);
        if (test.loads)
        {
            EXPECT_TRUE(status.ok());
            EXPECT_EQ(m_scene.size(), size_t(test.transforms) + 1);
            EXPECT_FLOAT_EQ(floatOf(m_scene.findById(test.transforms + 1), "tx"), float(test.transforms + 1));
            EXPECT_TRUE(errorLines().empty()) << logText();
            continue;
        }
        // The world and 101 transforms were made, the last passing the
        // budget on its line (two lines a transform after the world's).
        EXPECT_TRUE(status.failed());
        EXPECT_EQ(CountedCreations::made, 102);
        EXPECT_EQ(m_scene.size(), 0u);
        EXPECT_EQ(m_scene.graphBytes(), 0);
        EXPECT_EQ(m_scene.rootNode(), nullptr);
        EXPECT_EQ(errorLines(), std::vector<std::string>{"scene big (big.pa) refused: its graph passes the " +
                                                         std::to_string(budget) +
                                                         " bytes a scene may hold at line 202, with 102 nodes and " +
                                                         std::to_string(102 * perNode) + " attributes"})
            << logText();
    }
    CountedCreations::reset();
}

// SIGTERM while a scene script runs: the script stops at its next look at
// the quit request, every kCommandsPerQuitCheck commands, however long the
// script. The stop is not a failure: nothing is logged, not even the
// companion's unread rest, and the load succeeds with what was made (the
// program only deletes it).
TEST_F(mivoSceneScriptTest, ARequestToEndStopsTheScriptAtItsNextCheck)
{
    // Taken from the script reader, so the expected counts below move with it when the interval is
    // changed.
    constexpr int32_t kEvery = mivoAsciiScript::kCommandsPerQuitCheck;
    CountedCreations::reset();
    m_app.pipeline()->registerType(kMivoTestBaseNodeId, "testBase", &CountedCreations::createBase);
    // One command a node, then a last node that reads the companion.
    constexpr int32_t kNodes = 5 * kEvery;
    // Each node is one command, so the number of nodes made equals the number of create commands
    // run. The SA line at the end is read only when the script runs through.
    std::string text;
    for (int32_t id = 1; id <= kNodes; ++id)
        text += "CN testBase " + std::to_string(id) + " n" + std::to_string(id) + " -e\n";
    text += "SA a\n";
    // A request is seen at the next multiple of kEvery. Raised during command 1, kEvery - 1 or
    // kEvery it stops the script after kEvery commands, as the check comes after the command;
    // raised during kEvery + 1 it has just missed one check and the script runs on to 2 * kEvery.
    const struct
    {
        int32_t raiseAt;
        int32_t made;
    } cases[] = {
        {1, kEvery}, {kEvery - 1, kEvery}, {kEvery, kEvery}, {kEvery + 1, 2 * kEvery}, {0, kNodes},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.raiseAt);
        // Lives for one round, so each case has a watch of its own. It has to be in place before
        // the load, as a SIGTERM that nothing handles ends the process.
        mivoQuitSignalWatch watch;
        m_scene.clear();
        clearLog();
        CountedCreations::made = 0;
        CountedCreations::raiseAt = test.raiseAt;
        EXPECT_TRUE(loadFiles("long", text, binaryFloats({2.5f})).ok());
        EXPECT_EQ(CountedCreations::made, test.made);
        EXPECT_EQ(m_scene.size(), size_t(test.made));
        EXPECT_TRUE(errorLines().empty()) << logText();
        if (test.raiseAt == 0)
        {
            // Only the uninterrupted run gets as far as the SA line. In the stopped runs the float
            // stays unread, and the empty error log above shows that this is not reported then.
            EXPECT_FLOAT_EQ(floatOf(m_scene.findById(kNodes), "a"), 2.5f);
        }
    }
    CountedCreations::reset();
}

namespace
{
// An attribute's value as the table below shows it: a number, a text in
// quotes, a matrix's translation or a mesh's stream and group counts; an
// added attribute's flags follow.
std::string valueText(mivoDependencyNode* node, const std::string& name)
{
    // Turns values of different types into one text, so that a single table can hold the expected
    // results. A missing attribute gives "missing" and not a crash.
    const mivoAttributeHandle handle = node->findAttribute(name);
    if (handle.isNull())
        return "missing";
    mivoStatus status;
    std::ostringstream text;
    if (handle.type() == kMivoFloatAttribute || handle.type() == kMivoIntAttribute)
    {
        // Integers are read through getFloat as well, so one branch serves both types; the stream
        // then writes a whole value without a decimal point, such as 100.
        float value = 0.0f;
        handle.getFloat(status, value);
        text << value;
    }
    else if (handle.type() == kMivoStringAttribute)
    {
        std::string value;
        handle.getString(status, value);
        text << '"' << value << '"';
    }
    else if (handle.type() == kMivoMatrixAttribute)
    {
        mivoMatrix value;
        handle.getMatrix(status, value);
        text << value.m[12] << " " << value.m[13] << " " << value.m[14];
    }
    else if (handle.type() == kMivoMeshAttribute)
    {
        mivoMesh* mesh = nullptr;
        handle.getMesh(status, mesh);
        text << mesh->vertexStreams().size() << " streams " << mesh->shaderDataLists().size() << " groups";
    }
    // Only attributes added by a script show their flags. The flags of a type's own attributes do
    // not come from the script and would only lengthen the table.
    if (handle.isDynamic())
        text << (handle.blueprint()->isWritable() ? " w=t" : " w=f")
             << (handle.blueprint()->isStorable() ? " s=t" : " s=f");
    return text.str();
}

const std::string kDigest = "00112233445566778899aabbccddeeff";
// A mesh value with shading groups: its node's box follows in the binary file.
const std::string kMesh =
    "0 2 3 position " + kDigest + " normal " + kDigest + " 1 1 3 triangles " + kDigest + " 1 1 0 5";
} // namespace

// Every reader of a scene's values against the faults a line may hold: a
// number that is not wholly one, a value on a float's line (whose value is
// in the binary file), a quote inside a quoted value, counts that do not
// match a mesh's words, a curve's key count that does not fit. Each fault is
// named with the scene, the line and the words; the value keeps what it had;
// and the values after it read their own bytes. A value whose bytes cannot be
// told ends the scene there, with one error naming the place.
TEST_F(mivoSceneScriptTest, ValueFaultsAreNamedAndTheValuesAfterThemReadTheirOwn)
{
    m_app.pipeline()->registerType(kMivoAnimCurveNodeTLId, "animCurveTL", &mivoAnimCurveNodeTL::creator);
    const std::string at = "  in scene script rows.pa line 3";
    // Eight floats, 32 bytes, which follow a mesh value with shading groups in the binary file.
    const std::string box = binaryFloats({0, 0, 0, 1, 1, 1, 1, 1});
    const std::string unknownBytes = ": the bytes it owns in the binary file are unknown, so the rest of the scene is "
                                     "not read";
    // A curve head without keys whose count is then overwritten with one far too large. At 32
    // bytes a key it would need 33554432000 bytes, more than 32 bits can hold, while only the 4
    // bytes of the next node's float follow, which is the number the error gives.
    std::string hugeCurve = curveBytes(0);
    const uint32_t huge = 1048576000;
    std::memcpy(hugeCurve.data() + 12, &huge, sizeof(huge));
    // Announces three vertex streams and lists two. The reader then takes the first 1 after the
    // second digest for the name of a third stream and the next 1 for its digest, which is why the
    // error speaks of the digest of stream 1.
    const std::string wrongCount =
        "0 3 3 position " + kDigest + " normal " + kDigest + " 1 1 3 triangles " + kDigest + " 1 1 0 5";
    struct Case
    {
        const char* what;
        std::string line;
        std::string bytes; // the line's, before the next node's float
        const char* plug;  // of the first node
        std::string value;
        std::vector<std::string> errors;
        // Set for faults after which the reader cannot tell where the next value begins. The
        // script then ends at that line and the node after it must not exist.
        bool stops = false;
    };
    // A set line that fails leaves the value as it was: 7 for n and a translation of 1 2 3 for
    // mat. An added attribute is still made when its default fails, with a value of zero and the
    // flags of its line; when the flags themselves cannot be read, both are true.
    const Case cases[] = {
        {"integer in the float form", "\tSA n 1e2", "", "n", "100", {}},
        {"integer as a whole float", "\tSA n 100.0", "", "n", "100", {}},
        {"integer that is not whole",
         "\tSA n 1.5",
         "",
         "n",
         "7",
         {"parseError bad number: 1.5 (no whole 32-bit integer)", at}},
        {"integer with a tail", "\tSA n 3x", "", "n", "7", {"parseError bad number: 3x", at}},
        {"integer out of range",
         "\tSA n 1e999",
         "",
         "n",
         "7",
         {"parseError bad number: 1e999 (no whole 32-bit integer)", at}},
        {"integer and a word after it",
         "\tSA n 4 5",
         "",
         "n",
         "4",
         {"parseError setAttr n: words after its value are not read: 5", at}},
        // The words named are those of its line: a misspelt line after it
        // is named on its own, its bytes stepped over.
        {"integer and a word after it, then a misspelt float line",
         "\tSA n 4 5\n\tSAA a",
         binaryFloats({2.5f}),
         "n",
         "4",
         {"parseError setAttr n: words after its value are not read: 5", at,
          "parseError SAA: no command has this name; its line reads as the set line of a, whose value in the binary "
          "file is stepped over",
          "  in scene script rows.pa line 4"}},
        {"float written on its line",
         "\tSA a 5",
         binaryFloats({2.5f}),
         "a",
         "2.5",
         {"parseError setAttr a: a float's value comes from the binary file: words after its value are not read: 5",
          at}},
        {"matrix", "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 4 5 .5 1", "", "mat", "4 5 0.5", {}},
        {"matrix with an element that goes on",
         "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6e 1",
         "",
         "mat",
         "1 2 3",
         {"parseError bad number: 6e", at}},
        {"matrix and a word after it",
         "\tSA mat 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1 9",
         "",
         "mat",
         "4 5 6",
         {"parseError setAttr mat: words after its value are not read: 9", at}},
        {"quote inside a quoted value",
         "\tSA s \"te\\\" xt/title.xml\"",
         "",
         "s",
         "\"te\\\"",
         {"parseError setAttr s: words after its value are not read: xt/title.xml\"", at}},
        {"lone quote",
         "\tSA s \" text/title.xml\"",
         "",
         "s",
         "\"\"",
         {"parseError setAttr s: words after its value are not read: text/title.xml\"", at}},
        {"mesh", "\tSA m " + kMesh, box, "m", "2 streams 1 groups w=t s=t", {}},
        {"mesh and a word after it",
         "\tSA m " + kMesh + " extra",
         box,
         "m",
         "2 streams 1 groups w=t s=t",
         {"parseError setAttr m: words after its value are not read: extra", at}},
        {"float default with a tail",
         "\tAA f float 1.5x w=f s=f",
         "",
         "f",
         "0 w=f s=f",
         {"parseError bad number: 1.5x", at}},
        {"float default in the exponent form", "\tAA f float 2e2 w=t s=f", "", "f", "200 w=t s=f", {}},
        {"integer default that is not whole",
         "\tAA k int 2.5 w=f s=t",
         "",
         "k",
         "0 w=f s=t",
         {"parseError bad number: 2.5 (no whole 32-bit integer)", at}},
        {"integer default in the exponent form", "\tAA k int 3e1 w=t s=t", "", "k", "30 w=t s=t", {}},
        {"matrix default with an element that goes on",
         "\tAA mm matrix 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6x 1 w=f s=t",
         "",
         "mm",
         "0 0 0 w=f s=t",
         {"parseError bad number: 6x", at}},
        {"quote inside a quoted default",
         "\tAA tt string \"te\\\" xt\" w=t s=f",
         "",
         "tt",
         "\"te\\\" w=t s=t",
         {"parseError addAttr tt: the words after its default are not its flags (w=, s=): xt\" w=t s=f", at}},
        {"lone quote of a default",
         "\tAA tt string \" xt\" w=f s=f",
         "",
         "tt",
         "\"\" w=t s=t",
         {"parseError addAttr tt: the words after its default are not its flags (w=, s=): xt\" w=f s=f", at}},
        {"default without its flags",
         "\tAA f float 1",
         "",
         "f",
         "1 w=t s=t",
         {"parseError addAttr f: the words after its default are not its flags (w=, s=): none", at}},
        {"variable that is not whole",
         "defValue int i 2.5 ;",
         "",
         "n",
         "7",
         {"parseError bad number: 2.5 (no whole 32-bit integer)", at}},
        // Its ";" still ends the command, which does not take the next one's word.
        {"variable with a tail and a glued semicolon",
         "defValue float v 2.5x;",
         "",
         "n",
         "7",
         {"parseError bad number: 2.5x;", at}},
        {"curve with a bad id",
         "CN animCurveTL x c -e",
         curveBytes(2),
         "n",
         "7",
         {"parseError bad number: x", "parseError createNode", at}},
        {"curve with an id that is not whole",
         "CN animCurveTL 1.5 c -e",
         curveBytes(2),
         "n",
         "7",
         {"parseError bad number: 1.5 (no whole 32-bit integer)", "parseError createNode", at}},
        {"unknown attribute with an integer", "\tSA nothing 5", "", "n", "7", {"attribute: nothing not found!", at}},
        // Values whose bytes cannot be told.
        {"mesh with one vertex stream too many",
         "\tSA m " + wrongCount,
         box,
         "m",
         "0 streams 0 groups w=t s=t",
         {"parseError mesh m: 1 where the digest of stream 1 is wanted", "parseError setAttr m" + unknownBytes, at},
         true},
        {"mesh with a count that goes on",
         "\tSA m 0 2x 3 position " + kDigest,
         box,
         "m",
         "0 streams 0 groups w=t s=t",
         {"parseError mesh m: 2x where a vertex-stream count is wanted", "parseError setAttr m" + unknownBytes, at},
         true},
        {"mesh cut short by a zero count",
         "\tSA m 0 0 3 position " + kDigest,
         box,
         "m",
         "0 streams 0 groups w=t s=t",
         {"parseError setAttr m: words after its value are not read: 3 position " + kDigest,
          "parseError setAttr m" + unknownBytes, at},
         true},
        {"unknown attribute with a mesh with one vertex stream too many",
         "\tSA nothing " + wrongCount,
         box,
         "n",
         "7",
         {"attribute: nothing not found!", at,
          "parseError setAttr: a mesh value whose counts do not match its words" + unknownBytes, at},
         true},
        {"curve whose keys do not fit",
         "CN animCurveTL 5 c -e",
         hugeCurve,
         "n",
         "7",
         {"parseError animation curve: 1048576000 keys do not fit the binary data (4 bytes left)",
          "parseError createNode: unserialize failed for c (animCurveTL)" + unknownBytes, at},
         true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        m_scene.clear();
        clearLog();
        // The tested line stands between an added mesh attribute, which some cases set, and a
        // second node that reads a float and an integer. The load returns ok even for a script
        // that stops early, so the log and the nodes have to show the difference.
        const std::string text = "CN testDerived 1 first -e\n\tAA m mesh w=t s=t\n" + test.line +
                                 "\nCN testDerived 2 next -e\n\tSA a\n\tSA n 8\n";
        ASSERT_TRUE(loadFiles("rows", text, test.bytes + binaryFloats({42.0f})).ok());
        EXPECT_EQ(errorLines(), test.errors) << logText();
        mivoDependencyNode* first = m_scene.findById(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(valueText(first, test.plug), test.value);
        mivoDependencyNode* next = m_scene.findById(2);
        if (test.stops)
        {
            EXPECT_EQ(next, nullptr);
            continue;
        }
        // Reports the missing node and goes on with the next case, where an assertion would end
        // the whole table.
        if (next == nullptr)
        {
            ADD_FAILURE() << "the node after it was not made";
            continue;
        }
        // The 42 lies directly behind the bytes of the tested line, so reading it here proves that
        // the line used up its bytes exactly, whether or not its value was accepted.
        EXPECT_FLOAT_EQ(floatOf(next, "a"), 42.0f);
        EXPECT_EQ(intOf(next, "n"), 8);
    }
}

// The floats of the binary file are taken as they are stored, but one that
// is no finite number is named at its line with what is used instead: a
// float keeps the value it had, a mesh's box becomes unbounded (the mesh is
// never culled), a curve's key is left out. The values after it read their own.
TEST_F(mivoSceneScriptTest, FloatsOfTheBinaryFileThatAreNotFiniteAreNamedAtTheirLine)
{
    m_app.pipeline()->registerType(kMivoMeshNodeId, "mesh", &mivoMeshNode::creator);
    m_app.pipeline()->registerType(kMivoAnimCurveNodeTLId, "animCurveTL", &mivoAnimCurveNodeTL::creator);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Three keys at times 0, 1 and 2 of values 5, 6 and 7, flat tangents.
    const auto curve = [](float secondTime, float secondOutY)
    {
        // Starts from the zeroed bytes and writes six floats at the head of each key, at the
        // offsets 16, 48 and 80; the last 8 bytes of each key stay 0. Only the middle key takes
        // the two arguments, for its first and its last float.
        std::string bytes = curveBytes(3);
        for (uint32_t k = 0; k < 3; ++k)
        {
            const std::string fields =
                binaryFloats({k == 1 ? secondTime : float(k), 5.0f + float(k), 1, 0, 1, k == 1 ? secondOutY : 0.0f});
            bytes.replace(16 + 32 * k, fields.size(), fields);
        }
        return bytes;
    };
    const std::string mesh = "CN testShape 1 world -e\nCN mesh 2 shape -p 1\n\tSA o 0\n 1 3 position " + kDigest +
                             "\n 1 1 3 triangles " + kDigest + "\n 1 1 0 5\n";
    // Sets the same attribute twice: the first float is a good 1.5 and the second the faulty one.
    // The kept value must therefore be the one set before.
    const std::string keepsValue = "CN testDerived 1 first -e\n\tSA a\n\tSA a\n";
    struct Case
    {
        std::string what;
        std::string text;
        std::string bytes;
        std::string named;
        int32_t line;
        // Run after the log has been compared; it looks at the node that the case is about, which
        // differs by type.
        std::function<void()> check;
    };
    const auto keeps = [this] { EXPECT_FLOAT_EQ(floatOf(m_scene.findById(1), "a"), 1.5f); };
    const auto unbounded = [this]
    {
        const auto* shape = static_cast<mivoDagNode*>(m_scene.findById(2));
        EXPECT_EQ(shape->ownBox().bounded, 0);
        EXPECT_EQ(shape->ownBox().nonEmpty, 1);
    };
    // Of the values 5, 6 and 7 the middle one is gone, so the key after the faulty one has moved
    // up to index 1. The assertion in here leaves only this lambda when it fails, not the test.
    const auto twoKeys = [this]
    {
        mivoAnimCurve& kept = static_cast<mivoAnimCurveNode*>(m_scene.findById(5))->curve();
        ASSERT_EQ(kept.keyCount(), 2);
        EXPECT_EQ(kept.key(0)->value(), 5.0f);
        EXPECT_EQ(kept.key(1)->value(), 7.0f);
    };
    const std::string floatNamed = "setAttr first.a: its value in the binary file is no finite number (";
    // Positions in the messages count from one: the nan put at index 5 of the box is value 6 of 8,
    // and the key at index 1 of a curve is key 2.
    const std::string boxNamed = "setAttr shape.o: the box of the mesh in the binary file holds a value that is no "
                                 "finite number (value 6 of 8: ";
    const std::string keyNamed = "animation curve: 1 of its 3 keys in the binary file hold a float that is no "
                                 "finite number (the first, key 2: value ";
    const std::vector<Case> cases{
        {"a float of nan", keepsValue, binaryFloats({1.5f, nan}), floatNamed + "nan): it keeps 1.5", 3, keeps},
        {"a float of inf", keepsValue, binaryFloats({1.5f, inf}), floatNamed + "inf): it keeps 1.5", 3, keeps},
        {"a float of -inf", keepsValue, binaryFloats({1.5f, -inf}), floatNamed + "-inf): it keeps 1.5", 3, keeps},
        {"a mesh box of nan", mesh, binaryFloats({0, 0, 0, 1, 1, nan, 1, 1}),
         boxNamed + "nan): the box is unbounded, the mesh is never culled", 3, unbounded},
        {"a key's time of nan", "CN animCurveTL 5 c -e\n", curve(nan, 0), keyNamed + "1 of 6: nan): they are left out",
         1, twoKeys},
        {"a key's tangent of inf", "CN animCurveTL 5 c -e\n", curve(1, inf),
         keyNamed + "6 of 6: inf): they are left out", 1, twoKeys},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        m_scene.clear();
        clearLog();
        ASSERT_TRUE(
            loadFiles("floats", test.text + "CN testDerived 9 next -e\n\tSA a\n", test.bytes + binaryFloats({42}))
                .ok());
        // These faults are warnings, so the filtered log is compared and not errorLines(). Exactly
        // two lines are allowed, the fault and its place.
        EXPECT_EQ(logLinesWithoutLocalReads(),
                  (std::vector<std::string>{"WARNING: " + test.named,
                                            "WARNING:   in scene script floats.pa line " + std::to_string(test.line)}))
            << logText();
        test.check();
        EXPECT_FLOAT_EQ(floatOf(m_scene.findById(9), "a"), 42.0f);
    }
    m_scene.clear();
}

// A mesh whose count passes the elements of its memory buffer: the lock that
// would read past the buffer is refused, naming the stream, the mesh and its
// scene's line.
TEST_F(mivoSceneScriptTest, AMeshCountPastItsMemoryBufferIsNamedWithItsLine)
{
    m_app.pipeline()->registerType(kMivoMeshNodeId, "mesh", &mivoMeshNode::creator);
    // Eight floats are two elements of four, while the script below claims five for the stream.
    const float elements[8] = {0, 1, 2, 1, 3, 4, 5, 1};
    // The buffer's file is named after the MD5 digest of its content, so the digest is computed
    // from the same bytes that are written and then used in the script to refer to them.
    mivoDigest digest;
    md5Digest(elements, sizeof(elements), digest);
    writeFile("mivo/memoryBuffers/" + digest.toHexString() + ".mbo",
              std::string(reinterpret_cast<const char*>(elements), sizeof(elements)));
    const std::string text = "CN testShape 1 world -e\nCN mesh 2 shape -p 1\n\tSA o 0\n 1 5 position " +
                             digest.toHexString() + "\n 1 1 3 triangles " + kDigest + "\n 1 1 0 5\n";
    // The load itself succeeds and logs no error: the count is compared with the buffer only when
    // the stream is locked.
    ASSERT_TRUE(loadFiles("meshes", text, binaryFloats({0, 0, 0, 1, 1, 1, 1, 1})).ok());
    EXPECT_TRUE(errorLines().empty()) << logText();

    mivoMesh* mesh = nullptr;
    mivoStatus status;
    m_scene.findById(2)->findAttribute("o").getMesh(status, mesh);
    mivoVertexStream* position = mesh->findVertexStream("position");
    ASSERT_NE(position, nullptr);
    // The refused lock returns no pointer, so there is nothing to unlock. The error still knows
    // the mesh and the script line it came from, although the script was finished long before.
    EXPECT_EQ(position->lock(position->count(), false), nullptr);
    EXPECT_EQ(errorLines(), std::vector<std::string>{"requesting size that is larger than memoryBuffer size: stream "
                                                     "position asks for 5 elements, its memory buffer " +
                                                     digest.toHexString() +
                                                     " holds 2, mesh shape.o of scene script meshes.pa line 3"})
        << logText();
    m_scene.clear();
}
