#pragma once

#include "nodes/geometry/mivoMetaObject.h"
#include "nodes/geometry/mivoMetaballVolumizerTask.h"
#include "nodes/geometry/mivoNativeMeshNode.h"
#include "nodes/geometry/mivoTaskBatch.h"

#include <memory>
#include <vector>

// The iso surface of a scene's metaobjects ("mivoMetaballVolumizer"): where
// their summed field equals "lvl", over a grid of "sz" cells per axis
// filling the cube -1 .. 1. Only the field near the surface is evaluated:
// field tasks on the worker precompute the samples of grid regions around
// the surfaces their seed walks reach, the main thread walks from every
// metaobject's centre to the surface and floods its cells, writing triangles
// over shared edge vertices, and vertex tasks place the vertices and give
// them normals. The sources come from the object set on "pcnr".
//
// The mesh has transient "position" and "normal" streams of 65536 elements
// and a "triangles" stream of 131072 indices; a surface that needs more is
// cut at a whole cell and logged. "sz" must lie in 3 .. kMaxCells; other
// sizes give an empty mesh with a warning. The box is always the cube.
class mivoMetaballVolumizerNode : public mivoNativeMeshNode, public mivoMetaballVolumizerTask
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 40;
    static constexpr uint32_t kVertexCapacity = 65536;
    static constexpr uint32_t kIndexCapacity = 131072;
    static constexpr int32_t kMinCells = 3;
    // Every build clears the grid's arrays and walks the surface through
    // them: 256 cells per axis keep the harbour's frame within about three
    // times its own, and the grid (378 MiB) within
    // mivoLimits::kMaxValueBytes beside the streams.
    static constexpr int32_t kMaxCells = 256;
    // The streams' bytes, with the driver's copies of them.
    static constexpr int64_t kStreamBytes = 2 * (2 * int64_t(kVertexCapacity) * 16 + int64_t(kIndexCapacity) * 4);
    // The bytes of the grid of n points per axis: per point its cell state,
    // border flag, sample reference and edge-vertex numbers, and the samples
    // and records of the regions over its interior.
    static int64_t gridBytes(int64_t n);

    mivoMetaballVolumizerNode(const std::string& name, mivoNodeContainer* container);
    ~mivoMetaballVolumizerNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // Runs the kernels on the calling thread instead of the worker.
    void setInlineTasks(bool inlineTasks)
    {
        m_taskMode = inlineTasks ? mivoTaskBatch::kInline : mivoTaskBatch::kWorker;
    }
    size_t regionCount() const { return m_regions.size(); }
    // Vertices and indices the last build wrote.
    uint32_t vertexCount() const { return m_vertexCounter; }
    uint32_t indexCount() const { return m_indexCounter; }

    static inline mivoAttributeBlueprint* s_size = nullptr;
    static inline mivoAttributeBlueprint* s_level = nullptr;
    static inline mivoAttributeBlueprint* s_sources = nullptr;

private:
    struct Region
    {
        mivoMetaballRegionRecord record;
        std::vector<float> samples;
    };

    bool buildGrid(int32_t n, float level);
    // The regions over the interior of the grid of n points per axis.
    void buildRegions(int32_t n, float s, float level);
    void surfacePass();
    void fieldPass();
    void vertexPass();

    float sample(int32_t p);
    bool seekIsoSurface(int32_t x, int32_t y, int32_t z);
    // Writes the triangles of the cell whose lowest corner is p; returns its
    // cube index, or -1 when the streams cannot take another cell.
    int polygonise(int32_t p);
    uint16_t edgeVertex(int32_t q, int axis, float x, float y, float z);
    void pushCell(int32_t p);
    void pushNeighbours(int32_t p, int cube);
    int32_t step(int direction) const;

    // Grid, n points per axis, rebuilt when n changes.
    int32_t m_n = 0;
    float m_cellSize = 0.0f;
    std::vector<uint8_t> m_cellState;
    std::vector<uint8_t> m_border;
    std::vector<float*> m_sampleRef;
    std::vector<uint16_t> m_edgeVertex; // three per point: x, y, z
    std::vector<std::unique_ptr<Region>> m_regions;
    mivoMetaballAxis m_axes[4] = {};
    int32_t m_edgeIndexOffset[12] = {};
    float m_edgePositionOffset[12][3] = {};
    float m_outside = kMivoMetaballOutside;

    // One build.
    float m_level = 0.0f;
    std::vector<mivoMetaObject*> m_metaObjects;
    std::vector<mivoMetaObjectRecord> m_records;
    std::vector<int32_t> m_stack;
    uint32_t m_vertexCounter = 0;
    uint32_t m_indexCounter = 0;
    bool m_cut = false;
    float* m_positions = nullptr;
    float* m_normals = nullptr;
    uint32_t* m_indices = nullptr;
    mivoTaskBatch::Mode m_taskMode = mivoTaskBatch::kWorker;

    // Scratch of one build, shared by every volumizer (builds run one after
    // another on the main thread).
    static inline std::unique_ptr<mivoMetaballEdgeVertex[]> s_edgeVertices;
};
