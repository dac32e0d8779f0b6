/*
 * Makes the renderer's textures and lends them to holders. Image textures sit in a map by name and
 * are filled again when a request brings pixels; render targets sit in a list and are lent
 * according to their in-use flag. During a frame getRenderTarget marks targets as taken, and
 * releaseRenderTargets then frees those not kept. Each successful request adds one use for the
 * holder to give back. deleteAll empties both containers, so a destructor that runs after it finds
 * nothing to report.
 */
#include "render/mivoTexturePool.h"

#include "core/mivoLog.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>

mivoTexturePool::mivoTexturePool(mivoRenderer* renderer) : m_renderer(renderer) {}

mivoTexturePool::~mivoTexturePool()
{
    for (auto& [name, texture] : m_imageTextures)
    {
        // The name is stored in the texture, so it has to be logged before the delete.
        logError("undeleted texture: " + texture->name());
        delete texture;
    }
    for (auto it = m_renderTargets.rbegin(); it != m_renderTargets.rend(); ++it)
    {
        logError("undeleted texture: " + (*it)->name());
        delete *it;
    }
}

void mivoTexturePool::deleteAll()
{
    for (auto& [name, texture] : m_imageTextures)
        delete texture;
    // Without the clear, the destructor would delete the same pointers a second time.
    m_imageTextures.clear();
    for (auto it = m_renderTargets.rbegin(); it != m_renderTargets.rend(); ++it)
        delete *it;
    m_renderTargets.clear();
}

mivoTexture* mivoTexturePool::createTexture(int32_t kind)
{
    switch (kind)
    {
    case eMivoTexture2D:
        return m_renderer->create2DTexture();
    case eMivoTexture3D:
        return m_renderer->create3DTexture();
    case eMivoTextureCubeMap:
        return m_renderer->createCubeMapTexture();
    default:
        // Kind 1D ends here too; both getters pass the null on to the holder.
        return nullptr;
    }
}

mivoTexture* mivoTexturePool::getImageTexture(mivoTextureHolder* holder, mivoImage* image, const std::string& picture)
{
    const int32_t source = holder->storageSource();
    // The holder must have recorded its source before asking, as setImage does.
    if (source != eMivoSourceImage && source != eMivoSourceRewrittenImage)
    {
        logError("wrong storage format for image texture!");
        return nullptr;
    }
    mivoStatus status;
    const auto found = m_imageTextures.find(image->name());
    if (found != m_imageTextures.end())
    {
        mivoTexture* texture = found->second;
        // A reloaded image refreshes its texture.
        if (image->levelData(0, 0))
        {
            texture->setSource(source);
            // An image without pixels skips this and shares the texture as it stands. If the
            // refill fails, no use is added, but the texture stays in the map because other
            // holders may be showing it.
            texture->createFromImage(status, image, picture);
            if (status.failed())
                return nullptr;
        }
        texture->addRef();
        return texture;
    }
    mivoTexture* texture = createTexture(holder->textureKind());
    if (!texture)
        return nullptr;
    texture->setSource(source);
    texture->createFromImage(status, image, picture);
    if (status.failed())
    {
        // The texture is not in the map yet, so nothing else points at it.
        delete texture;
        return nullptr;
    }
    texture->addRef();
    // The key is the name the texture took from its image during the upload; the next request
    // finds the texture only if both names agree.
    m_imageTextures[texture->name()] = texture;
    return texture;
}

mivoTexture* mivoTexturePool::getRenderTarget(mivoTextureHolder* holder, mivoTextureFormat format, int32_t components,
                                              int32_t width, int32_t height, int32_t depth, const std::string& name)
{
    if (holder->storageSource() != eMivoSourceRenderTarget)
    {
        logError("wrong storage format for image texture!");
        return nullptr;
    }
    for (mivoTexture* texture : m_renderTargets)
    {
        // Sizes must be equal, not just large enough: a free 1024 x 1024 target does not serve a
        // request for 512 x 512. A reused target is not cleared here.
        if (!texture->inUse() && texture->width() == width && texture->height() == height &&
            texture->depth() == depth && texture->format() == format && texture->components() == components)
        {
            texture->setInUse(true);
            texture->addRef();
            return texture;
        }
    }
    mivoTexture* texture = createTexture(holder->textureKind());
    if (!texture)
        return nullptr;
    texture->setSource(holder->storageSource());
    // The holder's name stands in a refusal of the storage; a pooled target
    // then serves holders of any name, and stays unnamed.
    texture->setName(name);
    mivoStatus status;
    texture->createStorage(status, width, height, depth, format, components);
    texture->setName(std::string());
    if (status.failed())
    {
        // Only targets whose storage succeeded reach the list, so the search above never meets one
        // without storage.
        delete texture;
        return nullptr;
    }
    texture->addRef();
    // A new texture has no mipmapped filter yet, so this builds nothing.
    texture->generateMipmaps(status);
    texture->setInUse(true);
    m_renderTargets.push_back(texture);
    return texture;
}

mivoStatus mivoTexturePool::releaseRenderTargets()
{
    // Only the flag changes. The targets keep their storage and their place in the list, so an
    // equal request in the next frame needs no new texture.
    for (mivoTexture* texture : m_renderTargets)
        if (!texture->kept())
            texture->setInUse(false);
    return mivoStatus();
}

bool mivoTexturePool::ownsRenderTarget(const mivoTexture* texture) const
{
    return std::find(m_renderTargets.begin(), m_renderTargets.end(), texture) != m_renderTargets.end();
}
