/*
 * Builds the shader text by which one light adds its diffuse and specular share to a material's
 * running sums, and computes the light's world position, direction and wrap scale from the node
 * graph. A contribution starts with beginContribution, which supplies the program and two
 * temporaries; the emit methods then append statements to its private stream, and endContribution
 * blends the temporaries into the sums and writes the text to the program. Integer switches are
 * read while the text is built, whereas colour, intensity and wrap settings are referenced as
 * program parameters.
 */
#include "nodes/materials/mivoLightNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

namespace
{
// The plug or its compound parent is of the blueprint.
bool isPlugOf(mivoAttributeHandle plug, const mivoAttributeBlueprint* blueprint)
{
    // Reading or writing a single component passes the child's plug, so the parent is tested too;
    // the null test keeps a plug without a compound parent from being asked for its blueprint.
    if (plug.blueprint() == blueprint)
        return true;
    const mivoAttributeHandle parent = plug.compoundParent();
    return !parent.isNull() && parent.blueprint() == blueprint;
}

void setTriple(mivoAttributeHandle triple, const mivoVector4& value)
{
    mivoStatus status;
    const float components[3] = {value.x, value.y, value.z};
    for (int i = 0; i < 3; ++i)
        triple.child(i).setFloat(status, components[i]);
}
} // namespace

mivoLightNode::mivoLightNode(const std::string& name, mivoNodeContainer* container) : mivoLocatorNode(name, container)
{
    // The setTriple call below relies on s_direction having been filled in by
    // initializeAttributes; until then the static is null.
    registerNodeType<mivoLightNode>();
    // Outside the hierarchy nothing drives "ldr" (there is no world matrix
    // to depend on): it holds the identity's direction from the start.
    setTriple(attribute(s_direction), mivoVector4(0.0f, 0.0f, -1.0f, 0.0f));
}

mivoLightNode::~mivoLightNode()
{
    unregisterNodeType<mivoLightNode>();
}

void mivoLightNode::initializeAttributes()
{
    using Flags = mivoTypeAttributes::Flags;
    mivoTypeAttributes attributes;
    s_contributionDiffuse = attributes.add(createFloat3Blueprint("lcd", 0.0f, 0.0f, 0.0f), Flags::kNotStorable);
    s_contributionSpecular = attributes.add(createFloat3Blueprint("lcs", 0.0f, 0.0f, 0.0f), Flags::kNotStorable);
    s_color = attributes.add(createColorBlueprint("lc", 1.0f, 1.0f, 1.0f));
    s_direction = attributes.add(createFloat3Blueprint("ldr", 0.0f, 0.0f, 0.0f), Flags::kOutput);
    s_position = attributes.add(createFloat3Blueprint("lps", 0.0f, 0.0f, 0.0f), Flags::kOutput);
    s_useShadowColor = attributes.add(createIntBlueprint("usc", 0));
    s_shadowColor = attributes.add(createColorBlueprint("shc", 0.0f, 0.0f, 0.0f));
    s_sumMode = attributes.add(createIntBlueprint("lso", 0));
    s_ownMode = attributes.add(createIntBlueprint("ldo", 0));
    s_wrapDiffuse = attributes.add(createIntBlueprint("udls", 0));
    s_wrapOffset = attributes.add(createFloatBlueprint("dlsc", -0.2f));
    s_wrapScale = attributes.add(createFloatBlueprint("dlscd", 0.0f), Flags::kOutput);
    s_intensity = attributes.add(createFloatBlueprint("i", 1.0f));
    s_emitDiffuse = attributes.add(createIntBlueprint("ed", 1));
    s_emitSpecular = attributes.add(createIntBlueprint("es", 1));

    // s_wm is not created here, so it must already be set when this runs. Without these two
    // entries a moved light would keep its old position and direction.
    attributes.affects(s_wm, s_direction);
    attributes.affects(s_wm, s_position);
    // The sum, own and wrap modes are baked into the generated text, so a change has to invalidate
    // the contribution. Colour and intensity reach the text as parameters and need no entry here.
    for (mivoAttributeBlueprint* input : {s_useShadowColor, s_sumMode, s_ownMode})
        attributes.affects(input, s_contributionDiffuse);
    attributes.affects(s_wrapOffset, s_wrapScale);
    for (mivoAttributeBlueprint* input : {s_wrapDiffuse, s_emitDiffuse, s_emitSpecular})
        attributes.affects(input, s_contributionDiffuse);
}

