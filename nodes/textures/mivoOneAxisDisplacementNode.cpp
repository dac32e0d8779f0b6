/*
 * Bends a mesh across one axis by emitting shader text, with no vertex work on the CPU. The axis
 * number is read while the code is generated and picks the component letters, whereas centre,
 * amplitude and frequency go in as parameter names. That is why the axis alone is declared as
 * affecting the output. compute adds nothing to the base.
 */
#include "nodes/textures/mivoOneAxisDisplacementNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"

#include <ostream>

mivoOneAxisDisplacementNode::mivoOneAxisDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoDisplacementNode(name, container)
{
    registerNodeType<mivoOneAxisDisplacementNode>();
}

mivoOneAxisDisplacementNode::~mivoOneAxisDisplacementNode()
{
    unregisterNodeType<mivoOneAxisDisplacementNode>();
}

mivoDependencyNode* mivoOneAxisDisplacementNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoOneAxisDisplacementNode(name, container);
}

void mivoOneAxisDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_centre = attributes.add(createFloat3Blueprint("sc", 0.0f, 0.0f, 0.0f));
    s_axis = attributes.add(createIntBlueprint("ua", 0));
    s_amplitude = attributes.add(createFloatBlueprint("p1", 0.0f));
    s_frequency = attributes.add(createFloatBlueprint("p2", 0.0f));
    attributes.affects(s_axis, mivoDisplacementNode::s_output);
}

void mivoOneAxisDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDependencyNode::compute(status, plug);
}

void mivoOneAxisDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                           mivoShadingProgramContainer* program)
{
    // A null program becomes a null vertex program here, so the one test below covers both.
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (name != "vertexWorldPos" || !vertex)
    {
        status.set(mivoStatus::kFailure);
        return;
    }

    int32_t axis = 0;
    mivoStatus read;
    attribute(s_axis).getInt(read, axis);
    vertex->declareVertexInput("position", 4, "POSITION");
    vertex->declareUniform("mivoModelView", "float4x4");
    std::ostream& code = vertex->codeStream();
    // Emitted before the range test, so that both successful ways out leave vertexWorldPos
    // defined.
    code << "float4 vertexWorldPos = mul(mivoModelView,position);\n";
    // An axis outside 0 to 2 names no letters to bend: the mesh stays as it is.
    if (axis < 0 || axis > 2)
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    // The two tables go together by index: axis 1 bends along "y" and moves "xz".
    static const char* const kAlong[] = {"x", "y", "z"};
    static const char* const kAcross[] = {"yz", "xz", "xy"};
    const std::string a = kAlong[axis];
    const std::string b = kAcross[axis];
    const std::string s = vertex->samplerNameForAttribute(attribute(s_centre).attribute());
    const std::string p1 = vertex->samplerNameForAttribute(attribute(s_amplitude).attribute());
    const std::string p2 = vertex->samplerNameForAttribute(attribute(s_frequency).attribute());
    const std::string t = vertex->newTemporary("float");
    code << t << " = vertexWorldPos." << a << " - " << s << "." << a << ";\n";
    // The shift grows with the distance from the centre. With axis 0, centre 0, amplitude 0.5 and
    // a sine of 1, a y of 2 becomes 2 + 2 * 0.5 = 3; at the default amplitude 0 nothing moves.
    code << "vertexWorldPos." << b << " += ( vertexWorldPos." << b << " - " << s << "." << b << " ) * " << p1
         << " * sin( " << t << "*" << p2 << " );\n";
    status.set(mivoStatus::kSuccess);
}
