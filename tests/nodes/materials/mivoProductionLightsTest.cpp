#include "graph/mivoAttributeHandle.h"
#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The lights of each scene of the production, in the order of their inputs
// "lcd<k>" / "lcs<k>" on every material they light.
const std::map<std::string, std::vector<std::string>> kSceneLights = {
    {"loader", {}},
    {"title", {"titleKey", "titleGlow"}},
    {"harbour", {"sun", "bayGlow", "boatLamp"}},
    {"lighthouse", {"beam", "duskGlow"}},
    {"tunnel", {"tunnelKey", "tunnelGlow"}},
    {"sea", {"moonKey", "moonGlow"}},
    {"closing", {"duskKey", "duskGlow"}},
    {"menu", {}},
};

// The production's scenes loaded as the player loads them, against the
// connection lines their scripts hold.
class ProductionLightsTest : public mivoProductionSceneFixture
{
protected:
    struct ConnectionLine
    {
        int32_t from;
        std::string output;
        int32_t to;
        std::string input;
    };

    // The scenes of the data folder: "mivo/<scene>/<scene>.pa".
    static std::set<std::string> scenes()
    {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator("mivo"))
            if (fs::exists(entry.path() / (entry.path().filename().string() + ".pa")))
                found.insert(entry.path().filename().string());
        return found;
    }

    // The scene script's "CA" lines, in order.
    static std::vector<ConnectionLine> connectionLines(const std::string& scene)
    {
        std::istringstream words(readFile("mivo/" + scene + "/" + scene + ".pa"));
        std::vector<ConnectionLine> lines;
        for (std::string word; words >> word;)
        {
            ConnectionLine line;
            if (word == "CA" && words >> line.from >> line.output >> line.to >> line.input)
                lines.push_back(line);
        }
        return lines;
    }

    // The light input `plug` + k's source: "<node>.<attribute>", empty
    // without the input or its source.
    std::string lightSource(mivoDependencyNode* material, const std::string& plug, size_t k)
    {
        const mivoAttributeHandle input = material->findAttribute(plug + std::to_string(k));
        const mivoAttributeHandle source = input.isNull() ? input : input.source();
        return source.isNull() ? std::string() : source.node()->name() + "." + source.name();
    }
};

// Every connection a scene's script makes is there in the loaded scene, and
// none was refused or skipped on the way.
TEST_F(ProductionLightsTest, EveryConnectionOfEachSceneSurvivesItsLoad)
{
    std::set<std::string> listed;
    for (const auto& [scene, lights] : kSceneLights)
        listed.insert(scene);
    ASSERT_EQ(scenes(), listed);
    for (const std::string& scene : listed)
    {
        SCOPED_TRACE(scene);
        clearLog();
        load(scene);
        const std::vector<ConnectionLine> lines = connectionLines(scene);
        EXPECT_FALSE(lines.empty());
        for (const ConnectionLine& line : lines)
        {
            mivoDependencyNode* from = m_scene.findById(line.from);
            mivoDependencyNode* to = m_scene.findById(line.to);
            ASSERT_TRUE(from && to) << "CA " << line.from << " " << line.output << " " << line.to << " " << line.input;
            const mivoAttributeHandle output = from->findAttribute(line.output);
            const mivoAttributeHandle input = to->findAttribute(line.input);
            EXPECT_TRUE(!output.isNull() && !input.isNull() && input.source() == output)
                << from->name() << "." << line.output << " -> " << to->name() << "." << line.input
                << (input.isNull() ? ": no such input" : "");
        }
        EXPECT_EQ(logCount("connection between"), 0) << logText();
        m_scene.clear();
    }
}

// The materials the builder lit count the lights of their scene, each light
// on its own index, and a change of a light that alters the light's code
// makes their programs stale; every other material counts none.
TEST_F(ProductionLightsTest, MaterialsCountTheLightsTheirSceneConnectedAndFollowTheirChanges)
{
    for (const auto& [scene, lights] : kSceneLights)
    {
        SCOPED_TRACE(scene);
        clearLog();
        load(scene);
        // The materials the script connects lights to.
        std::set<int32_t> lit;
        for (const ConnectionLine& line : connectionLines(scene))
            if (line.input.rfind("lcd", 0) == 0)
                lit.insert(line.to);
        EXPECT_EQ(lit.empty(), lights.empty());

        std::vector<mivoSurfaceShaderNode*> litMaterials;
        for (mivoDependencyNode* node : m_scene.nodes())
        {
            if (!node->isOfType(mivoSurfaceShaderNode::kTypeId))
                continue;
            auto* material = static_cast<mivoSurfaceShaderNode*>(node);
            SCOPED_TRACE(material->name());
            if (lit.count(material->id()) == 0)
            {
                EXPECT_EQ(material->numberOfLights(), 0);
                continue;
            }
            litMaterials.push_back(material);
            EXPECT_EQ(material->numberOfLights(), static_cast<int32_t>(lights.size()));
            for (size_t k = 0; k < lights.size(); ++k)
            {
                EXPECT_EQ(lightSource(material, "lcd", k), lights[k] + ".lcd") << k;
                EXPECT_EQ(lightSource(material, "lcs", k), lights[k] + ".lcs") << k;
            }
        }
        EXPECT_EQ(litMaterials.size(), lit.size());

        // The last light's diffuse switch is part of its code: changing it
        // reaches every program it is in.
        for (mivoSurfaceShaderNode* material : litMaterials)
        {
            mivoStatus status;
            material->findAttribute("sp").evaluate(status);
            EXPECT_FALSE(material->findAttribute("sp").isDirty()) << material->name();
        }
        if (!lights.empty())
        {
            mivoDependencyNode* light = find(lights.back());
            ASSERT_NE(light, nullptr);
            const mivoAttributeHandle diffuse = light->findAttribute("ed");
            mivoStatus status;
            diffuse.setInt(status, 0);
            diffuse.propagateDirty();
        }
        for (mivoSurfaceShaderNode* material : litMaterials)
            EXPECT_TRUE(material->findAttribute("sp").isDirty()) << material->name();
        EXPECT_EQ(logCount("ERROR"), 0) << logText();
        m_scene.clear();
    }
}
} // namespace
