#pragma once

#include "render/mivoShadingProgramContainer.h"

#include <map>
#include <set>
#include <string>

// A program container of the shader cache's authoring side: where the
// player's containers hand names through, this one makes the program that
// the shading-code generators of the nodes describe. Uniforms are bound to
// attributes (bindingUniformName) and declared as they are named,
// temporaries are locals of the program, expressions given to attributes are
// recorded (so that a node can read another attribute's expression), each
// vertex value is emitted once per pass, and the profile defines name the
// graphics-chip class the programs are made for. Both containers of a pass
// must be of this class. Main thread only; nothing here needs a renderer.
class mivoAuthoringProgramContainer : public mivoCgShadingProgramContainer
{
public:
    mivoAuthoringProgramContainer(mivoShaderPass* pass, int32_t kind, const std::string& vendorName);

    // The owner's code for the value, unless the pass already asked for it.
    void generateVertexCode(const std::string& name) override;
    // The binding uniform of the attribute, declared with the attribute's
    // parameter type when the binding is new.
    std::string attributeParameterName(mivoAttribute* attribute) override;
    std::string samplerNameForAttribute(mivoAttribute* attribute) override;
    // A local of this program, whatever the type; float values start at zero.
    std::string newTemporary(const std::string& type) override;
    std::string programVariable(mivoAttribute* attribute) const override;
    void setProgramVariable(mivoAttribute* attribute, const std::string& expression) override;
    bool recordsProgramVariables() const override { return true; }
    std::string vendorName() const override { return m_vendorName; }

    // True once the pass asked for the vertex value.
    bool wasRequested(const std::string& name) const;

private:
    // The record of requested values, kept by the pass's vertex container.
    std::set<std::string>& requested();

    std::string m_vendorName;
    std::set<std::string> m_requested;
    std::map<mivoAttribute*, std::string> m_variables;
    int32_t m_temporaries = 0;
};
