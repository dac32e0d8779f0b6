/*
 * Paints a stroke by turning a path into a row of texels and emitting a fragment loop that looks
 * for the nearest part of that row. Positions and x scales of the path's members become keys of
 * four curves, the curves are sampled into texels, and the texels go to the holder that
 * textureForAttribute hands out. Computing the output repeats this chain, while code generation
 * runs it only when there is no holder yet. The emitted code marches coarsely along the stroke,
 * then finely around the closest coarse sample.
 */
#include "nodes/textures/mivoProceduralBloodNode.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <ostream>

namespace
{
// Curve-texture image names are numbered per node: two live nodes never
// share a texture of the pool.
int32_t s_nextBloodImageNumber = 0;

// Both tangents are marked smooth, so computeTangents has to run once the keys are in place.
mivoAnimCurveKey smoothKey(float time, float value)
{
    return mivoAnimCurveKey(time, value, 1.0f, 0.0f, 1.0f, 0.0f, kMivoTangentSmooth, kMivoTangentSmooth);
}
} // namespace

mivoProceduralBloodNode::mivoProceduralBloodNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoProceduralBloodNode>();
    // Fixed at construction, so each rebuild makes its image under the same name.
    m_imageName = "/internalImages/curveTexImage" + std::to_string(s_nextBloodImageNumber++);
}

mivoProceduralBloodNode::~mivoProceduralBloodNode()
{
    unregisterNodeType<mivoProceduralBloodNode>();
    delete m_holder;
}

mivoDependencyNode* mivoProceduralBloodNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoProceduralBloodNode(name, container);
}

void mivoProceduralBloodNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    mivoAttributeBlueprint* output = createCompoundBlueprint("os");
    for (const char* channel : {"osr", "osg", "osb", "osa"})
        attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
    s_output = attributes.add(output, mivoTypeAttributes::kOutput);
    // The float3 value is not read here; the attribute gives the sampler its name in the emitted
    // code.
    s_curveTexture = attributes.add(createFloat3Blueprint("ctex", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kNotStorable);
    // Written into the loops as a literal, so a new value needs new code.
    s_steps = attributes.add(createIntBlueprint("steps", 15));
    s_strokeWidth = attributes.add(createFloatBlueprint("swidth", 0.5f));
    s_strokeLength = attributes.add(createFloatBlueprint("slength", 1.0f));
    s_pathConnection = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    s_background = attributes.add(createColorBlueprint("bckg", 0.0f, 0.0f, 0.0f));
    s_strokeColor = attributes.add(createColorBlueprint("scol", 1.0f, 1.0f, 1.0f));
    s_unused = attributes.add(createIntBlueprint("rct", 0), mivoTypeAttributes::kOutput);
    // The stroke's width, length and colours reach the program as parameters.
    attributes.affects(s_steps, s_output);
    // fitCurves reads the path through this connection, so a change to it has to reach the output.
    attributes.affects(s_pathConnection, s_output);
}

void mivoProceduralBloodNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::compute(status, plug);
    buildCurveTexture();
    status.set(mivoStatus::kSuccess);
}

mivoTextureHolder* mivoProceduralBloodNode::textureForAttribute(const std::string& name)
{
    return name == "ctex" ? m_holder : nullptr;
}

