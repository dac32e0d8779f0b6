#pragma once

#include "core/mivoVector4.h"
#include "graph/mivoLimits.h"
#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoCallback;
class mivoIndexStream;
class mivoVertexStream;
class mivoDataStream;

// The base of every node that builds its geometry on the processor (script
// type "mivoNativeMesh", which scripts create as a plain DAG node; only the
// subclasses are made). It owns the output mesh "o", draws it through the
// shading groups its "iog" elements feed, reports the mesh's box and, on
// demand ("ppp"), fills the particle streams "particleData" and
// "particleColor" from a generator seeded with "ps".
//
// Output-mesh conventions of the subclasses: streams of 4 floats per vertex
// named "position", "normal", "tangent", "texCoord0", ... created only when
// missing (owned or transient storage, usage 0) and reused afterwards;
// indices in "triangles" (mode 4) or "points" (mode 0) of the first
// index-stream set with the draw range 0 .. indices written; every stream
// written between lock and unlock. A build sets the node's own box, reads
// "ppp" last (finishBuild) and, when the subclass says so, stores the mesh
// back into "o". Heavy work goes to the task worker through mivoTaskBatch.
//
// Subclasses replace compute for "o", run this class's compute for "o" as
// part of their build and pass every other plug to it. Main thread only.
class mivoNativeMeshNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 5;
    // Indices of one procedural mesh: two triangles for each of the most
    // vertices a mesh may hold.
    static constexpr int64_t kMaxIndices = 6 * mivoLimits::kMaxVertices;

    mivoNativeMeshNode(const std::string& name, mivoNodeContainer* container);
    ~mivoNativeMeshNode() override;

    // "o": readies the held mesh (an index-stream set, owned "position" and
    // "normal" when missing) and marks its shader data for rebuild. "ppp":
    // fills the particle streams. Other plugs go to the DAG node.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    // The value of "o", evaluated first when dirty.
    mivoMesh* outputMesh() override;
    // Empty while "pvis" is 0 (the mesh is not evaluated then); otherwise the
    // own box after the mesh is brought up to date, placed by the parent
    // path's world matrix when it is bounded.
    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override;
    // Lists the node's own mesh and path only, never the paths below it.
    void collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths) override;
    // Gives the mesh the shading groups of "iog" when a connection from "iog"
    // changed since the last draw, then draws it.
    void drawLocator(mivoDagPath* path) override;

    // The elements of a stream another node built, for reading only (the
    // stream's count and flags stay as they are). A transient stream gives
    // up its data once uploaded; reading it then logs an error and gives
    // false rather than uninitialised storage. An empty stream reads as
    // null with true.
    static bool readStream(mivoDataStream* stream, const void*& data);

    // Set when a connection from the node's "iog" is made or removed.
    bool shadingDirty() const { return m_shadingDirty; }
    static void onNativeMeshGroupsConnected(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect,
                                            void* userData);

    static inline mivoAttributeBlueprint* s_output = nullptr;
    static inline mivoAttributeBlueprint* s_particleParameters = nullptr;
    static inline mivoAttributeBlueprint* s_particleSeed = nullptr;
    static inline mivoAttributeBlueprint* s_generateParticleData = nullptr;
    static inline mivoAttributeBlueprint* s_generateParticleColor = nullptr;
    static inline mivoAttributeBlueprint* s_angleRange = nullptr;
    static inline mivoAttributeBlueprint* s_secondRange = nullptr;
    static inline mivoAttributeBlueprint* s_sizeRange = nullptr;
    static inline mivoAttributeBlueprint* s_alphaRange = nullptr;
    static inline mivoAttributeBlueprint* s_colorCell = nullptr;
    static inline mivoAttributeBlueprint* s_randomColorCell = nullptr;
    static inline mivoAttributeBlueprint* s_secondColorCell = nullptr;
    static inline mivoAttributeBlueprint* s_randomSecondColorCell = nullptr;

protected:
    // The mesh the plug "o" holds, not evaluated.
    static mivoMesh& heldMesh(mivoAttributeHandle plug);
    // The named stream of the mesh, appended with the storage kind (usage 0)
    // when the mesh has none; the index stream goes to the first set, which
    // must exist.
    static mivoVertexStream* vertexStream(mivoMesh& mesh, const char* name, int32_t storageKind);
    static mivoIndexStream* indexStream(mivoMesh& mesh, const char* name, int32_t storageKind);
    // Deletes the named vertex stream of the mesh, when it has one: a stream
    // the build no longer writes must not keep an earlier build's count.
    static void removeVertexStream(mivoMesh& mesh, const std::string& name);
    // The end of a build: reads "ppp" so that the particle streams follow the
    // new vertex count and, with storeMesh, announces the mesh held by "o".
    void finishBuild(mivoAttributeHandle plug, bool storeMesh);

private:
    void computeOutput(mivoStatus& status, mivoAttributeHandle plug);
    void computeParticleStreams(mivoStatus& status);

    bool m_shadingDirty = false;
    static inline mivoCallback* s_groupsCallback = nullptr;
};

// The box of the vertices a build writes: starts inverted (±3.4028235e38)
// and widens over each point added.
struct mivoMeshBounds
{
    mivoVector4 minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f};
    mivoVector4 maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f};

    void add(float x, float y, float z);
    mivoBoundingBox box() const;
};
