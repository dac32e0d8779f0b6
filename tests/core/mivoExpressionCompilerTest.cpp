/*
 * Pins how formula text becomes stack records, how those records run, and what is reported for
 * malformed text. The fixture routes error reports into g_reports and supplies a 128-slot stack.
 * Tests give a compiler its text, declare the variables and then ask for a program or a value, in
 * that order, because names are resolved when the text is compiled, not at construction. The
 * records are checked against a fixed list, against a small interpreter fed with random formulas,
 * and through a view that runs them in place. Further tests fix the limits on text length, stack
 * depth and remembered reports.
 */
#include "core/mivoExpressionCompiler.h"

#include "core/mivoLog.h"
#include "core/mivoRandom.h"
#include "tests/support/mivoCapturedOutput.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Shared by the handler and the tests, as recordReport has no fixture to reach. SetUp empties it,
// and tests that loop over formulas empty it again before each one.
std::vector<std::string> g_reports;

void recordReport(const char* text)
{
    g_reports.push_back(text);
}

// Compiles with u in slot 0 and v in slot 1 and collects every report.
class ExpressionTest : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        g_reports.clear();
        expressionErrorHandler = recordReport;
    }
    // The handler is global, so it is taken out again lest later tests report into this list.
    void TearDown() override { expressionErrorHandler = nullptr; }

    // The text is handed over before u and v are declared; this works because compilation waits
    // for evaluate(). The defaults 3 and 4 are what the expected values in the tables are worked
    // out from.
    float evaluate(const char* formula, float u = 3.0f, float v = 4.0f)
    {
        mivoExpressionCompiler compiler(formula);
        compiler.variables().declare("u", 1);
        compiler.variables().declare("v", 1);
        const float values[2] = {u, v};
        return compiler.evaluate(m_stack, values);
    }

    // Slots keep their values from one evaluation to the next within a test, so a formula that
    // reads an unwritten slot sees leftovers.
    mivoExpressionStackSlot m_slots[128] = {};
    mivoExpressionStack m_stack{m_slots, 128};
};

// A constant travels as its raw float bits in the op field of the record after op 15, so expected
// records need the bits rather than the value.
uint32_t bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

TEST_F(ExpressionTest, CompilesToStackRecords)
{
    mivoExpressionCompiler compiler("u*2+v");
    compiler.variables().declare("u", 1);
    compiler.variables().declare("v", 1);
    unsigned count = 0;
    const mivoExpressionRecord* code = compiler.program()->code(count);
    // Ops 16 and 15 load a variable and a constant, and each takes the following record as its
    // operand. So u goes to slot 0, 2 to slot 1, op 10 multiplies them into slot 0, v goes to slot
    // 1 and op 6 adds: 3 * 2 + 4 = 10.
    const std::vector<mivoExpressionRecord> expected = {
        {16, 0}, {0, 0}, {15, 1}, {bits(2.0f), 0}, {10, 0}, {16, 1}, {0, 1}, {6, 0},
    };
    ASSERT_EQ(count, expected.size());
    for (unsigned i = 0; i < count; ++i)
    {
        EXPECT_EQ(code[i].op, expected[i].op) << i;
        EXPECT_EQ(code[i].slot, expected[i].slot) << i;
    }
    const float values[2] = {3.0f, 4.0f};
    EXPECT_EQ(compiler.evaluate(m_stack, values), 10.0f);
    // The result is left in slot 0 as well as returned.
    EXPECT_EQ(m_slots[0].value, 10.0f);
    EXPECT_EQ(compiler.program()->slotsNeeded(), 2u);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ExpressionTest, FormulasAndTheirValues)
{
    struct Case
    {
        const char* formula;
        float value;
    };
    // Operators of equal rank bind from the left, powers included: 2^3^2 is (2^3)^2 = 64, not 2^9
    // = 512, and 8-4-2 is 2.
    const Case cases[] = {
        {"2^3^2", 64.0f},
        {"8-4-2", 2.0f},
        {"2+3*4", 14.0f},
        {"(2+3)*4", 20.0f},
        {"((2))", 2.0f},
        {"7%4", 3.0f},
        {"7/2", 3.5f},
        {"sin(0)", 0.0f},
        {"cos(0)", 1.0f},
        {"log(1)", 0.0f},
        {"1.5e+2", 150.0f},
        {"2.5e-1", 0.25f},
        {"12.", 12.0f},
        {"0.125", 0.125f},
        {"u*v - 2", 10.0f},
        {"u ^ 2 + v ^ 2", 25.0f},
        {"\t(u\n+\rv)*2", 14.0f},
        {"exp(0)", 1.0f},
        {"exp(1)", std::exp(1.0f)},
        {"ln(1)", 0.0f},
        {"ln(exp(2))", 2.0f},
        {"sin(u)*sin(u)+cos(u)*cos(u)", 1.0f},
        {"1e+2", 1.0f}, // no point: the exponent is not part of the literal
    };
    for (const Case& c : cases)
    {
        g_reports.clear();
        const float value = evaluate(c.formula);
        // The tolerance is for rounding in cases such as ln(exp(2)) and the sum of squared sine
        // and cosine.
        EXPECT_NEAR(value, c.value, 1e-6f) << c.formula;
        if (std::string(c.formula) != "1e+2")
        {
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(g_reports.empty()) << c.formula << ": " << g_reports.front();
        }
    }
}

