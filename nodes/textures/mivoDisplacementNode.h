#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>

// The base of the nodes that move vertices in a material's vertex programs
// ("mivoDisplacement", never created by name). A scene ties one to a surface
// shader by connecting its "ssc" to the shader's "dsc"; the shader then lets
// it answer every vertex-value request first (generateDisplacementCode) and
// set the programs' parameters first (setProgramParameters). Each subclass
// declares which of its inputs affect "ssc", so that a structural change
// reaches the shader's "dsc" and reloads its programs. Main thread only.
class mivoDisplacementNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 83;

    mivoDisplacementNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDisplacementNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override = 0;
    void initializeAttributes() override;

    // Emits the code that defines the named vertex value (such as
    // "vertexWorldPos" or "normal") into the program's pass and reports
    // status 0, or reports 1, emitting nothing, for a name it leaves to the
    // surface shader.
    virtual void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                          mivoShadingProgramContainer* program) = 0;
    // The surface shader drawing through this node names the node whose
    // surface it draws, before it binds its programs; a displacement that
    // bends vertices along that surface's own data (tentacles) takes it from
    // here. The base ignores it.
    virtual void setDrawnSurface(mivoDependencyNode* surface);

    static inline mivoAttributeBlueprint* s_output = nullptr;
};
