#pragma once

#include "core/mivoStatus.h"
#include "media/mivoTextureFormat.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoImage;
class mivoRenderer;
class mivoTexture;
class mivoTextureHolder;

// The renderer's textures: image textures shared by image name, and render
// targets reused by size, format and components once they are free. The pool
// owns them; holders count uses. Main thread only.
class mivoTexturePool
{
public:
    explicit mivoTexturePool(mivoRenderer* renderer);
    // Reports and deletes every texture left.
    virtual ~mivoTexturePool();

    mivoTexturePool(const mivoTexturePool&) = delete;
    mivoTexturePool& operator=(const mivoTexturePool&) = delete;

    // The texture of the image's name, made of the holder's kind on first use
    // and refilled while the image still holds pixels; one use more. Null for
    // a holder that does not show images, a kind the renderer cannot make, or
    // an upload the texture refused (logged naming the picture as `picture`
    // says); a new texture that refused its image is not kept.
    mivoTexture* getImageTexture(mivoTextureHolder* holder, mivoImage* image,
                                 const std::string& picture = std::string());
    // A free render-target texture matching the request, or a new one; it is
    // in use until releaseRenderTargets. One use more. The name is not matched.
    mivoTexture* getRenderTarget(mivoTextureHolder* holder, mivoTextureFormat format, int32_t components, int32_t width,
                                 int32_t height, int32_t depth, const std::string& name);
    // Frees every render target for the next frame, except those their
    // holders keep.
    mivoStatus releaseRenderTargets();
    // Whether the texture is one of the pool's render targets.
    bool ownsRenderTarget(const mivoTexture* texture) const;
    // Deletes every texture without a report: the end of the renderer.
    void deleteAll();
    // Nothing to purge: image textures live as long as the pool.
    mivoStatus purge() { return mivoStatus(); }
    mivoStatus purgeUnused() { return mivoStatus(); }

    const std::map<std::string, mivoTexture*>& imageTextures() const { return m_imageTextures; }
    const std::vector<mivoTexture*>& renderTargets() const { return m_renderTargets; }

private:
    // A new texture of a holder's kind; null for kinds without a factory.
    mivoTexture* createTexture(int32_t kind);

    mivoRenderer* m_renderer;
    std::map<std::string, mivoTexture*> m_imageTextures;
    std::vector<mivoTexture*> m_renderTargets;
};
