#include "app/mivoNodeTypeTable.h"
#include "app/mivoPreviewPipeline.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFileManager.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The registered node types that no scene of the production shows yet. Each
// family's shot removes its types from here as it lands; the list only
// shrinks.
const std::set<std::string> kNotYetInAScene = {
    // Built-in types that the production's scenes have no use for yet.
    "dagNode",
    "animCurveTT",
    "locator",
    "geometryFilter",
    "timeToUnitConversion",
    "unitConversion",
    "unitToTimeConversion",
    "dagPose",
    // Geometry: the cloud bank and the title text wait on a
    // texture-coordinate fault of their materials.
    "mivoCloudSurface",
    "mivoTextSurface",
    // Textures and displacement.
    "mivo2DCloudColorTexture",
    "mivoCubeMapFileTexture",
};

// The script type of every node the scenes under data/mivo create.
std::set<std::string> typesInScenes()
{
    std::set<std::string> types;
    const fs::path scenes = fs::path(mivoProductionData::dataFolder()) / "mivo";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scenes))
    {
        if (entry.path().extension() != ".pa")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
        {
            std::istringstream words(line);
            std::string command;
            std::string type;
            if (words >> command >> type && command == "CN")
                types.insert(type);
        }
    }
    return types;
}

using ProductionCoverage = mivoTestFixture;

// Every node type the player can create appears in at least one scene of the
// sample production, but for the listed ones; a listed type that a scene
// shows now fails too, so that the list never keeps a type that landed.
TEST_F(ProductionCoverage, EveryRegisteredTypeAppearsInAScene)
{
    const std::set<std::string> shown = typesInScenes();
    ASSERT_FALSE(shown.empty());
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    pipeline.registerEngineNodeTypes();
    std::set<std::string> registered;
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
        for (const mivoNodeTypeRow& row : rows)
            if (pipeline.creator(row.name))
                registered.insert(row.name);
    mivoImageManager::clearLoaders();
    mivoSoundFileManager::clearLoaders();

    for (const std::string& type : registered)
    {
        if (kNotYetInAScene.count(type))
            EXPECT_EQ(shown.count(type), 0u) << type << " is in a scene now: take it off the list";
        else
            EXPECT_EQ(shown.count(type), 1u) << type << " is registered but in no scene of the production";
    }
    // The list names registered types only.
    for (const std::string& type : kNotYetInAScene)
        EXPECT_EQ(registered.count(type), 1u) << type << " is listed but not registered";
}
} // namespace
