#pragma once

#include "nodes/geometry/mivoMetaObjectNode.h"

#include <memory>

class mivoMetaball;

// One metaball per instance path of the node ("mivoMetaball"), at the
// path's world origin, all of strength "mgn"; "mgncoff" is carried in their
// records. Draws nothing.
class mivoMetaballNode : public mivoMetaObjectNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 42;

    mivoMetaballNode(const std::string& name, mivoNodeContainer* container);
    ~mivoMetaballNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void drawLocator(mivoDagPath*) override {}
    // Brings the metaballs to one per instance path, placed and weighted
    // from the attributes, and appends them in path order.
    void appendMetaObjects(std::vector<mivoMetaObject*>& list) override;

    static inline mivoAttributeBlueprint* s_strength = nullptr;
    static inline mivoAttributeBlueprint* s_cutOff = nullptr;

private:
    std::vector<std::unique_ptr<mivoMetaball>> m_metaballs;
};
