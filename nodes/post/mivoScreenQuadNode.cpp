/*
 * Owns one node shader and draws a quad through it with fixed matrices. The shader object is made
 * at construction but loaded only when the program plug is evaluated. Drawing reads that plug
 * first, so a changed program is rebuilt before its pass is bound. Without a renderer at
 * construction the shader stays null, and loading and drawing then do nothing with it.
 */
#include "nodes/post/mivoScreenQuadNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"

namespace
{
// Write mask of colour without depth.
constexpr int32_t kQuadColorMask = 30;
} // namespace

mivoScreenQuadNode::mivoScreenQuadNode(const std::string& name, mivoNodeContainer* container)
    : mivoLocatorNode(name, container)
{
    mivoBoundingBox box = ownBox();
    box.bounded = 0;
    setOwnBox(box);
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        // The shader is created with this renderer's context current; restoreContext must follow
        // to hand back the caller's.
        renderer->makeCurrent();
        m_shader = renderer->createShader(this, "sp");
        renderer->restoreContext();
    }
}

mivoScreenQuadNode::~mivoScreenQuadNode()
{
    delete m_shader;
}

bool mivoScreenQuadNode::loadProgram(const std::string& file)
{
    if (!m_shader || m_shader->load(file, 1).failed())
        return false;
    if (m_shader->compile().failed())
    {
        logError("error while linking program for: " + name());
        return false;
    }
    return true;
}

void mivoScreenQuadNode::buildProgram(mivoStatus& status, mivoAttributeHandle plug, const std::string& file)
{
    // An early return leaves the plug unset but the status at success. It is set again at the end
    // because setInt writes to the same status.
    status.set(mivoStatus::kSuccess);
    if (!loadProgram(file))
        return;
    plug.setInt(status, 0);
    status.set(mivoStatus::kSuccess);
}

void mivoScreenQuadNode::drawScreenQuad(const float* quad, uint32_t format, const mivoAttributeBlueprint* program,
                                        int32_t sourceBlend, int32_t destinationBlend, bool keepDepth)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    renderer->pushRenderState();
    if (!keepDepth)
    {
        renderer->setDepthFunction(-1);
        renderer->setRenderingMask(kQuadColorMask, 0);
    }
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix::identity);
    // multOrtho multiplies onto the current matrix, so the identity has to be set first. Quad x
    // and y from -1 to 1 then fill the viewport.
    renderer->multOrtho(mivoRenderer::kProjection, -1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f);
    // The value is dropped: the read is there to make the plug compute, which loads the shader.
    intValue(program);
    renderer->setBlendFunction(sourceBlend, destinationBlend);
    if (m_shader)
    {
        m_shader->bindPass(0);
        renderer->drawQuad(quad, format);
        m_shader->unbindPass(0);
    }
    renderer->setBlendFunction(-1, -1);
    renderer->popRenderState();
}

float mivoScreenQuadNode::floatValue(const mivoAttributeBlueprint* blueprint, int child) const
{
    mivoStatus status;
    // Stays 0 when the read writes nothing, as its status is not passed on.
    float value = 0.0f;
    const mivoAttributeHandle handle = attribute(blueprint);
    (child < 0 ? handle : handle.child(child)).getFloat(status, value);
    return value;
}

int32_t mivoScreenQuadNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    int32_t value = 0;
    attribute(blueprint).getInt(status, value);
    return value;
}
