/*
 * Writes the shaders of a small material and draws with them, recording each step for tests to
 * check. authorShaders must have written the files before they can be loaded; a draw then runs
 * glBind, glGeometry and glUnbind with the same pass number. glGeometry keeps the renderer's state
 * in m_saved and glUnbind restores from it, so the two go in pairs and pairs on one node must not
 * nest. The code here only adds to calls and computes, while each glGeometry starts boundStreams
 * afresh.
 */
#include "tests/support/mivoTestMaterialNode.h"

#include "core/mivoEngineServices.h"
#include "graph/mivoShaderAuthor.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

mivoTestMaterialNode::mivoTestMaterialNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    registerNodeType<mivoTestMaterialNode>();
    m_programPath = "shaders/testSurface.cg";
}

mivoTestMaterialNode::~mivoTestMaterialNode()
{
    unregisterNodeType<mivoTestMaterialNode>();
}

mivoDependencyNode* mivoTestMaterialNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTestMaterialNode(name, container);
}

namespace
{
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened fails the test without stopping it; the text returned is then
    // empty.
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::string mivoTestMaterialNode::testTemplate(const std::string& name)
{
    return readText(std::string(MIVO_TEST_SHADERS_DIR) + "/" + name);
}

std::string mivoTestMaterialNode::engineTemplate(const std::string& name)
{
    return readText(std::string(MIVO_SHADER_TEMPLATES_DIR) + "/" + name);
}

bool mivoTestMaterialNode::authorShaders(const std::string& sceneName, const std::string& colorTemplate,
                                         int32_t firstNumber)
{
    mivoShaderAuthor author(firstNumber);
    std::string error;
    // The depth shader is tried only once the colour shader is made, so error tells of the first
    // one that failed.
    const bool made = author
                          .author(this, sceneName, "sp",
                                  colorTemplate.empty() ? testTemplate("testSurface.cg") : colorTemplate, error)
                          .ok() &&
                      author.author(this, sceneName, "dsp", engineTemplate("depthShader.cg"), error).ok();
    EXPECT_TRUE(made) << error;
    // Nothing is written unless both shaders were made.
    return made && author.writeFiles("mivo");
}

void mivoTestMaterialNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    // Counted before the base class works, so a compute that fails counts too.
    ++computes[plug.name()];
    mivoSurfaceShaderNode::compute(status, plug);
}

void mivoTestMaterialNode::bindStreams(int32_t pass, const mivoVertexStreams& streams, bool bind)
{
    const mivoShadingProgramContainer* vertex = colorShader()->program(0, pass);
    if (!vertex)
        return;
    // Names are compared by hash. A stream without an input of its name is passed over, and one
    // that matches several inputs is bound to each.
    for (mivoVertexStream* stream : streams)
        for (const auto& varying : vertex->varyingParameters())
            if (varying->nameHash() == stream->nameHash())
            {
                if (bind)
                {
                    // Noted on binding only, so the list still tells what was bound after
                    // glUnbind.
                    stream->bind(varying.get());
                    boundStreams.push_back(stream->name());
                }
                else
                    stream->unbind(varying.get());
            }
}

mivoStatus mivoTestMaterialNode::glBind(mivoDagPath*, int32_t pass)
{
    calls.push_back("bind " + std::to_string(pass));
    // The order matters: the shader must exist before its pass is bound, and validity is asked
    // only after the binding.
    if (!colorShader() || colorShader()->bindPass(pass).failed() || !colorShader()->isPassValid(pass))
        return mivoStatus(mivoStatus::kFailure);
    return mivoStatus();
}

mivoStatus mivoTestMaterialNode::glGeometry(mivoDagPath*, int32_t pass, mivoSurfaceShaderData*,
                                            const mivoVertexStreams& streams, mivoIndexStream* indices)
{
    calls.push_back("geometry " + std::to_string(pass));
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    m_saved = renderer->renderState();
    // Inverting the current value changes the state whatever it was before.
    renderer->setCullFace(!m_saved.cullFace);
    renderer->setDepthFunction(513); // less
    renderer->applyRenderState();
    boundStreams.clear();
    bindStreams(pass, streams, true);
    if (onGeometry)
        onGeometry();
    // Without indices the call succeeds and draws nothing; the streams stay bound until glUnbind.
    if (!indices)
        return mivoStatus();
    indices->bind();
    // The result is kept rather than returned at once, so that the indices are unbound after a
    // failed draw too.
    const mivoStatus drawn = indices->draw();
    indices->unbind();
    return drawn;
}

mivoStatus mivoTestMaterialNode::glUnbind(mivoDagPath*, int32_t pass, const mivoVertexStreams& streams,
                                          mivoIndexStream*)
{
    calls.push_back("unbind " + std::to_string(pass));
    bindStreams(pass, streams, false);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Only these two values go back; other state changed since glGeometry stays as it is.
    renderer->setCullFace(m_saved.cullFace);
    renderer->setDepthFunction(m_saved.depthFunction);
    renderer->applyRenderState();
    return colorShader() ? colorShader()->unbindPass(pass) : mivoStatus(mivoStatus::kFailure);
}
