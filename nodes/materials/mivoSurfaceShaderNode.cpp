/*
 * Provides the shared behaviour of materials: it declares their attributes, builds their colour
 * and depth shaders on demand, and generates the code those shaders share. Changes flow through
 * the attribute relations: an input dirties a shader attribute, compute reloads that shader, and a
 * dirtied colour shader in turn dirties the attribute that discards the meshes' shader data.
 * During generation, defines, varyings and vertex-code requests are answered here, with a
 * connected displacement node asked first for the latter. Light inputs are dynamic attributes
 * whose index is parsed from their name. Depth drawing uses the depth shader alone and needs a
 * current renderer.
 */
#include "nodes/materials/mivoSurfaceShaderNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoMesh.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "nodes/textures/mivoDisplacementNode.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTangentVertexAttribute.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace
{
using Flags = mivoTypeAttributes::Flags;

// The types a drawn tentacle is told to its displacement by.
constexpr int32_t kTentacleSurfaceTypeId = kMivoEngineTypeIdBase + 57;
constexpr int32_t kTentacleDisplacementTypeId = kMivoEngineTypeIdBase + 90;

// The leading digits of the text as a number, 0 without any.
int32_t leadingInteger(const std::string& text)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        at = 1;
    // The 64-bit accumulator lets the loop stop one digit after passing the 32-bit maximum without
    // overflowing. For "4294967296" it ends at that value and the result is clamped to 2147483647,
    // while "12ab" stops at the letter and gives 12.
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < INT32_MAX; ++at)
        value = value * 10 + (text[at] - '0');
    return static_cast<int32_t>(negative ? -value : std::min<int64_t>(value, INT32_MAX));
}

bool isDepthShader(const mivoShadingProgramContainer* program)
{
    // The name compared is the one the constructor gives the depth shader, so the two strings have
    // to change together. A null program or shader counts as not being the depth shader.
    const mivoShader* shader = program ? program->shader() : nullptr;
    return shader && shader->name() == "dsp";
}
} // namespace

mivoSurfaceShaderNode::mivoSurfaceShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoSurfaceShaderNode>();
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        // The renderer's context is made current before the shaders are created and restored
        // afterwards, so both creations have to stay between these two calls.
        renderer->makeCurrent();
        m_colorShader = renderer->createShader(this, "sp");
        m_depthShader = renderer->createShader(this, "dsp");
        renderer->restoreContext();
    }
}

mivoSurfaceShaderNode::~mivoSurfaceShaderNode()
{
    // Deleting null is harmless, which covers a node built without a renderer and one whose
    // Fresnel texture was never computed.
    delete m_fresnelTexture;
    delete m_colorShader;
    delete m_depthShader;
    unregisterNodeType<mivoSurfaceShaderNode>();
}