TEST_F(ExpressionTest, MalformedFormulasReportTheirFault)
{
    struct Case
    {
        const char* formula;
        std::vector<std::string> reports;
    };
    // Positions count characters from 0. A fault inside an exponent points at the place where the
    // missing part was expected, so 1.5e2 gives 4, while an unclosed parenthesis points back at
    // the one that opened it. The reports are compared in order and in number, so a second message
    // for the same fault fails the test.
    const Case cases[] = {
        {"cos", {"missing argument list! token:'cos' pos: 0.", "undefined symbol! token:'cos' pos: 0."}},
        {"1.5e2", {"+ or - expected! token:'' pos: 4."}},
        {"1.5e2+1", {"+ or - expected! token:'' pos: 4."}},
        {"1.5e", {"+ or - expected! token:'' pos: 4."}},
        {"1.5e+", {"number expected! token:'' pos: 5."}},
        {"1.5e+u", {"number expected! token:'u' pos: 5."}},
        // A literal is a finite number within the float range, as in every text.
        {"2.0e+400", {"number is beyond the float range! token:'2.0e+400' pos: 0."}},
        {"u*1000000000000000000000000000000000000000",
         {"number is beyond the float range! token:'"
          "1000000000000000000000000000000000000000' pos: 2."}},
        {"u+1.0e-400", {"number rounds to zero! token:'1.0e-400' pos: 2."}},
        {"-u", {"missing left operator arg! token:'-' pos: 0."}},
        {"u+", {"missing right operator arg! token:'+' pos: 1."}},
        {"u)", {"syntax error : ')'! token:')' pos: 1."}},
        {"(u", {"syntax error : '('! token:'(' pos: 0."}},
        {"((u)+(v)", {"syntax error : '('! token:'(' pos: 0."}},
        {"w", {"undefined symbol! token:'w' pos: 0."}},
        {"u + q", {"undefined symbol! token:'q' pos: 4."}},
        {"+", {"missing left operator arg! token:'+' pos: 0."}},
        {"* * *", {"missing left operator arg! token:'*' pos: 0."}}, // the others bind the loose '*'s
    };
    for (const Case& c : cases)
    {
        g_reports.clear();
        evaluate(c.formula);
        EXPECT_EQ(g_reports, c.reports) << c.formula;
    }
}

