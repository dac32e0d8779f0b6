#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"

#include <string>
#include <vector>

// A flat-colour surface shader for mesh drawing tests, with an input "prg"
// that reloads its "sp" like a material's program inputs: its
// colour shader is the static shader "testSurfaceShader" of the shader cache
// (written by writeShaderCache), one pass drawing the stream "position"
// through the combined matrix in the flat colour "flatColor". "oc" feeds a
// shading engine's "ss". Depth draws are only counted.
class mivoFlatSurfaceShaderNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0303;

    mivoFlatSurfaceShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoFlatSurfaceShaderNode() override;

    // The description and programs of "testSurfaceShader" under "mivo/".
    static void writeShaderCache();

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;
    mivoStatus drawDepthGeometry(mivoDagPath* path, const mivoVertexStreams& streams,
                                 mivoIndexStream* indices) override;

    float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    int geometryCalls = 0;
    int depthCalls = 0;
    // The names of the streams the last geometry call bound.
    std::vector<std::string> boundStreams;
};