void mivoSurfaceShaderNode::initializeAttributes()
{
    // Both shader attributes and the vertex data reset carry these flags: they are results that
    // compute produces, not values to be set.
    const uint32_t computed = mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural;
    mivoTypeAttributes attributes;
    s_colorShader = attributes.add(createIntBlueprint("sp", 0), computed);
    s_depthShader = attributes.add(createIntBlueprint("dsp", 0), computed);
    s_brdf = attributes.add(createIntBlueprint("brdf", 0));
    s_color = attributes.add(createColorBlueprint("col", 0.5f, 0.5f, 0.5f));
    s_ambientColor = attributes.add(createColorBlueprint("acol", 0.0f, 0.0f, 0.0f));
    s_incandescence = attributes.add(createColorBlueprint("inc", 0.0f, 0.0f, 0.0f));
    s_diffuse = attributes.add(createColorBlueprint("diff", 0.8f, 0.8f, 0.8f));
    s_shininess = attributes.add(createFloatBlueprint("shin", 20.0f));
    s_fresnelSelector = attributes.add(createIntBlueprint("frcf", 0));
    s_fresnelTextureAttribute = attributes.add(createIntBlueprint("ftex", 0), mivoTypeAttributes::kOutput);
    s_toneMapping = attributes.add(createIntBlueprint("tnm", 0));
    s_middleGrey = attributes.add(createFloatBlueprint("mdlg", 1.0f));
    s_maxWhite = attributes.add(createFloatBlueprint("maxw", 1.0f));
    s_doubleSided = attributes.add(createIntBlueprint("dsd", 0));
    s_writeDepth = attributes.add(createIntBlueprint("wd", 1));
    s_testDepth = attributes.add(createIntBlueprint("td", 1));
    s_writeRendererData = attributes.add(createIntBlueprint("wdof", 0));
    s_outColor = attributes.add(createColorBlueprint("oc", 1.0f, 1.0f, 1.0f), mivoTypeAttributes::kOutput);
    s_vertexAttributeReset = attributes.add(createColorBlueprint("vac", 1.0f, 1.0f, 1.0f), computed);
    s_specular = attributes.add(createColorBlueprint("spec", 0.5f, 0.5f, 0.5f));
    s_reflectedColor = attributes.add(createColorBlueprint("refl", 0.0f, 0.0f, 0.0f));
    s_reflectivity = attributes.add(createFloatBlueprint("refv", 0.5f));
    s_displacement = attributes.add(createIntBlueprint("dsc", 0), mivoTypeAttributes::kNotStorable);
    s_displaceShadows = attributes.add(createIntBlueprint("dispsh", 0));

    attributes.affects(s_fresnelSelector, s_fresnelTextureAttribute);
    // Shader data kept by the meshes belongs to the previous program, so a changed colour shader
    // also triggers its removal through resetMeshShaderData.
    attributes.affects(s_colorShader, s_vertexAttributeReset);
    // The tone-mapping values "mdlg" and "maxw" and the depth test "td" are not in this list, so
    // changing them does not dirty the colour shader through these relations.
    for (mivoAttributeBlueprint* input : {s_brdf, s_color, s_ambientColor, s_incandescence, s_diffuse, s_shininess,
                                          s_fresnelSelector, s_toneMapping, s_writeDepth, s_writeRendererData,
                                          s_doubleSided, s_specular, s_reflectedColor, s_reflectivity, s_displacement})
        attributes.affects(input, s_colorShader);
    // The depth shader depends on displacement only: whether shadows are displaced, and which node
    // is connected.
    attributes.affects(s_displaceShadows, s_depthShader);
    attributes.affects(s_displacement, s_depthShader);

    addRequirement("shaderModel_2_0");
    addRequirement("floatingPointTexture");
}

void mivoSurfaceShaderNode::releaseAttributes()
{
    // Takes back the two requirements that initializeAttributes added; a requirement added there
    // needs its counterpart here.
    removeRequirement("shaderModel_2_0");
    removeRequirement("floatingPointTexture");
}

int32_t mivoSurfaceShaderNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    // Starting from 0 gives callers a defined value if the read leaves it untouched, since the
    // status is not passed on.
    int32_t value = 0;
    attribute(blueprint).getInt(status, value);
    return value;
}

mivoDependencyNode* mivoSurfaceShaderNode::displacementSource() const
{
    const mivoAttributeHandle source = attribute(s_displacement).source();
    return source.isNull() ? nullptr : source.node();
}

void mivoSurfaceShaderNode::announceTentacleSurface(mivoDagPath* path)
{
    mivoDependencyNode* surface = path ? path->node() : nullptr;
    mivoDependencyNode* displacement = displacementSource();
    // Both type checks have to pass before the cast, because any kind of node can be connected to
    // "dsc" and only the tentacle displacement is told about its surface.
    if (surface && displacement && surface->isOfType(kTentacleSurfaceTypeId) &&
        displacement->isOfType(kTentacleDisplacementTypeId))
        static_cast<mivoDisplacementNode*>(displacement)->setDrawnSurface(surface);
}

void mivoSurfaceShaderNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    // Blueprints are compared by pointer, so this one function serves every instance of the type.
    // The four helpers report no status, hence the unconditional success below.
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint == s_colorShader)
        loadColorShader();
    else if (blueprint == s_depthShader)
        loadDepthShader();
    else if (blueprint == s_fresnelTextureAttribute)
        buildFresnelTexture();
    else if (blueprint == s_vertexAttributeReset)
        resetMeshShaderData();
    else
        return mivoDependencyNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
}