TEST_F(ExpressionTest, ErrorsGoToTheLogWithoutAHandlerOncePerCompiler)
{
    expressionErrorHandler = nullptr;
    mivoExpressionCompiler compiler("w");
    const std::string printed = mivoCapturedStdout(
        [&]
        {
            compiler.variables().declare("u", 1);
            // The formula goes and comes back: its error is not reported again.
            for (const char* text : {"w", "u", "w", "u", "w"})
            {
                compiler.setText(text);
                const float values[1] = {1.0f};
                compiler.evaluate(m_stack, values);
            }
            // The fault of w at position 0 gives the same text as before and stays silent; x at
            // position 4 gives a new one and adds the second line.
            compiler.setText("w + x");
        });
    // An undefined symbol is reported but does not stop a program from being built.
    EXPECT_NE(compiler.program(), nullptr);
    EXPECT_EQ(printed, "");
    // Pending lines have to be flushed before the log is read back.
    mivoLogFlush();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"ERROR: undefined symbol! token:'w' pos: 0.",
                                                    "ERROR: undefined symbol! token:'x' pos: 4."}));
}

TEST_F(ExpressionTest, OperatorsWithoutEffectAreWarnedOfOncePerFormula)
{
    struct Case
    {
        const char* formula;
        float value;
        const char* warning; // null: none
    };
    // The value is that of the operand to the left: (u+1)&v*2 gives 3 + 1 = 4. Several such
    // operators share one warning, which names each once in order of first appearance. The last
    // case has none: 3 + 4*2 - 3 % 16 = 8.
    const Case cases[] = {
        {"u&v", 3.0f, "expression \"u&v\": the operator \"&\" has no effect; the value is what stands left of it"},
        {"u|v", 3.0f, "expression \"u|v\": the operator \"|\" has no effect; the value is what stands left of it"},
        {"u?v", 3.0f, "expression \"u?v\": the operator \"?\" has no effect; the value is what stands left of it"},
        {"(u+1)&v*2", 4.0f,
         "expression \"(u+1)&v*2\": the operator \"&\" has no effect; the value is what stands left of it"},
        {"u&v|2&u?v&u", 3.0f,
         "expression \"u&v|2&u?v&u\": the operators \"&\", \"|\" and \"?\" have no effect; the value is what "
         "stands left of each"},
        {"u+v*2-u%v^2", 8.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.formula);
        clearLog();
        mivoExpressionCompiler compiler(c.formula);
        compiler.variables().declare("u", 1);
        compiler.variables().declare("v", 1);
        const float values[2] = {3.0f, 4.0f};
        // The formula goes and comes back: it is warned of once.
        for (const char* text : {c.formula, "u", c.formula})
        {
            compiler.setText(text);
            EXPECT_EQ(compiler.evaluate(m_stack, values), std::string(text) == "u" ? 3.0f : c.value);
        }
        mivoLogFlush();
        // Warnings go to the log even though an error handler is installed, and the handler's list
        // stays empty.
        EXPECT_EQ(logLines(), c.warning ? std::vector<std::string>{std::string("WARNING: ") + c.warning}
                                        : std::vector<std::string>{});
        EXPECT_TRUE(g_reports.empty()) << g_reports.front();
    }
}

// The warnings keep to the compiler's bounded record of reports: once it
// holds 256 texts it starts anew, so a formula warned of before the record
// filled is warned of again, and one still in it is not.
TEST_F(ExpressionTest, OperatorWarningsKeepToTheBoundedRecordOfReports)
{
    // Formulas that differ in words only, so that the log keeps each
    // warning apart.
    const auto formula = [](int i)
    {
        // Nine bits of i choose nine added terms, so each i gives its own text: for i = 5, bits 0
        // and 2 add +u and the other seven add +v.
        std::string text = "u&v";
        for (int bit = 0; bit < 9; ++bit)
            text += (i >> bit & 1) != 0 ? "+u" : "+v";
        return text;
    };
    clearLog();
    mivoExpressionCompiler compiler("u");
    compiler.variables().declare("u", 1);
    compiler.variables().declare("v", 1);
    const float values[2] = {3.0f, 4.0f};
    // Formula 1 returns while its warning is still in the record, so it must not be warned of
    // twice.
    for (const int i : {0, 1, 2, 1})
    {
        compiler.setText(formula(i).c_str());
        compiler.evaluate(m_stack, values);
    }
    // With 0, 1 and 2 already held, these 253 formulas bring the record to 256 texts.
    for (int i = 3; i < 256; ++i)
    {
        compiler.setText(formula(i).c_str());
        compiler.evaluate(m_stack, values);
    }
    // The record is full: the next report starts it anew.
    compiler.setText(formula(0).c_str());
    compiler.evaluate(m_stack, values);
    const auto warned = [&](int i) { return logCount("WARNING: expression \"" + formula(i) + "\": the operator"); };
    // Formula 0 is warned of at the start and again after the record filled. Formula 255, which
    // took the last place, is warned of once.
    EXPECT_EQ(warned(0), 2);
    EXPECT_EQ(warned(1), 1);
    EXPECT_EQ(warned(255), 1);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ExpressionTest, UnboundParenthesesAndOperandsNeverHang)
{
    // Each of these once looped for ever; now each fault is reported once.
    for (const char* formula : {"(((((u", "sin(", ")(", "u+(v", "-", "^^^^", "(()", "u*(v+(u-"})
    {
        g_reports.clear();
        evaluate(formula);
        EXPECT_FALSE(g_reports.empty()) << formula;
        // The bound catches a compiler that ends but repeats one fault many times.
        EXPECT_LE(g_reports.size(), 6u) << formula;
    }
}

