/*
 * Tests a node that evaluates the formula text in its "ie" attribute and gives the result in "oe"
 * and "accum". The fixture makes nodes directly or loads a scene script written to disk; a test
 * then sets a formula or an input, reads "oe" and compares the value and the log. Parsers are kept
 * in a cache shared by formula text, so the fixture empties it after each test. Other tests call
 * the parser's static functions directly to check how "$name$" variables are split out and how
 * error positions are mapped back to the written text.
 */
#include "nodes/demo/mivoExpressionNode.h"

#include "core/mivoLog.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoExpressionParser.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/support/mivoCapturedOutput.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>
#include <limits>

namespace
{
// Owns the app, the scene and the helpers the tests share. Nodes made here are added to m_scene
// and go when it is cleared.
class ExpressionNode : public mivoTestFixture
{
protected:
    ~ExpressionNode() override
    {
        m_scene.clear();
        // The cache is static and would outlive the fixture; the tests that check exact cache
        // sizes rely on starting from an empty one.
        mivoExpressionParser::clearCache();
        if (m_typesRegistered)
            m_app.pipeline()->unregisterEngineNodeTypes();
    }

    // Loads the scene script as "mivo/<name>/<name>.pa", with an empty companion.
    void loadScene(const std::string& name, const std::string& script)
    {
        if (!m_typesRegistered)
            m_app.pipeline()->registerEngineNodeTypes();
        // Keeps a second load in the same test from registering again, and tells the destructor
        // that there are types to unregister.
        m_typesRegistered = true;
        const std::string path = "mivo/" + name + "/" + name + ".pa";
        writeFile(path, script);
        writeFile("mivo/" + name + "/" + name + ".pb", "");
        mivoStatus status;
        m_scene.load(status, path);
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(status.ok());
    }
    mivoDependencyNode* find(const std::string& name) { return m_scene.findByName(name, std::string()); }
    // The log's lines that hold the text.
    static std::vector<std::string> linesWith(const std::string& text)
    {
        // Flushes first, so that lines still pending are counted too.
        mivoLogFlush();
        std::vector<std::string> found;
        for (const std::string& line : logLines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    mivoExpressionNode* make(const std::string& name, const std::string& formula = std::string())
    {
        auto* node = new mivoExpressionNode(name, &m_scene);
        m_scene.add(node);
        // An empty formula leaves "ie" untouched, which lets a test have a node whose formula was
        // never set.
        if (!formula.empty())
            setString(node, "ie", formula);
        return node;
    }
    // Sets the formula and reads "oe".
    float evaluate(mivoExpressionNode* node, const std::string& formula)
    {
        setString(node, "ie", formula);
        return getFloat(node, "oe");
    }
    // Makes "oe" compute again without changing anything it reads.
    static float recompute(mivoExpressionNode* node)
    {
        node->findAttribute("ie").propagateDirty();
        return getFloat(node, "oe");
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    bool m_typesRegistered = false;
};

TEST_F(ExpressionNode, EngineFunctions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* formula;
        float expected;
    };
    // mod cuts both arguments to integers and keeps the sign of the first: mod(7.9, 2.5) is 7 % 2
    // = 1, mod(-7, 3) is -1. menu lifts a negative remainder into the range: menu(-6, 4) goes from
    // -2 to 2. inRange includes both ends. TBL compares the angle modulo 360, so -30 counts as
    // 330; TBL(0, 0, 10) excludes the lower end, and a start above the end, as in TBL(15, 350,
    // 20), does not wrap through 0. 1e10 stops at 2147483647, whose remainder by 10 is 7.
    const Case cases[] = {
        {"menu(-1, 4)", 3.0f},
        {"menu(4, 4)", 0.0f},
        {"menu(5, 4)", 1.0f},
        {"mod(-1, 4)", -1.0f},
        {"mod(-7, 3)", -1.0f},
        {"mod(7.9, 2.5)", 1.0f},
        {"int(-2.7)", -2.0f},
        {"int(2.7)", 2.0f},
        {"floor(-2.5)", -3.0f},
        {"ceil(-2.5)", -2.0f},
        {"inRange(5, 5, 10)", 1.0f},
        {"inRange(10, 5, 10)", 1.0f},
        {"inRange(10.5, 5, 10)", 0.0f},
        {"inRange(0/0, 0, 10)", 0.0f},
        {"TBL(370, 0, 20)", 1.0f},
        {"TBL(-30, 300, 360)", 1.0f},
        {"TBL(0, 0, 10)", 0.0f},
        {"TBL(15, 350, 20)", 0.0f},
        {"TBL(720, -1, 1)", 1.0f},
        {"2 * menu(-6, 4) + sin(0)", 4.0f},
        // A divisor that truncates to 0 gives 0 instead of trapping.
        {"mod(5, 0)", 0.0f},
        {"mod(5, 0.7)", 0.0f},
        {"menu(5, 0)", 0.0f},
        {"menu(-3, -0.2)", 0.0f},
        // The one quotient beyond the 32-bit range.
        {"mod(-2147483648, -1)", 0.0f},
        {"menu(-2147483648, -1)", 0.0f},
        // Beyond the range the arguments stop at its ends; NaN counts as 0.
        {"mod(1e10, 10)", 7.0f},
        {"mod(-1e10, 10)", -8.0f},
        {"mod(0/0, 3)", 0.0f},
        {"menu(7, 0/0)", 0.0f},
        {"menu(2147483646, 2147483647)", 2147483646.0f},
    };
    // One node takes all the formulas in turn, so each must fully replace the one before.
    mivoExpressionNode* node = make("expression");
    for (const Case& test : cases)
        EXPECT_EQ(evaluate(node, test.formula), test.expected) << test.formula;

    using namespace mivoExpressionFunctions;
    // Both arguments count as 0, and a divisor of 0 gives 0.
    EXPECT_EQ(mod(nan, nan), 0.0);
    EXPECT_EQ(menu(-1.0, 4.0), 3.0);
    EXPECT_EQ(angleWindow(nan, 0.0, 360.0), 0.0);
}

TEST_F(ExpressionNode, VariablesReadTheNodesAttributes)
{
    mivoExpressionNode* node = make("expression");
    addDynamicFloat(node, "speed", 1.5f);
    addDynamicInt(node, "count", 3);
    addDynamicString(node, "label", "x");
    mivoStatus status;
    // Comes after the attributes are added, since it links those the node has by then to "oe".
    // Without it, setFloat on "speed" would leave "oe" at its old value.
    node->createDynamicAffections(status);

    EXPECT_EQ(evaluate(node, "$speed$ * 2"), 3.0f);
    // The accumulator takes over each result that "oe" computes.
    EXPECT_EQ(getFloat(node, "accum"), 3.0f);
    EXPECT_EQ(evaluate(node, "$speed$ * $count$ + $speed$"), 6.0f);

    // Dynamic attributes affect "oe" once the dynamic affects exist.
    setFloat(node, "speed", 2.0f);
    // Checked before the read, which computes "oe" and makes it clean again.
    EXPECT_TRUE(node->findAttribute("oe").isDirty());
    EXPECT_EQ(getFloat(node, "oe"), 8.0f);
    setInt(node, "count", -1);
    EXPECT_EQ(getFloat(node, "oe"), 0.0f);

    // Neither a string attribute nor a missing one feeds its variable.
    EXPECT_EQ(evaluate(node, "$label$ + $missing$ + 1"), 1.0f);
}

TEST_F(ExpressionNode, AccumulatorCountsAndTheRestartZeroesIt)
{
    // make() sets the formula but does not read "oe", so the first recompute is the first count.
    // Each evaluation reads the previous result as $accum$ and stores the new one there: 0 + 1, 1
    // + 1, 2 + 1.
    mivoExpressionNode* node = make("counter", "$accum$ + 1");
    for (float expected : {1.0f, 2.0f, 3.0f})
        EXPECT_EQ(recompute(node), expected);

    // After the reset the next evaluation must give 1; an accumulator left alone would give 4.
    resetDemoSceneNodes(m_scene);
    EXPECT_EQ(getFloat(node, "accum"), 0.0f);
    EXPECT_EQ(recompute(node), 1.0f);
}

TEST_F(ExpressionNode, ParsersAreSharedByFormulaText)
{
    mivoExpressionNode* first = make("first");
    mivoExpressionNode* second = make("second");
    addDynamicFloat(first, "a", 2.0f);
    addDynamicFloat(second, "a", 5.0f);

    // Both nodes use the same text and so the same parser, but each must see its own "a": 2 * 10
    // and 5 * 10, with one cache entry.
    EXPECT_EQ(evaluate(first, "$a$ * 10"), 20.0f);
    EXPECT_EQ(evaluate(second, "$a$ * 10"), 50.0f);
    EXPECT_EQ(mivoExpressionParser::cacheSize(), 1u);
    // The second node used the shared parser last. If the variables stayed bound to its
    // attributes, this would give 50.
    EXPECT_EQ(recompute(first), 20.0f);

    // Back to an earlier text: its parser, bound to this node's attributes afresh.
    EXPECT_EQ(evaluate(second, "$a$ + 1"), 6.0f);
    EXPECT_EQ(mivoExpressionParser::cacheSize(), 2u);
    // "b" is added after this node has already evaluated formulas; a new formula must still find
    // it: 5 * 10 + 7 = 57.
    addDynamicFloat(second, "b", 7.0f);
    EXPECT_EQ(evaluate(second, "$a$ * 10 + $b$"), 57.0f);
    EXPECT_EQ(evaluate(second, "$a$ * 10"), 50.0f);
    // Three different texts have been used. Going back to "$a$ * 10" finds its parser in the cache
    // and adds none.
    EXPECT_EQ(mivoExpressionParser::cacheSize(), 3u);

    // The last expression node takes the cache with it.
    m_scene.clear();
    EXPECT_EQ(mivoExpressionParser::cacheSize(), 0u);
}

TEST_F(ExpressionNode, ErrorsAreLoggedOncePerFormulaAndGiveZero)
{
    mivoExpressionNode* node = make("broken");
    // In turn: a missing operand, an unpaired sign that stays in the text, a variable with an
    // empty name, an unknown function and a missing argument.
    const char* const formulas[] = {"1 +", "$open + 1", "$$ + 1", "nosuchfunction(2)", "mod(1)"};
    for (const char* formula : formulas)
    {
        clearLog();
        // Standard output is captured to show that a formula error goes to the log and nowhere
        // else.
        const std::string printed = mivoCapturedStdout(
            [&]
            {
                EXPECT_EQ(evaluate(node, "7"), 7.0f);
                // Evaluated every frame, and the formula comes back after another.
                for (int frame = 0; frame < 3; ++frame)
                {
                    EXPECT_EQ(evaluate(node, formula), 0.0f) << formula;
                    EXPECT_EQ(recompute(node), 0.0f) << formula;
                    // Switching to a good formula and back must neither bring the error up again
                    // nor leave its 0 behind.
                    EXPECT_EQ(evaluate(node, "7"), 7.0f);
                }
            });
        EXPECT_EQ(printed, "") << formula;
        mivoLogFlush();
        const std::vector<std::string> lines = logLines();
        // Six evaluations of the bad formula, two in each of three rounds, leave a single line.
        ASSERT_EQ(lines.size(), 1u) << formula;
        // rfind with start 0 looks for the text at the very beginning of the line only.
        EXPECT_EQ(lines[0].rfind(std::string("ERROR: expression \"") + formula + "\": ", 0), 0u) << lines[0];
    }
    // A node whose formula was never set yields 0 without a parser.
    clearLog();
    // Starts at -1, so the 0 checked below must come from the node.
    float unset = -1.0f;
    EXPECT_EQ(mivoCapturedStdout([&] { unset = getFloat(make("empty"), "oe"); }), "");
    EXPECT_EQ(unset, 0.0f);
    EXPECT_EQ(logText(), "");
}

TEST_F(ExpressionNode, ManyVariablesAreEachBoundOnce)
{
    // Every name a few times over: each becomes one variable, in order of
    // first appearance, and every mention reads its attribute.
    constexpr int kNames = 500;
    mivoExpressionNode* node = make("sum");
    std::string formula = "0";
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < kNames; ++i)
            formula += "+$v" + std::to_string(i) + "$";
    // The length is counted without the "$" signs, here 7171 characters. At 20000 or more the node
    // would refuse the formula and the sum below would be 0.
    ASSERT_LT(mivoExpressionParser::formulaLength(formula), 20000u);
    for (int i = 0; i < kNames; ++i)
        addDynamicFloat(node, "v" + std::to_string(i), float(i));
    // The numbers 0 to 499 add up to 124750, and three passes make 374250, which a float holds
    // exactly.
    EXPECT_EQ(evaluate(node, formula), 3.0f * (kNames - 1) * kNames / 2);

    std::string split;
    std::vector<std::string> names;
    mivoExpressionParser::splitVariables(formula, split, names);
    ASSERT_EQ(names.size(), size_t(kNames));
    EXPECT_EQ(names.front(), "v0");
    EXPECT_EQ(names.back(), "v499");
    EXPECT_EQ(split.find('$'), std::string::npos);
    // formulaLength must agree with what the split really produces, as it is the measure for the
    // length limit.
    EXPECT_EQ(split.size(), mivoExpressionParser::formulaLength(formula));

    struct Case
    {
        const char* text;
        const char* formula;
        std::vector<std::string> names;
    };
    // Paired signs vanish and their text becomes a name, listed once however often it occurs. A
    // sign without a partner stays in the formula and names nothing, while "$$" gives one empty
    // name.
    const Case cases[] = {
        {"$a$*$b$+$a$", "a*b+a", {"a", "b"}}, {"$a$$b$", "ab", {"a", "b"}}, {"$open + 1", "$open + 1", {}},
        {"$a$ + $b", "a + $b", {"a"}},        {"$$ + 1", " + 1", {""}},     {"no variables", "no variables", {}},
    };
    for (const Case& c : cases)
    {
        mivoExpressionParser::splitVariables(c.text, split, names);
        EXPECT_EQ(split, c.formula) << c.text;
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(mivoExpressionParser::formulaLength(c.text), split.size()) << c.text;
    }
}

// The split's work is counted, not timed: a few steps for each character of
// the text, however many variables it names. A split that went through the
// text again for each variable, or through the names found so far, would
// take billions of steps at 20,000 variables.
TEST_F(ExpressionNode, SplittingTakesAFewStepsACharacterHoweverManyVariables)
{
    struct Case
    {
        const char* what;
        int variables;
        bool twice; // each name mentioned twice
        size_t names;
    };
    const Case cases[] = {
        {"no variable", 0, false, 0},
        {"one", 1, false, 1},
        {"2,000", 2000, false, 2000},
        {"20,000", 20000, false, 20000},
        {"20,000, each twice", 20000, true, 20000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = "0";
        for (int i = 0; i < c.variables; ++i)
        {
            const std::string name = "$v" + std::to_string(i) + "$";
            // A second mention lengthens the text but must not add to the names.
            text += "+" + name + "*2" + (c.twice ? "-" + name : "");
        }
        // With no partner to find, this sign must not set off another search through the text.
        text += "+1$"; // an unpaired sign at the end
        std::string formula;
        std::vector<std::string> names;
        // splitVariables returns the number of steps it took, so the bound below does not depend
        // on the speed of the machine.
        const uint64_t steps = mivoExpressionParser::splitVariables(text, formula, names);
        EXPECT_EQ(names.size(), c.names);
        EXPECT_EQ(formula.size(), mivoExpressionParser::formulaLength(text));
        // The lower bound guards the count itself: a counter that stood still would otherwise pass
        // the upper one.
        EXPECT_GE(steps, text.size()) << "every character is looked at";
        EXPECT_LE(steps, 8 * text.size());
    }
}

TEST_F(ExpressionNode, AFormulaLongerThanTheParserTakesIsRefusedWithOneWarning)
{
    mivoExpressionNode* node = make("long");
    // 20000 characters without the "$" signs: one more than muParser takes.
    std::string formula = "$a$+1+1" + std::string(20000 - 5, ' ');
    // Confirms the arithmetic above: "a+1+1" is 5 characters, and 19995 spaces make 20000.
    EXPECT_EQ(mivoExpressionParser::formulaLength(formula), 20000u);
    addDynamicFloat(node, "a", 1.0f);
    clearLog();
    EXPECT_EQ(evaluate(node, formula), 0.0f);
    EXPECT_EQ(recompute(node), 0.0f);
    mivoLogFlush();
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARNING: expression \"$a$+1+1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\" of 20000 characters refused: the expression parser takes at most 19999"),
              std::string::npos)
        << lines[0];
    // The message quotes only part of the formula, which is over 20000 characters long.
    EXPECT_LT(lines[0].size(), 300u);

