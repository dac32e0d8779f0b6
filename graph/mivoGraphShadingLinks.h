#pragma once

#include "render/mivoShadingProgramLinks.h"

// The shading programs' links into the dependency graph: attributes through
// the attribute handle, nodes through their scene. The graph makes them the
// process's default links before the entry runs (mivoDependencyNode.cpp).
class mivoGraphShadingLinks : public mivoShadingProgramLinks
{
public:
    // The process's one instance, never destroyed.
    static mivoGraphShadingLinks& instance();

    int32_t attributeType(mivoAttribute* attribute) override;
    std::string attributeShortName(mivoAttribute* attribute) override;
    std::string attributePlugName(mivoAttribute* attribute) override;
    mivoDependencyNode* attributeNode(mivoAttribute* attribute) override;
    int32_t numChildren(mivoAttribute* attribute) override;
    mivoAttribute* child(mivoAttribute* attribute, int32_t index) override;
    void getFloat(mivoAttribute* attribute, mivoStatus& status, float& value) override;
    void getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value) override;
    mivoTextureHolder* texture(mivoAttribute* attribute) override;

    int32_t nodeId(mivoDependencyNode* node) override;
    mivoDependencyNode* findNode(mivoDependencyNode* owner, int32_t nodeId) override;
    mivoAttribute* findAttribute(mivoDependencyNode* owner, int32_t nodeId, const std::string& name) override;
    void setProgramParameters(mivoDependencyNode* owner, mivoShaderParameter& parameter) override;
    void generateVertexCode(mivoDependencyNode* owner, const std::string& name,
                            mivoShadingProgramContainer& container) override;
    mivoNodeContainer* nodeScene(mivoDependencyNode* node) override;
    std::string nodeName(mivoDependencyNode* node) override;
    std::string sceneName(mivoNodeContainer* scene) override;
    void pullAttribute(mivoDependencyNode* node, const std::string& name) override;
};