void mivoSurfaceShaderNode::loadColorShader()
{
    // A missing description is logged by the load (naming the file) and
    // leaves the shader without passes: the meshes then draw nothing.
    if (!m_colorShader || m_colorShader->load(m_programPath, 1).failed())
        return;
    if (m_colorShader->compile().failed())
        logError("error while linking program for: " + name());
}

void mivoSurfaceShaderNode::loadDepthShader()
{
    if (!m_depthShader)
        return;
    // Unlike the colour shader, the depth shader comes from one fixed description shared by all
    // materials.
    if (m_depthShader->load("shaders/depthShader.cg", 1).failed())
    {
        logError("error while loading depthShader");
        return;
    }
    if (m_depthShader->compile().failed())
        logError("error while linking depthShader");
}

float mivoSurfaceShaderNode::indexOfRefraction(int32_t selector)
{
    static const float kIndices[20] = {0.0f,  1.333f, 1.31f, 1.36f, 1.43f, 1.469f, 1.47f, 1.478f, 1.51f,  1.515f,
                                       1.52f, 1.54f,  1.54f, 1.62f, 1.8f,  1.923f, 2.14f, 2.417f, 2.907f, 3.5f};
    // The range check comes before the array access. Selector 1 gives 1.333 and 17 gives 2.417,
    // while -1 or 20 falls back to 1.333.
    return selector >= 0 && selector < 20 ? kIndices[selector] : 1.333f;
}

mivoSurfaceShaderNode::FresnelRamp mivoSurfaceShaderNode::fresnelRamp(int32_t selector)
{
    // The empty braces zero all 512 bytes, which the early return below relies on for the texels
    // it does not set.
    FresnelRamp ramp{};
    const float n = indexOfRefraction(selector);
    if (n == 0.0f)
    {
        // No refraction index: every ray but the normal one would refract at
        // asin of infinity. The ramp is all reflection at the normal and
        // none elsewhere; programs without the Fresnel define never read it.
        ramp[0] = 255;
        return ramp;
    }
    for (int32_t i = 0; i < kFresnelTexels; ++i)
    {
        // The texel number maps to a cosine from 0 to 1. Capping it at 0.99 keeps the angle away
        // from zero, where both quotients below would be 0/0; texels 506 to 511 therefore share
        // one value.
        const float c = std::min(static_cast<float>(i) / 511.0f, 0.99f);
        const float incident = std::acos(c);
        // Snell's law: the sine of the refracted angle is the incident sine divided by the index.
        const float refracted = std::asin(std::sin(incident) / n);
        float reflectance;
        if (c <= 0.001f)
        {
            const float r = (n - 1.0f) / (n + 1.0f);
            reflectance = r * r;
        }
        else
        {
            // These are the Fresnel amplitudes for the two polarizations; averaging their squares
            // gives the reflectance of unpolarized light. For index 1.333 at the capped cosine
            // 0.99 the average is about 0.0204, which scales to 5.2 and is stored as 5.
            const float s = std::sin(incident - refracted) / std::sin(incident + refracted);
            const float t = std::tan(incident - refracted) / std::tan(incident + refracted);
            reflectance = 0.5f * (s * s + t * t);
        }
        // Total reflection (n below 1) would leave the range: bytes stay in it.
        const float scaled = reflectance * 255.0f;
        // An arcsine outside its domain yields NaN, for which this comparison is false, so 0 is
        // stored. Converting NaN or a value beyond the byte range directly would be undefined.
        ramp[i] = scaled >= 0.0f ? static_cast<uint8_t>(std::min(scaled, 255.0f)) : 0;
    }
    return ramp;
}

