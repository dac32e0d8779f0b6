/*
 * Keeps a driver texture object and takes it through storage, image upload, owed clears, sampler
 * state and mipmap generation. The base class runs the common sequence of mapping the format,
 * dropping old driver errors, binding, handing over texels and checking the result, while the 2D,
 * volume and cube map classes supply the calls that allocate and upload levels. The levels held,
 * the applied filter and the kept blocks together decide the anisotropy, so settleAnisotropy runs
 * after they change. Parameter calls act on the bound texture, so bind() has to come first.
 */
#include "render/opengl/mivoOpenGLTexture.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "media/mivoImage.h"
#include "media/mivoTextureFormat.h"
#include "render/mivoPassLog.h"
#include "render/opengl/mivoOpenGLDecodedUpload.h"
#include "render/opengl/mivoOpenGLDriverErrors.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"

#include <algorithm>
#include <bit>
#include <string>

namespace
{
// Zero is none of OpenGL's wrap modes, so callers can read it as "unknown code" and leave the
// driver's setting alone.
GLint wrapMode(int32_t code)
{
    switch (code)
    {
    case mivoSamplerState::kRepeat:
        return GL_REPEAT;
    case mivoSamplerState::kClampToEdge:
        return GL_CLAMP_TO_EDGE;
    case mivoSamplerState::kClampToBorder:
        return GL_CLAMP_TO_BORDER;
    default:
        return 0;
    }
}

GLint minificationFilter(int32_t code)
{
    // The code is the index, so the order of this table is fixed: the three filters that read mip
    // levels come first, which setMinificationFilter and generateMipmaps rely on when they compare
    // codes.
    static const GLint kFilters[] = {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_NEAREST,
                                     GL_LINEAR, GL_NEAREST};
    return code >= 0 && code <= 4 ? kFilters[code] : 0;
}

GLint magnificationFilter(int32_t code)
{
    if (code == mivoSamplerState::kNearest)
        return GL_NEAREST;
    // Magnification has no mipmapped variants, so the other codes from 0 to 3 all become plain
    // linear.
    return code >= 0 && code < 4 ? GL_LINEAR : 0;
}

// Every level of one face of the image into a 2D target (a cube face is
// one); false at the first level the driver refuses.
bool upload2DLevels(GLenum target, const mivoImage& image, int32_t face, const mivoOpenGLTextureFormat& format,
                    const std::string& texture)
{
    // Decoded blocks take a separate path, because the loop below hands the image's bytes to the
    // driver as they are stored.
    if (format.decodeBlocks)
        return mivoUploadDecodedLevels(target, image, face, format, texture);
    for (int32_t level = 0; level < image.levelCount(); ++level)
    {
        const GLsizei width = static_cast<GLsizei>(image.width(level));
        const GLsizei height = static_cast<GLsizei>(image.height(level));
        const uint8_t* data = image.levelData(face, level);
        if (image.isCompressed())
            mivoGL::glCompressedTexImage2DARB(target, level, format.internalFormat, width, height, 0,
                                              static_cast<GLsizei>(image.levelSize(level)), data);
        else
            glTexImage2D(target, level, format.internalFormat, width, height, 0, format.pixelFormat, format.pixelType,
                         data);
        if (!mivoDriverTookLevel(texture, image, face, level))
            return false;
    }
    return true;
}
} // namespace

// Only the name is made here. Storage waits for the derived constructors, since allocateLevels is
// still pure virtual while the base is being built.
mivoOpenGLTexture::mivoOpenGLTexture(int32_t kind, GLenum target, int32_t maxAnisotropy, bool decodeBlocks)
    : mivoTexture(kind), m_target(target), m_maxAnisotropy(maxAnisotropy), m_decodeBlocks(decodeBlocks)
{
    glGenTextures(1, &m_glName);
}

mivoOpenGLTexture::~mivoOpenGLTexture()
{
    glDeleteTextures(1, &m_glName);
}

std::string mivoOpenGLTexture::shownName() const
{
    return m_name.empty() ? "a texture of no name" : "texture \"" + m_name + "\"";
}

