#pragma once

#include "core/mivoMatrix.h"
#include "graph/mivoLimits.h"
#include "graph/mivoTransformNode.h"

#include <vector>

// A transform that draws its whole subtree once per instance matrix instead
// of once (type 0x900013; its script name "mivoInstancer" makes a plain
// transform, so scripts reach this class only through its subclasses, which
// fill the list). The ordinary traversals never descend below it: its own
// draw sets each child's "m" to the child's own matrix times the instance
// matrix, draws the child's path, and puts "m" back afterwards. An empty
// list draws nothing. Reading "instt" brings the list up to date. Drawing
// stops at the next instance once the program has been asked to end: a long
// list of a heavy subtree is a long frame.
class mivoInstancerNode : public mivoTransformNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 0x13;

    mivoInstancerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoInstancerNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}
    void visitChildren(mivoDagPath*, int, int) override {}
    void visitChildrenAll(mivoDagPath*) override {}
    // The own box (the instance origins), placed by the parent path; empty
    // while "pvis" is 0.
    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override;
    void draw(mivoDagPath* path) override { drawInstances(path, true); }
    void drawUnculled(mivoDagPath* path) override { drawInstances(path, false); }

    const std::vector<mivoMatrix>& instances() const { return m_instances; }

    static inline mivoAttributeBlueprint* s_instances = nullptr;

protected:
    std::vector<mivoMatrix> m_instances;

private:
    void drawInstances(mivoDagPath* path, bool culled);
};

// An instancer placing one instance at every vertex of the mesh on "inm"
// ("mivoGeometryInstancer"): scaled uniformly by the third "particleData"
// component when the mesh has one, turned so that the instance's x axis
// follows the vertex tangent and its y axis the inverted normal when it has
// both, moved to the vertex. The own box holds the instance origins. The
// source mesh is only read; one of more than kMaxInstances vertices places
// its first kMaxInstances, with a warning.
class mivoGeometryInstancerNode : public mivoInstancerNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 0x26;
    // Instances: each is a matrix the node keeps (64 bytes), so 2^23 of them
    // take the budget of one value. What an instance costs a frame is its
    // subtree's draw, the scene's own choice, like a mesh's vertex count.
    static constexpr int32_t kMaxInstances = int32_t(mivoLimits::kMaxValueBytes / int64_t(sizeof(mivoMatrix)));

    mivoGeometryInstancerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoGeometryInstancerNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}

    static inline mivoAttributeBlueprint* s_input = nullptr;

protected:
    // The most instances placed: kMaxInstances; a test lowers it to see the
    // cut without a mesh of millions of vertices.
    int32_t m_maxInstances = kMaxInstances;

private:
    void rebuild(mivoStatus& status, mivoAttributeHandle plug);
    // The source's vertex count when the last cut was logged, else 0: a
    // source that keeps its count is cut without a further warning.
    int32_t m_cutFrom = 0;
};
