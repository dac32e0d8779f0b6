/*
 * Gives tests node types whose effects can be read back: shapes log their draws, views record the
 * state at each render, and layer nodes just carry attributes. Each constructor registers the node
 * under its type id and the destructor takes that back, so the two must stay paired. The attribute
 * blueprints are static members that initializeAttributes fills, shared by the nodes of a type.
 */
#include "tests/support/mivoTestDagNodes.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "tests/support/mivoThrowingNode.h"

// Only names are set here. Creators are registered separately, as mivoSceneFixture does for the
// types its scripts create.
void registerTestDagNodeTypeNames(mivoPreviewPipeline& pipeline)
{
    pipeline.setNodeTypeName(kMivoDagNodeId, "dagNode");
    pipeline.setNodeTypeName(kMivoTransformNodeId, "transform");
    pipeline.setNodeTypeName(kMivoTestShapeNodeId, "testShape");
    pipeline.setNodeTypeName(kMivoTestViewNodeId, "testView");
    pipeline.setNodeTypeName(kMivoTestLayerManagerNodeId, "testLayerManager");
    pipeline.setNodeTypeName(kMivoTestLayerNodeId, "testLayer");
    pipeline.setNodeTypeName(mivoThrowingNode::kTypeId, "throwingNode");
}

// --- Shape.

mivoTestShapeNode::mivoTestShapeNode(const std::string& name, mivoNodeContainer* container)
    : mivoTransformNode(name, container)
{
    registerNodeType(kMivoTestShapeNodeId);
}

mivoTestShapeNode::~mivoTestShapeNode()
{
    unregisterNodeType(kMivoTestShapeNodeId);
}

// This and setUnbounded both replace m_box whole, so the later call wins.
void mivoTestShapeNode::setOwnBox(const mivoVector4& min, const mivoVector4& max)
{
    m_hasOwnBox = true;
    m_box = mivoBoundingBox(min, max);
}

void mivoTestShapeNode::setUnbounded()
{
    m_hasOwnBox = true;
    m_box = mivoBoundingBox();
    // Clearing this flag is enough, because joinChildBoxes tests it before it looks at anything
    // else in the box.
    m_box.bounded = 0;
}

void mivoTestShapeNode::joinChildBoxes(mivoDagPath* path)
{
    // The base class goes first, so that the shape's own box is joined to its result in the path's
    // box.
    mivoTransformNode::joinChildBoxes(path);
    if (!m_hasOwnBox)
        return;
    mivoBoundingBox& own = path->boundingBox();
    // If either side has no limits, the joined box has none. It is also marked non-empty, so that
    // it does not pass for a box with nothing in it.
    if (!m_box.bounded || !own.bounded)
    {
        own.bounded = 0;
        own.nonEmpty = 1;
    }
    else if (!own.nonEmpty)
    {
        // There is nothing to merge with yet, so the own box is taken as it stands.
        own = m_box;
    }
    else
    {
        own.merge(m_box);
    }
}

void mivoTestShapeNode::draw(mivoDagPath* path)
{
    // The log is shared by all shapes and is not cleared here, so a test that reads it should
    // empty it first. A shape drawn through two paths leaves two entries.
    drawLog.push_back(path->pathName());
}

// --- View.

mivoTestViewNode::mivoTestViewNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTestViewNodeId);
}

mivoTestViewNode::~mivoTestViewNode()
{
    unregisterNodeType(kMivoTestViewNodeId);
}

void mivoTestViewNode::initializeAttributes()
{
    mivoStatus status;
    s_rl = createIntBlueprint("rl", -1);
    addAttribute(status, s_rl);
}

void mivoTestViewNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    mivoDependencyNode::compute(status, attribute);
}

void mivoTestViewNode::renderView(mivoStatus& status, const std::string& name)
{
    const mivoNodeContainer* scene = container();
    // The values are captured at the moment of the call. A node in no container records -2, which
    // keeps it apart from the -1 that "rl" starts with.
    renders.push_back({name, mivoBaseApp::instance()->window()->currentView(), scene ? scene->renderLayerId() : -2,
                       scene ? scene->renderLayerAttribute() : -2});
    status.set(mivoStatus::kSuccess);
}

// --- Render layers.

mivoTestLayerManagerNode::mivoTestLayerManagerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTestLayerManagerNodeId);
}

mivoTestLayerManagerNode::~mivoTestLayerManagerNode()
{
    unregisterNodeType(kMivoTestLayerManagerNodeId);
}

void mivoTestLayerManagerNode::initializeAttributes()
{
    mivoStatus status;
    s_crl = createIntBlueprint("crl", 0);
    s_rlmi = createIntBlueprint("rlmi", 0);
    // "rlmi" is made an array so that it can hold one id per layer, while "crl" stays a single
    // number.
    s_rlmi->setArray(status, true);
    addAttribute(status, s_crl);
    addAttribute(status, s_rlmi);
}

void mivoTestLayerManagerNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    mivoDependencyNode::compute(status, attribute);
}

mivoTestLayerNode::mivoTestLayerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTestLayerNodeId);
}

mivoTestLayerNode::~mivoTestLayerNode()
{
    unregisterNodeType(kMivoTestLayerNodeId);
}

void mivoTestLayerNode::initializeAttributes()
{
    mivoStatus status;
    s_rlid = createIntBlueprint("rlid", 0);
    s_g = createIntBlueprint("g", 0);
    addAttribute(status, s_rlid);
    addAttribute(status, s_g);
}

void mivoTestLayerNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    mivoDependencyNode::compute(status, attribute);
}