    // One character fewer is taken.
    formula.pop_back();
    // At 19999 characters the formula is evaluated: 1 + 1 + 1 = 3.
    EXPECT_EQ(evaluate(node, formula), 3.0f);
}

TEST_F(ExpressionNode, PrintSwitchLogsNameAndValue)
{
    mivoExpressionNode* node = make("printer", "2.5 * 3");
    clearLog();
    // 0.9 does not switch printing on, so this read logs nothing.
    setFloat(node, "poe", 0.9f);
    EXPECT_EQ(getFloat(node, "oe"), 7.5f);
    setFloat(node, "poe", 1.0f);
    // Changing "poe" makes "oe" compute again, which logs the first line; the recompute below logs
    // the second.
    EXPECT_EQ(getFloat(node, "oe"), 7.5f);
    EXPECT_EQ(recompute(node), 7.5f);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"INFO: printer  7.5", "INFO: printer  7.5"}));
}

TEST_F(ExpressionNode, TimeRangeFollowsTheTimeline)
{
    // A call with constant arguments must still follow the time. muParser can fold such calls into
    // a fixed number, which would keep the 0 found at 500 ms for good.
    mivoExpressionNode* constant = make("constant", "inTimeRange(1000, 2000)");
    mivoExpressionNode* variable = make("variable");
    addDynamicFloat(variable, "from", 1000.0f);
    addDynamicFloat(variable, "to", 2000.0f);
    setString(variable, "ie", "inTimeRange($from$, $to$)");

    struct Case
    {
        int32_t ms;
        float expected;
    };
    // Both ends belong to the range: 1000 and 2000 give 1, 2001 gives 0. The times also jump
    // backwards, so an earlier result cannot pass for the right one.
    for (const Case& test : {Case{500, 0.0f}, Case{1000, 1.0f}, Case{1500, 1.0f}, Case{2000, 1.0f}, Case{2001, 0.0f},
                             Case{0, 0.0f}, Case{1999, 1.0f}})
    {
        // The time is written straight into the timeline, so recompute is needed to make the nodes
        // evaluate again.
        m_app.timeLine().timeLineAt = test.ms;
        EXPECT_EQ(recompute(constant), test.expected) << test.ms;
        EXPECT_EQ(recompute(variable), test.expected) << test.ms;
    }
}

