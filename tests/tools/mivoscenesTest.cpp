#include "core/mivoToolRunner.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The player's display draws its overlays (the greetings panel, the pause
// overlay, the photo's darkening) over the scene it is drawn in, in the
// order the scene's script creates its nodes: no credit's crate or caption
// comes after it in a scene of data/, where it would lie over the panel.
TEST_F(SceneBuilderTest, ThePlayersDisplayIsDrawnOverEveryCrateAndCaption)
{
    int displays = 0;
    const fs::path data = fs::path(mivoProductionData::dataFolder()) / "mivo";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        if (entry.path().extension() != ".pa")
            continue;
        std::ifstream script(entry.path());
        bool displayed = false;
        std::vector<std::string> after;
        for (std::string line; std::getline(script, line);)
        {
            std::istringstream words(line);
            std::string command, type, id, name;
            if (!(words >> command >> type >> id >> name) || command != "CN")
                continue;
            if (type == "mivoTimeLineDisplay")
                displayed = true;
            else if (displayed && (type == "mivoCreditNotifier" || type == "mivoDisplayCredit"))
                after.push_back(name);
        }
        displays += displayed ? 1 : 0;
        EXPECT_EQ(after, std::vector<std::string>()) << entry.path().stem() << " draws them after its display";
    }
    // Every scene the demo's timeline plays.
    EXPECT_EQ(displays, 6);
}
} // namespace
