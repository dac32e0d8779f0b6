/*
 * Checks that a displacement node connected to a surface shader is consulted before the material
 * itself, both while the vertex program is written and while program parameters are set. The stub
 * node answers one code request and one parameter, declines the others, and records each name it
 * is asked for. The fixture connects it to the material; one test then searches the authored
 * program text with "dispsh" on and off, and the other calls the parameter setter directly and
 * compares the record.
 */
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"
#include "render/mivoShaderParameter.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Moves "vertexWorldPos" up by one unit and sets the parameter "bend".
class mivoLiftDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0305;

    mivoLiftDisplacementNode(const std::string& name, mivoNodeContainer* container)
        : mivoDisplacementNode(name, container)
    {
        registerNodeType<mivoLiftDisplacementNode>();
    }
    ~mivoLiftDisplacementNode() override { unregisterNodeType<mivoLiftDisplacementNode>(); }

    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }

    // A failure status here means "not mine": the caller then falls back on the material's own
    // code for that name. The name is recorded before the decision, so declined requests show up
    // in the list too.
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override
    {
        requested.push_back(name);
        if (name != "vertexWorldPos")
        {
            status.set(mivoStatus::kFailure);
            return;
        }
        // The line written below reads both position and mivoModelView, so they are asked for
        // before it goes into the stream.
        program->generateVertexCode("position");
        program->declareUniform("mivoModelView", "float4x4");
        // The offset is added after the matrix product, so the lift is along y of the transformed
        // space and w keeps its value.
        program->codeStream() << "float4 vertexWorldPos = mul(mivoModelView,position) + float4(0,1,0,0);\n";
        status.set(mivoStatus::kSuccess);
    }

    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override
    {
        parameters.push_back(parameter->name());
        status.set(parameter->name() == "bend" ? mivoStatus::kSuccess : mivoStatus::kFailure);
    }

    std::vector<std::string> requested;
    std::vector<std::string> parameters;
};

class SurfaceShaderDisplacement : public mivoTestFixture
{
protected:
    SurfaceShaderDisplacement()
    {
        m_material = new mivoTestMaterialNode("stone", &m_scene);
        m_material->setId(1);
        m_scene.add(m_material);
        m_lift = new mivoLiftDisplacementNode("lift", &m_scene);
        m_lift->setId(2);
        m_scene.add(m_lift);
        mivoStatus status;
        // The link runs from the displacement to the material; the parameter test later takes this
        // same link apart.
        m_lift->findAttribute("ssc").connect(status, m_material->findAttribute("dsc"));
        EXPECT_TRUE(status.ok());
    }

    // Authors the depth program with the switch set to the given value and returns its vertex text
    // from the author's file map. A missing entry makes at() throw, which fails the test.
    std::string authoredVertexProgram(int32_t displaceShadows)
    {
        mivoStatus status;
        m_material->findAttribute("dispsh").setInt(status, displaceShadows);
        mivoShaderAuthor author(1);
        std::string error;
        EXPECT_TRUE(
            author.author(m_material, "s", "dsp", mivoTestMaterialNode::engineTemplate("depthShader.cg"), error).ok())
            << error;
        return author.files().at("compiledShaders/1.vs");
    }

    // Declared before the scene, so it is built first and destroyed last.
    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoTestMaterialNode* m_material;
    mivoLiftDisplacementNode* m_lift;
};

TEST_F(SurfaceShaderDisplacement, TheDisplacementAnswersVertexRequestsFirst)
{
    const std::string displaced = authoredVertexProgram(1);
    EXPECT_NE(displaced.find("float4 vertexWorldPos = mul(mivoModelView,position) + float4(0,1,0,0);"),
              std::string::npos)
        << displaced;
    // The projection takes the lifted value instead of transforming position afresh, so the lift
    // reaches the final position.
    EXPECT_NE(displaced.find("outPosition = mul( mivoProjection, vertexWorldPos );"), std::string::npos);
    EXPECT_NE(displaced.find("#define DISPLACE_SHADOWS 1"), std::string::npos);
    // Requests it leaves alone go on to the material's own code.
    EXPECT_NE(std::find(m_lift->requested.begin(), m_lift->requested.end(), "linearDepthForShadowMapping"),
              m_lift->requested.end());
    EXPECT_NE(displaced.find("linearDepthForShadowMapping = outPosition.z;"), std::string::npos);

    // The node is still connected here; only the switch differs, and that alone must keep its code
    // out.
    const std::string plain = authoredVertexProgram(0);
    EXPECT_EQ(plain.find("vertexWorldPos"), std::string::npos) << plain;
}

TEST_F(SurfaceShaderDisplacement, TheDisplacementSetsParametersFirst)
{
    mivoCgShader shader(m_material, "sp");
    mivoShaderPass* pass = shader.addPass();
    auto* program = new mivoAuthoringProgramContainer(pass, 0, "ATI");
    pass->add(program);
    mivoShaderParameter bend(nullptr, "bend", program, 1, 1);
    mivoShaderParameter eye(nullptr, "eyeVector", program, 3, 1);
    mivoStatus status;
    m_material->setProgramParameters(status, &bend);
    EXPECT_TRUE(status.ok());
    m_material->setProgramParameters(status, &eye);
    EXPECT_TRUE(status.ok()) << "the material's own parameters when the displacement declines";
    // Both names were offered to the displacement in call order, although it declined the second.
    EXPECT_EQ(m_lift->parameters, (std::vector<std::string>{"bend", "eyeVector"}));

    // Without the connection the displacement is not asked.
    m_lift->findAttribute("ssc").disconnect(status, m_material->findAttribute("dsc"));
    // Only the record matters now: it must stay at the two entries from before.
    m_material->setProgramParameters(status, &bend);
    EXPECT_EQ(m_lift->parameters.size(), 2u);
}
} // namespace
