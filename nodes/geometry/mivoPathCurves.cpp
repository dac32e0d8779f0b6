/*
 * Turns the world matrices of a set's members into keyed curves and reads them back. fit flattens
 * the members into one array with m_groups vectors per member, measures the running length between
 * neighbouring positions and uses it as the key time in every group, so position and axes match at
 * the same t. value reads the three adjacent curves of a group, so it depends on an earlier fit.
 */
#include "nodes/geometry/mivoPathCurves.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"

#include <algorithm>

// The group count is taken from m_axes, as the parameter has been moved from by then, and this
// relies on m_axes being declared first. Axes past the second are ignored.
mivoPathCurves::mivoPathCurves(std::vector<mivoVector4> axes)
    : m_axes(std::move(axes)), m_groups(std::min<int32_t>(static_cast<int32_t>(m_axes.size()) + 1, kMaxGroups))
{
}

void mivoPathCurves::fit(mivoDependencyNode* set, const std::string& owner)
{
    std::vector<mivoDependencyNode*> members;
    if (set != nullptr)
    {
        mivoStatus status;
        set->members(status, members);
    }
    // Per member: the position, then each axis.
    std::vector<mivoVector4> values;
    for (mivoDependencyNode* member : members)
    {
        mivoDagPath* path = member ? member->dagPath() : nullptr;
        if (path == nullptr)
        {
            logWarning(owner + ": path member without a DAG path skipped: " + (member ? member->name() : ""));
            continue;
        }
        const mivoMatrix& world = path->worldMatrix();
        values.push_back(world.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
        for (int32_t g = 1; g < m_groups; ++g)
            values.push_back(world.transformVector(m_axes[g - 1]));
    }
    const int32_t count = static_cast<int32_t>(values.size()) / m_groups;
    if (count == 0)
    {
        for (mivoAnimCurve& curve : m_curves)
            curve.clearKeys();
        return;
    }

    std::vector<float> lengths(static_cast<size_t>(count), 0.0f);
    for (int32_t j = 1; j < count; ++j)
    {
        const mivoVector4& p = values[static_cast<size_t>(j * m_groups)];
        const mivoVector4& q = values[static_cast<size_t>((j - 1) * m_groups)];
        lengths[j] = lengths[j - 1] + mivoVector4(p.x - q.x, p.y - q.y, p.z - q.z, 0.0f).length();
    }
    const float total = lengths[count - 1];
    const float scale = 1.0f / total;
    const float evenStep = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;

    for (int32_t c = 0; c < 3 * m_groups; ++c)
        if (m_curves[c].keyCount() != count)
        {
            m_curves[c].clearKeys();
            m_curves[c].resizeKeys(count);
        }
    for (int32_t j = 0; j < count; ++j)
    {
        // Members at x 0, 1 and 4 get the times 0, 0.25 and 1; four members in one place get 0,
        // 1/3, 2/3 and 1. scale is used only when total is above 0.
        const float time = total > 0.0f ? lengths[j] * scale : static_cast<float>(j) * evenStep;
        for (int32_t g = 0; g < m_groups; ++g)
        {
            const mivoVector4& v = values[static_cast<size_t>(j * m_groups + g)];
            const float components[3] = {v.x, v.y, v.z};
            for (int32_t c = 0; c < 3; ++c)
                *m_curves[3 * g + c].key(j) = mivoAnimCurveKey(time, components[c], 1.0f, 0.0f, 1.0f, 0.0f,
                                                               kMivoTangentSmooth, kMivoTangentSmooth);
        }
    }
    // Waits until every key is written, since a smooth tangent depends on the neighbouring keys.
    for (int32_t c = 0; c < 3 * m_groups; ++c)
        m_curves[c].computeTangents();
}

mivoVector4 mivoPathCurves::value(int32_t group, float t)
{
    mivoAnimCurve* curves = m_curves + 3 * group;
    return mivoVector4(curves[0].evaluate(t), curves[1].evaluate(t), curves[2].evaluate(t), 1.0f);
}
