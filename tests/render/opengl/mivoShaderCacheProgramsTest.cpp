#include "render/mivoShadingProgram.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
using mivoShaderCachePrograms = mivoGLAppTestFixture;

// Every program of the production's shader cache compiles with the Cg
// runtime in the profiles the player picks on this machine (the latest
// ones: glslv for vertex programs, arbfp1 for fragment programs).
TEST_F(mivoShaderCachePrograms, EveryProgramInTheDataFolderCompiles)
{
    mivoProductionData::installCacheFolders();
    const std::filesystem::path folder = "mivo/compiledShaders";
    int compiled[2] = {0, 0};
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string extension = entry.path().extension().string();
        ASSERT_TRUE(extension == ".vs" || extension == ".fs") << entry.path();
        const int32_t kind = extension == ".vs" ? 0 : 1;
        SCOPED_TRACE(entry.path().filename().string());
        const int32_t id = std::stoi(entry.path().stem().string());
        std::unique_ptr<mivoShadingProgram> program(
            renderer().createShadingProgram(kind, std::string(), id, entry.path().string(), 1));
        EXPECT_NE(program, nullptr) << logText();
        compiled[kind] += program ? 1 : 0;
    }
    EXPECT_GT(compiled[0], 0);
    EXPECT_GT(compiled[1], 0);
}
} // namespace