void mivoOpenGLTexture::bind() const
{
    glBindTexture(m_target, m_glName);
}

// Replaces the storage without giving it texels. The texture ends up bound on the paths that reach
// the driver, but a request matching the current storage returns early and binds nothing.
void mivoOpenGLTexture::createStorage(mivoStatus& status, int32_t width, int32_t height, int32_t depth,
                                      mivoTextureFormat format, int32_t components)
{
    // An identical request keeps the texels, the mip levels and an owed clear, so asking again for
    // the same target costs no driver call.
    if (width == m_width && height == m_height && depth == m_depth && format == m_format && components == m_components)
    {
        status.set(mivoStatus::kSuccess);
        return;
    }
    // New storage holds nothing a clear would be owed to.
    forgetOwedClear();
    mivoOpenGLTextureFormat gl;
    if (!mivoMapTextureFormat(m_kind, format, components, gl, m_name.empty() ? m_name : "texture \"" + m_name + "\""))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // These must be set before allocateLevels, which takes its sizes from the members rather than
    // from arguments.
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_format = format;
    m_components = components;
    // Only level 0 is counted until generateMipmaps has filled the rest, so larger storage starts
    // without anisotropic filtering.
    m_heldLevels = 1;
    m_keptBlocks = m_decodeBlocks && mivoImage::isCompressedFormat(format);
    bind();
    // Errors left over from earlier calls are dropped so that a refusal found below belongs to
    // this allocation.
    mivoForgetDriverErrors();
    allocateLevels(gl);
    std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (depth > 1)
        size += " x " + std::to_string(depth);
    if (!mivoDriverTook(shownName(), "its storage (" + size + " texels, " + textureFormatName(format) + ")"))
    {
        // Nothing is held: the next request for this size asks the driver again.
        m_width = m_height = m_depth = 0;
        status.set(mivoStatus::kFailure);
        return;
    }
    settleAnisotropy();
    status.set(mivoStatus::kSuccess);
}

// Takes size, format and name from the image, uploads its levels and lets the driver build those
// that are lacking. A null image fails before the texture is touched.
void mivoOpenGLTexture::createFromImage(mivoStatus& status, mivoImage* image, const std::string& picture)
{
    if (!image)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    m_width = static_cast<int32_t>(image->width());
    m_height = static_cast<int32_t>(image->height());
    m_depth = static_cast<int32_t>(image->depth());
    m_format = static_cast<mivoTextureFormat>(image->format());
    m_components = image->componentCount();
    m_name = image->name();
    // The upload replaces the texels, so a clear still owed to the old ones must not run later and
    // wipe the picture.
    forgetOwedClear();
    const std::string texture = picture.empty() ? shownName() : picture;
    mivoOpenGLTextureFormat gl;
    if (!mivoMapTextureFormat(m_kind, m_format, m_components, gl, texture))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoForgetDriverErrors();
    // This choice has to precede the level count and the upload, since both depend on whether gl
    // asks for decoding.
    if (m_decodeBlocks)
        mivoChooseDecodedUpload(*image, gl, texture);
    // Blocks count as kept only if the renderer is slow with them and they were still not decoded;
    // samplesWholeChain then refuses anisotropy.
    m_keptBlocks = m_decodeBlocks && image->isCompressed() && !gl.decodeBlocks;
    bind();
    // The image brings every level the texture will have (a decoded one its
    // whole chain): said before the upload, the driver allocates them once,
    // at level 0, rather than level by level and then again as one chain
    // (twice the texture's memory).
    const int32_t levels = mivoUploadedLevelCount(*image, gl);
    // The parameter is the index of the last level, not a count: nine levels give 8. The lower
    // bound keeps a count of zero from becoming -1.
    glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, std::max(levels - 1, 0));
    if (!uploadImage(*image, gl, texture))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // The texture is to have more levels than the image stores, for example nine against one, so
    // the driver derives the others from the uploaded texels.
    if (levels > image->levelCount())
    {
        mivoGL::glGenerateMipmapEXT(m_target);
        if (!mivoDriverTook(texture, "its chain of " + std::to_string(levels) + " mip levels"))
        {
            status.set(mivoStatus::kFailure);
            return;
        }
    }
    m_heldLevels = levels;
    settleAnisotropy();
    status.set(mivoStatus::kSuccess);
}

