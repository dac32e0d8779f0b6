/*
 * Draws a mesh with a generated colour shader and writes the parts of that shader that deal with
 * bump, relief and translucency. On the authoring side, requests for named values append lines of
 * Cg to a vertex and a fragment program. On the drawing side the order is glBind, glGeometry,
 * glUnbind: the first evaluates the colour shader, the second runs the optional translucency
 * pre-pass and then the colour draw, the third undoes both. The front-face shader and the
 * translucency holder are shared by all nodes of the class, while the saved depth function and the
 * taken target belong to one node's draw.
 */
#include "nodes/materials/mivoNativeShaderNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// These two factors give source * alpha + destination * (1 - alpha): with alpha 0.25, a source of
// 1 over a destination of 0 leaves 0.25. The pre-pass uses kOne for both factors instead, which is
// a plain sum.
constexpr int32_t kNativeSourceAlpha = 770;
constexpr int32_t kNativeOneMinusSourceAlpha = 771;
constexpr int32_t kOne = 1;
constexpr uint32_t kClearColor = 1;
const char* const kTranslucencyTextureName = "translucencyTexture";

// The same line to the program's code, ended.
void addProgramLine(mivoShadingProgramContainer* program, const std::string& text)
{
    // A null program is skipped, and generateVertexCode relies on this in its
    // "tangentSpaceViewVector" case, where the fragment program is not tested.
    if (program)
        program->codeStream() << text << '\n';
}
} // namespace

mivoNativeShaderNode::mivoNativeShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    // Called in this constructor's body, where virtual calls on the object already reach this
    // class's overrides; from a base constructor they would not. The destructor makes the matching
    // call while that still holds.
    registerNodeType<mivoNativeShaderNode>();
    m_programPath = "shaders/native.cg";
}

mivoNativeShaderNode::~mivoNativeShaderNode()
{
    unregisterNodeType<mivoNativeShaderNode>();
}

mivoDependencyNode* mivoNativeShaderNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoNativeShaderNode(name, container);
}

void mivoNativeShaderNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_bump = attributes.add(createColorBlueprint("bump", 1.0f, 1.0f, 1.0f), mivoTypeAttributes::kNotStorable);
    s_disp = attributes.add(createColorBlueprint("disp", 1.0f, 1.0f, 1.0f), mivoTypeAttributes::kNotStorable);
    s_depthScale = attributes.add(createFloatBlueprint("ds", 0.1f));
    s_displacementBumpStrength = attributes.add(createFloatBlueprint("dbms", 0.1f));
    s_useTransparency = attributes.add(createIntBlueprint("utransp", 0));
    s_transparency = attributes.add(createColorBlueprint("transp", 0.0f, 0.0f, 0.0f));
    s_useTranslucency = attributes.add(createIntBlueprint("utransl", 0));
    s_translucency0 = attributes.add(createColorBlueprint("transl0", 0.0f, 0.0f, 0.0f));
    s_translucency1 = attributes.add(createColorBlueprint("transl1", 1.0f, 1.0f, 1.0f));
    s_translucencyScale = attributes.add(createFloatBlueprint("transls", 1.0f));
    s_frontFaces = attributes.add(createFloatBlueprint("ffaces", 0.0f), mivoTypeAttributes::kNotStorable);
    s_evl = attributes.add(createFloatBlueprint("evl", 0.0f));
    // Ties these inputs to s_colorShader, the attribute glBind reads before a draw. "utransl" has
    // to be among them because appendProgramDefines turns its value into a define, so a change
    // calls for a different program and not just a new parameter value.
    for (mivoAttributeBlueprint* input : {s_bump, s_disp, s_useTransparency, s_transparency, s_useTranslucency,
                                          s_translucency0, s_translucency1, s_translucencyScale, s_evl})
        attributes.affects(input, s_colorShader);

    // The translucency holder exists without a renderer too: authoring the
    // shader cache asks it for the sampler type of "ffaces".
    s_translucencyTexture = new mivoTextureHolder;
    // Without a renderer the method ends with s_frontFaceShader null and a holder that has no
    // target. The pre-pass tests for both cases.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    renderer->makeCurrent();
    s_frontFaceShader = renderer->createShader(nullptr, "frontFaceShader");
    // A failed load or compile is only logged and the pointer stays set. That is why the pre-pass
    // asks for the vertex and fragment programs themselves and does not go by the pointer alone.
    if (s_frontFaceShader)
    {
        if (s_frontFaceShader->load("shaders/frontFaceShader.cg", 1).failed())
            logError("error while loading frontFaceShader");
        else if (s_frontFaceShader->compile().failed())
            logError("error while linking frontFace");
    }
    mivoStatus status;
    // Only a 1 x 1 target at this point; renderTranslucencyTexture asks again with the real size
    // and format for each translucent draw.
    s_translucencyTexture->createRenderTarget(status, 1, 1, UNCOMPRESSED_FLOAT16, 4, kTranslucencyTextureName, false);
    s_translucencyTexture->setSamplerState0(mivoSamplerState::kClampToEdge);
    s_translucencyTexture->setSamplerState1(mivoSamplerState::kClampToEdge);
    s_translucencyTexture->setSamplerState2(mivoSamplerState::kClampToEdge);
    s_translucencyTexture->setSamplerState3(mivoSamplerState::kLinearMipmapNearest);
    s_translucencyTexture->setSamplerState4(mivoSamplerState::kLinear);
    renderer->restoreContext();
}

