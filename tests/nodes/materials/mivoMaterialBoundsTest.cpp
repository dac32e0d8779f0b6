#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/materials/mivoDirectionalLightNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoCaseName.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Counts the materials read from their attributes, set beyond their caps:
// a light's index gives an empty output (no light counted), a shell count
// the cap's shells, each with one warning naming the attribute, the value
// and the bound, however often it is asked again.
class MaterialBounds : public mivoMaterialDrawFixture
{
public:
    // A square half a unit wide in the shading engine.
    mivoMeshNode* square(const std::string& name, mivoShadingEngineNode* engine)
    {
        mivoMeshNode* node = add<mivoMeshNode>(name, m_world);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        // Coordinates across the square give its vertices a tangent.
        mivoTestMeshes::buildSquare(*mesh);
        joinEngine(node, mesh, engine, 0);
        return node;
    }

    // Draws the mesh into the cleared window; true when nothing was drawn.
    bool drawsNothing(mivoMeshNode* node)
    {
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().clear(3);
        node->draw(node->dagPath());
        return pixel(32, 32) == (std::array<int, 4>{0, 0, 0, 255});
    }

    // A fur material drawing a square with the test's shell program, "ns" at `shells`.
    bool furWithShells(int32_t shells)
    {
        if (!m_fur)
        {
            addWorld();
            mivoShadingEngineNode* engine = nullptr;
            m_fur = material<mivoFurShaderNode>("moss", "mossSG", engine);
            mivoShaderAuthor author(9700);
            std::string error;
            EXPECT_TRUE(author.author(m_fur, "", "sp", mivoTestMaterialNode::testTemplate("testShells.cg"), error).ok())
                << error;
            EXPECT_TRUE(author.writeFiles("mivo"));
            m_furSquare = square("mossSquare", engine);
        }
        mivoStatus status;
        m_fur->findAttribute("ns").setInt(status, shells);
        return drawsNothing(m_furSquare);
    }

    // A material with a light connected to its dynamic input `input`; true
    // when it counts no light.
    bool lightOn(const std::string& input)
    {
        if (!m_material)
        {
            m_material = adopt(new mivoTestMaterialNode("stone", &m_scene));
            m_sun = adopt(new mivoDirectionalLightNode("sun", &m_scene));
            mivoAttributeBlueprint* blueprint = createFloat3Blueprint(input, 0.0f, 0.0f, 0.0f);
            mivoStatus status;
            blueprint->setDynamic(status, true);
            const mivoAttributeHandle plug = createAttributeInstance(m_material, blueprint);
            m_sun->findAttribute("lcd").connect(status, plug);
            EXPECT_TRUE(status.ok()) << input;
        }
        return m_material->numberOfLights() == 0;
    }

    // The log's errors but the fur's look-ups of its noise volume in a cache
    // that does not hold it yet.
    static std::vector<std::string> unexpectedErrors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : logLines())
            if (line.rfind("ERROR", 0) == 0 && line.find(mivoFurShaderNode::noiseVolumeKey()) == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    mivoFurShaderNode* m_fur = nullptr;
    mivoMeshNode* m_furSquare = nullptr;
    mivoTestMaterialNode* m_material = nullptr;
    mivoDirectionalLightNode* m_sun = nullptr;
};

struct BoundRow
{
    const char* what;
    std::function<bool(MaterialBounds&)> refused;
    const char* warning;
};

void PrintTo(const BoundRow& c, std::ostream* out)
{
    *out << c.what;
}

class MaterialBeyondBound : public MaterialBounds, public ::testing::WithParamInterface<BoundRow>
{
};

TEST_P(MaterialBeyondBound, CountsBeyondTheirCapsGiveNothingAndOneWarning)
{
    const BoundRow& row = GetParam();
    EXPECT_TRUE(row.refused(*this));
    EXPECT_TRUE(row.refused(*this)) << "asked again";
    EXPECT_EQ(logCount(row.warning), 1) << logText();
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Rows, MaterialBeyondBound,
                         ::testing::Values(BoundRow{"light index 1024",
                                                    [](MaterialBounds& t) { return t.lightOn("lcd1024"); },
                                                    "\"lcd1024\" 1024 is above its limit 1023"},
                                           BoundRow{"light index beyond 32 bits",
                                                    [](MaterialBounds& t) { return t.lightOn("lcd99999999999"); },
                                                    "\"lcd99999999999\" 2147483647 is above its limit 1023"}),
                         [](const ::testing::TestParamInfo<BoundRow>& info) { return mivoCaseName(info.param.what); });

// Every shell is a draw of the mesh: a shell count beyond the cap draws
// what the cap's count draws and says so once, however often it is drawn;
// one below 0 draws no shell, as 0 does, and says nothing.
TEST_F(MaterialBounds, AShellCountBeyondTheCapIsClampedAndOneBelowZeroDrawsNoShell)
{
    // 4096 shells take about 0.4 s under the sanitizers: the cap's picture
    // is drawn once.
    furWithShells(mivoFurShaderNode::kMaxShells);
    const std::array<int, 4> atCap = pixel(32, 32);
    furWithShells(0);
    const std::array<int, 4> none = pixel(32, 32);
    ASSERT_NE(atCap, none);
    const struct
    {
        int32_t shells;
        std::array<int, 4> expected;
        const char* warning;
    } rows[] = {
        {4097, atCap, "\"ns\" 4097 is above its limit 4096; clamped"},
        {-1, none, nullptr},
        {-2147483647 - 1, none, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.shells);
        const std::array<int, 4> expected = row.expected;
        clearLog();
        for (int frame = 0; frame < 2; ++frame)
        {
            furWithShells(row.shells);
            EXPECT_EQ(pixel(32, 32), expected);
        }
        EXPECT_EQ(logCount("WARNING"), row.warning ? 1 : 0) << logText();
        if (row.warning)
        {
            EXPECT_EQ(logCount(row.warning), 1) << logText();
        }
        EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
    }
}

// Within the caps the same settings give their output.
TEST_F(MaterialBounds, CountsWithinTheirCapsGiveTheirOutput)
{
    EXPECT_FALSE(furWithShells(256)) << logText();
    EXPECT_FALSE(lightOn("lcd1023"));
    EXPECT_EQ(m_material->numberOfLights(), 1024);
    EXPECT_EQ(logCount("is above its limit"), 0) << logText();
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}
} // namespace
