// The base versions of the shading-code operations of mivoDependencyNode:
// what every node contributes to the programs of a shader pass.

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoVector4.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoView.h"
#include "render/mivoRenderer.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"

#include <map>

namespace
{
using Container = mivoShadingProgramContainer;

// Passes the name to the program's own generateVertexCode. Emitters call it before writing a
// statement that reads the value, because the statements land in the stream in call order. A null
// program is skipped, as in the three helpers below, so emitters can be written without testing
// whether the pass has both programs.
void request(Container* program, const char* name)
{
    if (program)
        program->generateVertexCode(name);
}

void line(Container* program, const char* text)
{
    if (program)
        program->codeStream() << text << '\n';
}

// Inputs are declared with four components whatever the semantic, which is what lets position,
// normal and tangent go straight into a product with a float4x4.
void vertexInput(Container* program, const std::string& name, const char* semantic)
{
    if (program)
        program->declareVertexInput(name, 4, semantic);
}

void uniform(Container* program, const char* name, const char* type)
{
    if (program)
        program->declareUniform(name, type);
}

// outName is what the vertex code writes and inName what the fragment code reads. Emitters declare
// the pair once, through the vertex program when there is one and else through the fragment
// program.
void varying(Container* program, const char* outName, const char* inName, int32_t components)
{
    if (program)
        program->declareVarying(outName, inName, components);
}

// The values nodes may ask a program for, each emitting into V (the pass's
// vertex program), F (its fragment program) or C (the program asking).
void emitVertexWorldPos(Container*, Container* v, Container*)
{
    // The position input has to be declared first, since the statement below multiplies it. The
    // matrix gets its value in setProgramParameters, from the renderer's model-view state.
    request(v, "position");
    uniform(v, "mivoModelView", "float4x4");
    line(v, "float4 vertexWorldPos = mul(mivoModelView,position);");
}

void emitPosition(Container*, Container* v, Container*)
{
    vertexInput(v, "position", "POSITION");
}

// The normal goes through the inverse transpose so that it stays perpendicular to the surface
// under non-uniform scaling. With an affine model-view matrix, the w of the four-component input
// has no effect on the xyz kept here.
void emitNormal(Container*, Container* v, Container* f)
{
    vertexInput(v, "normal", "COLOR");
    uniform(v, "mivoModelViewIT", "float4x4");
    line(v, "outNormal\t\t= mul(mivoModelViewIT,normal).xyz;");
    varying(v ? v : f, "outNormal", "inNormal", 3);
    // Interpolating between vertices shortens unit vectors, so the fragment program normalises
    // again. The local is called normal, the name under which emitReflectedView reads it.
    line(f, "float3 normal=normalize(inNormal);");
}

void emitTangentSpace(Container* c, Container* v, Container* f)
{
    // Must come first: the vertex lines below read normal, mivoModelViewIT and outNormal, all of
    // which the normal emitter provides.
    request(c, "normal");
    vertexInput(v, "tangent", "TEXCOORD");
    varying(v ? v : f, "outTangent", "inTangent", 3);
    varying(v ? v : f, "outBinormal", "inBinormal", 3);
    line(v, "float3 binormal\t= cross(tangent.xyz,-normal.xyz);");
    line(v, "outTangent\t\t= normalize(mul(mivoModelViewIT, tangent).xyz);");
    // Crossing with the negated normal equals normal x tangent and so fixes the handedness.
    // Tangent (1,0,0) with normal (0,0,1) gives (0,1,0). This line needs outTangent from the line
    // before it.
    line(v, "outBinormal\t\t= cross(outTangent,-outNormal);");
    line(f, "float3 tangent = normalize(inTangent);");
    line(f, "float3 binormal = normalize(inBinormal);");
}

void emitWorldPos(Container* c, Container* v, Container* f)
{
    request(c, "vertexWorldPos");
    varying(v ? v : f, "outWorldPos", "worldPos", 3);
    line(v, "outWorldPos\t\t= vertexWorldPos.xyz;");
}

void emitObjectPos(Container*, Container* v, Container* f)
{
    // The line reads the position input, which must then be declared.
    request(v, "position");
    varying(v ? v : f, "outObjectPos", "objectPos", 3);
    line(v, "outObjectPos\t\t= position.xyz;");
}

// Declares the uniform in both programs and emits no statement, so vertex and fragment code can
// each read eyeVector once it has been requested from either.
void emitEyeVector(Container*, Container* v, Container* f)
{
    uniform(v, "eyeVector", "float3");
    uniform(f, "eyeVector", "float3");
}

void emitPoissonDisc(Container*, Container*, Container* f)
{
    // The 32 float2 elements must agree with the 64 floats of kPoissonDisc and with the count
    // setProgramParameters uploads.
    if (f)
        f->declareUniformArray("poissonDisc", "float2", 32);
}

void emitViewDirection(Container* c, Container*, Container*)
{
    // Goes just to the program that asked, unlike eyeVector, which is declared in both.
    uniform(c, "viewDirection", "float3");
}

void emitViewVector(Container*, Container* v, Container* f)
{
    request(v, "vertexWorldPos");
    request(v, "eyeVector");
    varying(v ? v : f, "outViewVector", "inViewVector", 3);
    // Points from the eye towards the vertex, the incident direction that reflect() expects in
    // emitReflectedView. Swapping the operands would turn the reflection round.
    line(v, "float3 viewVector = normalize(vertexWorldPos.xyz-eyeVector);");
    line(v, "outViewVector = viewVector;");
    line(f, "float3 viewVector=normalize(inViewVector);");
}

void emitProjectedVertex(Container*, Container* v, Container*)
{
    request(v, "vertexWorldPos");
    // The line reads the projection, which must then be declared.
    uniform(v, "mivoProjection", "float4x4");
    line(v, "float4 projectedVertex = mul(mivoProjection,vertexWorldPos);");
}

void emitLinearDepth(Container*, Container* v, Container* f)
{
    request(v, "projectedVertex");
    varying(v ? v : f, "linearDepth", "linearDepth", 1);
    // Takes z before the division by w. With a perspective projection this still varies linearly
    // with view depth, which z/w does not.
    line(v, "linearDepth = projectedVertex.z;");
}

void emitDepthOfField(Container* c, Container*, Container* f)
{
    request(c, "linearDepth");
    for (const char* name : {"focusDistance", "focalLength", "fStop", "focusRegionScale"})
        uniform(f, name, "float");
    line(f, "float2 depthOfField;\ndepthOfField.x = linearDepth;");
    // x holds the depth and y the amount of blur, from 0 in focus to 1. With focusDistance 10,
    // linearDepth 12, fStop 4 and focusRegionScale 2, the ratio is 2 / 8 = 0.25 and smoothstep
    // gives 0.15625.
    line(f, "depthOfField.y = smoothstep( 0.0, 1.0, abs( focusDistance - linearDepth ) / ( fStop * "
            "focusRegionScale ) );");
}

void emitPixelVelocityVector(Container*, Container* v, Container* f)
{
    request(v, "vertexWorldPos");
    uniform(v, "mivoProjection", "float4x4");
    varying(v ? v : f, "outPVV", "PVV", 2);
    line(v, "float4 vertexWorldPosLast = position;");
    line(v, "float4 vPosProjSpaceCurrent = mul(mivoProjection,vertexWorldPos);");
    line(v, "float4 vPosProjSpaceLast = mul(mivoProjection,vertexWorldPosLast);");
    line(v, "vPosProjSpaceCurrent /= vPosProjSpaceCurrent.w;");
    line(v, "vPosProjSpaceLast /= vPosProjSpaceLast.w;");
    // After the divisions by w both positions run from -1 to 1 across the screen, so halving the
    // difference makes it a fraction of the screen: x going from 0.2 to 0.6 gives 0.2.
    line(v, "outPVV = (vPosProjSpaceCurrent.xy - vPosProjSpaceLast.xy).xy * 0.5;");
}

void emitScreenSpace(Container*, Container* v, Container* f)
{
    request(v, "projectedVertex");
    varying(v ? v : f, "screenSpace", "screenSpace", 4);
    line(v, "screenSpace = projectedVertex;");
    // The division is done per fragment because a value already divided by w would not interpolate
    // correctly in perspective. A clip position with x 1, y -1 and w 2 becomes 0.75, 0.25. The
    // varying is overwritten in place except for w, so later fragment code sees the mapped
    // coordinates.
    line(f, "screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;");
}

void emitReflectedView(Container*, Container*, Container* f)
{
    // Both requests go to the fragment program before the line is written, because it reads the
    // locals normal and viewVector that those emitters define there.
    request(f, "normal");
    request(f, "viewVector");
    line(f, "float3 reflectedView=reflect(viewVector,normal);");
}

void emitShininess(Container*, Container*, Container* f)
{
    line(f, "float shininess=0.0f;");
}

using Emitter = void (*)(Container* c, Container* v, Container* f);

// The keys are the names that request() and generateVertexCode use, so a new value needs its entry
// here as well as its emitter. The table is built on the first call and shared by all nodes.
const std::map<std::string, Emitter>& emitters()
{
    static const std::map<std::string, Emitter> table{
        {"vertexWorldPos", emitVertexWorldPos},
        {"position", emitPosition},
        {"normal", emitNormal},
        {"tangentSpace", emitTangentSpace},
        {"worldPos", emitWorldPos},
        {"objectPos", emitObjectPos},
        {"eyeVector", emitEyeVector},
        {"poissonDisc", emitPoissonDisc},
        {"viewDirection", emitViewDirection},
        {"viewVector", emitViewVector},
        {"projectedVertex", emitProjectedVertex},
        {"linearDepth", emitLinearDepth},
        {"depthOfField", emitDepthOfField},
        {"pixelVelocityVector", emitPixelVelocityVector},
        {"screenSpace", emitScreenSpace},
        {"reflectedView", emitReflectedView},
        {"shininess", emitShininess},
    };
    return table;
}

// 32 x,y pairs, each component between -1 and 1. The pairs are not confined to the unit circle:
// (0.91649574, 0.8175876) lies outside it.
const float kPoissonDisc[64] = {
    -0.37956142f,  -0.23165199f, -0.4307021f,   0.34222716f,  -0.42053196f, 0.4663353f,   0.051733032f,  0.73460597f,
    0.91649574f,   0.8175876f,   0.7630918f,    0.9479615f,   -0.731792f,   0.5489974f,   0.30210322f,   0.9236462f,
    0.2501377f,    0.8843476f,   -0.00708646f,  -0.12103591f, -0.87380415f, -0.6294379f,  -0.8932436f,   -0.6782336f,
    -0.05460539f,  0.926667f,    -0.16737552f,  -0.46946985f, 0.95642513f,  -0.15601619f, -0.5792129f,   0.00041557683f,
    -0.15602022f,  -0.4446591f,  0.96219f,      0.2644637f,   0.7779196f,   -0.40730438f, 0.08733693f,   0.76482296f,
    -0.929833f,    0.30750203f,  -0.059105992f, -0.62168884f, -0.18162063f, -0.16628496f, -0.38507715f,  -0.49337134f,
    -0.014892125f, -0.71699536f, -0.16244917f,  0.94327235f,  -0.5974038f,  -0.71467364f, 0.17946807f,   -0.9479464f,
    0.97420424f,   -0.6085256f,  0.95361364f,   -0.9322654f,  -0.58751965f, -0.6401018f,  -0.029274425f, 0.89556104f,
};

mivoView* currentView()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->currentView() : nullptr;
}