void mivoNativeShaderNode::releaseAttributes()
{
    // Each renderer deletes the shaders of its pool when it goes; the
    // class-wide ones go with the last native shader, which goes first.
    delete s_frontFaceShader;
    s_frontFaceShader = nullptr;
    delete s_translucencyTexture;
    s_translucencyTexture = nullptr;
}

void mivoNativeShaderNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoSurfaceShaderNode::compute(status, plug);
}

mivoTextureHolder* mivoNativeShaderNode::textureForAttribute(const std::string& name)
{
    // The holder is class-wide and remains this class's to delete. It stays the same object from
    // draw to draw while the texture inside it changes.
    if (name == "ffaces")
        return s_translucencyTexture;
    return mivoSurfaceShaderNode::textureForAttribute(name);
}

bool mivoNativeShaderNode::channelHasTexture(const mivoAttributeBlueprint* compound) const
{
    const mivoAttributeHandle parent = attribute(compound);
    // Looks at no more than three channels, so a fourth would not count, and one textured channel
    // is enough. The answer decides which normal and position code generateVertexCode emits.
    for (int i = 0; i < parent.numChildren() && i < 3; ++i)
        if (parent.child(i).texture())
            return true;
    return false;
}

bool mivoNativeShaderNode::hasBumpTexture() const
{
    return channelHasTexture(s_bump);
}

bool mivoNativeShaderNode::hasDisplacementTexture() const
{
    return channelHasTexture(s_disp);
}

// ---------------------------------------------------------------------------
// Code generation (the authoring side of the shader cache).

void mivoNativeShaderNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                              mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    // Only "ffaces" is handled here, since its value comes from a screen-space lookup. Every other
    // plug, and a null program, goes to the surface shader.
    if (plug.blueprint() != s_frontFaces || !program)
        return mivoSurfaceShaderNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string sampler = program->attributeParameterName(plug.attribute());
    // The lookup text below uses screenSpace, so the vertex program is asked for that value before
    // any line that reads it is written.
    if (mivoShadingProgramContainer* vertex = program->otherProgram(0))
        vertex->generateVertexCode("screenSpace");
    const std::string lookup = "tex2D(" + sampler + ",screenSpace.xy).r";
    // Inline, the whole lookup becomes the plug's expression and is repeated wherever that is
    // used. Otherwise it is fetched once into a temporary: for sampler S and temporary T the line
    // is "T=tex2D(S,screenSpace.xy).r;" and the expression is just T.
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
    }
    else
    {
        const std::string value = program->newTemporary("float");
        addProgramLine(program, value + "=" + lookup + ";");
        plug.assignExpression(status, value, program);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoNativeShaderNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoSurfaceShaderNode::appendProgramDefines(program, defines);
    // With "utransl" at 0 nothing is appended, so the template finds USE_TRANSLUCENCY undefined
    // and not defined as 0.
    if (program && (program->kind() == 0 || program->kind() == 1) && intValue(s_useTranslucency) != 0)
        defines += "USE_TRANSLUCENCY = 1;";
}