int32_t mivoLightNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    int32_t value = 0;
    attribute(blueprint).getInt(status, value);
    return value;
}

float mivoLightNode::floatValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    float value = 0.0f;
    attribute(blueprint).getFloat(status, value);
    return value;
}

// Without a DAG path the identity makes compute give position (0, 0, 0) and direction (0, 0, -1),
// matching the value set in the constructor.
mivoMatrix mivoLightNode::worldMatrix() const
{
    mivoDagPath* path = dagPath();
    return path ? path->worldMatrix() : mivoMatrix::identity;
}

void mivoLightNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    status.set(mivoStatus::kSuccess);
    if (isPlugOf(plug, s_position))
        setTriple(attribute(s_position), worldMatrix().transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f)));
    else if (isPlugOf(plug, s_direction))
        setTriple(attribute(s_direction),
                  worldMatrix().orthonormalized().transformVector(mivoVector4(0.0f, 0.0f, -1.0f, 1.0f)));
    else if (plug.blueprint() == s_wrapScale)
        // dlsc = 1 divides by zero on purpose: IEEE gives the infinity the programs then read.
        plug.setFloat(status, 1.0f / (1.0f - floatValue(s_wrapOffset)));
    else
        mivoDagNode::compute(status, plug);
    // Replaces whatever status the branches left, so the caller sees success in every case.
    status.set(mivoStatus::kSuccess);
}

// The term is spliced in without parentheses, so pass a plain name: "a+b" in mode 4 would give
// (1.0-a+b), which adds b instead of subtracting it.
std::string mivoLightNode::applyTermMode(int32_t mode, const std::string& term)
{
    switch (mode)
    {
    case 0:
        return "1.0";
    case 1:
        return "0.0";
    case 2:
        return term;
    case 3:
        return "saturate(" + term + ")";
    case 4:
        return "(1.0-" + term + ")";
    case 5:
        return "saturate(1.0-" + term + ")";
    default:
        return std::string();
    }
}

std::string mivoLightNode::parameter(mivoShadingProgramContainer* program,
                                     const mivoAttributeBlueprint* blueprint) const
{
    return program->attributeParameterName(attribute(blueprint).attribute());
}

// Follows program, shader and owning node in turn; a null link or an owner without "brdf" ends in
// 0, for which emitSpecular writes nothing.
int32_t mivoLightNode::materialBrdf(const mivoShadingProgramContainer* program)
{
    const mivoShader* shader = program ? program->shader() : nullptr;
    mivoDependencyNode* owner = shader ? shader->owner() : nullptr;
    const mivoAttributeHandle brdf = owner ? owner->findAttribute("brdf") : mivoAttributeHandle();
    int32_t value = 0;
    if (!brdf.isNull())
    {
        mivoStatus status;
        brdf.getInt(status, value);
    }
    return value;
}

// Compares the blueprint itself, so unlike isPlugOf it does not accept a component of either
// output.
bool mivoLightNode::isContributionPlug(mivoAttributeHandle plug, bool acceptSpecular) const
{
    return plug.blueprint() == s_contributionDiffuse || (acceptSpecular && plug.blueprint() == s_contributionSpecular);
}

// Must come before the emit methods, which use the program and temporary names set here.
void mivoLightNode::beginContribution(Contribution& contribution, mivoShadingProgramContainer* program) const
{
    contribution.program = program;
    contribution.diffuse = program->newTemporary("float3");
    contribution.specular = program->newTemporary("float3");
}

