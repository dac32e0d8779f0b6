#pragma once

#include "core/mivoVector4.h"
#include "graph/mivoAnimCurve.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoDependencyNode;

// A smooth path through the members of a set, in set order, for the
// procedural surfaces that follow one: curves over the path parameter 0 to 1
// (the normalised length along the members' positions), three per group,
// fitted with smooth tangents. Group 0 is the members' world positions;
// every further group a row vector carried by their world matrices (an
// axis). Members without a DAG path are skipped with a warning; a path of
// no length spaces its members evenly over 0 to 1. Main thread only.
class mivoPathCurves
{
public:
    static constexpr int32_t kMaxGroups = 3;

    // The axes (row vectors, w 0) of groups 1, 2, ...
    explicit mivoPathCurves(std::vector<mivoVector4> axes);

    // Refits every curve through the members of `set`; without a set (or
    // members) every curve loses its keys. Curves keep their keys while the
    // member count stays the same. `owner` names the node in warnings.
    void fit(mivoDependencyNode* set, const std::string& owner);

    int32_t groupCount() const { return m_groups; }
    // True while the group has keys.
    bool fitted(int32_t group) const { return m_curves[3 * group].keyCount() > 0; }
    // The three curves of a group at t, with w 1.
    mivoVector4 value(int32_t group, float t);
    mivoAnimCurve& curve(int32_t index) { return m_curves[index]; }

private:
    std::vector<mivoVector4> m_axes;
    int32_t m_groups;
    mivoAnimCurve m_curves[3 * kMaxGroups];
};
