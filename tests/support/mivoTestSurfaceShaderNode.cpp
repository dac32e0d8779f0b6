/*
 * Draws through one shader that serves as both the colour and the depth shader. After
 * loadColorShader succeeds, a pass goes through glBind, then glGeometry, which binds the vertex
 * streams and draws, then glUnbind, which releases streams, indices and pass. Each drawing call is
 * logged before its checks, so calls that fail are in the record too.
 */
#include "tests/support/mivoTestSurfaceShaderNode.h"

#include "app/mivoBaseApp.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

mivoTestSurfaceShaderNode::mivoTestSurfaceShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    registerNodeType(kTypeId);
}

mivoTestSurfaceShaderNode::~mivoTestSurfaceShaderNode()
{
    unregisterNodeType(kTypeId);
    // The base deletes the shader once.
    if (m_depthShader == m_colorShader)
        m_depthShader = nullptr;
}

void mivoTestSurfaceShaderNode::compute(mivoStatus& status, mivoAttributeHandle)
{
    status.set(mivoStatus::kSuccess);
}

mivoStatus mivoTestSurfaceShaderNode::loadColorShader(const std::string& staticName, int32_t profileMode)
{
    // Both pointers usually hold the same shader, so the depth one is deleted only when it
    // differs; otherwise one object would be freed twice. Clearing both afterwards leaves null,
    // not a freed shader, when there is no renderer.
    if (m_depthShader != m_colorShader)
        delete m_depthShader;
    delete m_colorShader;
    m_colorShader = nullptr;
    m_depthShader = nullptr;
    const mivoBaseApp* app = mivoBaseApp::instance();
    mivoRenderer* renderer = app ? app->renderer() : nullptr;
    // A static shader: the pool keeps it, this node deletes it.
    m_colorShader = renderer ? renderer->createShader(nullptr, staticName) : nullptr;
    m_depthShader = m_colorShader;
    // A failed load leaves both pointers set, so that shader stays with the node until the next
    // load or destruction.
    if (!m_colorShader || m_colorShader->load("shaders/" + staticName + ".cg", profileMode).failed())
        return mivoStatus(mivoStatus::kFailure);
    return m_colorShader->compile();
}

mivoStatus mivoTestSurfaceShaderNode::glBind(mivoDagPath*, int32_t pass)
{
    calls.push_back("glBind " + std::to_string(pass));
    return m_colorShader ? m_colorShader->bindPass(pass) : mivoStatus(mivoStatus::kFailure);
}

mivoStatus mivoTestSurfaceShaderNode::glGeometry(mivoDagPath*, int32_t pass, mivoSurfaceShaderData*,
                                                 const mivoVertexStreams& streams, mivoIndexStream* indices)
{
    calls.push_back("glGeometry " + std::to_string(pass));
    const mivoShadingProgramContainer* vertex = m_colorShader ? m_colorShader->program(0, pass) : nullptr;
    if (!vertex || !m_colorShader->isPassValid(pass))
        return mivoStatus(mivoStatus::kFailure);
    // A varying without a matching stream is skipped. A stream that fails to bind ends the draw at
    // once, and those bound before it stay bound until glUnbind.
    for (const auto& varying : vertex->varyingParameters())
        if (mivoVertexStream* stream = findVertexStreamByHash(streams, varying->nameHash()))
            if (stream->bind(varying.get()).failed())
                return mivoStatus(mivoStatus::kFailure);
    // Without indices nothing is drawn, yet the call succeeds with its streams bound.
    if (!indices)
        return mivoStatus();
    if (indices->bind().failed())
        return mivoStatus(mivoStatus::kFailure);
    return indices->draw();
}

mivoStatus mivoTestSurfaceShaderNode::glUnbind(mivoDagPath*, int32_t pass, const mivoVertexStreams& streams,
                                               mivoIndexStream* indices)
{
    calls.push_back("glUnbind " + std::to_string(pass));
    const mivoShadingProgramContainer* vertex = m_colorShader ? m_colorShader->program(0, pass) : nullptr;
    // A vertex program can only come from a loaded shader, so past this check m_colorShader is not
    // null.
    if (!vertex)
        return mivoStatus(mivoStatus::kFailure);
    for (const auto& varying : vertex->varyingParameters())
        if (mivoVertexStream* stream = findVertexStreamByHash(streams, varying->nameHash()))
            stream->unbind(varying.get());
    if (indices)
        indices->unbind();
    return m_colorShader->unbindPass(pass);
}

mivoStatus mivoTestSurfaceShaderNode::drawDepthGeometry(mivoDagPath*, const mivoVertexStreams&, mivoIndexStream*)
{
    calls.push_back("depth");
    return mivoStatus();
}
