/*
 * Turns the world transforms of a set's members into nine animation curves over 0 to 1, samples
 * those curves into texture rows, and writes shader text that rotates a vector by a quaternion.
 * The curves are the only state: build replaces their keys, and point, up and forward read them,
 * each with a fixed answer while there are no keys. fillRows samples through those three, so it
 * shows whatever the last build left. The emit functions use no curves; emitQuaternion has to
 * write first, because the text of emitRotation reads the variable it defines.
 */
#include "nodes/textures/mivoBoidsPath.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "render/mivoShadingProgramContainer.h"

#include <ostream>
#include <vector>

void mivoBoidsPath::build(mivoDependencyNode* set, const std::string& owner)
{
    std::vector<mivoDependencyNode*> members;
    if (set)
    {
        mivoStatus status;
        set->members(status, members);
    }
    std::vector<mivoVector4> values[3];
    for (mivoDependencyNode* member : members)
    {
        mivoDagPath* path = member ? member->dagPath() : nullptr;
        if (!path)
        {
            logWarning("path member without a DAG path skipped: " + (member ? member->name() : std::string()) + " (" +
                       owner + ")");
            continue;
        }
        const mivoMatrix& world = path->worldMatrix();
        // The w of 1 lets the matrix's translation in and gives the member's position; the axes
        // below use 0, so they turn and scale with the member but do not shift. The three lists
        // grow together, so index i is the same member in each.
        values[0].push_back(world.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
        values[1].push_back(world.transformVector(mivoVector4(0.0f, 1.0f, 0.0f, 0.0f)));
        values[2].push_back(world.transformVector(mivoVector4(0.0f, 0.0f, 1.0f, 0.0f)));
    }
    const int32_t count = static_cast<int32_t>(values[0].size());
    if (count == 0)
    {
        for (mivoAnimCurve& curve : m_curves)
            curve.clearKeys();
        return;
    }

    const std::vector<mivoVector4>& points = values[0];
    // Running distance along the members: points at x = 0, 1 and 4 give lengths 0, 1 and 4, a
    // scale of 0.25 and key times 0, 0.25 and 1.
    std::vector<float> lengths(static_cast<size_t>(count), 0.0f);
    for (int32_t i = 1; i < count; ++i)
    {
        const mivoVector4 step(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
                               points[i].z - points[i - 1].z, 0.0f);
        lengths[i] = lengths[i - 1] + step.length();
    }
    const float total = lengths[count - 1];
    const float scale = total > 0.0f ? 1.0f / total : 0.0f;
    // Spacing used when the total is 0: three members in one place get the times 0, 0.5 and 1, a
    // single member gets 0.
    const float evenStep = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;

    // Keys are reallocated only when their number changes; otherwise the loop below overwrites
    // every key in place.
    for (mivoAnimCurve& curve : m_curves)
        if (curve.keyCount() != count)
        {
            curve.clearKeys();
            curve.resizeKeys(count);
        }
    float even = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // A path of no length has no arc length to normalise by.
        const float time = total > 0.0f ? lengths[i] * scale : even;
        even += evenStep;
        for (int32_t v = 0; v < 3; ++v)
        {
            const float components[3] = {values[v][i].x, values[v][i].y, values[v][i].z};
            // Curve 3 * v + c holds component c of vector v: the z of the up axis (v = 1, c = 2)
            // goes to curve 5.
            for (int32_t c = 0; c < 3; ++c)
                *m_curves[3 * v + c].key(i) = mivoAnimCurveKey(time, components[c], 1.0f, 0.0f, 1.0f, 0.0f,
                                                               kMivoTangentSmooth, kMivoTangentSmooth);
        }
    }
    // Smooth tangents depend on the neighbouring keys, so they are computed once all keys are in
    // place.
    for (mivoAnimCurve& curve : m_curves)
        curve.computeTangents();
}

mivoVector4 mivoBoidsPath::point(float u)
{
    if (m_curves[0].keyCount() == 0)
        return mivoVector4(0.0f, 0.0f, u, 1.0f);
    return mivoVector4(m_curves[0].evaluate(u), m_curves[1].evaluate(u), m_curves[2].evaluate(u), 1.0f);
}

mivoVector4 mivoBoidsPath::up(float u)
{
    if (m_curves[3].keyCount() == 0)
        return mivoVector4(0.0f, 1.0f, 0.0f, 0.0f);
    return mivoVector4(m_curves[3].evaluate(u), m_curves[4].evaluate(u), m_curves[5].evaluate(u), 1.0f);
}