void mivoSurfaceShaderNode::buildFresnelTexture()
{
    const int32_t selector = intValue(s_fresnelSelector);
    // The image is one row of 512 single-byte texels, matching the size of the ramp copied into
    // it. The selector is part of the name, so different ramps get different names.
    mivoImage* image = new mivoImage("/internalImages/fresnelImageType" + std::to_string(selector), kFresnelTexels, 1,
                                     1, 1, UNCOMPRESSED_BYTES, false, 1);
    const FresnelRamp ramp = fresnelRamp(selector);
    std::copy(ramp.begin(), ramp.end(), image->levelData(0, 0));
    // The holder is created once and reused for later selectors, so pointers handed out by
    // textureForAttribute stay valid until the node is destroyed.
    if (!m_fresnelTexture)
        m_fresnelTexture = new mivoTextureHolder;
    mivoStatus status;
    m_fresnelTexture->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    // Clamping makes a negative cosine, from a surface facing away, read the first texel instead
    // of wrapping round to the other end of the ramp.
    m_fresnelTexture->setSamplerState0(mivoSamplerState::kClampToEdge);
    m_fresnelTexture->setSamplerState1(mivoSamplerState::kClampToEdge);
    m_fresnelTexture->setSamplerState2(mivoSamplerState::kClampToEdge);
    m_fresnelTexture->setSamplerState3(mivoSamplerState::kLinear);
    m_fresnelTexture->setSamplerState4(mivoSamplerState::kLinear);
    // Gives up this method's hold on the image, which must wait until the holder has been given
    // it.
    image->release();
}

std::vector<mivoMesh*> mivoSurfaceShaderNode::memberMeshes() const
{
    std::vector<mivoMesh*> meshes;
    const mivoAttributeHandle output = attribute(s_outColor);
    // Walks two levels: from the output colour to the connected engines, then to the members of
    // each engine. Members without a mesh are skipped, and duplicates are kept, so a mesh reported
    // by two engines appears twice.
    for (int d = 0; d < output.numDestinations(); ++d)
    {
        mivoDependencyNode* engine = output.destination(d).node();
        if (!engine)
            continue;
        mivoStatus status;
        std::vector<mivoDependencyNode*> members;
        engine->members(status, members);
        for (mivoDependencyNode* member : members)
            if (mivoMesh* mesh = member ? member->outputMesh() : nullptr)
                meshes.push_back(mesh);
    }
    return meshes;
}

void mivoSurfaceShaderNode::resetMeshShaderData()
{
    for (mivoMesh* mesh : memberMeshes())
        mesh->deleteShaderData();
}

void mivoSurfaceShaderNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle plug,
                                           std::vector<mivoAttributeHandle>& plugs)
{
    status.set(mivoStatus::kSuccess);
    // Only the diffuse light input is looked for, because it is the one that generateLighting
    // follows to emit a light's code.
    if (plug.name().find("lcd") != std::string::npos)
        plugs.push_back(attribute(s_colorShader));
}

int32_t mivoSurfaceShaderNode::numberOfLights()
{
    int32_t lights = 0;
    for (mivoAttribute* dynamic : dynamicAttributes())
    {
        const std::string& shortName = mivoAttributeHandle(dynamic).name();
        if (shortName.find("lcd") == std::string::npos)
            continue;
        // The digits after the three-letter prefix are put back behind "lcd" and looked up again,
        // so a name that merely contains those letters counts only if the rebuilt input exists and
        // is connected.
        const std::string index = shortName.size() > 3 ? shortName.substr(3) : std::string();
        const mivoAttributeHandle input = findAttribute("lcd" + index);
        if (input.isNull() || input.source().isNull())
            continue;
        // The index is read from a name a scene wrote: one beyond the cap
        // counts no light.
        const int32_t light = leadingInteger(index);
        // With "lcd0" and "lcd2" connected in that order the result is 3: the count comes from the
        // index, so the gap at 1 is included.
        if (withinLimit(shortName, int64_t{light}, kMaxLights - 1))
            lights = light + 1;
    }
    return lights;
}

mivoTextureHolder* mivoSurfaceShaderNode::textureForAttribute(const std::string& name)
{
    return name == "ftex" ? m_fresnelTexture : nullptr;
}

void mivoSurfaceShaderNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    // The generic path still runs when the displacement node reports a failure, so a parameter it
    // does not handle is set by the base.
    if (mivoDependencyNode* displacement = displacementSource())
    {
        displacement->setProgramParameters(status, parameter);
        if (status.ok())
            return;
    }
    mivoDependencyNode::setProgramParameters(status, parameter);
}

void mivoSurfaceShaderNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                               mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_fresnelTextureAttribute || !program)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    // The lookup needs a normal and a view vector, so both are requested before the expression
    // that names them is placed. The normal is requested through the vertex program, if there is
    // one.
    const std::string sampler = program->attributeParameterName(plug.attribute());
    if (mivoShadingProgramContainer* vertex = program->otherProgram(0))
        vertex->generateVertexCode("normal");
    program->generateVertexCode("viewVector");
    // The view vector is negated to point towards the eye: a surface seen head-on gives 1 and
    // reads the end of the ramp, an edge-on one gives 0 and reads its start.
    const std::string lookup = "tex2D(" + sampler + ",float2(dot(normal,-viewVector),0.0f)).r";
    // Inline use places the whole lookup in the consumer's expression; otherwise it is stored in a
    // temporary, so repeated uses sample the texture once.
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
    }
    else
    {
        const std::string value = program->newTemporary("float");
        program->codeStream() << value << "=" << lookup << ";\n";
        plug.assignExpression(status, value, program);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoSurfaceShaderNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoDependencyNode::appendProgramDefines(program, defines);
    if (!program)
        return;
    // Kind 0 is the vertex program, which needs only the shadow displacement switch; the defines
    // further down go to the fragment program.
    if (program->kind() == 0)
    {
        if (intValue(s_displaceShadows) == 1)
            defines += "DISPLACE_SHADOWS = 1;";
        return;
    }
    // The define holds the highest light index, not the count: three lights give 2, and no light
    // gives -1.
    defines += "NUMBER_OF_LIGHTS = " + std::to_string(numberOfLights() - 1) + ";";
    if (intValue(s_fresnelSelector) != 0)
        defines += "USE_FRESNEL = 1;";
    static const char* const kBrdfs[] = {"lambert", "phong", "blinn", "kajiya_kay"};
    const int32_t brdf = intValue(s_brdf);
    // A value outside the table adds no BRDF define at all, and the check also guards the array
    // access. Value 2, for example, selects "blinn".
    if (brdf >= 0 && brdf < 4)
        defines += std::string("BRDF = \"") + kBrdfs[brdf] + "\";";
    if (intValue(s_toneMapping) != 0)
        defines += "USE_TONE_MAPPING = 1;";
    if (intValue(s_writeRendererData) != 0)
        defines += "WRITE_RENDERER_DATA = 1;";
}

void mivoSurfaceShaderNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    const bool depth = isDepthShader(program);
    // The choice has to match the depth code in generateVertexCode: plain "position" is multiplied
    // by the full matrix there, while "vertexWorldPos" is multiplied by the projection alone.
    if (program->kind() == 0)
        program->generateVertexCode(depth && intValue(s_displaceShadows) != 1 ? "position" : "vertexWorldPos");
    else if (depth)
        program->generateVertexCode("linearDepthForShadowMapping");
    else if (intValue(s_writeRendererData) != 0)
        program->generateVertexCode("depthOfField");
}

void mivoSurfaceShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    // The displacement node gets the first chance at every name, including those handled below.
    // The type check makes the cast valid, and a status that is not ok lets the request continue
    // here.
    if (mivoDependencyNode* displacement = displacementSource();
        displacement && displacement->isOfType(mivoDisplacementNode::kTypeId))
    {
        mivoStatus handled;
        static_cast<mivoDisplacementNode*>(displacement)->generateDisplacementCode(handled, name, program);
        if (handled.ok())
            return;
    }
    if (name == "shininess")
    {
        // The request arrives through one program but the declaration is written to the fragment
        // program, as it is for "lighting" below.
        if (mivoShadingProgramContainer* fragment = program->otherProgram(1))
            fragment->codeStream() << "float shininess="
                                   << fragment->attributeParameterName(attribute(s_shininess).attribute()) << ";\n";
        return;
    }
    if (name == "lighting")
    {
        generateLighting(program->otherProgram(1));
        return;
    }
    if (name == "linearDepthForShadowMapping")
    {
        mivoShadingProgramContainer* vertex = program->otherProgram(0);
        if (!vertex)
            return;
        // The varying is declared before the line that assigns it, and outPosition is written
        // before its z is read.
        vertex->declareVarying(name, name, 1);
        if (intValue(s_displaceShadows) == 1)
        {
            vertex->declareUniform("mivoProjection", "float4x4");
            vertex->codeStream() << "outPosition = mul( mivoProjection, vertexWorldPos );\n";
        }
        else
        {
            vertex->declareUniform("mivoModelViewProjection", "float4x4");
            vertex->codeStream() << "outPosition = mul( mivoModelViewProjection, position );\n";
        }
        // This is z before the division by w, so under a perspective projection it varies linearly
        // with distance from the eye, which the divided depth would not.
        vertex->codeStream() << "linearDepthForShadowMapping = outPosition.z;\n";
        return;
    }
    mivoDependencyNode::generateVertexCode(name, program);
}

