#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Small arithmetic formulas compiled into programs for a tiny stack machine,
// so a formula evaluated for every vertex costs a loop over a few records.

// One 8-byte instruction record {op, slot}. A set-constant record is followed
// by one holding the float's bits in its first word; a set-variable record by
// one holding the variable's slot in its second word.
struct mivoExpressionRecord
{
    uint32_t op;
    uint32_t slot;
};

enum mivoExpressionOp : uint32_t
{
    kExpressionSin = 1,
    kExpressionCos = 2,
    kExpressionLog = 3,
    kExpressionLn = 4,
    kExpressionExp = 5,
    kExpressionPlus = 6,
    kExpressionMinus = 7,
    kExpressionDiv = 8,
    kExpressionMod = 9,
    kExpressionMul = 10,
    kExpressionPow = 11,
    kExpressionAnd = 12, // parsed, no effect
    kExpressionOr = 13,  // parsed, no effect
    kExpressionIf = 14,  // parsed, never reduced, no effect
    kExpressionSet = 15,
    kExpressionSetVariable = 16,
};

// A stack slot is 8 bytes; its value is the float in the second word.
struct mivoExpressionStackSlot
{
    uint32_t unused;
    float value;
};

// The caller's stack slots; both engine callers give 128.
struct mivoExpressionStack
{
    mivoExpressionStack(mivoExpressionStackSlot* slots, unsigned count) : slots(slots), count(count) {}

    mivoExpressionStackSlot* slots;
    unsigned count;
};

class mivoExpressionProgram
{
public:
    explicit mivoExpressionProgram(std::vector<mivoExpressionRecord> records);

    // The records, for copying into task descriptors.
    const mivoExpressionRecord* code(unsigned& count) const;

    // Stack slots the program touches: the highest slot it names plus one
    // (plus two for a two-operand op), at least one for the result.
    unsigned slotsNeeded() const { return m_slotsNeeded; }

    // Executes the records and returns stack slot 0. A stack with fewer slots
    // than the program needs is not touched: the run is refused with one
    // logged error per program and returns 0.
    float run(mivoExpressionStack& stack, const float* values) const;

    // "new expression:  " and each instruction's name followed by a blank.
    std::string dump() const;

    // What run() executes: the records with each constant or variable load
    // folded into the instruction that reads it, so a step takes its operands
    // straight from the stack, the values or the program's constants.
    struct Step
    {
        uint8_t op;
        uint8_t leftSource;
        uint8_t rightSource;
        uint32_t target;   // stack slot written
        uint64_t left = 0; // byte offset of each operand within its source
        uint64_t right = 0;
    };

    // The steps again, every operand an index into one frame of floats (the
    // stack slots' values, then the values the program reads, then its
    // constants), and each op in one variant per operand that is the
    // previous step's result.
    struct FrameStep
    {
        uint8_t code;
        uint16_t target;
        uint16_t left;
        uint16_t right;
    };

private:
    void translate(size_t count);
    void translateToFrame();
    float runSteps(mivoExpressionStackSlot* slots, const float* values) const;

    std::vector<mivoExpressionRecord> m_records;
    std::vector<Step> m_steps;
    std::vector<float> m_constants;
    std::vector<FrameStep> m_frameSteps; // empty when the frame would not fit
    std::vector<uint32_t> m_valueReads;  // the value indices the frame holds, in order
    unsigned m_frameSize = 0;
    unsigned m_slotsNeeded = 1;
    mutable std::atomic<bool> m_reportedSmallStack{false};
};

// A program's records where a task finds them (a view into a buffer of
// records that the task does not own), run as they lie, allocating nothing.
// It computes what mivoExpressionProgram::run computes for the same records.
struct mivoExpressionProgramView
{
    const mivoExpressionRecord* records = nullptr;
    unsigned count = 0;

    // True when every stack slot the records touch is below `stackSlots` and
    // every value they load is below `valueCount`; run() may then be called
    // with a stack and values of those sizes. A load missing its operand
    // record at the end does not fit.
    bool fits(unsigned stackSlots, unsigned valueCount) const;
    // Executes the records in order and returns stack slot 0 (0 for no
    // records); only for records that fit the stack and values given.
    float run(mivoExpressionStackSlot* slots, const float* values) const;
};

// A token of a formula and, after parsing, a node of its tree.
struct mivoExpressionToken
{
    int kind = 0;
    std::string text;
    int op = 0;       // operators and function calls
    int priority = 0; // operators
    int variableType = 0;
    int variableSlot = 0;
    int position = 0; // index in the formula where the token starts
    std::vector<mivoExpressionToken> children;
};

class mivoExpressionVariables
{
public:
    struct Entry
    {
        int type;
        int slot;
    };

    // Gives the name the next free slot and advances it by the type's size
    // (type 0: 16 floats, 1: one float, 2: four floats). A name declared again
    // keeps its first slot, but the next free slot still advances.
    void declare(const std::string& name, int type);
    // Forgets every variable; the next free slot goes back to 0.
    void clear();

    const Entry* find(const std::string& name) const;
    int nextSlot() const { return m_nextSlot; }

private:
    int m_nextSlot = 0;
    std::map<std::string, Entry> m_entries;
};

class mivoExpressionCompiler
{
public:
    // Longer formulas are refused at compilation.
    static constexpr size_t kMaxTextLength = 511;
    // Programs needing more stack slots than this are refused at compilation.
    static constexpr unsigned kMaxStackSlots = 128;

    explicit mivoExpressionCompiler(const char* text);
    ~mivoExpressionCompiler();
    mivoExpressionCompiler(const mivoExpressionCompiler&) = delete;
    mivoExpressionCompiler& operator=(const mivoExpressionCompiler&) = delete;

    // 0 when the text is unchanged (the program stays); otherwise drops the
    // program, keeps the new text and returns non-zero.
    int setText(const char* text);
    const std::string& text() const { return m_text; }

    // Compiles on first use. Null when the formula was refused (too long, or
    // too deep for the stack); the reasons were reported. A formula using
    // "&", "|" or "?", which compute nothing, is warned of once.
    mivoExpressionProgram* program();

    // Compiles on first use and runs the program; the result is stack slot 0
    // (set to 0 when the formula was refused).
    float evaluate(mivoExpressionStack& stack, const float* values);

    mivoExpressionVariables& variables() { return m_variables; }

private:
    void compile();

    std::string m_text;
    std::unique_ptr<mivoExpressionProgram> m_program;
    bool m_compiled = false;
    mivoExpressionVariables m_variables;
    // The error texts its compilations reported: each is reported once.
    std::set<std::string> m_reported;
};

// Where compile errors go: a function taking the zero-terminated text, or null
// for the engine log (as errors).
using mivoExpressionErrorHandler = void (*)(const char* text);
extern mivoExpressionErrorHandler expressionErrorHandler;

// Reports "<message> token:'<text>' pos: <position>." to the error handler.
void reportExpressionError(const char* message, const mivoExpressionToken& token);
