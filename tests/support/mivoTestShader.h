#pragma once

#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <string>
#include <vector>

// A shader whose passes a test builds by hand; load and serialize only
// record that they were called.
class mivoTestShader : public mivoShader
{
public:
    using mivoShader::mivoShader;
    ~mivoTestShader() override
    {
        if (destroyed)
            ++*destroyed;
    }

    mivoStatus load(const std::string& path, int32_t profileMode) override
    {
        loaded.push_back(path);
        m_profileMode = profileMode;
        return mivoStatus();
    }
    mivoStatus loadDescription() override { return mivoStatus(); }
    mivoStatus serialize() override
    {
        serialized.push_back(name());
        return mivoStatus(serializeFails ? mivoStatus::kFailure : mivoStatus::kSuccess);
    }

    // A pass with a vertex and a fragment container of the profile mode whose
    // programs are the files "compiledShaders/<id>.vs" and ".fs" under the cache root.
    mivoShaderPass* addProgramPass(int32_t vertexId, int32_t fragmentId, int32_t profileMode,
                                   const std::string& cacheRoot = "./mivo/")
    {
        mivoShaderPass* pass = addPass();
        const int32_t ids[] = {vertexId, fragmentId};
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            auto* container = new mivoCgShadingProgramContainer(pass, kind, profileMode);
            container->setProgramId(ids[kind]);
            container->setSourceFileName(cacheRoot + "compiledShaders/" + std::to_string(ids[kind]) +
                                         (kind == 0 ? ".vs" : ".fs"));
            pass->add(container);
        }
        return pass;
    }

    std::vector<std::string> loaded;
    std::vector<std::string> serialized;
    bool serializeFails = false;
    // Counts the destruction when set.
    int* destroyed = nullptr;
};
