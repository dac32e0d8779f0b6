/*
 * Directs drawing into the window or into a set of textures, and copies, scales and reads back the
 * results. A plain frame buffer object holds the textures; with multisampling in effect, drawing
 * goes to render buffers on a second one, resolved into the first when the set changes or a blit
 * needs the picture. Colour textures are attached only as far as the bound program writes, and
 * setColorOutputs() adds more later. A clear that an unattached texture misses stays owed on it
 * until it joins a pass, is sampled, copied or read, or is overwritten.
 */
#include "core/mivoEngineServices.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"
#include "media/mivoImage.h"
#include "render/mivoPassLog.h"
#include "render/mivoTextureHolder.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "render/opengl/mivoOpenGLTexture.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int kColorAttachments = 4;
// An early revision of the frame buffer extension reported this status; the
// headers dropped it with the revision that retired it.
constexpr GLenum kFramebufferIncompleteDuplicateAttachment = 0x8CD8;

// The texture of a target holder, its sampler state applied; null for an
// empty place or a holder without texture.
mivoOpenGLTexture* targetTexture(mivoTextureHolder* holder)
{
    if (!holder || !holder->texture())
        return nullptr;
    holder->applySamplerStates();
    return static_cast<mivoOpenGLTexture*>(holder->texture());
}

// The 2D target a colour texture attaches with; 0 after reporting why it cannot.
GLenum colorTarget(const mivoTexture& texture, int32_t cubeFace)
{
    // Faces count from 1, and OpenGL numbers the six face targets consecutively: face 1 gives
    // POSITIVE_X, face 6 gives POSITIVE_X + 5, which is NEGATIVE_Z. No valid target is 0, so
    // callers can test the result as a flag.
    if (texture.kind() == eMivoTextureCubeMap)
    {
        if (cubeFace < 1 || cubeFace > 6)
        {
            logError("Invalid cubemap face");
            return 0;
        }
        return GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace - 1;
    }
    if (texture.kind() == eMivoTexture2D)
        return GL_TEXTURE_2D;
    logError("Invalid render target");
    return 0;
}

// The multisample render buffers' size for the production's quality setting.
void multisampleSize(int32_t& width, int32_t& height)
{
    const mivoInitializationFile* settings = mivoEngineServices::currentSettings();
    // The size comes from the setting alone, not from the textures bound: 0 gives 800 x 450, 1
    // gives 1280 x 720, and any other value, or no settings at all, gives 1920 x 1080.
    const int quality = settings ? settings->quality : 2;
    if (quality == 0)
    {
        width = 800;
        height = 450;
    }
    else if (quality == 1)
    {
        width = 1280;
        height = 720;
    }
    else
    {
        width = 1920;
        height = 1080;
    }
}
} // namespace

bool mivoOpenGLRenderer::multisampleInEffect(const mivoRenderTargetSet& set) const
{
    // The set has to ask for it, the extension has to be there and the sample count has to be
    // above 0. Binding, resolving and draw buffer selection all ask here, so they agree on which
    // frame buffer object is drawn to.
    return set.multisample && mivoGL::multisampleAvailable && m_colorSamples > 0;
}

void mivoOpenGLRenderer::setRenderTargets(mivoStatus& status, const mivoRenderTargetSet& set)
{
    // The old set is resolved before m_renderTargets is replaced: the resolve needs its textures,
    // still attached to the plain frame buffer object, and its m_attachedColors, which the binding
    // below resets.
    if (multisampleInEffect(m_renderTargets))
        resolveMultisampleTargets(m_renderTargets);
    // Stored before binding, because selectDrawBuffers() looks at m_renderTargets, not at a
    // parameter, to tell whether multisampling is in effect.
    m_renderTargets = set;
    s_targetsOwner = this;
    m_targetsBound = !set.isDefaultFramebuffer();
    if (set.isDefaultFramebuffer())
    {
        m_colorTargets = 0;
        m_attachedColors = 0;
        mivoPassLog::bound(set);
        mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        status.set(mivoStatus::kSuccess);
        return;
    }
    if (multisampleInEffect(set))
        bindMultisampleTargets(status, set);
    else
        bindPlainTargets(status, set);
    // The attached subset is worked out only while a pass log records.
    if (mivoPassLog::active())
        mivoPassLog::bound(attachedTargets());
}