void mivoNativeShaderNode::emitDisplacementMapping(mivoShadingProgramContainer* program)
{
    // Index 0 is the vertex program and 1 the fragment program. The relief code writes to both, so
    // it gives up before emitting anything if either is absent.
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    if (!vertex || !fragment)
        return;
    // Both requests must come first: the lines below read tangentSpaceViewVector and viewVector
    // and modify worldPos. They also project the view vector while normal is still unperturbed,
    // because normal is rewritten only at the end of this method.
    program->generateVertexCode("tangentSpaceViewVector");
    program->generateVertexCode("worldPos");
    const std::string coordinate = program->interpolatedTemporary(2);
    vertex->declareVertexInput("texCoord0", 4, "TEXCOORD");
    addProgramLine(vertex, coordinate + " = texCoord0.xy;");

    // The relief texture: the first channel of "disp" with a source (or the
    // whole compound's source).
    const mivoAttributeHandle disp = attribute(s_disp);
    mivoAttributeHandle source;
    for (int i = 0; i < disp.numChildren() && i < 3 && source.isNull(); ++i)
        source = disp.child(i).source();
    // No single channel has a source, so a connection made to the compound as a whole is tried.
    if (source.isNull())
        source = disp.source();
    // The texture parameter is named after the source attribute and the tiling is looked up on its
    // node, so without them no relief code is written.
    if (source.isNull() || !source.node())
        return;

    const std::string texture = fragment->attributeParameterName(source.attribute());
    const std::string scale = fragment->attributeParameterName(attribute(s_depthScale).attribute());
    // Tiling is read from the node that supplies the texture. If it has no "ts" or "tt", the
    // literal 1.0 is used and the coordinate is unchanged on that axis.
    const mivoAttributeHandle tileS = source.node()->findAttribute("ts");
    const mivoAttributeHandle tileT = source.node()->findAttribute("tt");
    const std::string tilingS = tileS.isNull() ? "1.0" : fragment->attributeParameterName(tileS.attribute());
    const std::string tilingT = tileT.isNull() ? "1.0" : fragment->attributeParameterName(tileT.attribute());

    addProgramLine(fragment, "float2 texCoord0 = " + coordinate + ";");
    // The stepping coordinate holds the texture position in xy, the depth reached in z and the sum
    // of the steps in w. That sum builds up because the view vector gets a w of 1.
    addProgramLine(fragment, "float4 steppingCoord = float4( texCoord0, 0.0, 0.0 );");
    addProgramLine(fragment, "float4 coneSteppingViewVector = float4( tangentSpaceViewVector.xyz, 1.0 );");
    // The absolute value makes the ray go deeper whichever sign the view vector's z has. Only xy
    // is scaled by "ds", so a larger value shifts the texture more for the same depth.
    addProgramLine(fragment, "coneSteppingViewVector.z = abs(coneSteppingViewVector.z);");
    addProgramLine(fragment, "coneSteppingViewVector.xy *= " + scale + ";");
    addProgramLine(fragment, "float4 tex; float dist = length( coneSteppingViewVector.xy );");
    addProgramLine(fragment, "for( int i=0;i<10;i++ )");
    addProgramLine(fragment, "{");
    // Tiling is applied inside the lookup only. The stepped coordinate stays untiled, so the
    // texCoord0 written back after the loop can be used by other lookups with their own tiling.
    addProgramLine(fragment,
                   "\ttex = tex2D(" + texture + ", steppingCoord.xy*float2(" + tilingS + "," + tilingT + "));");
    // The height still to cover is clamped at 0, so once the ray has reached the stored height the
    // remaining passes do not move it. With height 0.8, cone ratio 0.5 and dist 0.5 the step is
    // 0.5 * 0.8 / (0.5 + 0.5) = 0.4.
    addProgramLine(fragment, "\tfloat height = saturate(tex.w - steppingCoord.z);");
    addProgramLine(fragment, "\tfloat cone_ratio = tex.z;");
    addProgramLine(fragment, "\tfloat step = (cone_ratio * height / (dist + cone_ratio));");
    addProgramLine(fragment, "\tsteppingCoord += coneSteppingViewVector * step;");
    addProgramLine(fragment, "}");
    addProgramLine(fragment, "texCoord0 = steppingCoord.xy;");
    // Moves the position along the view vector by the summed steps times the depth scale. The
    // depth below is computed from this moved position, so this line has to precede it.
    addProgramLine(fragment, "worldPos += viewVector*steppingCoord.w * " + scale + ";");

    fragment->declareUniform("mivoProjection", "float4x4");
    fragment->declareOutput("outputDepth", "float", "DEPTH");
    addProgramLine(fragment, "float w=dot(mivoProjection[3],float4(worldPos,1.0));");
    // Maps projected z from -w..w to 0..w, and the division then gives 0..1: with w = 2, a z of -2
    // gives 0, a z of 0 gives 0.5 and a z of 2 gives 1.
    addProgramLine(fragment, "float depth=0.5*(dot(mivoProjection[2],float4(worldPos,1.0))+w);");
    addProgramLine(fragment, "outputDepth=depth/w;");
    // The texture stores only x and y of the normal, packed into 0..1, and z follows from unit
    // length. A stored (0.8, 0.5) unpacks to (0.6, 0), so z is sqrt(1 - 0.36) = 0.8. This
    // overwrites the cone ratio in tex.z, which is no longer needed after the loop.
    addProgramLine(fragment, "tex.xy = 2*tex.xy - 1;");
    addProgramLine(fragment, "tex.z = sqrt(1.0 - dot(tex.xy,tex.xy));");

    // When both textures are connected the "normal" case picks relief mapping and never reaches
    // "perturbedNormal", so the bump detail has to be added here, weighted by "dbms".
    if (hasBumpTexture())
    {
        mivoStatus status;
        std::string bump;
        attribute(s_bump).outputExpression(status, bump, fragment, 0);
        const std::string unpacked = fragment->newTemporary("float3");
        addProgramLine(fragment, unpacked + "=2.0*" + bump + ".xyz-1.0;");
        addProgramLine(
            fragment,
            "tex.xyz += " + fragment->attributeParameterName(attribute(s_displacementBumpStrength).attribute()) +
                "*normalize(" + unpacked + ");");
    }
    // Turns the tangent-space normal into the space of tangent, binormal and normal. Each line
    // reads only the component of normal that it then overwrites, so no copy of the old normal is
    // needed. A tex.xyz of (0, 0, 1) leaves normal as it was.
    addProgramLine(fragment, "normal.x = dot(float3(tangent.x,binormal.x,normal.x),tex.xyz);");
    addProgramLine(fragment, "normal.y = dot(float3(tangent.y,binormal.y,normal.y),tex.xyz);");
    addProgramLine(fragment, "normal.z = dot(float3(tangent.z,binormal.z,normal.z),tex.xyz);");
    addProgramLine(fragment, "normal = normalize(normal);");
}

void mivoNativeShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    if (name == "perturbedNormal")
    {
        // Supplies the tangent and binormal that the lines below combine with normal.
        program->generateVertexCode("tangentSpace");
        if (!fragment)
            return;
        mivoStatus status;
        std::string bump;
        attribute(s_bump).outputExpression(status, bump, fragment, 0);
        const std::string unpacked = fragment->newTemporary("float3");
        // Colours run from 0 to 1 and directions from -1 to 1, so 0.5 becomes 0 and 1 becomes 1.
        addProgramLine(fragment, unpacked + "=2.0*" + bump + ".xyz-1.0;");
        addProgramLine(fragment, "normal.x = dot(float3(tangent.x,binormal.x,normal.x)," + unpacked + ".xyz);");
        addProgramLine(fragment, "normal.y = dot(float3(tangent.y,binormal.y,normal.y)," + unpacked + ".xyz);");
        addProgramLine(fragment, "normal.z = dot(float3(tangent.z,binormal.z,normal.z)," + unpacked + ".xyz);");
        addProgramLine(fragment, "normal = normalize(normal);");
    }
    else if (name == "displacementMapping")
    {
        emitDisplacementMapping(program);
    }
    else if (name == "normal")
    {
        // The surface shader's normal has to exist before either effect bends it. Relief mapping
        // takes precedence, and just one of the two is requested, so the normal is not perturbed
        // twice.
        mivoSurfaceShaderNode::generateVertexCode(name, program);
        if (hasDisplacementTexture())
            program->generateVertexCode("displacementMapping");
        else if (hasBumpTexture())
            program->generateVertexCode("perturbedNormal");
    }
    else if (name == "tangentSpaceViewVector")
    {
        // The three dot products express the view vector along tangent, binormal and normal, so
        // both requests must precede them. Looking straight along the normal gives (0, 0, 1), for
        // which relief mapping does not shift the coordinate.
        program->generateVertexCode("tangentSpace");
        program->generateVertexCode("viewVector");
        addProgramLine(fragment, "float3 tangentSpaceViewVector;");
        addProgramLine(fragment, "tangentSpaceViewVector.x = dot( viewVector, tangent );");
        addProgramLine(fragment, "tangentSpaceViewVector.y = dot( viewVector, binormal );");
        addProgramLine(fragment, "tangentSpaceViewVector.z = dot( viewVector, normal );");
        addProgramLine(fragment, "tangentSpaceViewVector = normalize( tangentSpaceViewVector );");
    }
    else if (name == "worldPos")
    {
        // The unmoved position is generated first because relief mapping adds its offset to it.
        mivoSurfaceShaderNode::generateVertexCode(name, program);
        if (hasDisplacementTexture())
            program->generateVertexCode("displacementMapping");
    }
    else if (name == "texCoord0" && hasDisplacementTexture())
    {
        program->generateVertexCode("displacementMapping");
    }
    else
    {
        mivoSurfaceShaderNode::generateVertexCode(name, program);
    }
}

// ---------------------------------------------------------------------------
// Drawing.

const mivoShaderVaryingList* mivoNativeShaderNode::vertexInputs() const
{
    // Null until there is a colour shader with a pass-0 vertex program. The list belongs to that
    // program, so callers fetch it anew and do not keep it.
    const mivoShadingProgramContainer* vertex = m_colorShader ? m_colorShader->program(0, 0) : nullptr;
    return vertex ? &vertex->varyingParameters() : nullptr;
}

mivoStatus mivoNativeShaderNode::glBind(mivoDagPath* path, int32_t)
{
    announceTentacleSurface(path);
    mivoStatus status;
    int32_t ignored = 0;
    // The attribute is read to have the colour shader evaluated before glGeometry uses it. The
    // integer is not used and the read's status is not passed on.
    attribute(s_colorShader).getInt(status, ignored);
    return mivoStatus();
}

