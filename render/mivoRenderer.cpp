/*
 * Keeps the renderer's state, its stacks of saved states and targets, and the pools of resources,
 * while the device operations defined here only log an error and return null or a failed status
 * where they return anything. Most state setters just write fields of m_state, which reach the
 * device when applyRenderState runs; restoring or resetting the state calls it at once. The simple
 * draw helpers wrap their data in a vertex array and end in drawVertexArray, and the quad helpers
 * go through m_primitives. The pools live from the constructor until destroyResources, and code
 * that uses them has to run between the two.
 */
#include "render/mivoRenderer.h"

#include "core/mivoBoundingBox.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "render/mivoFontsPool.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderWindow.h"
#include "render/mivoRendererPrimitives.h"
#include "render/mivoShaderPool.h"
#include "render/mivoShadingProgramPool.h"
#include "render/mivoTexturePool.h"
#include "render/mivoVertexArray.h"

#include <optional>

// The window may be null, in which case swapBuffers does nothing. The pools receive this renderer
// before its construction has finished.
mivoRenderer::mivoRenderer(mivoRenderWindow* window) : m_window(window)
{
    m_shadingProgramPool = new mivoShadingProgramPool(this);
    m_texturePool = new mivoTexturePool(this);
    m_gpuBuffersPool = new mivoGPUBuffersPool(this);
    m_shaderPool = new mivoShaderPool(this);
    m_fontsPool = new mivoFontsPool(this);
}

// The pools and the primitives are held by plain pointer and are not freed here; destroyResources
// does that and has to be called first.
mivoRenderer::~mivoRenderer() = default;

void mivoRenderer::destroyResources()
{
    // Shaders hold shading programs, which hold textures: the shaders go
    // first. What the other pools keep ends with the renderer, without the
    // reports of things left over.
    delete m_shaderPool;
    m_shaderPool = nullptr;
    // The pools' deleteAll calls run between makeCurrent and restoreContext, so that the context
    // is current while they give up their resources.
    makeCurrent();
    if (m_shadingProgramPool)
        m_shadingProgramPool->deleteAll();
    if (m_fontsPool)
        m_fontsPool->deleteAll();
    if (m_texturePool)
        m_texturePool->deleteAll();
    if (m_gpuBuffersPool)
        m_gpuBuffersPool->deleteAll();
    restoreContext();
    // Each pointer is cleared after its delete, so a second call skips the deleteAll calls and
    // deletes only null, which does nothing.
    delete m_shadingProgramPool;
    m_shadingProgramPool = nullptr;
    delete m_fontsPool;
    m_fontsPool = nullptr;
    delete m_texturePool;
    m_texturePool = nullptr;
    delete m_gpuBuffersPool;
    m_gpuBuffersPool = nullptr;
    delete m_primitives;
    m_primitives = nullptr;
}

// Logs and returns null, as the other create functions for buffers, textures and fonts do, so a
// caller has to test the result.
mivoVertexBuffer* mivoRenderer::createVertexBuffer()
{
    notSupported();
    return nullptr;
}

mivoIndexBuffer* mivoRenderer::createIndexBuffer()
{
    notSupported();
    return nullptr;
}

mivoTexture* mivoRenderer::create2DTexture()
{
    notSupported();
    return nullptr;
}

mivoTexture* mivoRenderer::create3DTexture()
{
    notSupported();
    return nullptr;
}

mivoTexture* mivoRenderer::createCubeMapTexture()
{
    notSupported();
    return nullptr;
}

mivoFont* mivoRenderer::createFont()
{
    notSupported();
    return nullptr;
}

// Besides logging, sets the status to failure, so that a caller who checks it does not take the
// untouched buffer for pixels. The copy, scale and target-binding functions report the same way.
void mivoRenderer::readPixels(mivoStatus& status, int32_t, int32_t, int32_t, int32_t, void*, size_t, int32_t)
{
    notSupported();
    status.set(mivoStatus::kFailure);
}

void mivoRenderer::copyRenderTarget(mivoStatus& status, mivoTextureHolder*, mivoTextureHolder*)
{
    notSupported();
    status.set(mivoStatus::kFailure);
}

void mivoRenderer::scaleRenderTarget(mivoStatus& status, mivoTextureHolder*, mivoTextureHolder*)
{
    notSupported();
    status.set(mivoStatus::kFailure);
}

void mivoRenderer::drawTextPanel(const mivoTextRegion&)
{
    notSupported();
}

