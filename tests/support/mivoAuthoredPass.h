#pragma once

#include "graph/mivoDependencyNode.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "tests/support/mivoTestShader.h"

#include <string>

// One pass of the shader cache's authoring programs, owned by a node of the
// test: parameters and temporaries get real names and expressions given to
// attributes are recorded, so a test sees the code a node generates as the
// production builder would write it.
class mivoAuthoredPass
{
public:
    explicit mivoAuthoredPass(mivoDependencyNode* owner) : m_shader(owner, "sp")
    {
        mivoShaderPass* pass = m_shader.addPass();
        m_vertex = new mivoAuthoringProgramContainer(pass, 0, "ATI");
        pass->add(m_vertex);
        m_fragment = new mivoAuthoringProgramContainer(pass, 1, "ATI");
        pass->add(m_fragment);
    }

    mivoAuthoringProgramContainer* vertex() const { return m_vertex; }
    mivoAuthoringProgramContainer* fragment() const { return m_fragment; }

    // What the node's generateOutputCode for the plug adds to the fragment
    // program; `expression` gets what the plug stands for afterwards.
    std::string generate(mivoDependencyNode* node, const std::string& plugName, uint8_t inlineFlag,
                         std::string* expression = nullptr, mivoStatus* result = nullptr)
    {
        const std::string before = m_fragment->code();
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(plugName);
        node->generateOutputCode(status, plug, m_fragment, inlineFlag);
        if (result)
            *result = status;
        if (expression)
            *expression = m_fragment->programVariable(plug.attribute());
        return m_fragment->code().substr(before.size());
    }

    // The uniform or sampler of a node's attribute in the fragment program.
    std::string name(mivoDependencyNode* node, const std::string& attribute)
    {
        return m_fragment->samplerNameForAttribute(node->findAttribute(attribute).attribute());
    }

private:
    mivoTestShader m_shader;
    mivoAuthoringProgramContainer* m_vertex;
    mivoAuthoringProgramContainer* m_fragment;
};