mivoStatus mivoNativeShaderNode::glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData*,
                                            const mivoVertexStreams& streams, mivoIndexStream* indices)
{
    const mivoStatus failed(mivoStatus::kFailure);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    const mivoShaderVaryingList* inputs = vertexInputs();
    // Leaves before any state is touched and with m_depthFunctionSaved unset, so glUnbind will not
    // put back a depth function from an earlier draw.
    if (!renderer || !inputs)
        return failed;
    // Runs before the colour pass is set up because it binds a shader, streams and targets of its
    // own. A missing position stream arrives as null and the target is then just cleared.
    if (intValue(s_useTranslucency) != 0)
        renderTranslucencyTexture(findVertexStream(streams, "position"), indices);

    // Every change here is undone by glUnbind, the depth function included.
    m_savedDepthFunction = renderer->renderState().depthFunction;
    m_depthFunctionSaved = true;
    renderer->setCullFace(intValue(s_doubleSided) == 0);
    if (intValue(s_useTransparency) != 0)
        renderer->setBlendFunction(kNativeSourceAlpha, kNativeOneMinusSourceAlpha);
    if (intValue(s_testDepth) == 0)
        renderer->setDepthFunction(mivoRenderState::kOff);
    // Leaves colour writes on and turns depth writes off.
    if (intValue(s_writeDepth) == 0)
        renderer->setRenderingMask(mivoRenderState::kMaskColor, 0);

    m_colorShader->bindPass(pass);
    if (!m_colorShader->isPassValid(0))
        return failed;

    // The two lists run in parallel: entry i of one is the stream for entry i of the other. They
    // hold borrowed pointers and are emptied on each way out of the binding loop and the draw, so
    // none outlives the mesh data it points to.
    m_instancedStreams.clear();
    m_instancedInputs.clear();
    for (const auto& input : *inputs)
    {
        mivoVertexStream* stream = findVertexStream(streams, input->name());
        // One missing stream fails the whole draw. Those already bound stay bound until glUnbind,
        // which walks the same inputs in the same order and stops at the same gap.
        if (!stream)
        {
            const mivoDependencyNode* mesh = path ? path->node() : nullptr;
            logError(name() + " attribute: " + input->name() + " not found in mesh:|" +
                     (mesh ? mesh->name() : std::string()));
            m_instancedStreams.clear();
            m_instancedInputs.clear();
            return failed;
        }
        // Per-instance streams are not bound here; they are handed to drawInstanced together with
        // their inputs.
        if (stream->isInstanced())
        {
            m_instancedStreams.push_back(stream);
            m_instancedInputs.push_back(input.get());
        }
        else
        {
            stream->bind(input.get());
        }
    }
    mivoStatus drawn;
    // Without an index stream nothing is drawn and the default status is returned.
    if (indices)
    {
        indices->bind();
        drawn = indices->instanceCount() > 0 ? indices->drawInstanced(m_instancedStreams, m_instancedInputs)
                                             : indices->draw();
    }
    m_instancedStreams.clear();
    m_instancedInputs.clear();
    return drawn;
}

mivoStatus mivoNativeShaderNode::glUnbind(mivoDagPath*, int32_t pass, const mivoVertexStreams& streams,
                                          mivoIndexStream* indices)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (const mivoShaderVaryingList* inputs = vertexInputs())
        for (const auto& input : *inputs)
        {
            mivoVertexStream* stream = findVertexStream(streams, input->name());
            if (!stream)
                break;
            stream->unbind(input.get());
        }
    if (indices)
        indices->unbind();
    mivoStatus status;
    if (m_colorShader)
        status = m_colorShader->unbindPass(pass);
    if (renderer)
    {
        // Culling, blending and write mask return to fixed values, not to what glGeometry found.
        // The depth function alone is restored from a saved value, and only if glGeometry got far
        // enough to save one.
        renderer->setCullFace(true);
        renderer->setBlendFunction(mivoRenderState::kOff, mivoRenderState::kOff);
        renderer->setRenderingMask(mivoRenderState::kMaskAll, 0);
        if (m_depthFunctionSaved)
            renderer->setDepthFunction(m_savedDepthFunction);
        m_depthFunctionSaved = false;
        renderer->applyRenderState();
    }
    if (intValue(s_useTranslucency) != 0)
        releaseTranslucencyTexture();
    return status;
}