// Trims what the pools hold but keeps the pools themselves, unlike destroyResources. The pointers
// are used untested, so this must not be called after destroyResources.
void mivoRenderer::purgeUnusedResources()
{
    m_texturePool->releaseRenderTargets();
    m_shadingProgramPool->purge();
    m_gpuBuffersPool->purgeUnused();
    m_shaderPool->clearBoundParameters();
    m_fontsPool->purge();
}

void mivoRenderer::flush()
{
    notSupported();
}

void mivoRenderer::setRenderTargets(mivoStatus& status, const mivoRenderTargetSet&)
{
    notSupported();
    status.set(mivoStatus::kFailure);
}

void mivoRenderer::bindDefaultFramebuffer()
{
    notSupported();
}

void mivoRenderer::applyRenderState()
{
    notSupported();
}

void mivoRenderer::clear(uint32_t)
{
    notSupported();
}

void mivoRenderer::drawVertexArray(const mivoVertexArray&)
{
    notSupported();
}

mivoShadingProgram* mivoRenderer::createShadingProgram(int32_t, const std::string&, int32_t, const std::string&,
                                                       int32_t, const std::string&)
{
    notSupported();
    return nullptr;
}

mivoShader* mivoRenderer::newShader(mivoDependencyNode*, const std::string&)
{
    notSupported();
    return nullptr;
}

// Goes through the shader pool, which must still exist, whereas newShader is the separate function
// that logs an error here.
mivoShader* mivoRenderer::createShader(mivoDependencyNode* owner, const std::string& name)
{
    return m_shaderPool->createShader(owner, name);
}

// Returns a pointer into the current state, so writing through it changes m_state directly. The
// combined model-view-projection is not stored and gives null, as does any unknown code; the
// functions that write a matrix then do nothing.
mivoMatrix* mivoRenderer::stateMatrix(int32_t which)
{
    switch (which)
    {
    case kModelView:
        return &m_state.modelView;
    case kProjection:
        return &m_state.projection;
    default:
        return nullptr;
    }
}

void mivoRenderer::setMatrix(int32_t which, const mivoMatrix& matrix)
{
    if (mivoMatrix* target = stateMatrix(which))
        *target = matrix;
}

void mivoRenderer::multMatrix(int32_t which, const mivoMatrix& matrix)
{
    // The new matrix goes on the left of the current one. With row vectors it therefore acts on a
    // point before what was already there.
    if (mivoMatrix* target = stateMatrix(which))
        *target = matrix.multiply(*target);
}

void mivoRenderer::getMatrix(int32_t which, mivoMatrix& out)
{
    // The product is worked out on each request, model-view first and projection second, as row
    // vectors need. For an unknown code `out` keeps what the caller had in it.
    if (which == kModelViewProjection)
        out = m_state.modelView.multiply(m_state.projection);
    else if (const mivoMatrix* source = stateMatrix(which))
        out = *source;
}

void mivoRenderer::multFrustum(int32_t which, float left, float right, float bottom, float top, float near, float far)
{
    if (mivoMatrix* target = stateMatrix(which))
    {
        mivoMatrix frustum;
        frustum.setFrustum(left, right, bottom, top, near, far);
        target->postMultiply(frustum);
    }
}

void mivoRenderer::multOrtho(int32_t which, float left, float right, float bottom, float top, float near, float far)
{
    if (mivoMatrix* target = stateMatrix(which))
    {
        mivoMatrix ortho;
        ortho.setOrtho(left, right, bottom, top, near, far);
        target->postMultiply(ortho);
    }
}

void mivoRenderer::frustumPlanes(mivoFrustum& out)
{
    // With row vectors, clip coordinates are the dot products of a point with
    // the projection's columns; each plane bounds one clip coordinate by w.
    const float* p = m_state.projection.m;
    // Planes come in pairs for x, y and z, first w - c >= 0, then w + c >= 0. With an identity
    // projection, plane 0 is (-1, 0, 0, 1), which keeps x <= 1, and plane 1 is (1, 0, 0, 1), which
    // keeps x >= -1. Only the projection is read, so the planes lie in the space after the
    // model-view transform.
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            const float sign = side == 0 ? -1.0f : 1.0f;
            mivoVector4& plane = out.planes[2 * axis + side];
            plane.set(p[3] + sign * p[axis], p[7] + sign * p[4 + axis], p[11] + sign * p[8 + axis],
                      p[15] + sign * p[12 + axis]);
            plane.normalizePlane();
        }
    }
}

