/*
 * Checks how an attribute of a real node becomes the value of a shader parameter. The attribute's
 * kind gives the parameter type, asking a container for a name records a binding of node id and
 * plug, and a parameter's update copies the attribute into bytes the caller owns. Parameters that
 * were read stay in a list outside the fixture until it is cleared.
 */
#include "core/mivoMatrix.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "tests/support/mivoGraphFixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Shader parameters on real node attributes, through the default links.
class mivoShaderParameterGraph : public mivoGraphFixture
{
protected:
    mivoAttribute* attribute(const std::string& name) { return node.findAttribute(name).attribute(); }

    mivoTestDerivedNode node{"shaded"};
    mivoCgShadingProgramContainer container{nullptr, 1, 1};
};

TEST_F(mivoShaderParameterGraph, AttributeKindsGiveTheParameterTypes)
{
    EXPECT_EQ(shaderParameterTypeForAttribute(attribute("a")), kMivoShaderParameterFloat);
    EXPECT_EQ(shaderParameterTypeForAttribute(attribute("t")), kMivoShaderParameterFloat3);
    EXPECT_EQ(shaderParameterTypeForAttribute(attribute("mat")), kMivoShaderParameterFloat4x4);
    EXPECT_EQ(shaderParameterTypeForAttribute(attribute("n")), kMivoShaderParameterUnknown);
    EXPECT_EQ(shaderParameterTypeNameForAttribute(attribute("s")), "unknown");
}

TEST_F(mivoShaderParameterGraph, ParametersReadTheirAttributes)
{
    // The binding made below records this id, so it has to be set before a name is asked for.
    node.setId(12);
    std::string name;
    EXPECT_TRUE(container.parameterNameForAttribute(attribute("t"), name).equals(0));
    ASSERT_EQ(container.bindings().size(), 1u);
    EXPECT_EQ(container.bindings()[0].nodeId, 12);
    EXPECT_EQ(container.bindings()[0].plugName, "t");

    mivoShaderParameter vector(attribute("t"), "p0", &container, kMivoShaderParameterFloat3, 1);
    float xyz[3] = {};
    bool changed = false;
    ASSERT_TRUE(vector.update(reinterpret_cast<uint8_t*>(xyz), changed).ok());
    EXPECT_TRUE(changed);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[1], 2.0f);
    EXPECT_EQ(xyz[2], 3.0f);

    mivoShaderParameter matrix(attribute("mat"), "p1", &container, kMivoShaderParameterFloat4x4, 1);
    mivoMatrix read;
    ASSERT_TRUE(matrix.update(reinterpret_cast<uint8_t*>(read.m), changed).ok());
    // Elements 12 and 14 hold x and z of the translation, so the matrix arrives in the layout of
    // mivoMatrix.m.
    EXPECT_EQ(read.m[12], 1.0f);
    EXPECT_EQ(read.m[14], 3.0f);

    // Attribute a is a float, so a float3 parameter refuses it, and the log names both types and
    // the plug.
    mivoShaderParameter mismatch(attribute("a"), "p2", &container, kMivoShaderParameterFloat3, 1);
    EXPECT_TRUE(mismatch.update(reinterpret_cast<uint8_t*>(xyz), changed).failed());
    EXPECT_EQ(logCount("shader requested: float3 and got: float (a)"), 1);
    clearBoundShaderParameters();
}
} // namespace