void mivoNativeShaderNode::renderTranslucencyTexture(mivoVertexStream* position, mivoIndexStream* indices)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer || !s_translucencyTexture)
        return;

    // The colour pass reads this draw's thickness only: a pool target from
    // an earlier draw has been handed back and may now be another user's
    // (a screen pass's swap target, say), so a target is taken and cleared
    // even when there is nothing to measure, and the colour pass reads zero.
    // It matches the window's colour texture; without one (a view drawn
    // into a texture of its own) the picture being drawn, in a float format
    // that keeps the signed sums.
    const mivoTextureHolder* color = services ? services->renderTexture("mivoDefaultColorTexture") : nullptr;
    if (color && !color->texture())
        color = nullptr;
    // A size of its own is needed when there is no window texture: the viewport is the first
    // guess, and the first bound target that is not a depth texture overrides it. An 800 x 600
    // viewport on a 512 x 512 target therefore gives 512 x 512.
    int32_t width = color ? color->width() : renderer->renderState().viewportWidth;
    int32_t height = color ? color->height() : renderer->renderState().viewportHeight;
    const mivoTextureFormat format =
        color ? static_cast<mivoTextureFormat>(color->textureFormat()) : UNCOMPRESSED_FLOAT16;
    const int32_t components = color ? color->textureComponents() : 4;
    if (!color)
        for (const mivoTextureHolder* target : renderer->renderTargets().targets)
            if (target && target->texture() && target->textureFormat() != UNCOMPRESSED_DEPTH16 &&
                target->textureFormat() != UNCOMPRESSED_DEPTH24)
            {
                width = target->width();
                height = target->height();
                break;
            }
    width = std::max(width, 1);
    height = std::max(height, 1);

    // The pool lends a target by its size and format alone, and once a frame
    // every target is marked free, the pictures being drawn too: those are
    // held while the pre-pass takes its own, which must never be the
    // picture its surface is drawn into (the pre-pass would clear it).
    std::vector<std::pair<mivoTexture*, bool>> held;
    const auto hold = [&held](const mivoTextureHolder* holder)
    {
        if (mivoTexture* texture = holder ? holder->texture() : nullptr)
        {
            held.emplace_back(texture, texture->inUse());
            texture->setInUse(true);
        }
    };
    hold(color);
    for (const mivoTextureHolder* target : renderer->renderTargets().targets)
        hold(target);
    mivoStatus status;
    s_translucencyTexture->createRenderTarget(status, width, height, format, components, kTranslucencyTextureName,
                                              false);
    // Undone in reverse because a texture can be held twice, as the window's colour texture and as
    // a bound target. If it was free, the entries are (free, in use); going backwards sets in use
    // and then free, which is the original state.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        it->first->setInUse(it->second);
    if (status.failed() || !s_translucencyTexture->texture())
        return;
    // Noted before any drawing, so that glUnbind can tell this draw's target from one left in the
    // holder by another.
    m_translucencyTaken = s_translucencyTexture->texture();
    // Sampler states and picture scale are set in both branches, since the shared holder would
    // otherwise keep those of an earlier draw.
    if (color)
    {
        s_translucencyTexture->setSamplerState0(color->samplerState0());
        s_translucencyTexture->setSamplerState1(color->samplerState1());
        s_translucencyTexture->setSamplerState2(color->samplerState2());
        s_translucencyTexture->setSamplerState3(color->samplerState3());
        s_translucencyTexture->setSamplerState4(color->samplerState4());
        std::copy(std::begin(color->pictureScale), std::end(color->pictureScale),
                  std::begin(s_translucencyTexture->pictureScale));
        std::copy(std::begin(color->borderColor), std::end(color->borderColor),
                  std::begin(s_translucencyTexture->borderColor));
    }
    else
    {
        // The target has no mip levels: a filter that reads them would read nothing.
        s_translucencyTexture->setSamplerState0(mivoSamplerState::kClampToEdge);
        s_translucencyTexture->setSamplerState1(mivoSamplerState::kClampToEdge);
        s_translucencyTexture->setSamplerState2(mivoSamplerState::kClampToEdge);
        s_translucencyTexture->setSamplerState3(mivoSamplerState::kLinear);
        s_translucencyTexture->setSamplerState4(mivoSamplerState::kLinear);
        s_translucencyTexture->pictureScale[0] = s_translucencyTexture->pictureScale[1] = 1.0f;
    }

    renderer->pushRenderTargets();
    renderer->pushRenderState();
    renderer->setRenderTargets(status, mivoRenderTargetSet(s_translucencyTexture, nullptr, nullptr, nullptr));
    renderer->setViewport(0, 0, s_translucencyTexture->width(), s_translucencyTexture->height());
    // Both passes add to the target with no depth test, so hidden faces count too and triangle
    // order does not matter.
    renderer->setBlendFunction(kOne, kOne);
    renderer->setDepthFunction(mivoRenderState::kOff);
    renderer->setRenderingMask(mivoRenderState::kMaskColor, 0);
    renderer->setCullFace(true);
    renderer->setFaceOrientation(mivoRenderState::kCounterClockwise);
    renderer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The state is applied before the clear because the write mask governs what a clear can
    // change.
    renderer->applyRenderState();
    renderer->clear(kClearColor);

    mivoShadingProgramContainer* vertex = s_frontFaceShader ? s_frontFaceShader->program(0, 0) : nullptr;
    mivoShadingProgramContainer* fragment = s_frontFaceShader ? s_frontFaceShader->program(1, 0) : nullptr;
    // An empty input list is ruled out because front() on it is undefined. If anything is absent
    // the target stays cleared to zero, which the colour pass reads as no thickness.
    if (position && indices && vertex && fragment && !vertex->varyingParameters().empty())
    {
        mivoShaderVaryingParameter* input = vertex->varyingParameters().front().get();
        vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                        mivoShadingProgramContainer::kMatrixUnchanged);
        s_frontFaceShader->bindPass(0);
        position->bind(input);
        indices->bind();
        // The faces toward the eye, then those away from it, both added.
        fragment->setProgramFloat("orientation", 1.0f);
        indices->draw();
        // Culling stays on while the winding is flipped, so the second draw covers the faces the
        // first one culled. The new state must be applied before that draw, and "orientation"
        // changes sign with it so the fragment program can tell the two apart.
        renderer->setFaceOrientation(mivoRenderState::kClockwise);
        renderer->applyRenderState();
        fragment->setProgramFloat("orientation", -1.0f);
        indices->draw();
        position->unbind(input);
        indices->unbind();
        s_frontFaceShader->unbindPass(0);
    }
    // Every early return lies above the pushes, so these pops match them even when no mesh was
    // drawn, and the colour pass gets its own targets and state back.
    renderer->popRenderTargets();
    renderer->popRenderState();
}

void mivoNativeShaderNode::releaseTranslucencyTexture()
{
    // The holder keeps pointing at its last target after handing it back,
    // and the pool may have lent that target to another user since: only a
    // target this draw took is this draw's to give back.
    mivoTexture* taken = std::exchange(m_translucencyTaken, nullptr);
    if (taken && s_translucencyTexture && s_translucencyTexture->texture() == taken)
        s_translucencyTexture->releaseRenderTarget();
}