// Clears level 0 through a temporary frame buffer. Does nothing when no clear is owed, so it can
// be called before any use of the texels.
void mivoOpenGLTexture::settleOwedClear()
{
    if (!owedClear())
        return;
    // Copied by value, because the next line drops the record this is read from.
    const mivoOwedClear clear = *owedClear();
    forgetOwedClear();
    // Draw and read bindings are saved separately, since binding GL_FRAMEBUFFER_EXT below replaces
    // both and they may have differed.
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLboolean channels[4] = {};
    GLfloat color[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &readFramebuffer);
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);

    mivoPassLog::sidePass();
    GLuint framebuffer = 0;
    mivoGL::glGenFramebuffersEXT(1, &framebuffer);
    mivoGL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // Cube faces count from 1 and the driver's face targets are consecutive: face 1 gives +X, face
    // 3 gives +Y and face 6 gives -Z.
    const GLenum face = m_kind == eMivoTextureCubeMap && clear.cubeFace >= 1 && clear.cubeFace <= 6
                            ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + clear.cubeFace - 1
                            : GL_TEXTURE_2D;
    mivoGL::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, face, m_glName, 0);
    // The draw buffer belongs to the temporary frame buffer, so unlike the mask and clear colour
    // it needs no restoring.
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // glClear obeys the write mask, so the mask recorded with the clear decides which channels
    // change.
    glColorMask(clear.channels[0], clear.channels[1], clear.channels[2], clear.channels[3]);
    glClearColor(clear.color[0], clear.color[1], clear.color[2], clear.color[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(channels[0], channels[1], channels[2], channels[3]);
    glClearColor(color[0], color[1], color[2], color[3]);
    mivoGL::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(drawFramebuffer));
    mivoGL::glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(readFramebuffer));
    // Deleted only after the earlier bindings are back; deleting a bound frame buffer would reset
    // its binding to 0.
    mivoGL::glDeleteFramebuffersEXT(1, &framebuffer);
    mivoPassLog::clearedAside(this);
}

// Sends the driver only the parameters that differ from m_applied. Anisotropy is settled last
// because it depends on the filter chosen just before.
void mivoOpenGLTexture::applySamplerState(const mivoSamplerState& state)
{
    bind();
    const auto applyWrap = [&](int32_t requested, int32_t& applied, GLenum parameter)
    {
        if (requested == applied)
            return;
        // Recorded even when the code is unknown, so a repeated bad request returns early while
        // the driver keeps its former mode.
        applied = requested;
        if (const GLint mode = wrapMode(requested))
            glTexParameteri(m_target, parameter, mode);
    };
    applyWrap(state.wrapR, m_applied.wrapR, GL_TEXTURE_WRAP_R);
    applyWrap(state.wrapT, m_applied.wrapT, GL_TEXTURE_WRAP_T);
    applyWrap(state.wrapS, m_applied.wrapS, GL_TEXTURE_WRAP_S);
    if (state.magFilter != m_applied.magFilter)
    {
        m_applied.magFilter = state.magFilter;
        if (const GLint filter = magnificationFilter(state.magFilter))
            glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, filter);
    }
    applyMinification(state);
    settleAnisotropy();
}

// Expects the texture to be bound. An unknown code is recorded as applied, but the driver's filter
// and m_mipmappedFilter stay as they were, so the flag keeps describing what the driver really
// does.
void mivoOpenGLTexture::setMinificationFilter(int32_t code)
{
    m_applied.minFilter = code;
    if (const GLint filter = minificationFilter(code))
    {
        glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, filter);
        m_mipmappedFilter = code <= mivoSamplerState::kNearestMipmapNearest;
    }
}

