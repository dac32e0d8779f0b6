#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"

// A point cloud grown by diffusion-limited aggregation ("mivoDLAGeometry"):
// "noi" points, the seed at the origin included, grown in the plane z = 0
// ("type" 1) or in space ("type" 2) from the generator sequence of "seed",
// within the disc or ball of radius 0.5. Each point's normal points away
// from the seed. Drawn as points ("points", mode 0) from transient
// "position" and "normal" streams; rebuilt from an empty grid at every
// change, the grid (64 MiB in space) freed at the end of each build. Any
// other "type" leaves every point at the origin. A "noi" of 0 gives an empty
// mesh, and so does a negative one, with a warning. One above kMaxPoints
// (kMaxSpacePoints in space) is clamped to it, with a warning: the node grows
// the first points of the larger cloud.
class mivoDLAGeometryNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 33;
    // Cells per axis of the occupancy grid.
    static constexpr int32_t kGridSize = 256;
    // The most points grown: one per cell of the plane grid, grown in less
    // than a frame of the harbour's.
    static constexpr int32_t kMaxPoints = kGridSize * kGridSize;
    // The walks of a space aggregate take longer the larger it grows, and an
    // animated "noi" (the harbour's coral grows so) regrows it every frame:
    // the default 10,000 points grow in about 0.1 s, 2^14 in about 0.2 s,
    // 2^16 in more than a second (bench/mivoDlaBench).
    static constexpr int32_t kMaxSpacePoints = 1 << 14;

    mivoDLAGeometryNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDLAGeometryNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    static inline mivoAttributeBlueprint* s_count = nullptr;
    static inline mivoAttributeBlueprint* s_type = nullptr;
    static inline mivoAttributeBlueprint* s_seed = nullptr;
};