void mivoSurfaceShaderNode::generateLighting(mivoShadingProgramContainer* fragment)
{
    if (!fragment)
        return;
    // The sums are declared even when no light is connected, so code that reads them still finds
    // them, at zero.
    fragment->codeStream() << "float3 lightDiffuse=float3(0.0,0.0,0.0);\n"
                           << "float3 lightSpecular=float3(0.0,0.0,0.0);\n";
    // Lights in the order of their inputs, each adding to the two sums.
    for (mivoAttribute* dynamic : dynamicAttributes())
    {
        // The name has to begin with "lcd", which also guarantees that substr(3) cannot throw. A
        // bare "lcd" parses as index 0.
        const mivoAttributeHandle input(dynamic);
        if (input.name().rfind("lcd", 0) != 0 || input.source().isNull() ||
            !withinLimit(input.name(), int64_t{leadingInteger(input.name().substr(3))}, kMaxLights - 1))
            continue;
        mivoStatus status;
        std::string expression;
        // The returned expression is not used; the call is made for the code that the connected
        // light adds to the fragment program.
        input.outputExpression(status, expression, fragment, 0);
    }
}

mivoSurfaceShaderData* mivoSurfaceShaderNode::createShaderData(const mivoVertexStreams&)
{
    return new mivoSurfaceShaderData(this);
}

mivoVertexAttribute* mivoSurfaceShaderNode::createVertexAttribute(mivoDagPath*, const std::string& streamName)
{
    return streamName == "tangent" ? new mivoTangentVertexAttribute : nullptr;
}

mivoStatus mivoSurfaceShaderNode::drawDepthGeometry(mivoDagPath* path, const mivoVertexStreams& streams,
                                                    mivoIndexStream* indices)
{
    const mivoStatus failed(mivoStatus::kFailure);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Pass 0, program 0 is the vertex program, whose inputs are matched with the mesh streams
    // below. A node built without a renderer has no depth shader and fails here.
    mivoShadingProgramContainer* vertex = m_depthShader ? m_depthShader->program(0, 0) : nullptr;
    if (!renderer || !vertex)
        return failed;
    // The displacement node is told which surface is being drawn before the matrix is set and the
    // pass is bound.
    announceTentacleSurface(path);
    vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                    mivoShadingProgramContainer::kMatrixUnchanged);
    m_depthShader->bindPass(0);
    renderer->setCullFace(true);
    if (!m_depthShader->isPassValid(0))
        return failed;

    mivoVertexStream* position = findVertexStream(streams, "position");
    // Only the first vertex input is bound, and the position stream is what it receives. If either
    // is missing, the pass is unbound again before the failure is returned.
    const mivoShaderVaryingList& inputs = vertex->varyingParameters();
    if (!position || inputs.empty())
    {
        const mivoDependencyNode* mesh = path ? path->node() : nullptr;
        logError(name() + " failed to find position attribute for depth shader in mesh: |" +
                 (mesh ? mesh->name() : std::string()));
        m_depthShader->unbindPass(0);
        return failed;
    }
    position->bind(inputs.front().get());
    // Without indices nothing is drawn, yet the stream and the pass are still unbound and the
    // function returns normally.
    if (indices)
    {
        indices->bind();
        indices->draw();
        indices->unbind();
    }
    position->unbind(inputs.front().get());
    m_depthShader->unbindPass(0);
    renderer->setRenderingMask(mivoRenderState::kMaskAll, 0);
    return mivoStatus();
}