// A depth-of-field setting of the current view's camera; 0 without a view
// or when the view belongs to another kind of node (a light).
float cameraFloat(mivoView* view, const char* name)
{
    mivoDependencyNode* node = view ? view->node() : nullptr;
    if (!node || !node->isOfType(kMivoCameraNodeId))
        return 0.0f;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    float value = 0.0f;
    if (!attribute.isNull())
    {
        // The status is not looked at; value starts at 0, so an attribute that is not found also
        // yields 0.
        mivoStatus status;
        attribute.getFloat(status, value);
    }
    return value;
}
} // namespace

// Gives the attribute an expression in one of three ways: a component of its compound parent's
// expression, a temporary built from its connected children, or a uniform bound to the attribute.
// The status stays at success throughout, because the results of the inner calls go into a
// separate one.
void mivoDependencyNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle attribute, Container* program,
                                            uint8_t flag)
{
    status.set(mivoStatus::kSuccess);
    if (attribute.isNull() || !program)
        return;
    mivoStatus ignored;
    const mivoAttributeHandle parent = attribute.compoundParent();
    // While the parent is generating its own code, as when the loop further down asks each child
    // for its expression, the child skips this branch. Otherwise parent and child would keep
    // asking each other.
    if (!parent.isNull() && !parent.isGeneratingCode())
    {
        // A child reads its component of the parent's expression.
        std::string expression;
        parent.outputExpression(ignored, expression, program, flag);
        static const char* const kComponents[] = {".x", ".y", ".z", ".w"};
        const int k = attribute.childIndex();
        // Child 1 of a parent whose expression is "c" becomes "c.y". An index outside 0 to 3
        // leaves the parent's whole expression.
        if (k >= 0 && k < 4)
            expression += kComponents[k];
        attribute.assignExpression(ignored, expression, program);
        return;
    }

    bool childrenDriven = false;
    if (attribute.isCompound())
        for (int i = 0; i < attribute.numChildren() && !childrenDriven; ++i)
        {
            const mivoAttributeHandle child = attribute.child(i);
            // A child driven by an animation curve does not count as connected here; if no child
            // has another kind of source, the compound goes on to the uniform below.
            childrenDriven = child.isDestination(false) && child.animCurveSource().isNull();
        }
    if (childrenDriven)
    {
        // Children connected to other nodes' outputs: the value is built in the program.
        const std::string type = shaderParameterTypeNameForAttribute(attribute.attribute());
        const std::string temporary = program->newTemporary(type);
        attribute.assignExpression(ignored, temporary, program);
        std::string line = temporary + "=" + type + "(";
        for (int i = 0; i < attribute.numChildren(); ++i)
        {
            std::string expression;
            attribute.child(i).outputExpression(ignored, expression, program, 0);
            line += (i ? "," : "") + expression;
        }
        // Written after the loop because asking a child for its expression may itself add
        // statements to the stream, and those must precede their use. Temporary "t0" of type
        // float3 with children "a", "b" and "c" gives "t0=float3(a,b,c);".
        program->codeStream() << line << ");\n";
        return;
    }

    std::string uniform;
    // A binding made now needs its uniform in the program.
    if (program->parameterNameForAttribute(attribute.attribute(), uniform).ok())
        program->declareUniform(uniform, shaderParameterTypeNameForAttribute(attribute.attribute()));
    // A name returned without success is still used as the expression but is not declared here.
    // With an empty name the attribute is assigned none.
    if (!uniform.empty())
        attribute.assignExpression(ignored, uniform, program);
}

