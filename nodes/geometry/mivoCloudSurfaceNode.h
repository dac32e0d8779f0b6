#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"

#include <cstdint>
#include <vector>

// A point cloud for the cloud material ("mivoCloudSurface"). "bpt" scatters
// "nump" tries from the generator of "ps" over the box "minc" .. "maxc" and
// keeps those inside the inscribed ellipsoid, each with an outward normal, a
// rotation from "mma" and "mmc", the atlas cells of "ctex" and "cc" and a
// pair of size and alpha factors from "mms" and "mml". "o" then thresholds
// 3D noise at every point ("noit" 0 noise, 1 turbulence of "noif" and
// "noioc" octaves, other values none; coordinates scaled by "nois" and moved
// by "noio"): a point whose noise exceeds "noic" is listed in "points" with
// its size and alpha scaled by the excess, the others get size and alpha 0.
// Moving the noise only reruns "o". Streams are owned, so the points stay in
// memory between builds. A negative "nump" or one above kMaxTries, or noise
// coordinates beyond kMaxNoiseReach, are refused with a warning: no points,
// or none drawn. More than kMaxOctaves octaves are clamped to it, with a
// warning.
class mivoCloudSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 10;
    // Tries: about half of them are kept, each a sprite the cloud material
    // blends over whatever lies behind it, every frame. 2^14 tries keep the
    // harbour's frame within about three times its own; their streams take
    // a few MiB.
    static constexpr int32_t kMaxTries = 1 << 14;
    // Octaves of the turbulence (a larger "noioc" is clamped to it): beyond
    // 32 an octave's weight (0.57 to its number) no longer reaches a float's
    // precision of the sum.
    static constexpr int32_t kMaxOctaves = 32;
    // The largest coordinate the noise is taken at, well within the integers
    // its lattice cells are counted in.
    static constexpr int64_t kMaxNoiseReach = int64_t(1) << 30;

    mivoCloudSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCloudSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    // The points the last placement kept.
    int32_t acceptedCount() const { return m_acceptedCount; }

    static inline mivoAttributeBlueprint* s_tries = nullptr;
    static inline mivoAttributeBlueprint* s_minimumCorner = nullptr;
    static inline mivoAttributeBlueprint* s_maximumCorner = nullptr;
    static inline mivoAttributeBlueprint* s_placement = nullptr;
    static inline mivoAttributeBlueprint* s_noiseType = nullptr;
    static inline mivoAttributeBlueprint* s_noiseThreshold = nullptr;
    static inline mivoAttributeBlueprint* s_noiseScale = nullptr;
    static inline mivoAttributeBlueprint* s_noiseOffset = nullptr;
    static inline mivoAttributeBlueprint* s_noiseFrequency = nullptr;
    static inline mivoAttributeBlueprint* s_noiseOctaves = nullptr;

private:
    void placePoints();
    void applyNoise(mivoAttributeHandle plug);

    struct Scale
    {
        float size;
        float alpha;
    };
    std::vector<Scale> m_pointScales;
    int32_t m_acceptedCount = 0;
};
