/*
 * Connects three float attributes to the motors of the first pad and computes nothing itself. The
 * constructor hands the attributes to the input registry, and whatever sets or feeds them decides
 * the motor values.
 */
#include "nodes/demo/mivoRumbleNode.h"

#include "core/mivoEngineServices.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoInputRegistry.h"
#include "graph/mivoTypeAttributes.h"

mivoRumbleNode::mivoRumbleNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoRumbleNode>();
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoInputRegistry* inputs = services ? services->inputs() : nullptr;
    // Leaving here still keeps the type registration made above, so the destructor's unregister
    // call has its match with or without a pad.
    if (!inputs || !inputs->hasController("pad1"))
        return;
    inputs->bindFeedback("pad1.MOTOR0", attribute(s_motor0), container);
    inputs->bindFeedback("pad1.MOTOR1", attribute(s_motor1), container);
    inputs->bindFeedback("pad1.GLITCH_MOTOR", attribute(s_glitchMotor), container);
}

mivoRumbleNode::~mivoRumbleNode()
{
    unregisterNodeType<mivoRumbleNode>();
}

mivoDependencyNode* mivoRumbleNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoRumbleNode(name, container);
}

// Stores the blueprints in the static members that the constructor uses to find each node's own
// attributes. All three motors default to 0.
void mivoRumbleNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_motor0 = attributes.add(createFloatBlueprint("m0v", 0.0f));
    s_motor1 = attributes.add(createFloatBlueprint("m1v", 0.0f));
    s_glitchMotor = attributes.add(createFloatBlueprint("gm", 0.0f));
}

// There is no output to derive, so every plug goes to the base class.
void mivoRumbleNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDependencyNode::compute(status, plug);
}
