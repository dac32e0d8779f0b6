#pragma once

#include "core/mivoMatrix.h"
#include "graph/mivoTransformNode.h"

#include <vector>

// A transform that draws its whole subtree once per instance matrix instead
// of once (type 0x900013; its script name "mivoInstancer" makes a plain
// transform, so scripts reach this class only through its subclasses, which
// fill the list). The ordinary traversals never descend below it: its own
// draw sets each child's "m" to the child's own matrix times the instance
// matrix, draws the child's path, and puts "m" back afterwards. An empty
// list draws nothing. Reading "instt" brings the list up to date.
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
// no instance, with a warning.
class mivoGeometryInstancerNode : public mivoInstancerNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 0x26;
    // Instances: each draws the whole subtree once a frame, its matrices
    // set anew. 2^8 of the harbour's lamp posts keep its frame within about
    // three times its own.
    static constexpr int32_t kMaxInstances = 1 << 8;

    mivoGeometryInstancerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoGeometryInstancerNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}

    static inline mivoAttributeBlueprint* s_input = nullptr;

private:
    void rebuild(mivoStatus& status, mivoAttributeHandle plug);
};
