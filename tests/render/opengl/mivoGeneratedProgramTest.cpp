/*
 * Builds a vertex and a fragment program from lists of requested variable names and checks that
 * the renderer compiles both. The requests write the declarations and code, the test appends the
 * final outputs, and the finished sources go through each profile mode; nothing is drawn.
 */
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestShader.h"

#include <memory>

namespace
{
using mivoGeneratedProgramTest = mivoGLAppTestFixture;
} // namespace

TEST_F(mivoGeneratedProgramTest, AProgramPairBuiltFromNodeRequestsCompilesWithCg)
{
    mivoTestBaseNode node("surface");
    mivoTestShader shader(&node, "sp");
    mivoShaderPass* pass = shader.addProgramPass(1, 2, 0);
    mivoShadingProgramContainer* vertex = pass->program(0);
    mivoShadingProgramContainer* fragment = pass->program(1);
    for (const char* name : {"linearDepth", "tangentSpace", "texCoord0", "SHcoeff0", "objectPos"})
        vertex->generateVertexCode(name);
    for (const char* name : {"shininess", "poissonDisc", "eyeVector", "viewDirection"})
        fragment->generateVertexCode(name);
    // What a surface shader adds around them: the clip position and the colour.
    vertex->declareOutput("oPosition", "float4", "POSITION");
    // projectedVertex is not among the names requested above, and neither are the normal, tangent
    // and binormal read below, so the generated code has to declare them itself or compilation
    // fails.
    vertex->codeStream() << "oPosition = projectedVertex;\n";
    fragment->declareOutput("oColor", "float4", "COLOR");
    fragment->codeStream() << "oColor = float4(normal * shininess + tangent + binormal + objectPos, linearDepth)"
                              " + float4(texCoord0, poissonDisc[3]) + float4(eyeVector + viewDirection, 1);\n";

    for (const int32_t mode : {0, 1, 3})
    {
        SCOPED_TRACE("profile mode " + std::to_string(mode));
        // The caller owns the program returned, and a null one means that compilation failed; the
        // source is then printed.
        std::unique_ptr<mivoShadingProgram> vertexProgram(
            renderer().createShadingProgram(0, vertex->programSource(), 1, "", mode, ""));
        std::unique_ptr<mivoShadingProgram> fragmentProgram(
            renderer().createShadingProgram(1, fragment->programSource(), 2, "", mode, ""));
        EXPECT_NE(vertexProgram, nullptr) << vertex->programSource();
        EXPECT_NE(fragmentProgram, nullptr) << fragment->programSource();
    }
}
