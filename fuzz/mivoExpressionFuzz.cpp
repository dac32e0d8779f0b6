// links: mivo_core mivo_platform
// Compiles arbitrary formula text with a few variables declared and runs the
// program on a 128-slot stack: no formula may crash, hang or step outside the
// stack or the values.
#include "core/mivoExpressionCompiler.h"
#include "core/mivoLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void ignoreReport(const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    expressionErrorHandler = ignoreReport;
    const std::string text(reinterpret_cast<const char*>(data), size);

    mivoExpressionCompiler compiler(text.c_str());
    compiler.variables().declare("u", 1);
    compiler.variables().declare("v", 1);
    compiler.variables().declare("m", 0);
    compiler.variables().declare("q", 2);
    float values[22] = {};
    for (int i = 0; i < 22; ++i)
        values[i] = 0.25f * float(i) - 1.0f;

    mivoExpressionStackSlot slots[mivoExpressionCompiler::kMaxStackSlots] = {};
    mivoExpressionStack stack(slots, mivoExpressionCompiler::kMaxStackSlots);
    compiler.evaluate(stack, values);
    if (const mivoExpressionProgram* program = compiler.program())
    {
        program->dump();
        // A stack one slot short of what the program needs is refused.
        mivoExpressionStack tight(slots, program->slotsNeeded() - 1);
        program->run(tight, values);
    }
    // Operators without effect log a warning: start the log afresh now and
    // then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
