/*
 * Draws a quad over the whole screen, textured with a chosen rectangle of the image coordinates
 * and blended by source alpha. The attributes are created first, with the links that say which
 * inputs affect the two computed outputs. compute() then supplies the dissolve power and the
 * shading program, and drawLocator() builds the corners from the current attribute values and
 * hands them over with that program.
 */
#include "nodes/demo/mivoClipImageNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"

namespace
{
constexpr int32_t kSourceAlpha = 770;
constexpr int32_t kOneMinusSourceAlpha = 771;
constexpr uint32_t kTexturedQuad = 17;
} // namespace

mivoClipImageNode::mivoClipImageNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenQuadNode(name, container)
{
    registerNodeType<mivoClipImageNode>();
}

mivoClipImageNode::~mivoClipImageNode()
{
    unregisterNodeType<mivoClipImageNode>();
}

mivoDependencyNode* mivoClipImageNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoClipImageNode(name, container);
}

// The blueprints stored here are the keys by which the other methods read values and recognise
// plugs, so this has to run before any of them.
void mivoClipImageNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_color = attributes.add(createColorBlueprint("col", 1.0f, 1.0f, 1.0f));
    s_image = attributes.add(createColorBlueprint("aimg", 1.0f, 1.0f, 1.0f));
    s_dissolveImage = attributes.add(createColorBlueprint("diss", 1.0f, 1.0f, 1.0f));
    s_alpha = attributes.add(createFloatBlueprint("alph", 1.0f));
    s_dissolve = attributes.add(createFloatBlueprint("dslv", 0.0f));
    s_dissolveLevel = attributes.add(createFloatBlueprint("dslvl", 0.25f));
    s_dissolvePower = attributes.add(createFloatBlueprint("dslvp", 1.0f), mivoTypeAttributes::kOutput);
    s_uStart = attributes.add(createFloatBlueprint("us", 0.0f));
    s_vStart = attributes.add(createFloatBlueprint("vs", 0.0f));
    s_uEnd = attributes.add(createFloatBlueprint("ue", 1.0f));
    s_vEnd = attributes.add(createFloatBlueprint("ve", 1.0f));
    s_writeDepth = attributes.add(createIntBlueprint("wd", 0));
    s_dissolveValue = attributes.add(createFloatBlueprint("dv", 0.9f));
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    attributes.affects(s_dissolveLevel, s_dissolvePower);
    // The write-depth flag is among the program's inputs because appendProgramDefines() turns it
    // into a define, so changing it calls for another program.
    for (mivoAttributeBlueprint* input : {s_color, s_image, s_dissolveImage, s_writeDepth})
        attributes.affects(input, s_program);
    mivoDependencyNode::addRequirement("shaderModel_2_0");
}

void mivoClipImageNode::releaseAttributes()
{
    // Takes back what initializeAttributes() added; the two strings must stay the same.
    mivoDependencyNode::removeRequirement("shaderModel_2_0");
}

void mivoClipImageNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_dissolvePower)
    {
        // The power is the reciprocal of the level: the default level of 0.25 gives 4.
        plug.setFloat(status, 1.0f / floatValue(s_dissolveLevel));
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (plug.blueprint() != s_program)
        return mivoLocatorNode::compute(status, plug);

    buildProgram(status, plug, "shaders/clipImage.cg");
}

void mivoClipImageNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoLocatorNode::appendProgramDefines(program, defines);
    // Only the program of kind 1 gets the define. The closing "; " keeps it apart from whatever is
    // appended next.
    if (program->kind() == 1 && intValue(s_writeDepth) != 0)
        defines += "WRITE_DEPTH = 1; ";
}

// Fills quad with four texture coordinates in floats 0 to 15, then four positions in floats 16 to
// 31, four floats to a corner. Corner 2 therefore has its coordinate at 8 and its position at 24.
void mivoClipImageNode::buildQuad(float us, float vs, float ue, float ve, float quad[32])
{
    const float texture[4][2] = {{us, vs}, {ue, vs}, {ue, ve}, {us, ve}};
    // Both tables must list the corners in the same order. The positions always span -1 to 1, so
    // the start and end values change which part of the image is seen, not where the quad lies.
    const float position[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int corner = 0; corner < 4; ++corner)
    {
        float* coordinate = quad + corner * 4;
        float* point = quad + 16 + corner * 4;
        coordinate[0] = texture[corner][0];
        coordinate[1] = texture[corner][1];
        coordinate[2] = 0.0f;
        coordinate[3] = 1.0f;
        point[0] = position[corner][0];
        point[1] = position[corner][1];
        point[2] = 0.0f;
        point[3] = 1.0f;
    }
}

void mivoClipImageNode::drawLocator(mivoDagPath*)
{
    float quad[32];
    buildQuad(floatValue(s_uStart), floatValue(s_vStart), floatValue(s_uEnd), floatValue(s_vEnd), quad);
    // The depth flag comes from the same attribute as the WRITE_DEPTH define, which keeps the draw
    // state and the program in agreement.
    drawScreenQuad(quad, kTexturedQuad, s_program, kSourceAlpha, kOneMinusSourceAlpha, intValue(s_writeDepth) != 0);
}
