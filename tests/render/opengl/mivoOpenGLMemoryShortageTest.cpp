// The back-end meets a shortage of memory where the driver or the Cg runtime
// answers one: it is named as a shortage, once, with what was being made, in
// place of the driver's or the compiler's words, and the run is short of
// memory from then on. A shortage is the process's: each row runs in a
// process of its own.

#include "core/mivoMemoryShortage.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoTexture.h"
#include "tests/support/mivoCgErrorAnswer.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoOwnProcess.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using OpenGLMemoryShortage = mivoGLAppTestFixture;

// A fragment program the compiler refuses, whose listing would be logged.
constexpr const char* kUndefinedFragment = "float4 main() : COLOR { return undefinedThing; }\n";

TEST_F(OpenGLMemoryShortage, IsNamedOnceInPlaceOfTheDriversOrTheCompilersWords)
{
    struct Row
    {
        std::string name;
        std::function<void(mivoOpenGLRenderer&)> meet;
        std::string line;
    };
    const auto compile = [](mivoOpenGLRenderer& renderer)
    {
        EXPECT_EQ(renderer.createShadingProgram(mivoShadingProgram::kFragmentProgram, kUndefinedFragment, 9, "", 1,
                                                " (test shader)"),
                  nullptr);
    };
    const std::string compiling = "out of memory while compiling the shading program 9 (test shader)";
    const Row rows[] = {
        // llvmpipe takes no texture of more than 1 GiB: 4 GiB here.
        {"the driver's GL_OUT_OF_MEMORY",
         [](mivoOpenGLRenderer& renderer)
         {
             const std::unique_ptr<mivoTexture> texture(renderer.create2DTexture());
             texture->setName("huge");
             mivoStatus status;
             texture->createStorage(status, 16384, 16384, 1, UNCOMPRESSED_FLOAT32, 4);
             EXPECT_TRUE(status.failed());
         },
         "out of memory while the driver made texture \"huge\", its storage (16384 x 16384 texels, "
         "UNCOMPRESSED_FLOAT32)"},
        {"CG_MEMORY_ALLOC_ERROR from the compilation",
         [&](mivoOpenGLRenderer& renderer)
         {
             const mivoCgErrorAnswer answer(CG_MEMORY_ALLOC_ERROR, "");
             compile(renderer);
         },
         compiling},
        {"the compiler's failed allocation in its listing",
         [&](mivoOpenGLRenderer& renderer)
         {
             const mivoCgErrorAnswer answer(CG_COMPILER_ERROR, "(0) : fatal error C9999: malloc failed\n");
             compile(renderer);
         },
         compiling},
        // Any error of the runtime reaches the renderer's error callback.
        {"CG_MEMORY_ALLOC_ERROR while a program is bound",
         [](mivoOpenGLRenderer&)
         {
             const mivoCgErrorAnswer answer(CG_MEMORY_ALLOC_ERROR, "");
             cgGLBindProgram(nullptr);
         },
         "out of memory while the Cg runtime loaded or bound a program"},
    };
    const Row* const row = mivoRunRowsInOwnProcesses(mivoVideoHold::kHeld, rows);
    if (!row)
        return;
    ASSERT_FALSE(mivoMemoryRanShort());
    clearLog();
    row->meet(renderer());
    EXPECT_TRUE(mivoMemoryRanShort());
    EXPECT_EQ(logLines(), std::vector<std::string>{"ERROR: " + row->line});
}
} // namespace
