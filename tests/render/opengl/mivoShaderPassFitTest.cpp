#include "render/mivoShaderDescription.h"
#include "render/mivoShadingProgram.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace
{
using mivoShaderPassFit = mivoGLAppTestFixture;

// Every description of the production reads without a fault, and in every
// pass it names the vertex program writes all that the fragment program
// reads, as the Cg runtime tells their parameters. The title's glass with
// the depth shaders' vertex program 13 in place of its own does not fit:
// its fragment program would read undefined values.
TEST_F(mivoShaderPassFit, EveryPassOfTheProductionFitsAndAnotherVertexProgramIsNamed)
{
    mivoProductionData::installCacheFolders();
    std::set<std::pair<int32_t, int32_t>> pairs = {{13, 94}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator("mivo"))
    {
        if (entry.path().extension() != ".shd")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<mivoDescribedPass> passes;
        EXPECT_TRUE(mivoReadShaderDescription(text.str(), entry.path().string(), "", passes)) << entry.path();
        for (const mivoDescribedPass& pass : passes)
            pairs.emplace(pass.programs[0].number, pass.programs[1].number);
    }
    ASSERT_GT(pairs.size(), 40u);
    for (const std::string& line : logLinesWithoutLocalReads())
        EXPECT_EQ(line.rfind("INFO: ", 0), 0u) << line;

    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<mivoShadingProgram>> programs;
    const auto program = [&](int32_t kind, int32_t id) -> mivoShadingProgram*
    {
        std::unique_ptr<mivoShadingProgram>& made = programs[{kind, id}];
        if (!made)
            made.reset(renderer().createShadingProgram(
                kind, std::string(), id, "mivo/compiledShaders/" + std::to_string(id) + (kind == 0 ? ".vs" : ".fs"), 1,
                ""));
        return made.get();
    };
    for (const auto& [vertexId, fragmentId] : pairs)
    {
        SCOPED_TRACE(std::to_string(vertexId) + ".vs with " + std::to_string(fragmentId) + ".fs");
        const mivoShadingProgram* vertex = program(0, vertexId);
        const mivoShadingProgram* fragment = program(1, fragmentId);
        ASSERT_TRUE(vertex && fragment) << logText();
        EXPECT_FALSE(vertex->passedValues().empty());
        EXPECT_EQ(mivoProgramsMisfit(*vertex, *fragment),
                  vertexId == 13 && fragmentId == 94
                      ? "the fragment program reads TEXCOORD1 (worldPos) and TEXCOORD2 (screenSpace), which the "
                        "vertex program does not write, and TEXCOORD0 (inNormal) as 3 floats, of which it writes 1"
                      : "");
    }
}
} // namespace