void mivoProceduralBloodNode::fitCurves()
{
    const mivoAttributeHandle source = attribute(s_pathConnection).source();
    std::vector<mivoDependencyNode*> members;
    if (!source.isNull())
    {
        mivoStatus status;
        source.node()->members(status, members);
    }

    std::vector<mivoVector4> points;
    std::vector<float> widths;
    for (mivoDependencyNode* member : members)
    {
        mivoDagPath* path = member ? member->dagPath() : nullptr;
        // A skipped member leaves no gap. Points and widths are both added past this test, so they
        // keep matching indices, and the members on either side become neighbours.
        if (!path)
        {
            logWarning("path member without a DAG path skipped: " + (member ? member->name() : std::string()) + " (" +
                       name() + ")");
            continue;
        }
        const mivoMatrix& world = path->worldMatrix();
        // The origin with w = 1 picks up the matrix's translation, which gives the member's world
        // position.
        points.push_back(world.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
        mivoVector4 scale;
        world.getScale(scale);
        widths.push_back(scale.x);
    }

    const int32_t count = static_cast<int32_t>(points.size());
    if (count == 0)
    {
        // Without keys, bakeCurveTexels writes its fallback line instead of the path of an earlier
        // fit.
        for (mivoAnimCurve& curve : m_curves)
            curve.clearKeys();
        return;
    }

    std::vector<float> lengths(count, 0.0f);
    for (int32_t k = 1; k < count; ++k)
    {
        // w is 0, so it adds nothing to the length.
        const mivoVector4 step(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y,
                               points[k].z - points[k - 1].z, 0.0f);
        lengths[k] = lengths[k - 1] + step.length();
    }
    // The count is at least 1 here, so the index is valid. Members at x = 0, 1 and 4 give lengths
    // 0, 1 and 4, hence position times 0, 0.25 and 1, while their width times are 0, 0.5 and 1.
    const float total = lengths[count - 1];

    // Evenly spaced times, added up member by member.
    std::vector<float> evenTimes(count, 0.0f);
    // A single member has no gap to divide by; its step of 0 is not used.
    const float evenStep = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    for (int32_t k = 1; k < count; ++k)
        evenTimes[k] = evenTimes[k - 1] + evenStep;

    // With an unchanged count the keys are kept and overwritten in place, since the loop below
    // sets each one.
    for (mivoAnimCurve& curve : m_curves)
        if (curve.keyCount() != count)
        {
            curve.clearKeys();
            curve.resizeKeys(count);
        }
    for (int32_t k = 0; k < count; ++k)
    {
        // A path of no length has no arc-length times to normalise.
        const float time = total > 0.0f ? lengths[k] / total : evenTimes[k];
        *m_curves[0].key(k) = smoothKey(time, points[k].x);
        *m_curves[1].key(k) = smoothKey(time, points[k].y);
        *m_curves[2].key(k) = smoothKey(time, points[k].z);
        *m_curves[3].key(k) = smoothKey(evenTimes[k], widths[k]);
    }
    // This comes last because a smooth tangent depends on the neighbouring keys.
    for (mivoAnimCurve& curve : m_curves)
        curve.computeTangents();
}

void mivoProceduralBloodNode::bakeCurveTexels(std::vector<float>& texels)
{
    // The zero fill matters without keys: that branch sets only the third and fourth channels.
    texels.assign(4 * static_cast<size_t>(kCurveTexels), 0.0f);
    // The x curve stands for all four, because fitCurves fills and clears them together.
    const bool keyed = m_curves[0].keyCount() > 0;
    float t = 0.0f;
    for (int32_t i = 0; i < kCurveTexels; ++i)
    {
        float* texel = &texels[4 * static_cast<size_t>(i)];
        if (keyed)
        {
            for (int32_t channel = 0; channel < 4; ++channel)
                texel[channel] = m_curves[channel].evaluate(t);
        }
        else
        {
            texel[2] = t;
            texel[3] = 1.0f;
        }
        // 1024 texels have 1023 gaps, so the last texel lands on t = 1 within rounding. The 1023
        // has to follow kCurveTexels if that changes.
        t += 1.0f / 1023.0f;
    }
}

void mivoProceduralBloodNode::buildCurveTexture()
{
    fitCurves();
    auto* image = new mivoImage(m_imageName, kCurveTexels, 1, 1, 4, UNCOMPRESSED_FLOAT16, false, 1);
    std::vector<float> texels;
    bakeCurveTexels(texels);
    std::copy(texels.begin(), texels.end(), reinterpret_cast<float*>(image->levelData(0, 0)));
    // The holder is made once and then given new images, so a pointer handed out by
    // textureForAttribute stays valid across rebuilds.
    if (!m_holder)
        m_holder = new mivoTextureHolder;
    mivoStatus status;
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    m_holder->setSamplerState0(mivoSamplerState::kRepeat);
    m_holder->setSamplerState1(mivoSamplerState::kRepeat);
    m_holder->setSamplerState3(mivoSamplerState::kNearest);
    m_holder->setSamplerState4(mivoSamplerState::kNearest);
    // The texture keeps the texels.
    image->release();
}

void mivoProceduralBloodNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                 mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    // A texture that exists is kept as it is; refreshing it is compute's part.
    if (!m_holder)
        buildCurveTexture();
    if (inlineFlag)
        logError("cannot be calculated inline");

    mivoStatus read;
    int32_t steps = 0;
    attribute(s_steps).getInt(read, steps);
    // Both passes run for every pixel of the surface: a longer march takes
    // kMaxSteps samples a pass, with a warning.
    const std::string n = std::to_string(clampToLimit("steps", steps, kMaxSteps));
    const auto nameOf = [&](const mivoAttributeBlueprint* blueprint)
    { return program->samplerNameForAttribute(attribute(blueprint).attribute()); };
    const std::string ct = nameOf(s_curveTexture);
    const std::string sw = nameOf(s_strokeWidth);
    const std::string sl = nameOf(s_strokeLength);
    const std::string bg = nameOf(s_background);
    const std::string sc = nameOf(s_strokeColor);

    // The marching lines measure from objectPos, so the vertex side has to supply it.
    program->generateVertexCode("objectPos");
    const std::string r = program->newTemporary("float4");
    const std::string k = program->newTemporary("float");
    // Index 0 stays empty. 1 is the smallest distance so far, 2 the current distance, 3 the path
    // coordinate of the closest coarse sample, 4 the step, 5 the hit flag and 6 the width factor.
    std::string d[7];
    for (int32_t i = 1; i <= 6; ++i)
        d[i] = program->newTemporary("float");
    const std::string s = program->newTemporary("float4");
    const std::string sample = " tex2D( " + ct + ", float2(" + k + ", 0.0) ) ";
    // One marching pass: a sample within the width factor of the path's
    // local width is a hit.
    const std::string sampleLines = s + " = " + sample + "; \n" + d[2] + " = length( objectPos - " + s + ".xyz ); \n" +
                                    "if ( " + d[2] + " < " + d[6] + "*" + s + ".w ) { " + d[5] + " = 1.0; " + d[1] +
                                    " = " + d[2] + "; break; } \n";

    std::string code;
    code += d[6] + " = " + sw + "; \n";
    code += d[5] + " = 0.0; \n";
    // Larger than the distances expected. If no coarse sample is nearer than this, the closest
    // coordinate stays 0 and the fine pass searches around the path's start.
    code += d[1] + " = 10000;\n";
    code += k + " = 0; \n";
    code += d[3] + " = 0; \n";
    // Dividing by the count less one puts samples on both ends: 15 steps over length 1 are 1/14
    // apart, from 0 to 1.
    code += d[4] + " = " + sl + " / (" + n + "-1);\n";
    code += "for( int i = 0; i < " + n + "; ++i ) {\n";
    code += sampleLines;
    // This else joins the if that ends sampleLines, so nothing may be emitted between the two.
    code += "else if ( " + d[2] + " < " + d[1] + " ) { " + d[1] + " = " + d[2] + "; " + d[3] + " = " + k + "; } \n";
    code += k + " += " + d[4] + "; \n";
    code += "} \n";
    // The fine pass is for points the coarse pass missed; a hit has already settled the colour.
    code += "if( " + d[5] + " < 1.0 ) { \n";
    // This must precede the division below, as it needs the coarse step. The fine pass spans one
    // coarse step centred on the closest sample: with 15 steps, length 1 and the closest at 0.5,
    // it runs from about 0.464 to 0.536 in steps of 1/196.
    code += k + " = " + d[3] + " - 0.5 * " + d[4] + "; \n";
    code += d[4] + " = " + d[4] + " / (" + n + "-1); \n";
    code += "for( int i = 0; i < " + n + "; ++i ) {\n";
    code += sampleLines;
    code += d[1] + " = min( " + d[2] + ", " + d[1] + " ); \n";
    code += k + " += " + d[4] + "; \n";
    code += "} \n";
    code += "} \n";
    // The hit flag alone chooses, so the stroke has a hard edge, and either colour gets alpha 1.
    code += "if ( " + d[5] + " < 1.0 ) { \n";
    code += "\t" + r + " = half4( " + bg + ", 1.0 ); \n";
    code += "} else {\n";
    code += "\t" + r + " = half4( " + sc + ", 1 ); \n";
    code += "} \n";
    program->codeStream() << code;
    // The plug's expression is just the temporary's name, so the statements that fill it have to
    // be in the stream first.
    plug.assignExpression(status, r, program);
    status.set(mivoStatus::kSuccess);
}