// The sine is applied to slot 0 with no record that loads it first, so the result would depend on
// what the slot held before. No report is made for this.
TEST_F(ExpressionTest, EmptyParenthesesCompileToAnUnwrittenSlot)
{
    mivoExpressionCompiler compiler("sin()");
    unsigned count = 0;
    const mivoExpressionRecord* code = compiler.program()->code(count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(code[0].op, 1u);
    EXPECT_EQ(code[0].slot, 0u);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ExpressionTest, OverlongFormulaIsRefused)
{
    std::string longest = "1";
    // Each step adds two characters and one to the sum: 1 + 255 * 2 = 511 characters, with the
    // value 256.
    while (longest.size() + 2 <= mivoExpressionCompiler::kMaxTextLength)
        longest += "+1";
    ASSERT_EQ(longest.size(), 511u);
    EXPECT_EQ(evaluate(longest.c_str()), 256.0f);
    EXPECT_TRUE(g_reports.empty());

    const std::string tooLong = longest + "+1";
    mivoExpressionCompiler compiler(tooLong.c_str());
    EXPECT_EQ(compiler.program(), nullptr);
    EXPECT_EQ(g_reports, std::vector<std::string>{"formula too long! token:'' pos: 511."});
    // The 42 shows that evaluating without a program writes 0 into slot 0 instead of leaving an
    // old result there. No values are needed, as no record runs.
    m_slots[0].value = 42.0f;
    EXPECT_EQ(compiler.evaluate(m_stack, nullptr), 0.0f);
    EXPECT_EQ(m_slots[0].value, 0.0f);
    EXPECT_EQ(g_reports.size(), 1u); // refused once, not at every evaluation
}

TEST_F(ExpressionTest, StackDepthIsBoundedAtCompileTime)
{
    // Each right-nested level takes one more slot; the innermost operator
    // reads the slot after its own.
    auto nested = [](int levels, const char* innermost)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "1+(";
        text += innermost;
        text += std::string(size_t(levels), ')');
        return text;
    };
    // The 127 outer ones take slots 0 to 126 and the innermost takes 127; the sum of all of them
    // is 128.
    EXPECT_EQ(evaluate(nested(127, "1").c_str()), 128.0f); // needs all 128 slots
    EXPECT_TRUE(g_reports.empty());

    // This text is 127 * 3 + 3 + 127 = 511 characters, still within the length limit, so it is the
    // depth that fails. The extra 1 stands at 381 + 2 = 383 and would need a 129th slot.
    mivoExpressionCompiler tooDeep(nested(127, "1+1").c_str());
    EXPECT_EQ(tooDeep.program(), nullptr);
    EXPECT_EQ(g_reports, std::vector<std::string>{"stack overflow! token:'1' pos: 383."});

    // Loose tokens side by side take a slot each too.
    g_reports.clear();
    std::string loose;
    for (int i = 0; i < 130; ++i)
        loose += "1 ";
    mivoExpressionCompiler wide(loose.c_str());
    EXPECT_EQ(wide.program(), nullptr);
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(ExpressionTest, RunRefusesAStackTooSmallForTheProgram)
{
    // Each operand waits in its own slot until the innermost sum is done, hence five slots: 2 * (3
    // + (2 + (3 + 1))) = 18.
    mivoExpressionCompiler compiler("u*(v+(u+(v+1)))");
    compiler.variables().declare("u", 1);
    compiler.variables().declare("v", 1);
    const mivoExpressionProgram* program = compiler.program();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->slotsNeeded(), 5u);

    const float values[2] = {2.0f, 3.0f};
    mivoExpressionStackSlot slots[5] = {};
    mivoExpressionStack fits(slots, 5);
    EXPECT_EQ(program->run(fits, values), 18.0f);

    // The array has five slots but the stack is told of four. A refused run sets slot 0 to 0 and
    // touches nothing else, which the sevens make visible.
    mivoExpressionStackSlot small[5] = {{0, 7.0f}, {0, 7.0f}, {0, 7.0f}, {0, 7.0f}, {0, 7.0f}};
    mivoExpressionStack tooSmall(small, 4);
    EXPECT_EQ(program->run(tooSmall, values), 0.0f);
    EXPECT_EQ(program->run(tooSmall, values), 0.0f);
    EXPECT_EQ(small[0].value, 0.0f);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(small[i].value, 7.0f) << i;
    const std::string log = logText();
    const std::string line = "mivoEngine v2.8 ERROR: mivoExpressionProgram::run: the program needs 5 stack slots, "
                             "the stack has 4<br>\n";
    EXPECT_EQ(log, line); // once per program
}