// Without a current timeline there is no time to be in a range, not even
// one that holds 0.
TEST_F(ExpressionNode, WithoutATimelineNoTimeIsInRange)
{
    m_app.pipeline()->setTimeLine(nullptr);
    mivoExpressionNode* variable = make("variable");
    addDynamicFloat(variable, "from", -1000.0f);
    addDynamicFloat(variable, "to", 1000.0f);
    setString(variable, "ie", "inTimeRange($from$, $to$)");
    EXPECT_EQ(getFloat(variable, "oe"), 0.0f);
    EXPECT_EQ(getFloat(make("constant", "inTimeRange(0, 0)"), "oe"), 0.0f);

    // With the timeline back at 0 the same node gives 1, so the 0 above came from the missing
    // timeline and not from the formula.
    m_app.pipeline()->setTimeLine(&m_app.timeLine());
    m_app.timeLine().timeLineAt = 0;
    EXPECT_EQ(recompute(variable), 1.0f);
}
// A scene's formulas are checked as it loads, each node on its own line with
// the scene, the node and the attribute, and positions are counted in the
// text as written. Evaluating them afterwards names nothing again.
TEST_F(ExpressionNode, FaultsAreNamedForEveryNodeWhenItsSceneLoads)
{
    // Each node sets "ie" before the attributes its formula names are added. The check must
    // therefore wait until they exist, or $stick$ and $speed$ would be reported as missing.
    const std::string script = "CN mivoExpression 1 first -e\n"
                               "\tSA ie \"$stick$ * 6 + nosuch + 7\"\n"
                               "\tAA stick float 0 w=t s=t\n"
                               "CDA\n"
                               "CN mivoExpression 2 second -e\n"
                               "\tSA ie \"$stick$ * 6 + nosuch + 7\"\n"
                               "\tAA stick float 0 w=t s=t\n"
                               "CDA\n"
                               "CN mivoExpression 3 rumble -e\n"
                               "\tSA ie \"inRange(menu($t$, 500), 0, 90 * 0.5\"\n"
                               "\tAA t float 0 w=t s=t\n"
                               "CDA\n"
                               "CN mivoExpression 4 misspelt -e\n"
                               "\tSA ie \"$speed$ + $sped$ + $label$ + $accum$\"\n"
                               "\tAA speed float 2 w=t s=t\n"
                               "\tAA label string \"x\" w=t s=t\n"
                               "CDA\n"
                               "CN mivoExpression 5 sound -e\n"
                               "\tSA ie \"$speed$ * 2\"\n"
                               "\tAA speed float 2 w=t s=t\n"
                               "CDA\n";
    clearLog();
    loadScene("faults", script);
    // "nosuch" starts at 14 in the written text; without the two "$" signs before it, it would be
    // 12.
    const std::string unexpected = "ERROR: expression \"$stick$ * 6 + nosuch + 7\": Unexpected token \"nosuch\" found "
                                   "at position 14. (scene faults, node ";
    // The first two nodes have the same formula text, and so a shared parser, yet each gets its
    // own line. $accum$ is an attribute of the node itself and the "sound" node has no fault, so
    // neither is named.
    const std::vector<std::string> expected = {
        unexpected + "first, attribute ie)",
        unexpected + "second, attribute ie)",
        "ERROR: expression \"inRange(menu($t$, 500), 0, 90 * 0.5\": Missing parenthesis (scene faults, node rumble, "
        "attribute ie)",
        "WARNING: expression \"$speed$ + $sped$ + $label$ + $accum$\": $sped$ names no attribute of the node and "
        "reads 0 (scene faults, node misspelt, attribute ie)",
        "WARNING: expression \"$speed$ + $sped$ + $label$ + $accum$\": $label$ names a string attribute, neither "
        "float nor int, and reads 0 (scene faults, node misspelt, attribute ie)",
    };
    EXPECT_EQ(linesWith("expression"), expected);

    // The faulty formulas give 0, the others their values; nothing more is named.
    clearLog();
    for (const char* name : {"first", "second", "rumble"})
        EXPECT_EQ(getFloat(find(name), "oe"), 0.0f) << name;
    // Only $speed$ has a value to give: 2 + 0 + 0 and an accumulator still at 0.
    EXPECT_EQ(getFloat(find("misspelt"), "oe"), 2.0f);
    EXPECT_EQ(getFloat(find("sound"), "oe"), 4.0f);
    EXPECT_EQ(recompute(static_cast<mivoExpressionNode*>(find("second"))), 0.0f);
    EXPECT_EQ(linesWith("expression"), std::vector<std::string>());
}

