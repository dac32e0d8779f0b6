#pragma once

#include "render/mivoTexture.h"
#include "render/opengl/mivoOpenGLTextureFormat.h"

#include <GL/gl.h>

// What the three OpenGL texture kinds share: the texture name, binding,
// filtered sampler parameters, uploads and mipmap generation. Every texture
// starts as 1 x 1 RGB8. Needs the renderer's context current.
class mivoOpenGLTexture : public mivoTexture
{
public:
    ~mivoOpenGLTexture() override;

    void dump() override {}
    void applySamplerState(const mivoSamplerState& state) override;
    void createFromImage(mivoStatus& status, mivoImage* image, const std::string& picture = std::string()) override;
    void createStorage(mivoStatus& status, int32_t width, int32_t height, int32_t depth, mivoTextureFormat format,
                       int32_t components) override;
    void generateMipmaps(mivoStatus& status) override;

    uint32_t apiName() const override { return m_glName; }
    GLuint glName() const { return m_glName; }
    GLenum target() const { return m_target; }
    void bind() const;
    // Makes the clear the texture owes, if any, through a frame buffer of its
    // own, leaving the bound frame buffers, write mask and clear colour as
    // they were; the pass log records it as a pass of its own.
    void settleOwedClear();

protected:
    // maxAnisotropy: the largest the renderer samples with (1: none), below 1
    // when anisotropic filtering is missing. decodeBlocks: the renderer samples block-compressed textures
    // slowly, and images of blocks upload decoded where the budget allows.
    mivoOpenGLTexture(int32_t kind, GLenum target, int32_t maxAnisotropy, bool decodeBlocks);

    // Storage without data for the current size, format and components.
    virtual void allocateLevels(const mivoOpenGLTextureFormat& format) = 0;
    // Uploads every level (and face) of the image; false, with the refusal
    // logged naming the picture, when it cannot or the driver refuses a level.
    virtual bool uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                             const std::string& picture) = 0;
    // Sets the minification filter (and, with it, the anisotropy) when the
    // requested one differs from the applied one.
    virtual void applyMinification(const mivoSamplerState& requested);

    void setMinificationFilter(int32_t code);
    // The anisotropy the kind's rules ask for; the texture is sampled with it
    // where settleAnisotropy allows.
    void setAnisotropy(int32_t value);
    // The texture as its refusals name it.
    std::string shownName() const;

    GLenum m_target;
    GLuint m_glName = 0;
    int32_t m_maxAnisotropy;
    bool m_decodeBlocks;

private:
    // Whether the sampler reads the texture's whole chain of texels: the
    // applied filter uses mip levels, the texture holds every level down to
    // 1 x 1 (a texture of one texel is its own chain), and its texels are
    // not blocks the renderer decodes at every read.
    bool samplesWholeChain() const;
    // Gives the texture, bound, the anisotropy asked of it, up to the
    // renderer's largest, where it samples its whole chain, else none. Without the chain an anisotropic filter
    // reads the whole footprint of a pixel on the largest level it reaches
    // (Mesa's software renderers: a frame of minutes for a large picture
    // seen from afar or aslant), and kept blocks cost a decode at every read.
    // Called wherever the filter, the levels held or the texels change.
    void settleAnisotropy();

    // What the kind's rules asked for, and what the driver was given (its
    // default is 1, no anisotropic filtering).
    int32_t m_askedAnisotropy = 1;
    int32_t m_sampledAnisotropy = 1;
    // The driver's minification filter reads mip levels (its default,
    // nearest-mipmap-linear, does).
    bool m_mipmappedFilter = true;
    // The texels are blocks on a renderer that samples blocks slowly (a
    // picture whose decode the budget refused).
    bool m_keptBlocks = false;
};

// A 2D texture; a depth format makes a depth texture. Anisotropy follows the
// requested value whenever the filter allows it (and the texture samples its
// whole chain).
class mivoOpenGL2DTexture final : public mivoOpenGLTexture
{
public:
    explicit mivoOpenGL2DTexture(int32_t maxAnisotropy, bool decodeBlocks = false);

private:
    void allocateLevels(const mivoOpenGLTextureFormat& format) override;
    bool uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                     const std::string& picture) override;
    void applyMinification(const mivoSamplerState& requested) override;
};

// A volume texture with storage for every level; images upload uncompressed.
class mivoOpenGL3DTexture final : public mivoOpenGLTexture
{
public:
    explicit mivoOpenGL3DTexture(int32_t maxAnisotropy);

private:
    void allocateLevels(const mivoOpenGLTextureFormat& format) override;
    bool uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                     const std::string& picture) override;
};

// A cube map with storage for every level of its six faces; it uploads only
// six-face images of square faces, face i of the image to +X, -X, +Y, -Y,
// +Z, -Z in turn.
class mivoOpenGLCubeMapTexture final : public mivoOpenGLTexture
{
public:
    explicit mivoOpenGLCubeMapTexture(int32_t maxAnisotropy, bool decodeBlocks = false);

private:
    void allocateLevels(const mivoOpenGLTextureFormat& format) override;
    bool uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                     const std::string& picture) override;
};