TEST_F(ExpressionTest, HandMadeProgramsStayInsideTheStack)
{
    // A program whose last constant record has lost its operand, and one that
    // names a far slot: neither reads or writes outside what it was given.
    mivoExpressionProgram dangling({{15, 0}, {bits(5.0f), 0}, {15, 1}});
    mivoExpressionStackSlot slots[2] = {};
    mivoExpressionStack stack(slots, 2);
    EXPECT_EQ(dangling.run(stack, nullptr), 5.0f);
    EXPECT_EQ(dangling.slotsNeeded(), 1u);

    // An addition also reads the slot after its own, so it needs slot + 2 slots. In 32 bits that
    // sum would wrap to 1 and seem to fit the two-slot stack; the count stays at the maximum
    // instead and the run is refused with 0.
    mivoExpressionProgram far({{6, 0xFFFFFFFFu}});
    EXPECT_EQ(far.slotsNeeded(), 0xFFFFFFFFu);
    EXPECT_EQ(far.run(stack, nullptr), 0.0f);
}

// The records executed one by one, as the instruction set defines them.
float interpret(const mivoExpressionRecord* code, unsigned count, mivoExpressionStackSlot* slots, const float* values)
{
    // There are no range checks here, so the caller must pass complete records and enough slots
    // for them. Binary operators take their right operand from slot s + 1 and overwrite slot s.
    for (unsigned i = 0; i < count; ++i)
    {
        float& top = slots[code[i].slot].value;
        const uint32_t s = code[i].slot;
        switch (code[i].op)
        {
        case 1:
            top = std::sin(top);
            break;
        case 2:
            top = std::cos(top);
            break;
        // Both opcodes compute the natural logarithm.
        case 3:
        case 4:
            top = std::log(top);
            break;
        case 5:
            top = std::exp(top);
            break;
        case 6:
            top = top + slots[s + 1].value;
            break;
        case 7:
            top = top - slots[s + 1].value;
            break;
        case 8:
            top = top / slots[s + 1].value;
            break;
        case 9:
            top = std::fmod(top, slots[s + 1].value);
            break;
        case 10:
            top = top * slots[s + 1].value;
            break;
        case 11:
            top = std::pow(top, slots[s + 1].value);
            break;
        case 15:
            // Stepping i here also keeps the loop from executing the operand record as an
            // instruction.
            top = std::bit_cast<float>(code[++i].op);
            break;
        case 16:
            top = values[code[++i].slot];
            break;
        default:
            break;
        }
    }
    return slots[0].value;
}

