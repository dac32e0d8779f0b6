#pragma once

#include "core/mivoBoundingBox.h"
#include "graph/mivoTransformNode.h"

#include <string>
#include <vector>

class mivoPreviewPipeline;
class mivoView;

// Node types for DAG, drawing and render-layer tests.

enum mivoTestDagNodeTypeId : int32_t
{
    kMivoTestShapeNodeId = 0x9F0101,
    kMivoTestViewNodeId = 0x9F0102,
    kMivoTestLayerManagerNodeId = 0x9F0103,
    kMivoTestLayerNodeId = 0x9F0104,
};

// Gives the DAG types and the test types their script names: "dagNode",
// "transform", "testShape", "testView", "testLayerManager", "testLayer", and
// "throwingNode" (mivoThrowingNode.h).
void registerTestDagNodeTypeNames(mivoPreviewPipeline& pipeline);

// A transform with an optional box of its own (world space, as a mesh's) that
// records every draw as its path name in drawLog.
class mivoTestShapeNode : public mivoTransformNode
{
public:
    explicit mivoTestShapeNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestShapeNode() override;

    void initializeAttributes() override {}
    void releaseAttributes() override {}
    void draw(mivoDagPath* path) override;

    void setOwnBox(const mivoVector4& min, const mivoVector4& max);
    // An own box with no known limits.
    void setUnbounded();

    static inline std::vector<std::string> drawLog;

protected:
    // Its own box joined with its children's; "pvis" 0 empties it.
    void joinChildBoxes(mivoDagPath* path) override;

private:
    bool m_hasOwnBox = false;
    mivoBoundingBox m_box;
};

// Renders its view by recording what the render sees: the window's current
// view and the scene's render-layer id and global flag.
class mivoTestViewNode : public mivoDependencyNode
{
public:
    explicit mivoTestViewNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestViewNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    void renderView(mivoStatus& status, const std::string& name) override;

    struct Render
    {
        std::string name;
        mivoView* view;
        int32_t layerId;
        int32_t layerGlobal;
    };
    std::vector<Render> renders;

    // "rl": the render layer this node renders.
    static inline mivoAttributeBlueprint* s_rl = nullptr;
};

// A render-layer manager: "crl" the current layer index, "rlmi" the layers' ids.
class mivoTestLayerManagerNode : public mivoDependencyNode
{
public:
    explicit mivoTestLayerManagerNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestLayerManagerNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    static inline mivoAttributeBlueprint* s_crl = nullptr;
    static inline mivoAttributeBlueprint* s_rlmi = nullptr;
};

// A render layer: "rlid" its id, "g" 1 when global.
class mivoTestLayerNode : public mivoDependencyNode
{
public:
    explicit mivoTestLayerNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestLayerNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    static inline mivoAttributeBlueprint* s_rlid = nullptr;
    static inline mivoAttributeBlueprint* s_g = nullptr;
};