mivoRenderTargetSet mivoOpenGLRenderer::attachedTargets() const
{
    // Works on a copy, so emptying a place here leaves the real set alone. Depth targets are kept
    // and not counted: with colours A, B and C, a depth texture and m_attachedColors 1, the result
    // holds A and the depth texture.
    mivoRenderTargetSet attached = m_renderTargets;
    int32_t color = 0;
    for (mivoTextureHolder*& holder : attached.targets)
    {
        if (!holder || !holder->texture() || holder->texture()->isDepth())
            continue;
        if (color++ >= m_attachedColors)
            holder = nullptr;
    }
    return attached;
}

int32_t mivoOpenGLRenderer::colorsToAttach() const
{
    // At least one output is assumed, but never more than the set has colour targets: 3 targets
    // and 2 outputs give 2, and a set with only a depth texture gives 0.
    return std::min(m_colorTargets, std::max(m_colorOutputs, 1));
}

// Puts the set's textures on the plain frame buffer object. keep is the number of colours that
// were attached before a rebind in the middle of a pass; they are attached again even if the
// current program writes fewer, so the places already drawn to stay part of the pass.
void mivoOpenGLRenderer::bindPlainTargets(mivoStatus& status, const mivoRenderTargetSet& set, int32_t keep)
{
    if (!m_framebuffer)
        mivoGL::glGenFramebuffersEXT(1, &m_framebuffer);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    // The same object serves one set after another, so all places are emptied first. Otherwise a
    // set with fewer colours, or without depth, would still draw into the previous set's textures.
    for (int i = 0; i < kColorAttachments; ++i)
        mivoGL::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
    mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);

    // Colour targets past the outputs the bound program writes wait
    // unattached until a program writing them is bound.
    m_colorTargets = 0;
    m_attachedColors = 0;
    for (mivoTextureHolder* holder : set.targets)
    {
        mivoOpenGLTexture* texture = targetTexture(holder);
        if (!texture)
            continue;
        if (texture->isDepth())
        {
            mivoGL::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                              texture->glName(), 0);
            continue;
        }
        // An invalid cube face or texture kind stops the binding here, before any colour is
        // attached. This check is also what lets attachPlainColors() use colorTarget() without
        // testing for 0.
        if (!colorTarget(*texture, set.cubeFace))
        {
            status.set(mivoStatus::kFailure);
            return;
        }
        // Counted up to the four places there are; colour textures beyond the fourth are ignored.
        if (m_colorTargets < kColorAttachments)
            ++m_colorTargets;
    }
    // With 3 colour targets, 1 output and keep 2 this is max(1, min(2, 3)), so two places are
    // attached.
    attachPlainColors(set, std::max(colorsToAttach(), std::min(keep, m_colorTargets)));
    status.set(mivoStatus::kSuccess);
}

// Brings the attached colours up to count and leaves those already there untouched. The plain
// frame buffer object must be bound. Places are numbered by colour textures only, so empty holders
// and depth textures leave no gaps in the attachment numbers.
void mivoOpenGLRenderer::attachPlainColors(const mivoRenderTargetSet& set, int32_t count)
{
    int32_t n = 0;
    for (mivoTextureHolder* holder : set.targets)
    {
        if (n == count)
            break;
        const mivoTexture* texture = holder ? holder->texture() : nullptr;
        if (!texture || texture->isDepth())
            continue;
        // Places below m_attachedColors are only counted: with 1 attached and count 3, n = 0 is
        // passed over and places 1 and 2 are attached.
        if (n >= m_attachedColors)
            mivoGL::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + n,
                                              colorTarget(*texture, set.cubeFace),
                                              static_cast<const mivoOpenGLTexture*>(texture)->glName(), 0);
        ++n;
    }
    m_attachedColors = std::max(m_attachedColors, n);
    selectDrawBuffers(n);
}