// muParser counts positions in the formula it is given, which has no "$"
// signs; the messages count them in the text as written.
TEST_F(ExpressionNode, PositionsAreCountedInTheTextAsWritten)
{
    struct Case
    {
        const char* text;
        const char* named; // what the message says, from "position" on
    };
    // Positions point at the character itself: in "$a$ $bb$" the second name begins at 5, just
    // after its sign at 4. For "$a$ + $b$ + (" the error lies one past the end of the 13
    // characters, at 14.
    const Case cases[] = {
        {"$stick$ * 6 + nosuch + 7", "position 14."},
        {"nosuch + $a$", "position 0."},
        {"$a$ + $bb$ + mod(1)", "position 18"},
        {"$a$ $bb$", "position 5"},
        {"$a$ + $b$ + (", "position 14"},
        {"$a$ + 1)", "position 7"},
    };
    mivoExpressionNode* node = make("positions");
    for (const Case& test : cases)
    {
        clearLog();
        EXPECT_EQ(evaluate(node, test.text), 0.0f) << test.text;
        const std::vector<std::string> lines = linesWith("ERROR: expression");
        ASSERT_EQ(lines.size(), 1u) << test.text;
        // The bracket must follow the number directly, so that "position 14" cannot match a longer
        // number. No scene is named here, as these nodes were not loaded from one.
        EXPECT_NE(lines[0].find(std::string(test.named) + " (node positions, attribute ie)"), std::string::npos)
            << lines[0];
    }

    struct Place
    {
        const char* text;
        size_t formula;
        size_t written;
    };
    // A position lands behind the signs in front of its character: in "$ab$$c$" the formula is
    // "abc", and c at 2 is written at 5. The end of the formula, 3, maps to the end of the text,
    // 7. An unpaired sign is part of the formula and is counted like any other character.
    const Place places[] = {
        {"a + b", 3, 3},    {"$a$ + b", 0, 1}, {"$a$ + b", 1, 3}, {"$a$ + b", 4, 6},
        {"$ab$$c$", 1, 2},  {"$ab$$c$", 2, 5}, {"$ab$$c$", 3, 7}, {"$a$ + $b", 4, 6},
        {"$a$ + $b", 6, 8}, {"x$$y", 1, 3},    {"", 0, 0},        {"$a$", 2, 4},
    };
    for (const Place& place : places)
        EXPECT_EQ(mivoExpressionParser::textPosition(place.text, place.formula), place.written)
            << place.text << " at " << place.formula;
}

