#include "app/mivoNodeTypeTable.h"
#include "app/mivoPreviewPipeline.h"
#include "media/mivoImageManager.h"
#include "media/mivoSoundFileManager.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoReadme.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The scenes (data/mivo/<scene>/<scene>.pa) that create a node of each
// script type.
std::map<std::string, std::set<std::string>> scenesOfTypes()
{
    std::map<std::string, std::set<std::string>> scenes;
    const fs::path folder = fs::path(mivoProductionData::dataFolder()) / "mivo";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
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
                scenes[type].insert(entry.path().stem().string());
        }
    }
    return scenes;
}

// Every script type the player's registry creates.
std::set<std::string> registeredTypes()
{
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
    return registered;
}

// The scenes column of the README's table of node types in the production,
// by type: "| `type` | scene, scene |" rows under "### The node types in the
// production", up to the next heading.
std::map<std::string, std::string> readmeTypeTable()
{
    std::map<std::string, std::string> table;
    for (const std::string& line : mivoReadme::section("### The node types in the production"))
    {
        const size_t open = line.find("| `");
        const size_t close = line.find("` |", open == std::string::npos ? 0 : open + 3);
        if (open != 0 || close == std::string::npos)
            continue;
        std::string scenes = line.substr(close + 3);
        if (!scenes.empty() && scenes.back() == '|')
            scenes.pop_back();
        const size_t first = scenes.find_first_not_of(' ');
        const size_t last = scenes.find_last_not_of(' ');
        table[line.substr(3, close - 3)] = first == std::string::npos ? "" : scenes.substr(first, last - first + 1);
    }
    return table;
}

// The README's row of a type: the scenes that show it.
std::string readmeRow(const std::string& type, const std::set<std::string>& scenes)
{
    std::string column;
    for (const std::string& scene : scenes)
        column += (column.empty() ? "" : ", ") + scene;
    return "| `" + type + "` | " + column + " |";
}

using ProductionCoverage = mivoTestFixture;

// Every node type the player can create appears in at least one scene of the
// sample production.
TEST_F(ProductionCoverage, EveryRegisteredTypeAppearsInAScene)
{
    const std::map<std::string, std::set<std::string>> shown = scenesOfTypes();
    ASSERT_FALSE(shown.empty());
    for (const std::string& type : registeredTypes())
        EXPECT_EQ(shown.count(type), 1u) << type << " is registered but in no scene of the production";
}

// README.md's production section has a row for every registered type naming
// exactly the scenes that show it, and no row for a type the registry does not create. A failure prints the
// row as the production stands.
TEST_F(ProductionCoverage, TheReadmeTableNamesEachTypesScenes)
{
    const std::map<std::string, std::set<std::string>> shown = scenesOfTypes();
    const std::map<std::string, std::string> table = readmeTypeTable();
    ASSERT_FALSE(table.empty()) << "no table under \"### The node types in the production\" in README.md";
    const std::set<std::string> registered = registeredTypes();
    for (const std::string& type : registered)
    {
        const auto found = shown.find(type);
        const std::set<std::string> scenes = found == shown.end() ? std::set<std::string>() : found->second;
        const std::string row = readmeRow(type, scenes);
        const auto listed = table.find(type);
        if (listed == table.end())
        {
            ADD_FAILURE() << type << " has no row in README.md's table; add\n" << row;
            continue;
        }
        std::istringstream names(listed->second);
        std::set<std::string> named;
        for (std::string name; std::getline(names >> std::ws, name, ',');)
            named.insert(name);
        EXPECT_EQ(named, scenes) << "the row of " << type << " should read\n" << row;
    }
    for (const auto& [type, scenes] : table)
        EXPECT_EQ(registered.count(type), 1u)
            << "README.md's table names " << type << ", which the registry does not create";
}
} // namespace
