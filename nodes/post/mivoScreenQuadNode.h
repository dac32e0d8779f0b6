#pragma once

#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <string>

class mivoShader;

// The base of the nodes that draw quads over the frame through their node
// shader "sp" (never created by name): an unbounded locator whose shader is
// made with the node and loaded from the class's Cg file when its program
// is built. The overlays ("mivoClipImage", "mivoDisplayCredit") draw one
// quad in normalised device coordinates (drawScreenQuad); the screen-space
// effects run passes of their own (mivoScreenSpacePassNode). Main thread
// only.
class mivoScreenQuadNode : public mivoLocatorNode
{
public:
    ~mivoScreenQuadNode() override;

    mivoShader* shader() const { return m_shader; }

protected:
    mivoScreenQuadNode(const std::string& name, mivoNodeContainer* container);

    // Loads and compiles the node shader from `file`: false when it is not
    // built. A missing file fails without a message; a failed link is logged
    // with the node's name.
    bool loadProgram(const std::string& file);
    // The program plug's compute for the overlays: loadProgram, and the plug
    // set once the program is built. Reports success either way.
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

    mivoShader* m_shader = nullptr;
};
