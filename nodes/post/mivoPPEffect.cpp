/*
 * Holds what the passes of a chain have in common: a shader, a kernel buffer and the pass data the
 * node sets before drawing. A subclass sizes the buffer with allocateKernel in its constructor and
 * fills it in computeKernel; setKernelParameter then recomputes it and uploads it in the layout
 * given by the element width. The helpers at the end read the owner's parameters and position for
 * those computations.
 */
#include "nodes/post/mivoPPEffect.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

mivoPPEffect::mivoPPEffect(mivoDependencyNode* owner, int32_t index, const std::string& fileName)
    : m_fileName(fileName), m_index(index), m_owner(owner)
{
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        // The shader is created with the renderer's context current, and the previous context is
        // restored afterwards.
        renderer->makeCurrent();
        m_shader = renderer->createShader(owner, fileName);
        renderer->restoreContext();
    }
}

mivoPPEffect::~mivoPPEffect()
{
    delete m_shader;
}

void mivoPPEffect::allocateKernel(int32_t count, int32_t width)
{
    m_kernelCount = count;
    m_kernelWidth = width;
    m_kernel.assign(static_cast<size_t>(count) * width, 0.0f);
}

void mivoPPEffect::computeKernel(mivoStatus& status)
{
    // Leaves the count at 0, which makes setKernelParameter return before it uploads anything.
    m_kernel.clear();
    m_kernelCount = 0;
    m_kernelWidth = 0;
    status.set(mivoStatus::kSuccess);
}

void mivoPPEffect::bind(mivoStatus& status)
{
    status = m_shader ? m_shader->bindPass(0) : mivoStatus(mivoStatus::kFailure);
}

void mivoPPEffect::unbind(mivoStatus& status)
{
    // Succeeds without a shader too, unlike bind, which reports failure then.
    if (m_shader)
        m_shader->unbindPass(0);
    status.set(mivoStatus::kSuccess);
}

void mivoPPEffect::load(mivoStatus& status)
{
    if (!m_shader || m_shader->load("shaders/" + m_fileName, 1).failed())
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    status = m_shader->compile();
}

void mivoPPEffect::declareVaryings(mivoShadingProgramContainer* program)
{
    if (program && program->kind() == 0)
        program->generateVertexCode("vertexWorldPos");
}

mivoShadingProgramContainer* mivoPPEffect::program(int32_t kind) const
{
    return m_shader ? m_shader->program(kind, 0) : nullptr;
}

void mivoPPEffect::setKernelParameter()
{
    mivoStatus ignored;
    // Must come before the count is tested, since the base version changes the count.
    computeKernel(ignored);
    mivoShadingProgramContainer* fragment = program(1);
    if (m_kernelCount == 0 || !fragment)
        return;
    const float* values = m_kernel.data();
    switch (m_kernelWidth)
    {
    case 1:
        fragment->setFloatArrayParameter("texelKernel", values, m_kernelCount);
        break;
    case 2:
        fragment->setFloat2ArrayParameter("texelKernel", values, m_kernelCount);
        break;
    case 3:
        fragment->setFloat3ArrayParameter("texelKernel", values, m_kernelCount);
        break;
    case 4:
        fragment->setFloat4ArrayParameter("texelKernel", values, m_kernelCount);
        break;
    default:
        break;
    }
}

std::array<float, 3> mivoPPEffect::parameters() const
{
    std::array<float, 3> p{0.0f, 0.0f, 0.0f};
    const mivoAttributeHandle array = m_owner ? m_owner->findAttribute("efp") : mivoAttributeHandle();
    if (array.isNull())
        return p;
    // m_index is the element's index in "eft", so name and parameters are matched by index.
    const mivoAttributeHandle element = array.elementByIndex(m_index);
    if (element.isNull())
        return p;
    // Children beyond the element's own number keep the 0 set above.
    for (int i = 0; i < 3 && i < element.numChildren(); ++i)
    {
        mivoStatus status;
        element.child(i).getFloat(status, p[i]);
    }
    return p;
}

void mivoPPEffect::ownerPosition(float& x, float& y) const
{
    mivoDagPath* path = m_owner ? m_owner->dagPath() : nullptr;
    // Without a path the identity matrix leaves the origin at (0, 0).
    const mivoMatrix world = path ? path->worldMatrix() : mivoMatrix();
    const mivoVector4 position = world.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f));
    x = position.x;
    y = position.y;
}

void mivoPPEffect::centre(float& x, float& y) const
{
    float wx = 0.0f;
    float wy = 0.0f;
    ownerPosition(wx, wy);
    // With a rect of x 0.25 and width 0.5, a position of 0.25 gives 0.75 * 0.5 + 0.25 = 0.625.
    x = (wx + 0.5f) * m_rect[2] + m_rect[0];
    y = (wy + 0.5f) * m_rect[3] + m_rect[1];
}