void mivoOpenGLRenderer::selectDrawBuffers(int32_t count)
{
    // Entries from count on stay GL_NONE, so output of the program for those places is dropped.
    // Draw buffers belong to the frame buffer object bound at the time, so the right one must be
    // bound before this is called.
    GLenum drawBuffers[kColorAttachments] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int32_t i = 0; i < count && i < kColorAttachments; ++i)
        drawBuffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
    if (count > 0)
    {
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        // The multisample frame buffer names all four places.
        mivoGL::glDrawBuffersARB(multisampleInEffect(m_renderTargets) ? kColorAttachments : count, drawBuffers);
    }
    else
    {
        // Without a colour attachment both must be GL_NONE: under the extension's rules, a draw or
        // read buffer naming an empty place makes the frame buffer incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
}

// Prepares both frame buffer objects: the plain one with the textures to resolve into, the
// multisample one with render buffers in the same places. The multisample one is left bound, so
// drawing goes there.
void mivoOpenGLRenderer::bindMultisampleTargets(mivoStatus& status, const mivoRenderTargetSet& set, int32_t keep)
{
    if (!m_multisampleFramebuffer)
        mivoGL::glGenFramebuffersEXT(1, &m_multisampleFramebuffer);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_multisampleFramebuffer);
    for (int i = 0; i < kColorAttachments; ++i)
        mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT, 0);
    mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);

    m_colorTargets = 0;
    m_attachedColors = 0;
    for (mivoTextureHolder* holder : set.targets)
    {
        mivoOpenGLTexture* texture = targetTexture(holder);
        if (!texture)
            continue;
        if (texture->isDepth())
        {
            mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                                 multisampleDepthBuffer());
            continue;
        }
        if (!colorTarget(*texture, set.cubeFace))
        {
            status.set(mivoStatus::kFailure);
            return;
        }
        if (m_colorTargets < kColorAttachments)
            ++m_colorTargets;
    }
    // The textures wait on the plain frame buffer object for the resolve.
    mivoStatus plain;
    // This attaches the textures, counts m_colorTargets afresh and sets m_attachedColors. Its
    // status is not looked at, since the loop above has already put the same textures through the
    // same check.
    bindPlainTargets(plain, set, keep);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_multisampleFramebuffer);
    // Both objects share one counter. It goes back to 0 so that attachMultisampleColors() fills as
    // many places with render buffers as the plain object has textures, instead of taking them for
    // attached.
    const int32_t count = m_attachedColors;
    m_attachedColors = 0;
    attachMultisampleColors(set, count, true);
    status.set(mivoStatus::kSuccess);
}

// The counterpart of attachPlainColors() for the multisample frame buffer object, which must be
// bound. The textures only decide which places exist; what gets attached is the render buffer with
// the place's number. binding tells a fresh bind from places joining a pass that is already
// running.
void mivoOpenGLRenderer::attachMultisampleColors(const mivoRenderTargetSet& set, int32_t count, bool binding)
{
    int32_t n = 0;
    for (mivoTextureHolder* holder : set.targets)
    {
        if (n == count)
            break;
        mivoTexture* texture = holder ? holder->texture() : nullptr;
        if (!texture || texture->isDepth())
            continue;
        if (n >= m_attachedColors)
        {
            mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + n, GL_RENDERBUFFER_EXT,
                                                 multisampleColorBuffer(n));
            // Bound anew, the resolve writes the whole texture: what it owed
            // is overwritten. Joining a pass, its place gets the clear instead.
            if (binding)
                texture->forgetOwedClear();
        }
        ++n;
    }
    m_attachedColors = std::max(m_attachedColors, n);
    selectDrawBuffers(n);
}

