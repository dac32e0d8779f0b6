/*
 * Draws a credit picture as one screen quad that darkens the frame, with both a plain and a
 * rotated set of texture coordinates at each corner. drawLocator() first checks the texture
 * window, then has buildQuad() fill the vertices from the attributes, and submits them with the
 * program held by "sp". That program is built in compute() when its plug is evaluated.
 */
#include "nodes/demo/mivoDisplayCreditNode.h"

#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"

#include <utility>

namespace
{
constexpr int32_t kZero = 0;
constexpr int32_t kSourceColor = 768;
} // namespace

mivoDisplayCreditNode::mivoDisplayCreditNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenQuadNode(name, container)
{
    registerNodeType<mivoDisplayCreditNode>();
}

mivoDisplayCreditNode::~mivoDisplayCreditNode()
{
    unregisterNodeType<mivoDisplayCreditNode>();
}

mivoDependencyNode* mivoDisplayCreditNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDisplayCreditNode(name, container);
}

void mivoDisplayCreditNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_picture = attributes.add(createColorBlueprint("ictex", 1.0f, 1.0f, 1.0f));
    s_picture2 = attributes.add(createColorBlueprint("ictex2", 1.0f, 1.0f, 1.0f));
    s_dissolve = attributes.add(createFloatBlueprint("diss", 0.0f));
    s_alpha = attributes.add(createFloatBlueprint("alph", 1.0f));
    s_uStart = attributes.add(createFloatBlueprint("us", 0.0f));
    s_vStart = attributes.add(createFloatBlueprint("vs", 0.0f));
    s_uEnd = attributes.add(createFloatBlueprint("ue", 1.0f));
    s_vEnd = attributes.add(createFloatBlueprint("ve", 1.0f));
    s_lowerLeft = attributes.add(createFloat2Blueprint("v0", -1.0f, -1.0f));
    s_upperRight = attributes.add(createFloat2Blueprint("v1", 1.0f, 1.0f));
    s_angle = attributes.add(createFloatBlueprint("ra", 0.0f));
    s_centre = attributes.add(createFloat2Blueprint("rc", 0.5f, 0.5f));
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    // Only these inputs affect the program. The window, corner and rotation attributes need no
    // link to it, because buildQuad() reads them afresh at each draw.
    for (mivoAttributeBlueprint* input : {s_alpha, s_dissolve, s_picture, s_picture2})
        attributes.affects(input, s_program);
}

void mivoDisplayCreditNode::releaseAttributes() {}

void mivoDisplayCreditNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_program)
        return mivoLocatorNode::compute(status, plug);
    buildProgram(status, plug, "shaders/displayCredit.cg");
}

// Fills three blocks of four corners with four floats each: plain coordinates from 0, rotated ones
// from 16, positions from 32. The layout has to agree with kQuadFormat.
void mivoDisplayCreditNode::buildQuad(float quad[48]) const
{
    const float us = floatValue(s_uStart);
    const float vs = floatValue(s_vStart);
    const float ue = floatValue(s_uEnd);
    const float ve = floatValue(s_vEnd);
    const float window[4][2] = {{us, vs}, {ue, vs}, {ue, ve}, {us, ve}};

    // The rotation acts on a picture twice as wide as high: u doubled, turned
    // about (2 rc0, rc1), halved again.
    const float rc0 = floatValue(s_centre, 0);
    const float rc1 = floatValue(s_centre, 1);
    mivoMatrix rotation;
    rotation.translate(-2.0f * rc0, -rc1, 0.0f);
    rotation.rotateZ(floatValue(s_angle));
    rotation.translate(2.0f * rc0, rc1, 0.0f);

    const float x0 = floatValue(s_lowerLeft, 0);
    const float y0 = floatValue(s_lowerLeft, 1);
    const float x1 = floatValue(s_upperRight, 0);
    const float y1 = floatValue(s_upperRight, 1);
    // Same corner order as the window above, lower left first and then around the quad; the loop
    // pairs the two by index.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int corner = 0; corner < 4; ++corner)
    {
        float* plain = quad + corner * 4;
        float* turned = quad + 16 + corner * 4;
        float* point = quad + 32 + corner * 4;
        plain[0] = window[corner][0];
        plain[1] = window[corner][1];
        // With the default centre (0.5, 0.5) the pivot is (1, 0.5). A half turn takes the corner
        // (0, 0) to (2, 1), and halving u gives (1, 1). Without the doubling, other angles would
        // distort the picture.
        const mivoVector4 t =
            rotation.transformVector(mivoVector4(2.0f * window[corner][0], window[corner][1], 0.0f, 1.0f));
        turned[0] = t.x / 2.0f;
        turned[1] = t.y;
        point[0] = corners[corner][0];
        point[1] = corners[corner][1];
        for (float* v : {plain, turned, point})
        {
            v[2] = 0.0f;
            v[3] = 1.0f;
        }
    }
}

bool mivoDisplayCreditNode::windowWithinLimits() const
{
    const std::pair<const char*, const mivoAttributeBlueprint*> corners[] = {
        {"us", s_uStart}, {"vs", s_vStart}, {"ue", s_uEnd}, {"ve", s_vEnd}};
    bool within = true;
    // withinLimit() stands before the && so that it runs for each corner even after one has
    // failed; the other way round, the first failure would skip the remaining calls.
    for (const auto& [name, blueprint] : corners)
        within = withinLimit(name, static_cast<double>(floatValue(blueprint)), kMaxWindowCorner, -kMaxWindowCorner) &&
                 within;
    return within;
}

void mivoDisplayCreditNode::drawLocator(mivoDagPath*)
{
    // A window corner beyond the limit in either direction skips the whole draw, before a vertex
    // is built.
    if (!windowWithinLimits())
        return;
    float quad[48];
    buildQuad(quad);
    // The frame times the program's colour.
    drawScreenQuad(quad, kQuadFormat, s_program, kZero, kSourceColor, false);
}
