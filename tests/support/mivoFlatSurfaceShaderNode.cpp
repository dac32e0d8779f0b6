/*
 * Draws meshes in one flat colour through a shader whose files the tests write themselves.
 * writeShaderCache must have put those files under the working directory before compute, asked for
 * "sp", loads and compiles them. A draw then goes through glBind, glGeometry and glUnbind with the
 * same pass and streams, and the counters and stream names tell a test what happened. These three
 * use the colour shader without a null check, so the application needs a renderer when the node is
 * constructed.
 */
#include "tests/support/mivoFlatSurfaceShaderNode.h"

#include "app/mivoBaseApp.h"
#include "graph/mivoAttributeBlueprint.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <filesystem>
#include <fstream>

namespace
{
void writeText(const std::string& path, const std::string& text)
{
    // An ofstream does not create missing folders, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

mivoFlatSurfaceShaderNode::mivoFlatSurfaceShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    registerNodeType(kTypeId);
    // The colour shader is a static one in place of the node's own.
    delete m_colorShader;
    // Without a renderer the pointer stays null, which compute checks for, instead of pointing at
    // the deleted shader.
    m_colorShader = nullptr;
    if (mivoRenderer* renderer = mivoBaseApp::instance()->renderer())
        m_colorShader = renderer->createShader(nullptr, "testSurfaceShader");
}

mivoFlatSurfaceShaderNode::~mivoFlatSurfaceShaderNode()
{
    unregisterNodeType(kTypeId);
}

void mivoFlatSurfaceShaderNode::writeShaderCache()
{
    // The number 9901 is also the stem of both program file names below, so change it everywhere
    // together.
    writeText("mivo/staticShaders/testSurfaceShader.shd", "1\n0\n9901\n0\n9901\n");
    writeText("mivo/compiledShaders/9901.vs",
              "void main(float4 position : POSITION, uniform float4x4 mivoModelViewProjection,\n"
              "          out float4 oPosition : POSITION)\n"
              "{\n"
              "    oPosition = mul(mivoModelViewProjection, position);\n"
              "}\n");
    writeText("mivo/compiledShaders/9901.fs", "float4 main(uniform float4 flatColor) : COLOR\n"
                                              "{\n"
                                              "    return flatColor;\n"
                                              "}\n");
}

void mivoFlatSurfaceShaderNode::initializeAttributes()
{
    mivoStatus status;
    // The program a real shader node would reload "sp" for.
    mivoAttributeBlueprint* program = createIntBlueprint("prg", 0);
    program->setStorable(status, false);
    addAttribute(status, program);
    attributeAffects(status, program, s_colorShader);
}

void mivoFlatSurfaceShaderNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    // Only "sp" is handled here; the base class computes every other attribute.
    if (attribute.name() != "sp")
        return mivoSurfaceShaderNode::compute(status, attribute);
    if (m_colorShader != nullptr)
    {
        m_colorShader->load("shaders/testSurfaceShader.cg", 1);
        m_colorShader->compile();
    }
    // Success is also the answer when there is no shader to load.
    status.set(mivoStatus::kSuccess);
}

mivoStatus mivoFlatSurfaceShaderNode::glBind(mivoDagPath*, int32_t pass)
{
    // Program 0 takes the matrix and program 1 the colour, under the uniform names spelled in
    // writeShaderCache. The colour is read at each bind, so a test may change it between draws.
    m_colorShader->program(0, pass)->setStateMatrixParameter(
        "mivoModelViewProjection", mivoRenderer::kModelViewProjection, mivoShadingProgramContainer::kMatrixUnchanged);
    m_colorShader->program(1, pass)->setFloat4Parameter("flatColor", color[0], color[1], color[2], color[3]);
    return m_colorShader->bindPass(pass);
}

mivoStatus mivoFlatSurfaceShaderNode::glGeometry(mivoDagPath*, int32_t pass, mivoSurfaceShaderData*,
                                                 const mivoVertexStreams& streams, mivoIndexStream* indices)
{
    ++geometryCalls;
    boundStreams.clear();
    const mivoShaderVaryingList& varyings = m_colorShader->program(0, pass)->varyingParameters();
    // Streams and varyings are paired by position, up to the shorter list: three streams against
    // one varying bind only the first.
    for (size_t i = 0; i < streams.size() && i < varyings.size(); ++i)
    {
        streams[i]->bind(varyings[i].get());
        boundStreams.push_back(streams[i]->name());
    }
    // Without indices nothing is drawn, but the streams stay bound and recorded until glUnbind.
    if (indices == nullptr)
        return mivoStatus();
    indices->bind();
    return indices->draw();
}

mivoStatus mivoFlatSurfaceShaderNode::glUnbind(mivoDagPath*, int32_t pass, const mivoVertexStreams& streams,
                                               mivoIndexStream* indices)
{
    const mivoShaderVaryingList& varyings = m_colorShader->program(0, pass)->varyingParameters();
    // The bounds match those in glGeometry, so exactly the streams bound there are unbound.
    for (size_t i = 0; i < streams.size() && i < varyings.size(); ++i)
        streams[i]->unbind(varyings[i].get());
    if (indices != nullptr)
        indices->unbind();
    return m_colorShader->unbindPass(pass);
}

mivoStatus mivoFlatSurfaceShaderNode::drawDepthGeometry(mivoDagPath*, const mivoVertexStreams&, mivoIndexStream*)
{
    ++depthCalls;
    return mivoStatus();
}