TEST_F(ExpressionTest, RunMatchesTheInstructionSet)
{
    // Formulas built from random pieces, well formed or not: the program's
    // result equals what the records compute one at a time, on a stack whose
    // unwritten slots hold the same leftovers.
    const char* const pieces[] = {"u",    "v", "2",  "0.5", "3.25",   "+",    "-",    "*",    "/",
                                  "%",    "^", "^2", "(",   ")",      "sin(", "cos(", "exp(", "ln(",
                                  "log(", " ", "?",  "&",   "1.5e+1", "u*v",  "(u-v)"};
    // The fixed seed makes the 3000 formulas the same at each run, so a failure can be repeated.
    mivoRandom random(7);
    int compared = 0;
    for (int n = 0; n < 3000; ++n)
    {
        std::string formula;
        const uint32_t length = 1 + random.nextInt(12);
        for (uint32_t k = 0; k < length; ++k)
            formula += pieces[random.nextInt(sizeof pieces / sizeof pieces[0])];
        mivoExpressionCompiler compiler(formula.c_str());
        compiler.variables().declare("u", 1);
        compiler.variables().declare("v", 1);
        const mivoExpressionProgram* program = compiler.program();
        if (!program)
            continue;
        // u may be negative, so logarithms and powers can yield NaN, while v stays at 0.1 or more.
        // The braces evaluate u before v, which keeps the random sequence fixed.
        const float values[2] = {random.uniform(-2.0f, 2.0f), random.uniform(0.1f, 3.0f)};
        mivoExpressionStackSlot expectedSlots[128];
        for (unsigned k = 0; k < 128; ++k)
        {
            // Slot k holds k / 4 + 1, so slot 0 holds 1 and slot 4 holds 2. With a different value
            // in each slot, reading the wrong one changes the result.
            expectedSlots[k] = {0, float(k) * 0.25f + 1.0f};
            m_slots[k] = expectedSlots[k];
        }
        unsigned count = 0;
        const mivoExpressionRecord* code = program->code(count);
        const float expected = interpret(code, count, expectedSlots, values);
        // NaNs may differ in their bits, so they only have to match as NaN. Comparing the other
        // results as bits also tells 0 from -0, which == would not.
        const float actual = program->run(m_stack, values);
        // Bit for bit.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(actual)) << formula;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(actual), std::bit_cast<uint32_t>(expected)) << formula;
        ++compared;
    }
    // Formulas without a program are skipped, so this keeps the test from passing with little
    // compared.
    EXPECT_GT(compared, 2000);
}

TEST_F(ExpressionTest, VariablesTakeSlotsByType)
{
    mivoExpressionVariables variables;
    variables.declare("m", 0);
    variables.declare("s", 1);
    variables.declare("q", 2);
    variables.declare("t", 1);
    // Type 0 takes 16 slots, type 1 one and type 2 four: m covers 0 to 15, s is 16, q covers 17 to
    // 20 and t is 21.
    EXPECT_EQ(variables.find("m")->slot, 0);
    EXPECT_EQ(variables.find("s")->slot, 16);
    EXPECT_EQ(variables.find("q")->slot, 17);
    EXPECT_EQ(variables.find("t")->slot, 21);
    EXPECT_EQ(variables.nextSlot(), 22);
    EXPECT_TRUE(g_reports.empty());

    variables.declare("s", 1);
    EXPECT_EQ(g_reports, std::vector<std::string>{"variable redefinition! token:'' pos: 0."});
    // A redeclared name keeps its first slot, yet the numbering still moves on by one, from 22 to
    // 23.
    EXPECT_EQ(variables.find("s")->slot, 16);
    EXPECT_EQ(variables.nextSlot(), 23);

    variables.clear();
    EXPECT_EQ(variables.find("m"), nullptr);
    EXPECT_EQ(variables.nextSlot(), 0);
}

