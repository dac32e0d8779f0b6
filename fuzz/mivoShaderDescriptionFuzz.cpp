// links: mivo_render mivo_media mivo_core mivo_platform
// Feeds arbitrary text to the shader description reader, as a static shader
// loads it: it must read it or refuse it without crashing. A refused
// description leaves no pass; a kept one has a vertex and a fragment
// container in each pass, at most one pass to every four lines, each binding
// from a line of the text with a plug name of one word, and each program
// file named after its program number.

#include "core/mivoLog.h"
#include "core/mivoTextSource.h"
#include "render/mivoCgShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool folder = std::filesystem::create_directories("mivo/staticShaders");
    (void)folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream("mivo/staticShaders/fuzz.shd", std::ios::binary | std::ios::trunc) << text;

    mivoCgShader shader(nullptr, "fuzz");
    const bool loaded = shader.load("shaders/fuzz.cg", 1).ok();
    if (!loaded && shader.passCount() != 0)
        std::abort();
    mivoTextLines lines(text);
    const int32_t lastLine = lines.lineOf(text.size());
    if (int64_t{shader.passCount()} * 4 > lastLine)
        std::abort();
    for (int32_t pass = 0; pass < shader.passCount(); ++pass)
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            const mivoShadingProgramContainer* program = shader.program(kind, pass);
            if (!program)
                std::abort();
            for (const mivoParameterBinding& binding : program->bindings())
            {
                if (binding.line < 1 || binding.line > lastLine || binding.plugName.empty())
                    std::abort();
                for (const char c : binding.plugName)
                    if (mivoIsTextSpace(c))
                        std::abort();
            }
            const std::string file = program->sourceFileName();
            const std::string named = std::to_string(program->programId()) + (kind == 0 ? ".vs" : ".fs");
            if (!file.empty() && !file.ends_with("/" + named))
                std::abort();
        }
    // Faults are logged; start the log afresh now and then so it stays small.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        mivoLogReopen();
    return 0;
}
