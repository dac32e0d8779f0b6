#pragma once

#include "render/opengl/mivoOpenGLCgShadingProgram.h"
#include "tests/support/mivoFakeCgRuntime.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestShader.h"

#include <string>

// A recording renderer whose programs compile on a fake Cg runtime and whose
// shaders are test shaders.
class mivoFakeCgRenderer : public mivoRecordingRenderer
{
public:
    mivoFakeCgRenderer() { m_graphicsChipClass = "ATI"; }
    // The pooled programs go while the fake runtime they were made on lives.
    ~mivoFakeCgRenderer() override { destroyResources(); }

    mivoShadingProgram* createShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                             const std::string& sourceFileName, int32_t profileMode,
                                             const std::string& user) override
    {
        ++programsRequested;
        if (programId == 0)
            return nullptr;
        auto* program = new mivoOpenGLCgShadingProgram(cg, m_graphicsChipClass, kind, sourceText, programId,
                                                       sourceFileName, profileMode, user);
        if (!program->isValid())
        {
            delete program;
            return nullptr;
        }
        return program;
    }

    mivoShader* newShader(mivoDependencyNode* owner, const std::string& name) override
    {
        return new mivoTestShader(owner, name);
    }

    void setGraphicsChipClass(const std::string& chipClass) { m_graphicsChipClass = chipClass; }

    mivoFakeCgRuntime cg;
    int programsRequested = 0;
};
