#pragma once

#include "render/mivoCgRuntime.h"
#include "render/mivoCgShadingProgram.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <gtest/gtest.h>

// Success when every pass of the shader was drawn with a GLSL vertex program
// (glslv) and a GLSL fragment program (glslf): the pairing this machine's
// driver (chip class "ATI") gets, where an assembly fragment program after a
// GLSL vertex program would have its data misread at every draw that samples.
inline ::testing::AssertionResult mivoDrawsOnGlsl(const mivoShader& shader)
{
    if (shader.passCount() == 0)
        return ::testing::AssertionFailure() << "the shader has no pass";
    for (int32_t pass = 0; pass < shader.passCount(); ++pass)
        for (const auto& [kind, profile] :
             {std::pair{0, mivoCgRuntime::kProfileGLSLV}, std::pair{1, mivoCgRuntime::kProfileGLSLF}})
        {
            const mivoShadingProgramContainer* container = shader.program(kind, pass);
            const auto* program = container ? dynamic_cast<const mivoCgShadingProgram*>(container->program()) : nullptr;
            if (!program)
                return ::testing::AssertionFailure() << "pass " << pass << " has no program of kind " << kind;
            if (program->profile() != profile)
                return ::testing::AssertionFailure()
                       << "pass " << pass << ": the program of kind " << kind << " has the profile "
                       << program->profile() << ", not " << profile;
        }
    return ::testing::AssertionSuccess();
}
