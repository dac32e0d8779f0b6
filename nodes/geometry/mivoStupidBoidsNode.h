#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"

// One copy of the input mesh "ig" drawn "nb" times through instancing
// ("mivoStupidBoids"). Besides the copied streams, each boid gets its own
// element in two instanced streams that the boids displacement programs
// read by name:
//   "boidsAttributes1" = (u1 * ts, angle in "mmta" (0 with "dop"),
//                         u2 * rs ("rs" with "dos"), u3)
//   "boidsAttributes2" = (rotation axis, each 2u - 1, or "rota" when "ura"
//                         is 0; start angle u * 2pi), only with "crbuff"
// from the runtime-library sequence seeded with "s". Every one of the
// boid's V elements (V the input's vertex count) holds the same value.
// The box is unbounded: a flock is never culled. An "nb" of 0 gives a
// flock that draws nothing (an empty index range); a negative one, more
// than kMaxBoids boids or more per-boid elements than a mesh may hold
// vertices (mivoLimits::kMaxVertices) is refused with a warning and does
// the same. An input whose streams differ in length is refused with a
// warning and gives an empty flock, every stream of 0 elements; a stream an
// earlier build left that no longer fits the flock is dropped.
class mivoStupidBoidsNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 82;
    // Boids: each is a draw of its own, every frame. 2^14 skinned fish keep
    // the harbour's frame within about three times its own.
    static constexpr int32_t kMaxBoids = 1 << 14;

    mivoStupidBoidsNode(const std::string& name, mivoNodeContainer* container);
    ~mivoStupidBoidsNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_count = nullptr;
    static inline mivoAttributeBlueprint* s_offsetScale = nullptr;
    static inline mivoAttributeBlueprint* s_angleRange = nullptr;
    static inline mivoAttributeBlueprint* s_distanceScale = nullptr;
    static inline mivoAttributeBlueprint* s_seed = nullptr;
    static inline mivoAttributeBlueprint* s_noAngle = nullptr;
    static inline mivoAttributeBlueprint* s_fixedDistance = nullptr;
    static inline mivoAttributeBlueprint* s_rotationBuffer = nullptr;
    static inline mivoAttributeBlueprint* s_randomAxis = nullptr;
    static inline mivoAttributeBlueprint* s_axis = nullptr;

private:
    void build(mivoStatus& status, mivoAttributeHandle plug);
};