TEST_F(ExpressionTest, SetTextRecompilesOnlyOnChange)
{
    mivoExpressionCompiler compiler("u+1");
    compiler.variables().declare("u", 1);
    const mivoExpressionProgram* first = compiler.program();
    // Zero means the text was the same and the program was kept, down to its address; a changed
    // text returns nonzero.
    EXPECT_EQ(compiler.setText("u+1"), 0);
    EXPECT_EQ(compiler.program(), first);

    // A changed text compiles against the variables declared by then.
    compiler.variables().clear();
    // pad takes slot 0 and moves u to slot 1, so the result is 20 + 2 = 22; with the old slot it
    // would be 12.
    compiler.variables().declare("pad", 1);
    compiler.variables().declare("u", 1);
    EXPECT_NE(compiler.setText("u+2"), 0);
    const float values[2] = {10.0f, 20.0f};
    EXPECT_EQ(compiler.evaluate(m_stack, values), 22.0f);
}

TEST_F(ExpressionTest, DumpNamesEachInstruction)
{
    mivoExpressionCompiler compiler("u*2");
    compiler.variables().declare("u", 1);
    // Operand records are stepped over: five records give three names.
    EXPECT_EQ(compiler.program()->dump(), "new expression:  op_setv op_set op_mul ");

    // The dump follows execution order, so the innermost function comes first. After the function
    // part, / runs before % because they rank equally, and ^ runs before % because it binds
    // tighter.
    mivoExpressionCompiler functions("sin(cos(log(2)))-1/2%3^1");
    EXPECT_EQ(functions.program()->dump(),
              "new expression:  op_set unknown command! fun_cos fun_sin op_set op_set op_div "
              "op_set op_set op_pow op_mod op_minus ");
}
} // namespace

namespace
{
// A task runs the records where they lie; it must compute what the program
// computes.
TEST_F(ExpressionTest, RecordsRunWhereTheyLieAsTheProgramRunsThem)
{
    const char* formulas[] = {"2.0+0.5*cos(5*u)*sin(5*v)*cos(u)*sin(v)", "u^2+v^3-u%v", "(u+v)/(u-v)*exp(u)-log(v)",
                              "2^3^2", "8-4-2"};
    for (const char* formula : formulas)
    {
        SCOPED_TRACE(formula);
        mivoExpressionCompiler compiler(formula);
        compiler.variables().declare("u", 1);
        compiler.variables().declare("v", 1);
        mivoExpressionProgramView view;
        // The view only points at the compiler's records, so the compiler must stay alive and its
        // text unchanged while the view is used.
        view.records = compiler.program()->code(view.count);
        // run() gets a bare slot pointer without a length, so the fit has to be established first;
        // the ASSERT ends the test otherwise.
        ASSERT_TRUE(view.fits(128, 2));
        mivoExpressionStackSlot slots[128] = {};
        for (const float u : {0.25f, 1.5f, -2.0f})
        {
            // 0.75 differs from each u, so u-v is not zero, and it is positive, so log(v) is
            // defined. A NaN would fail the comparison even if both sides gave one.
            const float values[2] = {u, 0.75f};
            EXPECT_EQ(view.run(slots, values), compiler.evaluate(m_stack, values)) << u;
        }
    }
}

TEST_F(ExpressionTest, RecordsFitOnlyWhereEverySlotAndValueIsInRange)
{
    mivoExpressionCompiler compiler("u*v+1");
    compiler.variables().declare("u", 1);
    compiler.variables().declare("v", 1);
    mivoExpressionProgramView view;
    view.records = compiler.program()->code(view.count);
    // u*v+1 needs two slots and reads values 0 and 1, so one fewer of either is refused.
    EXPECT_TRUE(view.fits(2, 2));
    EXPECT_FALSE(view.fits(1, 2));
    EXPECT_FALSE(view.fits(2, 1));
    // A constant load as the last record has no operand to read, so it does not fit however large
    // the stack is.
    const mivoExpressionRecord dangling[] = {{kExpressionSet, 0}};
    EXPECT_FALSE((mivoExpressionProgramView{dangling, 1}.fits(128, 2)));
    // A view without records needs no slot and no value.
    EXPECT_TRUE((mivoExpressionProgramView{}.fits(0, 0)));
}
} // namespace
