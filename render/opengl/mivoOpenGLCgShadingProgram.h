#pragma once

#include "render/mivoCgShadingProgram.h"

#include <vector>

// A Cg program bound through Cg's OpenGL binding. A glslf fragment program
// bound after a glslv vertex program runs as one combined program of the
// pair (made on first use and kept), since the two do not work bound
// separately on every driver.
class mivoOpenGLCgShadingProgram : public mivoCgShadingProgram
{
public:
    // Compiles at once; isValid tells whether that succeeded. `chipClass` is
    // the renderer's graphics-chip class; `user` ends the messages about the
    // program (mivoShader::place of the shader asking for it).
    mivoOpenGLCgShadingProgram(mivoCgRuntime& cg, const std::string& chipClass, int32_t kind,
                               const std::string& sourceText, int32_t programId, const std::string& sourceFileName,
                               int32_t profileMode, const std::string& user);
    // Destroys the combined programs this one is part of.
    ~mivoOpenGLCgShadingProgram() override;

    mivoStatus bind() override;
    mivoStatus unbind() override;
    void uploadParameters(const mivoShaderParameterBlock& values) override;
    void disableTextureParameters() override;

private:
    struct Pairing
    {
        mivoOpenGLCgShadingProgram* vertex;
        mivoOpenGLCgShadingProgram* fragment;
        mivoCgProgramHandle combined;
    };

    // Every combined program made so far. Main thread only.
    static std::vector<Pairing>& pairings();
    // The glslv program bound last and not unbound since.
    static mivoOpenGLCgShadingProgram*& boundGlslVertex();

    // Loads the program when needed; failure, with the listing logged, when it cannot be.
    mivoStatus load(mivoCgProgramHandle program);
    // Binds the combined program of `vertex` and this fragment program.
    mivoStatus bindCombined(mivoOpenGLCgShadingProgram& vertex);
    // This program's uniforms in one domain of a combined program, holding
    // the values this program holds now.
    Mirror makeMirror(mivoCgProgramHandle combined, int32_t domain);
    void uploadUniform(const mivoCgProgramUniform& uniform, mivoCgParameterHandle parameter, const uint8_t* value);
};