// Appends to what the caller already has, ending each define with a semicolon. A program of kind 0
// with vendor "X" adds "VERTEX_PROFILE = 1;VENDOR_NAME = X;". Without a program the profile is
// left out and the vendor comes from the current renderer, or stays empty when there is none.
void mivoDependencyNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    if (program)
        defines += program->kind() == 0 ? "VERTEX_PROFILE = 1;" : "FRAGMENT_PROFILE = 1;";
    std::string vendor;
    if (program)
        vendor = program->vendorName();
    else if (const mivoRenderer* renderer = mivoEngineServices::currentRenderer())
        vendor = renderer->graphicsChipClass();
    defines += "VENDOR_NAME = " + vendor + ";";
}

void mivoDependencyNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (program && program->kind() == 0)
        program->generateVertexCode("vertexWorldPos");
}

// Looks the name up in the emitter table first, then tries the texture coordinate and SHcoeff
// names. Emitters may come back through the programs for the values they depend on, so the table
// must stay free of cycles.
void mivoDependencyNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    Container* vertex = program->otherProgram(0);
    Container* fragment = program->otherProgram(1);
    const auto found = emitters().find(name);
    if (found != emitters().end())
    {
        found->second(program, vertex, fragment);
        return;
    }
    if (name == "texCoord0" || name == "texCoord1")
    {
        // The interpolated temporary carries the two components across: the vertex program fills
        // it from the input, and the fragment program copies it into a local with the requested
        // name, so both sides can use the same name.
        const std::string temporary = program->interpolatedTemporary(2);
        vertexInput(vertex, name, "TEXCOORD");
        if (vertex)
            vertex->codeStream() << temporary << " = " << name << ".xy;\n";
        if (fragment)
            fragment->codeStream() << "float2 " << name << " = " << temporary << ";\n";
        return;
    }
    // Accepts exactly SHcoeff0 to SHcoeff3; SHcoeff4 or SHcoeff10 falls through to the error.
    // These are vertex inputs alone, with nothing passed on to the fragment program.
    if (name.size() == 8 && name.compare(0, 7, "SHcoeff") == 0 && name[7] >= '0' && name[7] <= '3')
    {
        vertexInput(vertex, name, "TEXCOORD");
        return;
    }
    logError("unknown shading attribute!: " + name);
}