void mivoLightNode::emitDiffuseFactor(Contribution& contribution, const std::string& factor, const std::string& toLight,
                                      const char* wrappedAssignment) const
{
    mivoShadingProgramContainer* program = contribution.program;
    program->generateVertexCode("normal");
    std::ostringstream& code = contribution.code;
    // The wrap lets light reach past the terminator. With an offset of -0.2 the scale is 1/1.2,
    // about 0.833: a dot of 1 gives (1+0.2)*0.833 = 1, a dot of 0 gives about 0.167, and anything
    // at or below -0.2 gives 0. The factor text is repeated in three statements, so it must be a
    // bare variable name, and wrappedAssignment has to carry the assignment operator.
    if (intValue(s_wrapDiffuse) != 0)
    {
        const std::string offset = parameter(program, s_wrapOffset);
        code << factor << wrappedAssignment << "max(dot(" << toLight << ",normal)," << offset << ");\n";
        code << factor << "-=" << offset << ";\n";
        code << factor << "*=" << parameter(program, s_wrapScale) << ";\n";
    }
    else
        code << factor << "=saturate(dot(" << toLight << ",normal));\n";
}

void mivoLightNode::emitSpecular(Contribution& contribution, const std::string& toLight, const std::string& scale) const
{
    mivoShadingProgramContainer* program = contribution.program;
    program->generateVertexCode("shininess");
    const int32_t brdf = materialBrdf(program);
    const std::string lit = parameter(program, s_color) + "*" + parameter(program, s_intensity);
    if (brdf == 1)
    {
        program->generateVertexCode("reflectedView");
        contribution.code << contribution.specular << "=" << lit << "*pow(saturate(dot(" << toLight
                          << ",reflectedView)),shininess)" << scale << ";\n";
    }
    else if (brdf == 2)
    {
        // The half vector is toLight-viewVector, which suits a view vector running from the eye to
        // the surface. The text also uses "normal", which is not requested here but is by
        // emitDiffuseFactor.
        program->generateVertexCode("viewVector");
        contribution.code << contribution.specular << "=" << lit << "*pow(saturate(dot(normal,normalize(" << toLight
                          << "-viewVector))),shininess)" << scale << ";\n";
    }
}

void mivoLightNode::endContribution(mivoStatus& status, Contribution& contribution, uint8_t inlineFlag)
{
    const std::string& d = contribution.diffuse;
    const std::string& s = contribution.specular;
    const int32_t sumMode = intValue(s_sumMode);
    const int32_t ownMode = intValue(s_ownMode);
    std::ostringstream& code = contribution.code;
    // Both factors read the temporary's old value, since it is replaced only once the whole right
    // side is evaluated. Modes 0 and 0 simply add. With sum mode 4 and own mode 0, a sum of 0.5
    // and a contribution of 0.5 give (1.0-0.5)*0.5+0.5 = 0.75. As each light reads the sum left by
    // the one before, light order can matter in modes other than plain addition.
    code << d << "=" << applyTermMode(sumMode, d) << "*lightDiffuse+" << applyTermMode(ownMode, d) << "*" << d << ";\n";
    code << s << "=" << applyTermMode(sumMode, s) << "*lightSpecular+" << applyTermMode(ownMode, s) << "*" << s
         << ";\n";
    code << "lightDiffuse=" << d << ";\n";
    code << "lightSpecular=" << s << ";\n";

    // The text goes out in one piece, after the statements the emit methods requested from the
    // program. The temporaries now hold the blended sums, so those are what the two outputs'
    // expressions name.
    contribution.program->codeStream() << code.str();
    mivoStatus ignored;
    attribute(s_contributionDiffuse).assignExpression(ignored, d, contribution.program);
    attribute(s_contributionSpecular).assignExpression(ignored, s, contribution.program);
    if (inlineFlag)
        logError("cannot be calculated inline");
    status.set(mivoStatus::kSuccess);
}
