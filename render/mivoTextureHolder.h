#pragma once

#include "core/mivoStatus.h"
#include "media/mivoImageRefusal.h"
#include "render/mivoTexture.h"

#include <cstdint>
#include <string>

class mivoImage;

// The sampler binding through which a texture attribute or a render target
// reaches its texture: what to sample and how. Owned by the node or attribute
// that makes it; destroying a holder does nothing to its texture. Textures
// come from the texture pool of the application's renderer.
class mivoTextureHolder
{
public:
    mivoTextureHolder() = default;
    // Gives back a render target it keeps; nothing else happens to its texture.
    ~mivoTextureHolder();

    mivoTextureHolder(const mivoTextureHolder&) = delete;
    mivoTextureHolder& operator=(const mivoTextureHolder&) = delete;

    // Sampler words 0 to 4: wrap S, T, R, minification, magnification;
    // word 5 is the anisotropy.
    mivoStatus setSamplerState0(int32_t value);
    mivoStatus setSamplerState1(int32_t value);
    mivoStatus setSamplerState2(int32_t value);
    mivoStatus setSamplerState3(int32_t value);
    mivoStatus setSamplerState4(int32_t value);
    mivoStatus setSamplerState5(int32_t value);
    int32_t samplerState0() const { return m_sampler.wrapS; }
    int32_t samplerState1() const { return m_sampler.wrapT; }
    int32_t samplerState2() const { return m_sampler.wrapR; }
    int32_t samplerState3() const { return m_sampler.minFilter; }
    int32_t samplerState4() const { return m_sampler.magFilter; }
    const mivoSamplerState& samplerStates() const { return m_sampler; }
    // Five words unset and anisotropy 0.
    void resetSamplerStates() { m_sampler = mivoSamplerState(); }
    void copySamplerStates(const mivoTextureHolder& other) { m_sampler = other.m_sampler; }
    // The held texture applies the six words; failure without a texture.
    mivoStatus applySamplerStates();

    int32_t storageSource() const { return m_source; }
    int32_t textureKind() const { return m_kind; }
    // A render-target set holding a multisampled holder renders through the
    // renderer's multisample buffers.
    void setMultisample(bool multisample) { m_multisample = multisample; }
    bool isMultisample() const { return m_multisample; }

    mivoTexture* texture() const { return m_texture; }
    // Empty without a texture; so are the values below (0).
    std::string textureName() const;
    int32_t width() const;
    int32_t height() const;
    int32_t depth() const;
    int32_t textureFormat() const;
    int32_t textureComponents() const;
    bool isDepthTexture() const;

    // The held texture builds its mip levels; failure without a texture.
    void generateMipmaps(mivoStatus& status);
    // Frees the held render-target texture for reuse this frame; the holder
    // keeps pointing at it. Failure without a texture.
    mivoStatus releaseRenderTarget();
    // A holder that keeps its render target holds it from frame to frame
    // until it asks for another one (or ends): the end of a frame does not
    // free it, so a picture drawn into it stays for later frames. Off by
    // default: render targets live one frame.
    void keepRenderTarget(bool keep);
    bool keepsRenderTarget() const { return m_keep; }

    // Shows the image through the pool's texture of the image's name (kind:
    // 1 2D, 2 3D, 3 cube map; source 0 file images, 1 images their node
    // rewrites), then frees the image's pixels. Without an image, with a
    // cube image for a flat kind or the reverse, or with an image its texture
    // refuses, the kind's 1 x 1 zero texture (placeholderName) is shown instead;
    // a refusal is logged naming the picture as the requester (the file as
    // the scene names it and the node that shows it) gives it, and the
    // image keeps its pixels.
    void setImage(mivoStatus& status, mivoImage* image, int32_t kind, int32_t source,
                  const mivoImageRequester& requester = {});
    // The 1 x 1 zero texture a holder of the kind shows instead of a
    // picture: "mivo2DAllocator" for flat pictures, a texture of its own kind
    // (which the programs sampling it expect) for volumes and cube maps.
    static std::string placeholderName(int32_t kind);
    // Takes a free 2D render-target texture of that size, format and
    // components from the pool, or a new one. The name is not matched. A
    // holder that keeps its render target gets the one it holds back, with
    // its picture, when it still matches the request.
    void createRenderTarget(mivoStatus& status, int32_t width, int32_t height, mivoTextureFormat format,
                            int32_t components, const std::string& name, bool mipmaps);
    // The same for a size x size cube map.
    void createCubeRenderTarget(mivoStatus& status, int32_t size, mivoTextureFormat format, int32_t components,
                                const std::string& name);

    // Where in the texture the picture lies, as fractions of it (x, y,
    // width, height), and the picture's scale; render-to-texture and
    // post-processing nodes pass them along.
    float pictureRegion[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float pictureScale[2] = {1.0f, 1.0f};
    // Colour outside a clamp-to-border texture.
    float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    // Gives the held texture's use back and forgets it.
    void dropTexture();

    mivoSamplerState m_sampler;
    int32_t m_source = eMivoSourceNone;
    int32_t m_kind = eMivoTextureNone;
    mivoTexture* m_texture = nullptr;
    bool m_multisample = false;
    bool m_keep = false;
};
