/*
 * Turns the connected colour inputs into one float4 of shader text; statements are written here
 * and no colour is blended. initializeAttributes fills static blueprint tables shared by the nodes
 * of this type, so it has to run before generateOutputCode looks its plugs up through them.
 * generateOutputCode walks the inputs by index, takes the expression of each connected one and
 * strings together what layerStatement returns. That text waits in a local string until the loop
 * is over, so it follows any statements the inputs wrote to the code stream while giving their
 * expressions.
 */
#include "nodes/textures/mivoTextureMixerNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoShadingProgramContainer.h"

#include <ostream>

mivoTextureMixerNode::mivoTextureMixerNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoTextureMixerNode>();
}

mivoTextureMixerNode::~mivoTextureMixerNode()
{
    unregisterNodeType<mivoTextureMixerNode>();
}

mivoDependencyNode* mivoTextureMixerNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTextureMixerNode(name, container);
}

void mivoTextureMixerNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    mivoAttributeBlueprint* output = createCompoundBlueprint("os");
    for (const char* channel : {"osr", "osg", "osb", "osa"})
        attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
    s_output = attributes.add(output, mivoTypeAttributes::kOutput);
    for (int32_t i = 0; i < kInputs; ++i)
    {
        // The index ends every name of a layer: layer 3 has "it3" with the channels "itr3" to
        // "ita3", the mode "bm3" and the opacity "o3".
        const std::string index = std::to_string(i);
        mivoAttributeBlueprint* input = createCompoundBlueprint("it" + index);
        for (const char* channel : {"itr", "itg", "itb", "ita"})
            attributes.addChild(input, createFloatBlueprint(channel + index, 1.0f));
        s_inputs[i] = attributes.add(input);
        s_modes[i] = attributes.add(createIntBlueprint("bm" + index, 0));
        s_opacities[i] = attributes.add(createFloatBlueprint("o" + index, 1.0f));
        attributes.affects(s_inputs[i], s_output);
        attributes.affects(s_modes[i], s_output);
        attributes.affects(s_opacities[i], s_output);
    }
}

void mivoTextureMixerNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDependencyNode::compute(status, plug);
}

bool mivoTextureMixerNode::isBlendMode(int32_t mode)
{
    return mode >= 0 && mode <= 4;
}

std::string mivoTextureMixerNode::layerStatement(const std::string& result, const std::string& layer,
                                                 const std::string& opacity, int32_t mode)
{
    // The inner lerp weighs the layer by its own alpha and the outer one by the opacity, so the
    // two multiply: alpha 0.5 at opacity 0.5 moves the result a quarter of the way to the layer.
    if (mode == 4)
        return result + "=lerp(" + result + ",lerp(" + result + "," + layer + "," + layer + ".w)," + opacity + ");";
    if (mode >= 1 && mode <= 3)
    {
        // Modes 1 to 3 index this table from 0. Mode 3 with result R, layer C and opacity O gives
        // "R=lerp(R,C-R,O);", the layer being the left operand.
        const char* const operators[] = {"*", "+", "-"};
        return result + "=lerp(" + result + "," + layer + operators[mode - 1] + result + "," + opacity + ");";
    }
    return result + "=lerp(" + result + "," + layer + "," + opacity + ");";
}

void mivoTextureMixerNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                              mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string result = program->newTemporary("float4");
    std::string code;
    bool first = true;
    for (int32_t i = 0; i < kInputs; ++i)
    {
        const mivoAttributeHandle input = attribute(s_inputs[i]);
        // An unconnected input is skipped, otherwise its default of 1.0 in every channel would lay
        // white over the result.
        if (!input.isDestination(true))
            continue;
        const std::string opacity = program->samplerNameForAttribute(attribute(s_opacities[i]).attribute());
        std::string layer;
        mivoStatus generated;
        // The inline flag is 0, which lets an input write statements of its own and return the
        // name of a temporary.
        input.outputExpression(generated, layer, program, 0);
        mivoStatus read;
        int32_t mode = 0;
        attribute(s_modes[i]).getInt(read, mode);
        if (!first && !isBlendMode(mode))
            logWarning(name() + ": \"bm" + std::to_string(i) + "\" " + std::to_string(mode) +
                       " is not a blend mode (0 to 4); the layer mixes as mode 0");
        // The first layer sets the result, whatever its mode.
        code +=
            first ? result + "=float4(" + layer + "*" + opacity + ");" : layerStatement(result, layer, opacity, mode);
        code += "\n";
        first = false;
    }
    if (first)
        code = result + "=float4(0.0,0.0,0.0,1.0);\n";
    status.set(mivoStatus::kSuccess);
    if (inlineFlag)
    {
        logError("cannot be calculated inline");
        return;
    }
    program->codeStream() << code;
    plug.assignExpression(status, result, program);
    status.set(mivoStatus::kSuccess);
}
