#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"

#include <string>
#include <vector>

// A surface shader for drawing tests: its colour shader is a static shader
// of the shader cache, and it draws each pass by binding every varying of
// the pass's vertex program to the stream of the same name hash. Records
// the operations called, as "glBind 0", "glGeometry 0", "glUnbind 0",
// "depth". Needs the application's renderer.
class mivoTestSurfaceShaderNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0020;

    explicit mivoTestSurfaceShaderNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestSurfaceShaderNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override {}
    void releaseAttributes() override {}

    // Loads ("shaders/<staticName>.cg") and compiles the colour shader, made
    // by the renderer's shader pool; the depth shader is the same shader.
    mivoStatus loadColorShader(const std::string& staticName, int32_t profileMode);

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;
    mivoStatus drawDepthGeometry(mivoDagPath* path, const mivoVertexStreams& streams,
                                 mivoIndexStream* indices) override;

    std::vector<std::string> calls;
};