// An infinite or NaN result is named once a formula, with the node, and the
// output and the accumulator keep their last finite value.
TEST_F(ExpressionNode, ResultsBeyondTheFiniteKeepTheLastFiniteValue)
{
    mivoExpressionNode* node = make("camera");
    addDynamicFloat(node, "stick", 1.0f);
    mivoStatus status;
    node->createDynamicAffections(status);
    EXPECT_EQ(evaluate(node, "$stick$ * 2"), 2.0f);

    struct Case
    {
        const char* formula;
        const char* named;
    };
    // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, so the result has to
    // be judged as the float that "oe" holds.
    for (const Case& test : {Case{"$stick$ + 1/0", "\" gives inf"}, Case{"sqrt(-1) + $stick$", "\" gives NaN"},
                             Case{"1e39 * $stick$", "\" gives inf"}, Case{"-$stick$ / 0", "\" gives -inf"}})
    {
        clearLog();
        for (int frame = 0; frame < 3; ++frame)
        {
            EXPECT_EQ(evaluate(node, test.formula), 2.0f) << test.formula;
            EXPECT_EQ(getFloat(node, "accum"), 2.0f) << test.formula;
            // Each frame changes the input and so evaluates afresh; the formula is still to be
            // named just once.
            setFloat(node, "stick", 1.0f + float(frame));
        }
        setFloat(node, "stick", 1.0f);
        const std::vector<std::string> lines = linesWith("expression");
        ASSERT_EQ(lines.size(), 1u) << test.formula;
        EXPECT_EQ(lines[0].rfind(std::string("ERROR: expression \"") + test.formula + test.named, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(": the output keeps its last finite value 2 (node camera, attribute oe)"),
                  std::string::npos)
            << lines[0];
    }

    // Finite for some inputs only: the finite results come through.
    addDynamicFloat(node, "x", 0.0f);
    // "x" was added after the affects were made, so they are removed and built again. Otherwise
    // setting "x" would not make "oe" compute.
    node->removeDynamicAffections(status);
    node->createDynamicAffections(status);
    EXPECT_EQ(evaluate(node, "1 / $x$"), 2.0f);
    setFloat(node, "x", 4.0f);
    EXPECT_EQ(getFloat(node, "oe"), 0.25f);
    // Dividing by 0 again keeps 0.25, the newest finite value, and not the earlier 2.
    setFloat(node, "x", 0.0f);
    EXPECT_EQ(getFloat(node, "oe"), 0.25f);
}
} // namespace