// Called with the number of colours the program writes, held to 1 to 4. Places are only ever added
// here: a program with fewer outputs narrows the draw buffers, and one with more attaches the
// textures that were waiting.
void mivoOpenGLRenderer::setColorOutputs(int32_t count)
{
    count = std::clamp(count, 1, kColorAttachments);
    if (count == m_colorOutputs)
        return;
    m_colorOutputs = count;
    // Nothing to attach to while the window's frame buffer is bound.
    if (!m_targetsBound)
        return;
    const int32_t attached = m_attachedColors;
    const int32_t wanted = colorsToAttach();
    if (wanted <= attached)
    {
        // Places attached for an earlier program stay, unwritten by this one.
        selectDrawBuffers(wanted);
        return;
    }
    if (multisampleInEffect(m_renderTargets))
    {
        // The plain frame buffer object holds the textures for the resolve.
        mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        attachPlainColors(m_renderTargets, wanted);
        mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_multisampleFramebuffer);
        // attachPlainColors() has already raised the shared counter to wanted. Without putting it
        // back, attachMultisampleColors() would find every place attached and add no render
        // buffer.
        m_attachedColors = attached;
        attachMultisampleColors(m_renderTargets, wanted, false);
    }
    else
        attachPlainColors(m_renderTargets, wanted);
    // The new places join the pass, with the clear they missed.
    int32_t color = 0;
    for (mivoTextureHolder* holder : m_renderTargets.targets)
    {
        mivoTexture* texture = holder ? holder->texture() : nullptr;
        if (!texture || texture->isDepth())
            continue;
        // The place number advances for every colour texture, but only the new ones go on: with 1
        // attached and 3 wanted, places 1 and 2 are handled.
        const int32_t place = color++;
        if (place < attached || place >= wanted)
            continue;
        mivoPassLog::attached(holder);
        if (texture->owedClear())
        {
            // The clear goes to the frame buffer object drawn to, so with multisampling the render
            // buffer gets it. It is made before it is forgotten, as clearPlace() still reads the
            // owed values.
            clearPlace(place, *texture->owedClear());
            texture->forgetOwedClear();
            mivoPassLog::clearedOne(holder);
        }
    }
}

