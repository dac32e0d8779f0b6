#pragma once

#include "graph/mivoDependencyNode.h"
#include "render/mivoTextureHolder.h"

// Stands in for a render-to-texture node: its input "i" takes a camera
// output, and its "os" gives a square render-target texture that the camera
// renders into: RGBA8 for the colour output, a depth format for "ods".
class mivoTestRenderTargetNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0301;

    mivoTestRenderTargetNode(const std::string& name, mivoNodeContainer* container, int32_t size,
                             mivoTextureFormat format = UNCOMPRESSED_BYTES, int32_t components = 4);
    ~mivoTestRenderTargetNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        mivoDependencyNode::compute(status, attribute);
    }
    void initializeAttributes() override;
    void releaseAttributes() override {}
    mivoTextureHolder* textureForAttribute(const std::string& name) override;

    mivoTextureHolder& holder() { return m_holder; }

private:
    mivoTextureHolder m_holder;
};
