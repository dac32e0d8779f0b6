#pragma once

#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <string>

class mivoShader;

// The base of the overlays drawn as one quad over the frame ("mivoClipImage",
// "mivoDisplayCredit"; never created by name): an unbounded locator with the
// node shader "sp", loaded from the class's Cg file when its program plug is
// pulled, and a draw of one quad in normalised device coordinates through it.
// Main thread only.
class mivoScreenQuadNode : public mivoLocatorNode
{
public:
    ~mivoScreenQuadNode() override;

    mivoShader* shader() const { return m_shader; }

protected:
    mivoScreenQuadNode(const std::string& name, mivoNodeContainer* container);

    // The program plug's compute: loads and compiles the node shader from
    // `file`. A missing file leaves the program unbuilt without a message; a
    // failed link is logged with the node's name. Reports success either way.
    void buildProgram(mivoStatus& status, mivoAttributeHandle plug, const std::string& file);
    // Pulls `program`, then draws `quad` (vertex format `format`) through the
    // node shader with the blend factors given, the matrices the identity and
    // the orthographic square -1 to 1. Without `keepDepth` the depth test is
    // off and only colour is written. The render state is restored after.
    void drawScreenQuad(const float* quad, uint32_t format, const mivoAttributeBlueprint* program, int32_t sourceBlend,
                        int32_t destinationBlend, bool keepDepth);

    // The value of a float attribute, or of its child `child` when not negative.
    float floatValue(const mivoAttributeBlueprint* blueprint, int child = -1) const;
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;

private:
    mivoShader* m_shader = nullptr;
};