// Clears one colour place with the mask and colour of an owed clear, leaving the other places and
// depth alone. The frame buffer object with that place must be bound for drawing.
void mivoOpenGLRenderer::clearPlace(int32_t place, const mivoOwedClear& clear)
{
    GLboolean channels[4] = {};
    GLfloat color[4] = {};
    // The mask and clear colour are read from OpenGL and put back below, so m_lastApplied stays
    // true. Otherwise applyRenderState() would see no difference and leave the owed values in
    // force.
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    // glClear fills every selected draw buffer, so only this place is named; place 2 gives NONE,
    // NONE, attachment 2, NONE.
    GLenum only[kColorAttachments] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    only[place] = GL_COLOR_ATTACHMENT0_EXT + place;
    mivoGL::glDrawBuffersARB(kColorAttachments, only);
    glColorMask(clear.channels[0], clear.channels[1], clear.channels[2], clear.channels[3]);
    glClearColor(clear.color[0], clear.color[1], clear.color[2], clear.color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(channels[0], channels[1], channels[2], channels[3]);
    glClearColor(color[0], color[1], color[2], color[3]);
    selectDrawBuffers(std::min(m_attachedColors, std::max(m_colorOutputs, 1)));
}

// Notes the colour clear about to be made on the textures it cannot reach because they are not
// attached. It takes mask and colour from m_lastApplied, so applyRenderState() must have run, and
// it comes before the glClear itself.
void mivoOpenGLRenderer::deferUnattachedClears()
{
    mivoOwedClear clear;
    const int32_t mask = m_lastApplied.renderingMask[0];
    // Bits 2, 4, 8 and 16 are red, green, blue and alpha, in the order glColorMask takes them. A
    // mask of 30 sets all four and makes the clear a whole one, which can simply replace an older
    // owed clear.
    clear.channels = {(mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0};
    for (int i = 0; i < 4; ++i)
        clear.color[static_cast<size_t>(i)] = m_lastApplied.clearColor[i];
    clear.cubeFace = m_renderTargets.cubeFace;
    const bool whole = clear.channels == std::array<bool, 4>{true, true, true, true};
    int32_t color = 0;
    for (mivoTextureHolder* holder : m_renderTargets.targets)
    {
        mivoOpenGLTexture* texture = holder ? static_cast<mivoOpenGLTexture*>(holder->texture()) : nullptr;
        if (!texture || texture->isDepth())
            continue;
        // color is raised in this test, so below it is the place plus one. With 1 attached and 3
        // colour targets, the first texture is attached and the second and third come to 2 and 3,
        // both within m_colorTargets, and owe the clear. Textures past the fourth place owe
        // nothing.
        const bool attached = color++ < m_attachedColors;
        // A clear of some channels only keeps the others: what was owed
        // before is made first.
        if (texture->owedClear() && !whole)
            texture->settleOwedClear();
        if (attached)
            texture->forgetOwedClear();
        else if (color <= m_colorTargets)
            texture->oweClear(clear);
    }
}

// Makes the clears owed by textures that are attached now. A texture can bring one along from an
// earlier pass in which it waited unattached, and its old contents would otherwise show through.
// The count of owing textures ends the common case early.
void mivoOpenGLRenderer::settleAttachedTargets()
{
    // A multisampled set's targets owe nothing: its render buffers are drawn
    // and resolved over them whole.
    if (mivoTexture::owingClears() == 0 || !m_targetsBound || multisampleInEffect(m_renderTargets))
        return;
    int32_t color = 0;
    for (mivoTextureHolder* holder : m_renderTargets.targets)
    {
        mivoTexture* texture = holder ? holder->texture() : nullptr;
        if (!texture || texture->isDepth())
            continue;
        const int32_t place = color++;
        if (place >= m_attachedColors || !texture->owedClear())
            continue;
        clearPlace(place, *texture->owedClear());
        texture->forgetOwedClear();
        mivoPassLog::clearedOne(holder);
    }
}

// A texture about to be sampled must hold its cleared contents, so an owed clear is made first. A
// null holder, or one without a texture, is passed over.
void mivoOpenGLRenderer::prepareToSample(const mivoTextureHolder* holder)
{
    if (holder && holder->texture())
        static_cast<mivoOpenGLTexture*>(holder->texture())->settleOwedClear();
}

// Copies the multisample render buffers into the textures on the plain frame buffer object. The
// window's frame buffer is bound afterwards and m_targetsBound is not changed, so the caller has
// to bind its targets again, as both callers here do.
void mivoOpenGLRenderer::resolveMultisampleTargets(const mivoRenderTargetSet& set)
{
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    mivoGL::glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_multisampleFramebuffer);
    mivoGL::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_framebuffer);
    int n = 0;
    for (mivoTextureHolder* holder : set.targets)
    {
        if (!holder || !holder->texture())
            continue;
        const mivoTexture& texture = *holder->texture();
        const GLint width = texture.width();
        const GLint height = texture.height();
        if (texture.isDepth())
        {
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            // Each blit has equal source and destination rectangles with GL_NEAREST: a multisample
            // resolve may not scale, and depth cannot be filtered. Only the corner of the render
            // buffer that matches the texture's size is copied.
            mivoGL::glBlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            continue;
        }
        if (!colorTarget(texture, set.cubeFace))
            break;
        // A colour target no program wrote was never attached: it holds
        // nothing to resolve, but a depth target after it still does.
        if (n == m_attachedColors)
            continue;
        // Place n is the same on both objects, because both number the set's colour textures in
        // the same order.
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + n);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + n);
        mivoGL::glBlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        ++n;
    }
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void mivoOpenGLRenderer::copyRenderTarget(mivoStatus& status, mivoTextureHolder* source, mivoTextureHolder* destination)
{
    const mivoTexture* from = source ? source->texture() : nullptr;
    const mivoTexture* to = destination ? destination->texture() : nullptr;
    // Only the area common to both is copied, unscaled: 1024 x 512 onto 800 x 600 copies 800 x
    // 512. With a texture missing the sizes are 0, and blitRenderTarget() reports the failure.
    const int32_t width = from && to ? std::min(from->width(), to->width()) : 0;
    const int32_t height = from && to ? std::min(from->height(), to->height()) : 0;
    blitRenderTarget(status, source, {0, 0, width, height}, destination, {0, 0, width, height}, false);
    if (status.ok())
        mivoPassLog::copied(source, destination);
}