mivoVector4 mivoBoidsPath::forward(float u)
{
    if (m_curves[6].keyCount() == 0)
        return mivoVector4(1.0f, 0.0f, 0.0f, 0.0f);
    return mivoVector4(m_curves[6].evaluate(u), m_curves[7].evaluate(u), m_curves[8].evaluate(u), 1.0f);
}

void mivoBoidsPath::fillRows(float* texels, int32_t width, int32_t resolution)
{
    const auto texel = [&](int32_t row, int32_t j) { return texels + 4 * (static_cast<size_t>(row) * width + j); };
    // The step depends on the resolution alone: 5 samples are 0.25 apart, and a width below the
    // resolution cuts off the end of the path instead of squeezing it in.
    const float step = resolution > 1 ? 1.0f / static_cast<float>(resolution - 1) : 0.0f;
    float u = 0.0f;
    for (int32_t j = 0; j < resolution && j < width; ++j, u += step)
    {
        const mivoVector4 p = point(u);
        float* at = texel(0, j);
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
        at[3] = 0.0f;
        const mivoVector4 axes[2] = {up(u), forward(u)};
        for (int32_t a = 0; a < 2; ++a)
        {
            const float length = axes[a].length();
            const mivoVector4 unit = axes[a].normalized();
            at = texel(1 + a, j);
            at[0] = unit.x;
            at[1] = unit.y;
            at[2] = unit.z;
            at[3] = length;
        }
        at = texel(3, j);
        at[0] = at[1] = at[2] = at[3] = 0.0f;
    }
}

namespace mivoBoidsCode
{
void emitQuaternion(mivoShadingProgramContainer* vertex, const std::string& angleOffset)
{
    vertex->declareVertexInput("boidsAttributes2", 4, "TEXCOORD");
    const std::string x = vertex->newTemporary("float3");
    const std::string h = vertex->newTemporary("float");
    const std::string k = vertex->newTemporary("float");
    std::ostream& code = vertex->codeStream();
    code << x << "=float3(boidsAttributes2.x,boidsAttributes2.y,boidsAttributes2.z);\n";
    code << x << "=normalize(" << x << ");\n";
    // A unit quaternion holds the axis times the sine of half the angle in x, y and z and the
    // cosine of half the angle in w; a quarter turn about z is about (0, 0, 0.707, 0.707).
    code << h << "=cos((boidsAttributes2.w+" << angleOffset << ")/2.0);\n";
    code << k << "=sin((boidsAttributes2.w+" << angleOffset << ")/2.0);\n";
    code << "float4 stupidBoidsQuaternion = float4(" << k << "*" << x << ".x," << k << "*" << x << ".y," << k << "*"
         << x << ".z," << h << ");\n";
}

void emitRotation(mivoShadingProgramContainer* vertex, const std::string& v)
{
    const std::string a = vertex->newTemporary("float");
    const std::string b = vertex->newTemporary("float");
    const std::string c = vertex->newTemporary("float");
    const std::string d = vertex->newTemporary("float");
    const std::string q = "*stupidBoidsQuaternion.";
    std::ostream& code = vertex->codeStream();
    // First half of the rotation, quaternion times vector: the first temporary is the scalar part
    // of the product, the other three its x, y and z.
    code << a << "=-dot(stupidBoidsQuaternion.xyz," << v << ".xyz);\n";
    code << b << "=dot(float3(stupidBoidsQuaternion.w,-stupidBoidsQuaternion.z,stupidBoidsQuaternion.y)," << v
         << ".xyz);\n";
    code << c << "=dot(float3(stupidBoidsQuaternion.z,stupidBoidsQuaternion.w,-stupidBoidsQuaternion.x)," << v
         << ".xyz);\n";
    code << d << "=dot(float3(-stupidBoidsQuaternion.y,stupidBoidsQuaternion.x,stupidBoidsQuaternion.w)," << v
         << ".xyz);\n";
    // Second half, that product times the conjugate quaternion. Only the temporaries and the
    // quaternion are read, so the variable can be overwritten in one statement. For the quarter
    // turn about z, (1, 0, 0) gives the products 0, 0.707, 0.707, 0 and ends as (0, 1, 0).
    code << v << " = float4(-" << a << q << "x+" << b << q << "w-" << c << q << "z+" << d << q << "y,-" << a << q
         << "y+" << c << q << "w-" << d << q << "x+" << b << q << "z,-" << a << q << "z+" << d << q << "w-" << b << q
         << "y+" << c << q << "x,1.0);\n";
}
} // namespace mivoBoidsCode