// Only records the wish; the driver hears of it in settleAnisotropy, which also applies the upper
// limit.
void mivoOpenGLTexture::setAnisotropy(int32_t value)
{
    // Values below 1 mean "no anisotropic filtering", which OpenGL says as 1.
    m_askedAnisotropy = std::max(value, 1);
}

bool mivoOpenGLTexture::samplesWholeChain() const
{
    // A filter without mip levels reaches level 0 alone. With a chain of nine levels that is 1
    // against 9, so false; a 1 x 1 texture passes with any filter.
    const int32_t reachedLevels = m_mipmappedFilter ? m_heldLevels : 1;
    return !m_keptBlocks && reachedLevels >= levelCount();
}

void mivoOpenGLTexture::settleAnisotropy()
{
    // Without the extension the parameter does not exist, and setting it would raise a driver
    // error.
    if (m_maxAnisotropy < 1)
        return;
    // With 16 asked and a renderer limit of 8, a whole chain is sampled with 8 and an incomplete
    // one with 1.
    const int32_t value = samplesWholeChain() ? std::min(m_askedAnisotropy, m_maxAnisotropy) : 1;
    if (value == m_sampledAnisotropy)
        return;
    glTexParameterf(m_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(value));
    m_sampledAnisotropy = value;
}

void mivoOpenGLTexture::applyMinification(const mivoSamplerState& requested)
{
    if (requested.minFilter == m_applied.minFilter)
        return;
    // Volumes and cube maps take a fixed anisotropy with each filter change.
    const bool plain = requested.minFilter == mivoSamplerState::kNearest || isDepth();
    // Both volume values come out as 1 after setAnisotropy's lower bound, so volumes are never
    // sampled anisotropically. Cube maps ask for 16, or 1 when nearest or depth.
    if (m_kind == eMivoTexture3D)
        setAnisotropy(plain ? 0 : 1);
    else
        setAnisotropy(plain ? 1 : 16);
    setMinificationFilter(requested.minFilter);
}

// Refuses unless the applied filter reads mip levels, so applySamplerState must have set such a
// filter first.
void mivoOpenGLTexture::generateMipmaps(mivoStatus& status)
{
    const int32_t filter = m_applied.minFilter;
    if (filter < mivoSamplerState::kLinearMipmapLinear || filter > mivoSamplerState::kNearestMipmapNearest)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // The chain is derived from level 0, so the clear has to land there first or the smaller
    // levels would be built from stale texels.
    settleOwedClear();
    bind();
    // Generating asks for the whole chain, past the levels an image brought.
    glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, 1000);
    // Only the first chain of this storage allocates levels the driver may
    // refuse; the frames that make it again ask the driver nothing.
    const bool firstChain = m_heldLevels < levelCount();
    if (firstChain)
        mivoForgetDriverErrors();
    mivoGL::glGenerateMipmapEXT(m_target);
    if (firstChain && !mivoDriverTook(shownName(), "its chain of " + std::to_string(levelCount()) + " mip levels"))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // Reached only on success: after a refusal the old count stands, and the next call checks the
    // driver again.
    m_heldLevels = levelCount();
    settleAnisotropy();
    status.set(mivoStatus::kSuccess);
}

mivoOpenGL2DTexture::mivoOpenGL2DTexture(int32_t maxAnisotropy, bool decodeBlocks)
    : mivoOpenGLTexture(eMivoTexture2D, GL_TEXTURE_2D, maxAnisotropy, decodeBlocks)
{
    mivoStatus status;
    // Called from this constructor so that the virtual allocateLevels resolves to this class.
    createStorage(status, 1, 1, 1, UNCOMPRESSED_BYTES, 3);
}

void mivoOpenGL2DTexture::allocateLevels(const mivoOpenGLTextureFormat& format)
{
    // Null data reserves level 0 with undefined texels; smaller levels appear when generateMipmaps
    // runs.
    glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, m_width, m_height, 0, format.pixelFormat, format.pixelType,
                 nullptr);
}

