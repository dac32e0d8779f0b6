/*
 * Turns a node's request for a picture or a render target into a texture of the pool. setImage and
 * the two create calls first record kind and source, because the pool reads both back from the
 * holder; they then drop the old texture and ask for the next. The sampler setters only store
 * words, which reach the texture when applySamplerStates is called. Code that uses the held
 * texture must expect null, since there may be no pool or the pool may refuse.
 */
#include "render/mivoTextureHolder.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoTexturePool.h"

namespace
{
mivoTexturePool* texturePool()
{
    // Looked up on each call instead of being stored, so a holder can outlast the renderer.
    // Callers must handle null.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    return renderer ? renderer->texturePool() : nullptr;
}

mivoStatus store(int32_t& word, int32_t value)
{
    word = value;
    return mivoStatus();
}
} // namespace

mivoTextureHolder::~mivoTextureHolder()
{
    // A target left marked as kept would be passed over by releaseRenderTargets and stay in use
    // with no holder asking for it.
    if (m_keep)
        keepRenderTarget(false);
}

mivoStatus mivoTextureHolder::setSamplerState0(int32_t value)
{
    return store(m_sampler.wrapS, value);
}

mivoStatus mivoTextureHolder::setSamplerState1(int32_t value)
{
    return store(m_sampler.wrapT, value);
}

mivoStatus mivoTextureHolder::setSamplerState2(int32_t value)
{
    return store(m_sampler.wrapR, value);
}

mivoStatus mivoTextureHolder::setSamplerState3(int32_t value)
{
    return store(m_sampler.minFilter, value);
}

mivoStatus mivoTextureHolder::setSamplerState4(int32_t value)
{
    return store(m_sampler.magFilter, value);
}

mivoStatus mivoTextureHolder::setSamplerState5(int32_t value)
{
    return store(m_sampler.anisotropy, value);
}

mivoStatus mivoTextureHolder::applySamplerStates()
{
    if (!m_texture)
        return mivoStatus(mivoStatus::kFailure);
    m_texture->applySamplerState(m_sampler);
    return mivoStatus();
}

std::string mivoTextureHolder::textureName() const
{
    return m_texture ? m_texture->name() : std::string();
}

int32_t mivoTextureHolder::width() const
{
    // A texture reports sizes of at least 1, so 0 can only mean that no texture is held.
    return m_texture ? m_texture->width() : 0;
}

int32_t mivoTextureHolder::height() const
{
    return m_texture ? m_texture->height() : 0;
}

int32_t mivoTextureHolder::depth() const
{
    return m_texture ? m_texture->depth() : 0;
}

int32_t mivoTextureHolder::textureFormat() const
{
    return m_texture ? m_texture->format() : 0;
}

int32_t mivoTextureHolder::textureComponents() const
{
    return m_texture ? m_texture->components() : 0;
}

bool mivoTextureHolder::isDepthTexture() const
{
    return m_texture && m_texture->isDepth();
}

void mivoTextureHolder::generateMipmaps(mivoStatus& status)
{
    if (!m_texture)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    m_texture->generateMipmaps(status);
}

mivoStatus mivoTextureHolder::releaseRenderTarget()
{
    if (!m_texture)
        return mivoStatus(mivoStatus::kFailure);
    // The kept flag has to go as well: otherwise a keeping holder's next createRenderTarget would
    // go on using this target, although the pool may have lent it to another holder.
    m_texture->setKept(false);
    m_texture->setInUse(false);
    return mivoStatus();
}

void mivoTextureHolder::keepRenderTarget(bool keep)
{
    m_keep = keep;
    // A kept target is given back to the pool, which frees it at the end of
    // the frame; the pool may be gone already when its holder ends.
    mivoTexturePool* pool = texturePool();
    // ownsRenderTarget compares addresses without following the pointer, so it must come before
    // the texture is touched. Turning keeping on marks nothing here; createRenderTarget sets the
    // flag on the target it takes next.
    if (!keep && m_texture && pool && pool->ownsRenderTarget(m_texture))
        m_texture->setKept(false);
}

void mivoTextureHolder::dropTexture()
{
    if (m_texture)
    {
        // The holder is about to forget the texture, so this is its last chance to clear the flag.
        // The in-use flag stays set, which keeps the pool from lending the target again before it
        // is freed.
        m_texture->setKept(false);
        m_texture->release();
    }
    m_texture = nullptr;
}