void mivoOpenGLRenderer::scaleRenderTarget(mivoStatus& status, mivoTextureHolder* source,
                                           mivoTextureHolder* destination)
{
    const mivoTexture* from = source ? source->texture() : nullptr;
    const mivoTexture* to = destination ? destination->texture() : nullptr;
    // The region cannot be worked out without both textures; the call is made only for its error
    // report and failure status.
    if (!from || !to)
    {
        blitRenderTarget(status, source, {}, destination, {}, true);
        return;
    }
    const float* region = source->pictureRegion;
    const auto scaled = [](float fraction, int32_t size) { return static_cast<int32_t>(fraction * size + 0.5f); };
    // The region is left, bottom, width and height as fractions of the source, turned into two
    // corners rounded to the nearest pixel. For a width of 1280, a left of 0.1 and a width of 0.8
    // give columns 128 to 1152.
    const std::array<int32_t, 4> picture = {scaled(region[0], from->width()), scaled(region[1], from->height()),
                                            scaled(region[0] + region[2], from->width()),
                                            scaled(region[1] + region[3], from->height())};
    blitRenderTarget(status, source, picture, destination, {0, 0, to->width(), to->height()}, true);
    if (status.ok())
        mivoPassLog::copied(source, destination);
}

// Does the work for copying and scaling: checks the textures, brings their contents up to date,
// blits through two frame buffer objects kept for this purpose, then restores the renderer's
// targets. Rectangles are given as two corners, x0, y0, x1, y1. The status starts as failure, so
// the early return needs no more than its log line.
void mivoOpenGLRenderer::blitRenderTarget(mivoStatus& status, mivoTextureHolder* source,
                                          const std::array<int32_t, 4>& from, mivoTextureHolder* destination,
                                          const std::array<int32_t, 4>& to, bool linear)
{
    status.set(mivoStatus::kFailure);
    const mivoTexture* input = source ? source->texture() : nullptr;
    const mivoTexture* output = destination ? destination->texture() : nullptr;
    if (!input || !output || input->kind() != eMivoTexture2D || output->kind() != eMivoTexture2D || input->isDepth() ||
        output->isDepth() || !mivoGL::glBlitFramebufferEXT)
    {
        logError("cannot copy render target");
        return;
    }
    // A multisampled set holds its picture in the render buffers until resolved.
    if (multisampleInEffect(m_renderTargets))
        resolveMultisampleTargets(m_renderTargets);
    // The source must show its cleared colour before it is read. The destination's clear has to
    // come before the blit as well, or settling it later would wipe out the copied picture.
    static_cast<mivoOpenGLTexture*>(source->texture())->settleOwedClear();
    static_cast<mivoOpenGLTexture*>(destination->texture())->settleOwedClear();
    mivoPassLog::sidePass();
    if (!m_copyFramebuffers[0])
        mivoGL::glGenFramebuffersEXT(2, m_copyFramebuffers);
    mivoGL::glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_copyFramebuffers[0]);
    mivoGL::glFramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      static_cast<const mivoOpenGLTexture*>(input)->glName(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    mivoGL::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_copyFramebuffers[1]);
    mivoGL::glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      static_cast<const mivoOpenGLTexture*>(output)->glName(), 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    mivoGL::glBlitFramebufferEXT(from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], GL_COLOR_BUFFER_BIT,
                                 linear ? GL_LINEAR : GL_NEAREST);
    // Detached again, so that neither texture stays an attachment here.
    mivoGL::glFramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    mivoGL::glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    mivoStatus rebound;
    // Binding sets m_attachedColors back to 0, so the count is saved and handed over as keep. The
    // pass then goes on with the same places attached as before the blit.
    const int32_t attached = m_attachedColors;
    m_targetsBound = !m_renderTargets.isDefaultFramebuffer();
    if (m_renderTargets.isDefaultFramebuffer())
        rebound.set(mivoStatus::kSuccess);
    else if (multisampleInEffect(m_renderTargets))
        bindMultisampleTargets(rebound, m_renderTargets, attached);
    else
        bindPlainTargets(rebound, m_renderTargets, attached);
    status.set(mivoStatus::kSuccess);
}