bool mivoOpenGL2DTexture::uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                                      const std::string& picture)
{
    return upload2DLevels(GL_TEXTURE_2D, image, 0, format, picture);
}

void mivoOpenGL2DTexture::applyMinification(const mivoSamplerState& requested)
{
    if (requested.minFilter != m_applied.minFilter)
        setMinificationFilter(requested.minFilter);
    // An unchanged request keeps the anisotropy it already has.
    if (requested.anisotropy != m_applied.anisotropy && requested.minFilter != mivoSamplerState::kNearest &&
        !isDepth() && m_maxAnisotropy >= 1)
    {
        setAnisotropy(requested.anisotropy);
        m_applied.anisotropy = requested.anisotropy;
    }
}

// Decoding is off because mivoMapTextureFormat refuses block-compressed volumes.
mivoOpenGL3DTexture::mivoOpenGL3DTexture(int32_t maxAnisotropy)
    : mivoOpenGLTexture(eMivoTexture3D, GL_TEXTURE_3D, maxAnisotropy, false)
{
    mivoStatus status;
    createStorage(status, 1, 1, 1, UNCOMPRESSED_BYTES, 3);
}

void mivoOpenGL3DTexture::allocateLevels(const mivoOpenGLTextureFormat& format)
{
    const int32_t levels = levelCount();
    for (int32_t level = 0; level < levels; ++level)
        mivoGL::glTexImage3DEXT(GL_TEXTURE_3D, level, format.internalFormat, width(level), height(level), depth(level),
                                0, format.pixelFormat, format.pixelType, nullptr);
}

bool mivoOpenGL3DTexture::uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                                      const std::string& picture)
{
    for (int32_t level = 0; level < image.levelCount(); ++level)
    {
        // No compressed branch is needed, as such formats were refused before the upload; a volume
        // has just face 0.
        mivoGL::glTexImage3DEXT(GL_TEXTURE_3D, level, format.internalFormat, static_cast<GLsizei>(image.width(level)),
                                static_cast<GLsizei>(image.height(level)), static_cast<GLsizei>(image.depth(level)), 0,
                                format.pixelFormat, format.pixelType, image.levelData(0, level));
        if (!mivoDriverTookLevel(picture, image, 0, level))
            return false;
    }
    return true;
}

mivoOpenGLCubeMapTexture::mivoOpenGLCubeMapTexture(int32_t maxAnisotropy, bool decodeBlocks)
    : mivoOpenGLTexture(eMivoTextureCubeMap, GL_TEXTURE_CUBE_MAP, maxAnisotropy, decodeBlocks)
{
    mivoStatus status;
    createStorage(status, 1, 1, 1, UNCOMPRESSED_BYTES, 3);
}

void mivoOpenGLCubeMapTexture::allocateLevels(const mivoOpenGLTextureFormat& format)
{
    // The bit width of the longer side is the chain length: 256 needs nine bits, for levels 256
    // down to 1. The 0 in the maximum keeps a negative size from turning into a huge unsigned one.
    const int32_t levels = std::bit_width(static_cast<uint32_t>(std::max({m_width, m_height, 0})));
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t level = 0; level < levels; ++level)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, format.internalFormat, width(level),
                         height(level), 0, format.pixelFormat, format.pixelType, nullptr);
}

bool mivoOpenGLCubeMapTexture::uploadImage(const mivoImage& image, const mivoOpenGLTextureFormat& format,
                                           const std::string& picture)
{
    // Both shape checks come before the first driver call, so a misshapen image uploads no face.
    // The face count is tested first and only one cause is reported.
    std::string cause;
    if (image.faceCount() != 6)
        cause = "it has " + mivoCounted(image.faceCount(), "face") + ", a cube map six";
    else if (image.width() != image.height())
        cause = "its faces are " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                " texels, and a cube map's are square";
    if (!cause.empty())
    {
        logError(picture + " cannot be a cube map: " + cause);
        return false;
    }
    for (int32_t face = 0; face < 6; ++face)
        if (!upload2DLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, image, face, format, picture))
            return false;
    return true;
}