// Saves the current set without changing what is bound; each push needs a matching
// popRenderTargets.
void mivoRenderer::pushRenderTargets()
{
    mivoPassLog::pushedTargets();
    m_savedRenderTargets.push_back(m_renderTargets);
}

void mivoRenderer::popRenderTargets()
{
    if (m_savedRenderTargets.empty())
        return;
    mivoStatus ignored;
    // Reported ahead of the rebinding, so the recorder knows of the restore before the targets
    // change. A pop with nothing saved returns earlier and reports nothing.
    mivoPassLog::poppingTargets();
    setRenderTargets(ignored, m_savedRenderTargets.back());
    // Removed only now because setRenderTargets was given a reference to this entry. The entry
    // goes even when the rebinding fails, as the status is dropped.
    m_savedRenderTargets.pop_back();
}

void mivoRenderer::pushRenderState()
{
    m_savedStates.push_back(m_state);
}

void mivoRenderer::popRenderState()
{
    if (m_savedStates.empty())
        return;
    m_state = m_savedStates.back();
    // Applied at once, so that the device follows the restored fields; the plain setters below
    // leave that to a later applyRenderState.
    applyRenderState();
    m_savedStates.pop_back();
}

void mivoRenderer::resetRenderState()
{
    m_state = mivoRenderState();
    applyRenderState();
}

void mivoRenderer::setRenderingMask(int32_t mask, int32_t slot)
{
    // A slot outside 0 to 3 is ignored, which keeps the write inside the array.
    if (slot >= 0 && slot < 4)
        m_state.renderingMask[slot] = mask;
}

void mivoRenderer::setClearColor(float red, float green, float blue, float alpha)
{
    m_state.clearColor[0] = red;
    m_state.clearColor[1] = green;
    m_state.clearColor[2] = blue;
    m_state.clearColor[3] = alpha;
}

void mivoRenderer::setBlendFunction(int32_t source, int32_t destination)
{
    m_state.srcBlendFactor = source;
    m_state.destBlendFactor = destination;
}

// Both values must exceed 0.0001 in magnitude for the offset to take effect: a factor of 1 with 0
// units leaves it off.
void mivoRenderer::setPolygonOffset(float factor, float units)
{
    m_state.polygonOffsetFactor = factor;
    m_state.polygonOffsetUnits = units;
}

void mivoRenderer::setAlphaFunction(int32_t code, float reference)
{
    m_state.alphaFunction = code;
    m_state.alphaReference = reference;
}

void mivoRenderer::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_state.viewportX = x;
    m_state.viewportY = y;
    m_state.viewportWidth = width;
    m_state.viewportHeight = height;
}

void mivoRenderer::setCoverageSamples(int32_t samples)
{
    m_coverageSamples = samples;
    // Zero samples withdraws the request, so the flag follows the last call.
    m_coverageRequested = samples != 0;
}

namespace
{
// The sample counts a multisample mode text asks for.
struct MultisampleMode
{
    int32_t color = 0;
    int32_t coverage = 0;
    // "MSAA" modes leave the coverage samples as they are.
    bool setsCoverage = true;
};

// Reads a mode as setMultisampleMode takes it; one it cannot read is logged,
// quoted, with where it comes from.
std::optional<MultisampleMode> readMultisampleMode(const std::string& mode, const std::string& source)
{
    // Returns nullopt so that a branch can log and leave in one statement; the source is added
    // only when it is not empty.
    const auto refuse = [&](const char* fault)
    {
        logError(fault + (" \"" + mivoShownWord(mode) + "\"") + (source.empty() ? "" : " of " + source));
        return std::nullopt;
    };
    const std::string kind = mode.substr(0, 4);
    // Skips the four letters of the kind and one separator, whose value is not checked: "MSAA 4x"
    // gives "MSAA" and "4x". The size test also keeps substr from throwing on a shorter text.
    const std::string rest = mode.size() > 5 ? mode.substr(5) : std::string();
    if (kind == "CSAA")
    {
        struct CoverageMode
        {
            const char* text;
            int32_t color;
            int32_t coverage;
        };
        // The rest has to match a text exactly. "CSAA 16x" gives 4 colour and 16 coverage samples,
        // and "CSAA 16x(Quality)" gives 8 and 16.
        static const CoverageMode kModes[] = {
            {"16x(Quality)", 8, 16}, {"16x", 4, 16}, {"8x(Quality)", 8, 8}, {"8x", 4, 8}};
        for (const CoverageMode& candidate : kModes)
            if (rest == candidate.text)
                return MultisampleMode{candidate.color, candidate.coverage};
        return refuse("wrong multisample mode");
    }
    if (kind == "MSAA")
    {
        // Only these four counts are accepted: "MSAA 8x" gives 8 colour samples, while "MSAA 32x"
        // is refused.
        for (int32_t samples : {16, 8, 4, 2})
            if (rest == std::to_string(samples) + "x")
                return MultisampleMode{samples, 0, false};
        return refuse("wrong multisample mode");
    }
    // The defaults ask for 0 colour samples and, since setsCoverage is true, for 0 coverage
    // samples too, so this mode turns both off.
    if (kind == "none")
        return MultisampleMode{};
    return refuse("unknown multisample mode");
}
} // namespace

