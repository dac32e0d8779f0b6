#pragma once

#include "graph/mivoDagNode.h"

#include <string>
#include <vector>

class mivoIndexStream;
class mivoMatrix;
class mivoVertexStream;

// A polygon mesh of the scene ("mesh"). "o" holds the mesh as the scene file
// gave it; with a skin cluster connected to "i", "od" holds a copy deformed
// by the cluster's bones, recomputed whenever the joints move. Main thread only.
class mivoMeshNode : public mivoDagNode
{
public:
    mivoMeshNode(const std::string& name, mivoNodeContainer* container);
    ~mivoMeshNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Computes "od"; every other plug goes to the DAG node.
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}
    // "o", or for a skinned mesh the deformed "od".
    mivoMesh* outputMesh() override;
    // The output mesh's box (refreshed for a skinned mesh) placed by the parent path.
    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override;
    void draw(mivoDagPath* path) override;
    void collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths) override;

    // The bone matrices of the skin cluster connected to "i"; empty without one.
    void collectSkinMatrices(std::vector<mivoMatrix>& matrices);

    // The first stream of the list with that name, or null.
    static mivoVertexStream* findVertexStream(const std::vector<mivoVertexStream*>& streams, const std::string& name);
    static mivoIndexStream* findIndexStream(const std::vector<mivoIndexStream*>& streams, const std::string& name);
    // Frees the system copies of the streams deformed since the last call;
    // the frame's housekeeping calls it.
    static void releaseSharedStreams();

    static inline mivoAttributeBlueprint* s_mesh = nullptr;
    static inline mivoAttributeBlueprint* s_deformedMesh = nullptr;
    static inline mivoAttributeBlueprint* s_skinInput = nullptr;

private:
    void computeDeformedMesh(mivoStatus& status, mivoAttributeHandle output);
};
