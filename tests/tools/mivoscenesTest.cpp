#include "core/mivoToolRunner.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

using SceneBuilderTest = mivoTestFixture;

// The sample production's scenes and script are the builder's output, byte
// for byte: a change to the builder or to the engine's scene writer shows here
// until the data folder is written anew.
TEST_F(SceneBuilderTest, TheDataFolderHoldsWhatTheBuilderWrites)
{
    const fs::path builder = MIVO_SCENE_BUILDER;
    ASSERT_TRUE(runToolAndWait((builder.parent_path().string() + "/").c_str(), builder.filename().c_str(), {"built"}));

    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("built"))
    {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), "built");
        SCOPED_TRACE(relative.string());
        EXPECT_EQ(readFile(entry.path().string()),
                  readFile((fs::path(mivoProductionData::dataFolder()) / relative).string()));
        ++files;
    }
    // The script and three scenes of two files each, and their meshes' buffers.
    EXPECT_GT(files, 7);

    // Nothing the builder no longer writes stays behind: mesh buffers,
    // node shaders, and the programs it numbers (the hand-written static
    // shaders' programs are numbered from 9000).
    const fs::path data = fs::path(mivoProductionData::dataFolder()) / "mivo";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), data);
        const std::string folder = relative.parent_path().filename().string();
        const bool built = folder == "memoryBuffers" || folder == "shaders" ||
                           (folder == "compiledShaders" && std::stoi(relative.stem().string()) < 9000) ||
                           relative.extension() == ".pa" || relative.extension() == ".pb";
        if (built)
        {
            EXPECT_TRUE(fs::exists(fs::path("built") / "mivo" / relative)) << relative << " is no longer built";
        }
    }
}
} // namespace