void mivoTextureHolder::setImage(mivoStatus& status, mivoImage* image, int32_t kind, int32_t source,
                                 const mivoImageRequester& requester)
{
    // Set before the pool is asked: getImageTexture checks the source and makes a new texture of
    // this kind.
    m_kind = kind;
    m_source = source;
    const std::string picture = image ? describeImageRequest(image->name(), requester) : std::string();
    bool acceptable = image != nullptr;
    // Six faces and the cube-map kind must go together. One face for a cube map fails here, six
    // faces for kinds 0 to 2 fail below; either way the pool is not asked for this image and its
    // pixels stay.
    if (image && kind == eMivoTextureCubeMap && image->faceCount() != 6)
    {
        logError("this image is not a cubeMap: " + picture + " has " + mivoCounted(image->faceCount(), "face") +
                 ", a cube map six");
        acceptable = false;
    }
    else if (image && kind >= eMivoTexture1D && kind <= eMivoTexture3D && image->faceCount() == 6)
    {
        logError("this image should not be a cubeMap: " + picture + " has six faces, and its node shows a " +
                 (kind == eMivoTexture3D ? "volume" : "flat picture"));
        acceptable = false;
    }

    mivoTexturePool* pool = texturePool();
    // From here m_texture is null until a pool call succeeds, and the placeholder test below
    // relies on that.
    dropTexture();
    if (acceptable && pool)
    {
        // The upload is done when this call returns, so the pixels are no longer needed once it
        // has given a texture.
        m_texture = pool->getImageTexture(this, image, picture);
        // A refused picture keeps its pixels: nothing holds a copy of them.
        if (m_texture && !image->pixelsReleased())
            image->releasePixels();
    }
    else if (acceptable && !image->pixelsReleased())
        image->releasePixels();
    // One path serves a missing image, a wrong face count and a refused upload. Without a pool the
    // holder stays without a texture.
    if (!m_texture && pool)
    {
        auto* placeholder = new mivoImage(placeholderName(kind), 1, 1, 1, 4, UNCOMPRESSED_BYTES, false,
                                          kind == eMivoTextureCubeMap ? 6 : 1);
        m_texture = pool->getImageTexture(this, placeholder);
        placeholder->release();
    }
    // Success is reported for the placeholder and for no texture too; a caller that needs to know
    // must look at texture().
    status.set(mivoStatus::kSuccess);
}

std::string mivoTextureHolder::placeholderName(int32_t kind)
{
    // The pool finds image textures by name alone, so the kinds need different names: with a
    // single one, a cube-map holder could be handed a flat texture.
    switch (kind)
    {
    case eMivoTexture3D:
        return "mivo3DAllocator";
    case eMivoTextureCubeMap:
        return "mivoCubeMapAllocator";
    default:
        return "mivo2DAllocator";
    }
}

void mivoTextureHolder::createRenderTarget(mivoStatus& status, int32_t width, int32_t height, mivoTextureFormat format,
                                           int32_t components, const std::string& name, bool)
{
    m_kind = eMivoTexture2D;
    m_source = eMivoSourceRenderTarget;
    // Returning before dropTexture is what preserves the picture. A kept 512 x 512 target asked
    // for again at 512 x 512 stays; a request for 1024 x 512 falls through and replaces it. The
    // test of kept() rules out a target given up through releaseRenderTarget.
    if (m_keep && m_texture && m_texture->kept() && m_texture->kind() == eMivoTexture2D &&
        m_texture->width() == width && m_texture->height() == height && m_texture->depth() == 1 &&
        m_texture->format() == format && m_texture->components() == components)
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    dropTexture();
    if (mivoTexturePool* pool = texturePool())
        m_texture = pool->getRenderTarget(this, format, components, width, height, 1, name);
    // From now on releaseRenderTargets skips this target at the end of a frame.
    if (m_keep && m_texture)
        m_texture->setKept(true);
    status.set(mivoStatus::kSuccess);
}

void mivoTextureHolder::createCubeRenderTarget(mivoStatus& status, int32_t size, mivoTextureFormat format,
                                               int32_t components, const std::string& name)
{
    m_kind = eMivoTextureCubeMap;
    m_source = eMivoSourceRenderTarget;
    dropTexture();
    if (mivoTexturePool* pool = texturePool())
        m_texture = pool->getRenderTarget(this, format, components, size, size, 1, name);
    status.set(mivoStatus::kSuccess);
}
