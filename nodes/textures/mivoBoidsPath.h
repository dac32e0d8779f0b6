#pragma once

#include "core/mivoVector4.h"
#include "graph/mivoAnimCurve.h"

#include <cstdint>
#include <string>

class mivoDependencyNode;
class mivoShadingProgramContainer;

// The path a boids swarm follows, shared by the two boids displacements:
// nine curves over the path parameter 0 to 1 (normalised arc length) fitted
// through the world transforms of a set's members, in member order: the
// point (curves 0 to 2), the up axis (3 to 5, the members' y axes) and the
// forward axis (6 to 8, their z axes). Without keys the path is the segment
// from (0, 0, 0) to (0, 0, 1) with up (0, 1, 0) and forward (1, 0, 0).
class mivoBoidsPath
{
public:
    // Refits the curves through the members of `set` (none: no keys).
    // Members without a DAG path are skipped with a warning naming `owner`;
    // a path of no length spaces its members evenly over 0 to 1.
    void build(mivoDependencyNode* set, const std::string& owner);

    mivoVector4 point(float u);
    mivoVector4 up(float u);
    mivoVector4 forward(float u);

    // Rows 0 to 3 of a float texture of `width` texels of four floats per
    // row: `resolution` samples at u = 0, 1 / (resolution - 1), ... of the
    // point (w 0), the up and forward axes (normalised, their lengths in w)
    // and zeros. Texels from `resolution` on are left as they are.
    void fillRows(float* texels, int32_t width, int32_t resolution);

    mivoAnimCurve& curve(int32_t index) { return m_curves[index]; }

private:
    mivoAnimCurve m_curves[9];
};

// The statements every boid's own rotation shares, written into a vertex
// program as the boids displacements generate their code.
namespace mivoBoidsCode
{
// Declares "boidsAttributes2" and defines "stupidBoidsQuaternion" from its
// axis and angle plus the uniform `angleOffset`.
void emitQuaternion(mivoShadingProgramContainer* vertex, const std::string& angleOffset);
// Turns the x, y and z of `variable` ("vertexWorldPos" or "outNormal") by
// "stupidBoidsQuaternion" and sets its fourth component to 1.
void emitRotation(mivoShadingProgramContainer* vertex, const std::string& variable);
} // namespace mivoBoidsCode
