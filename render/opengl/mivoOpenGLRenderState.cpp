/*
 * Brings OpenGL to the state the renderer wants and clears buffers under it. Compared groups are
 * sent only when they differ from m_lastApplied, and each group updates that copy as it is sent.
 * clear() applies the state before anything else, because glClear obeys the write masks and the
 * clear colour, and because deferUnattachedClears() then reads both from the fresh copy.
 */
#include "render/mivoPassLog.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "render/opengl/mivoOpenGLStateCalls.h"

#include <cmath>
#include <cstring>

void mivoOpenGLRenderer::flush()
{
    glFlush();
}

void mivoOpenGLRenderer::applyRenderState()
{
    // Compared with the last-applied copy, not with OpenGL: whatever changes
    // OpenGL directly leaves the copy stale for what it touched. Until the
    // first apply the copy is unknown (OpenGL starts with the depth test
    // off, its own clear colour and the window's viewport), so every group
    // is sent.
    const mivoOpenGLStateCalls& gl = mivoGLStateCalls();
    const mivoRenderState& state = m_state;
    mivoRenderState& applied = m_lastApplied;
    const bool all = !m_lastAppliedKnown;
    // The flag was read into all beforehand, so this call still sends every group and the next one
    // starts comparing.
    m_lastAppliedKnown = true;

    if (all || state.depthFunction != applied.depthFunction)
    {
        applied.depthFunction = state.depthFunction;
        if (state.depthFunction == mivoRenderState::kOff)
        {
            // With the depth test disabled OpenGL writes no depth either, whatever the depth mask
            // below says.
            gl.disable(GL_DEPTH_TEST);
        }
        else
        {
            gl.enable(GL_DEPTH_TEST);
            gl.depthFunc(static_cast<GLenum>(state.depthFunction));
        }
    }

    if (all || state.alphaFunction != applied.alphaFunction || state.alphaReference != applied.alphaReference)
    {
        applied.alphaFunction = state.alphaFunction;
        applied.alphaReference = state.alphaReference;
        if (state.alphaFunction == mivoRenderState::kOff)
        {
            gl.disable(GL_ALPHA_TEST);
        }
        else
        {
            gl.enable(GL_ALPHA_TEST);
            gl.alphaFunc(static_cast<GLenum>(state.alphaFunction), state.alphaReference);
        }
    }

    if (all || std::memcmp(state.renderingMask, applied.renderingMask, sizeof state.renderingMask) != 0)
    {
        std::memcpy(applied.renderingMask, state.renderingMask, sizeof state.renderingMask);
        // The whole array is compared and copied, but only its first element reaches OpenGL: one
        // bit for depth writes and one for each colour channel. The same masks limit what glClear
        // touches.
        const int32_t mask = state.renderingMask[0];
        gl.depthMask((mask & mivoRenderState::kMaskDepth) != 0);
        gl.colorMask((mask & mivoRenderState::kMaskRed) != 0, (mask & mivoRenderState::kMaskGreen) != 0,
                     (mask & mivoRenderState::kMaskBlue) != 0, (mask & mivoRenderState::kMaskAlpha) != 0);
    }

    if (all || state.blendEquation != applied.blendEquation)
    {
        applied.blendEquation = state.blendEquation;
        gl.blendEquation(static_cast<GLenum>(state.blendEquation));
    }

    if (all || state.srcBlendFactor != applied.srcBlendFactor || state.destBlendFactor != applied.destBlendFactor)
    {
        applied.srcBlendFactor = state.srcBlendFactor;
        applied.destBlendFactor = state.destBlendFactor;
        // One factor at kOff is enough to turn blending off, since blendFunc needs two real
        // factors. The equation is a group of its own and stays set meanwhile.
        if (state.srcBlendFactor == mivoRenderState::kOff || state.destBlendFactor == mivoRenderState::kOff)
        {
            gl.disable(GL_BLEND);
        }
        else
        {
            gl.enable(GL_BLEND);
            gl.blendFunc(static_cast<GLenum>(state.srcBlendFactor), static_cast<GLenum>(state.destBlendFactor));
        }
    }

    applied.cullFace = state.cullFace;
    // Sent on every call without a comparison, so culling changed elsewhere is put right by the
    // next apply.
    if (state.cullFace)
        gl.enable(GL_CULL_FACE);
    else
        gl.disable(GL_CULL_FACE);

    if (all || state.polygonOffsetFactor != applied.polygonOffsetFactor ||
        state.polygonOffsetUnits != applied.polygonOffsetUnits)
    {
        applied.polygonOffsetFactor = state.polygonOffsetFactor;
        applied.polygonOffsetUnits = state.polygonOffsetUnits;
        // Both values must exceed 0.0001 in size: factor -1 with units -1 turns the offset on,
        // while factor 1 with units 0 turns it off.
        if (std::fabs(state.polygonOffsetFactor) > 0.0001f && std::fabs(state.polygonOffsetUnits) > 0.0001f)
        {
            gl.enable(GL_POLYGON_OFFSET_FILL);
            gl.polygonOffset(state.polygonOffsetFactor, state.polygonOffsetUnits);
        }
        else
        {
            gl.disable(GL_POLYGON_OFFSET_FILL);
        }
    }

    if (all || state.faceOrientation != applied.faceOrientation)
    {
        applied.faceOrientation = state.faceOrientation;
        // Any other value sends nothing and leaves the winding OpenGL already has.
        if (state.faceOrientation == mivoRenderState::kClockwise)
            gl.frontFace(GL_CW);
        else if (state.faceOrientation == mivoRenderState::kCounterClockwise)
            gl.frontFace(GL_CCW);
    }

    if (all || state.viewportX != applied.viewportX || state.viewportY != applied.viewportY ||
        state.viewportWidth != applied.viewportWidth || state.viewportHeight != applied.viewportHeight)
    {
        applied.viewportX = state.viewportX;
        applied.viewportY = state.viewportY;
        applied.viewportWidth = state.viewportWidth;
        applied.viewportHeight = state.viewportHeight;
        gl.viewport(state.viewportX, state.viewportY, state.viewportWidth, state.viewportHeight);
    }

    if (all || state.clearColor[0] != applied.clearColor[0] || state.clearColor[1] != applied.clearColor[1] ||
        state.clearColor[2] != applied.clearColor[2] || state.clearColor[3] != applied.clearColor[3])
    {
        std::memcpy(applied.clearColor, state.clearColor, sizeof state.clearColor);
        gl.clearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
    }

    applied.modelView = state.modelView;
    applied.projection = state.projection;
    // Both matrices are loaded on every call, uncompared. Projection comes last, so it is the
    // matrix mode left current.
    gl.matrixMode(GL_MODELVIEW);
    gl.loadMatrixf(state.modelView.m);
    gl.matrixMode(GL_PROJECTION);
    gl.loadMatrixf(state.projection.m);
}

void mivoOpenGLRenderer::clear(uint32_t flags)
{
    applyRenderState();
    GLbitfield mask = 0;
    if (flags & 1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (flags & 8)
        mask |= GL_ACCUM_BUFFER_BIT;
    // Only a colour clear with targets bound concerns the unattached textures: flags 3 clears
    // colour and depth here and notes the colour for them, flags 2 clears depth and notes nothing.
    if ((flags & 1) && m_targetsBound)
        deferUnattachedClears();
    mivoPassLog::clearing();
    glClear(mask);
    mivoPassLog::cleared(flags);
}