void mivoRenderer::setMultisampleMode(const std::string& mode, const std::string& source)
{
    // The whole text is read before anything is set, so an unreadable mode leaves the current
    // sample counts alone.
    const std::optional<MultisampleMode> read = readMultisampleMode(mode, source);
    if (!read)
        return;
    setColorSamples(read->color);
    if (read->setsCoverage)
        setCoverageSamples(read->coverage);
}

// Changes no setting, but an unreadable mode is logged here as well, so checking and then setting
// the same text logs it twice.
bool mivoRenderer::multisampleModeReadable(const std::string& mode, const std::string& source)
{
    return readMultisampleMode(mode, source).has_value();
}

void mivoRenderer::swapBuffers()
{
    if (m_window)
        m_window->present();
}

void mivoRenderer::drawPoint(const float* data, uint32_t format)
{
    drawVertexArray(mivoVertexArray(data, format, eMivoPoints));
}

void mivoRenderer::drawLine(const float* data, uint32_t format)
{
    drawVertexArray(mivoVertexArray(data, format, eMivoLines));
}

void mivoRenderer::drawTriangle(const float* data, uint32_t format)
{
    drawVertexArray(mivoVertexArray(data, format, eMivoTriangles));
}

void mivoRenderer::drawPolygon(const float* data, int32_t vertexCount, uint32_t format)
{
    drawVertexArray(mivoVertexArray(data, format, eMivoPolygon, vertexCount));
}

void mivoRenderer::drawQuad(const float* data, uint32_t format)
{
    // Without primitives the quad is dropped silently, with no error logged; the other quad
    // functions behave the same.
    if (m_primitives)
        m_primitives->drawQuad(data, format);
}

void mivoRenderer::drawQuads(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount)
{
    if (m_primitives)
        m_primitives->drawQuads(data, format, vertexCount, quadCount);
}

void mivoRenderer::drawQuadStrip(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount)
{
    if (m_primitives)
        m_primitives->drawQuadStrip(data, format, vertexCount, quadCount);
}

void mivoRenderer::drawBox(const mivoBoundingBox& box, const mivoVector4& color)
{
    const auto line = [&](const mivoVector4& from, const mivoVector4& to)
    {
        // The vertex data holds both colours first and then both positions, four floats each.
        // Alpha is fixed at 1, so the colour's w is not used.
        const float block[16] = {color.x, color.y, color.z, 1.0f,   color.x, color.y, color.z, 1.0f,
                                 from.x,  from.y,  from.z,  from.w, to.x,    to.y,    to.z,    to.w};
        drawLine(block, eMivoVertexPosition | eMivoVertexColor);
    };
    for (int i = 0; i < 4; ++i)
    {
        // Wraps round to close the ring. Corners 0 to 3 must go round one face, with corner i + 4
        // across from corner i; each turn draws an edge of either face and the one joining them.
        // For i = 3 these are 3-0, 3-7 and 7-4, making 12 lines in all.
        const int next = (i + 1) % 4;
        line(box.corners[i], box.corners[next]);
        line(box.corners[i], box.corners[i + 4]);
        line(box.corners[i + 4], box.corners[next + 4]);
    }
}

void mivoRenderer::addDebugLine(float x0, float y0, float z0, float x1, float y1, float z1, float red, float green,
                                float blue)
{
    // Only queued here, not drawn. The order is that of drawBox's lines, colours before positions,
    // but with an alpha of 0.3.
    m_debugLines.push_back(
        {{red, green, blue, 0.3f}, {red, green, blue, 0.3f}, {x0, y0, z0, 1.0f}, {x1, y1, z1, 1.0f}});
}

// The message is the same for every operation and does not name the one that was called.
void mivoRenderer::notSupported() const
{
    logError("not supported");
}
