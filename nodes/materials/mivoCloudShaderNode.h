#pragma once

#include "nodes/materials/mivoParticleShaderNode.h"

#include <cstdint>
#include <string>

// The particle material of cloud sprites ("mivoCloudShader"): each particle
// quad shows one cell of a 4 x 4 atlas in a first texture layer and another
// cell in a second one, both named per particle by "particleColor" (the
// cells' corner offsets, in quarters). A mesh without that stream gets one
// generated from the cells "ctex" and "cc". Main thread only.
class mivoCloudShaderNode : public mivoParticleShaderNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 8;

    mivoCloudShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCloudShaderNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    // "texCoord0" and "texCoord1": the corner in the first and second
    // layer's cell; "particleColor": the vertex input.
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;
    mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) override;
    // The particle expansion, then every corner moved to the matching corner
    // of both atlas cells.
    void expandParticleQuads(const mivoVertexStreams& streams, mivoParticleShaderData* data) override;

    static inline mivoAttributeBlueprint* s_secondCloudColor = nullptr;
    static inline mivoAttributeBlueprint* s_firstCell = nullptr;
    static inline mivoAttributeBlueprint* s_secondCell = nullptr;
};