// The names tested here must match the uniforms the emitters declare. A name that is not listed is
// left untouched and still reports success.
void mivoDependencyNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    status.set(mivoStatus::kSuccess);
    Container* program = parameter ? parameter->container() : nullptr;
    if (!program)
        return;
    const std::string& name = parameter->name();
    mivoView* view = currentView();
    if (name == "mivoModelView")
        program->setStateMatrixParameter(name, mivoRenderer::kModelView, Container::kMatrixUnchanged);
    else if (name == "mivoModelViewIT")
        program->setStateMatrixParameter(name, mivoRenderer::kModelView, Container::kMatrixInverseTransposed);
    else if (name == "mivoProjection")
        program->setStateMatrixParameter(name, mivoRenderer::kProjection, Container::kMatrixUnchanged);
    else if (name == "eyeVector")
    {
        // Without a view the eye is put at the origin, and the view direction below defaults to
        // +z. The w of 1 marks a point, the 0 there a direction.
        mivoVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
        if (view)
            view->position(position);
        program->setFloat3Parameter(name, position.x, position.y, position.z);
    }
    else if (name == "viewDirection")
    {
        mivoVector4 direction(0.0f, 0.0f, 1.0f, 0.0f);
        if (view)
            view->viewDirection(direction);
        program->setFloat3Parameter(name, direction.x, direction.y, direction.z);
    }
    else if (name == "focusDistance")
        program->setFloatParameter(name, cameraFloat(view, "fd"));
    else if (name == "focalLength")
        program->setFloatParameter(name, cameraFloat(view, "fl"));
    else if (name == "fStop")
        program->setFloatParameter(name, cameraFloat(view, "fs"));
    else if (name == "focusRegionScale")
        program->setFloatParameter(name, cameraFloat(view, "frs"));
    else if (name == "poissonDisc")
        program->setFloat2ArrayParameter(name, kPoissonDisc, 32);
}