// Gives the render buffers new storage when the sample counts, the coverage mode or the size have
// changed, and otherwise returns at once. New storage loses the old contents. All buffers are done
// together, because a frame buffer whose attachments differ in sample count is incomplete.
void mivoOpenGLRenderer::updateMultisampleBuffers()
{
    const bool coverage = mivoGL::coverageAvailable && m_coverageRequested;
    const int32_t coverageMode = coverage ? 1 : 0;
    int32_t width = 0;
    int32_t height = 0;
    multisampleSize(width, height);
    // The coverage sample count matters only while coverage is in use, so changing it with
    // coverage off does not cost the buffers their contents.
    if (coverageMode == m_coverageModeInUse && m_colorSamplesInUse == m_colorSamples &&
        (!coverage || m_coverageSamplesInUse == m_coverageSamples) && width == m_multisampleWidth &&
        height == m_multisampleHeight)
        return;
    // The values in use are recorded first, because specifyMultisampleStorage() reads them and not
    // the requested ones.
    m_coverageModeInUse = coverageMode;
    m_colorSamplesInUse = m_colorSamples;
    m_coverageSamplesInUse = m_coverageSamples;
    m_multisampleWidth = width;
    m_multisampleHeight = height;
    if (!m_multisampleDepthBuffer)
        mivoGL::glGenRenderbuffersEXT(1, &m_multisampleDepthBuffer);
    specifyMultisampleStorage(m_multisampleDepthBuffer, GL_DEPTH_COMPONENT);
    for (int32_t i = 0; i < m_multisampleColorCount; ++i)
        specifyMultisampleStorage(m_multisampleColorBuffers[i], GL_RGBA16F_ARB);
}

void mivoOpenGLRenderer::specifyMultisampleStorage(uint32_t buffer, uint32_t format)
{
    mivoGL::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer);
    if (m_coverageModeInUse)
        mivoGL::glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, m_coverageSamplesInUse,
                                                           m_colorSamplesInUse, format, m_multisampleWidth,
                                                           m_multisampleHeight);
    else
        mivoGL::glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, m_colorSamplesInUse, format,
                                                    m_multisampleWidth, m_multisampleHeight);
}

uint32_t mivoOpenGLRenderer::multisampleDepthBuffer()
{
    updateMultisampleBuffers();
    return m_multisampleDepthBuffer;
}

// Returns the render buffer of a colour place, made on first use and kept for later sets. The
// update comes first, so that a new buffer gets the same size and samples as the existing ones.
uint32_t mivoOpenGLRenderer::multisampleColorBuffer(int32_t index)
{
    updateMultisampleBuffers();
    if (index < m_multisampleColorCount)
        return m_multisampleColorBuffers[index];
    // Attachments ask in order, so the next one is always the one missing.
    GLuint buffer = 0;
    mivoGL::glGenRenderbuffersEXT(1, &buffer);
    specifyMultisampleStorage(buffer, GL_RGBA16F_ARB);
    m_multisampleColorBuffers[m_multisampleColorCount++] = buffer;
    return buffer;
}

// Goes back to the window without touching m_renderTargets. m_targetsBound is what records the
// change: while it is false, setColorOutputs() attaches nothing and clear() defers nothing.
void mivoOpenGLRenderer::bindDefaultFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    // Applies to the object still bound, so it has to come before the switch; the window's own
    // frame buffer takes no attachments.
    if (bound)
        mivoGL::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_targetsBound = false;
    mivoPassLog::bound(mivoRenderTargetSet());
}

// Judges whichever frame buffer is bound at the moment. Every result but complete is logged by
// name, or as unknown, and returned as a failure.
mivoStatus mivoOpenGLRenderer::checkFramebufferStatus()
{
    const GLenum result = mivoGL::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    switch (result)
    {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
        return mivoStatus();
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT");
        break;
    case kFramebufferIncompleteDuplicateAttachment:
        logError("GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT");
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
        logError("GL_FRAMEBUFFER_UNSUPPORTED_EXT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT:
        logError("GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT");
        break;
    default:
        logError("Unknown FBO error");
        break;
    }
    return mivoStatus(mivoStatus::kFailure);
}

void mivoOpenGLRenderer::readPixels(mivoStatus& status, int32_t x, int32_t y, int32_t width, int32_t height,
                                    void* destination, size_t destinationSize, int32_t layout)
{
    // Done before reading, so that an owed clear shows in the pixels rather than the texture's
    // earlier contents.
    settleAttachedTargets();
    mivoPassLog::readBoundTarget();
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    size_t components = 4;
    if (layout == kPixelsAsBGR)
    {
        format = GL_BGR;
        components = 3;
    }
    else if (layout == kPixelsAsBGRA8)
        format = GL_BGRA;
    else
    {
        // Any other layout follows the first colour target, which is also the place
        // selectDrawBuffers() reads from: 3 components give RGB, 1 gives luminance, any other
        // count RGBA, and float storage is read as floats. With no colour target it stays RGBA in
        // bytes.
        for (const mivoTextureHolder* holder : m_renderTargets.targets)
        {
            if (!holder || holder->isDepthTexture())
                continue;
            const int32_t count = holder->textureComponents();
            format = count == 3 ? GL_RGB : count == 1 ? GL_LUMINANCE : GL_RGBA;
            components = count == 3 ? 3 : count == 1 ? 1 : 4;
            const int32_t storage = holder->textureFormat();
            if (storage == UNCOMPRESSED_FLOAT16 || storage == UNCOMPRESSED_FLOAT32)
                type = GL_FLOAT;
            break;
        }
    }
    // An empty area succeeds without looking at the destination, which may then be null. It also
    // keeps negative sizes out of the unsigned product below.
    if (width <= 0 || height <= 0)
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    // The pack alignment is 1, so rows are not padded.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * components *
                         (type == GL_FLOAT ? sizeof(GLfloat) : 1);
    // OpenGL is not told how large the destination is, so the size is checked here: 640 x 480 with
    // one float component needs 307200 * 4 = 1228800 bytes.
    if (!destination || destinationSize < bytes)
    {
        logError("readPixels(): the destination holds " + std::to_string(destinationSize) + " bytes, " +
                 std::to_string(bytes) + " are needed");
        status.set(mivoStatus::kFailure);
        return;
    }
    glReadPixels(x, y, width, height, format, type, destination);
    status.set(mivoStatus::kSuccess);
}
