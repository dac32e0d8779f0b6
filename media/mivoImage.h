#pragma once

#include "core/mivoRefCounter.h"
#include "core/mivoStatus.h"
#include "media/mivoTextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct mivoImageShape;

// An in-memory picture: one block of texels holding every face (1, or 6 for
// a cube map) and every mip level, face-major: face 0's levels 0..L-1, then
// face 1's, and so on. Level l of a face is max(1, size >> l) in each
// dimension. Rows keep the order the format's reader delivers them in.
// A new image holds one reference. Main thread only.
class mivoImage : public mivoRefCounter
{
public:
    explicit mivoImage(const std::string& name);
    // Allocates (see allocate) and zero-fills the pixel block.
    mivoImage(const std::string& name, uint32_t width, uint32_t height, uint32_t depth, int32_t components,
              int32_t format, bool mipmaps, int32_t faces);
    ~mivoImage() override;

    // Reads the file named by name() into the image; returns the image, or
    // null on failure. The base reads nothing.
    virtual mivoImage* loadImage();
    // Writes the image to the file named by name(). The base writes nothing.
    virtual void saveImage();
    // Builds the mip chain of a one-level image of bytes or floats by box
    // filtering; an image with several levels, or of block-compressed texels,
    // is left as it is and succeeds. Any other format of one level is logged
    // as an error naming the picture as `picture` says (by the image's name
    // when empty) and its layout, left as it is, and fails. The block grows
    // in place: level 0 is never copied aside.
    virtual mivoStatus createMipmaps(const std::string& picture = std::string());
    // Converts the source picture into the platform textures under
    // rootFolder; an authoring step the player never takes.
    virtual void exportTexture(const std::string& rootFolder, const std::string& toolsFolder);
    // The format tag of the reader ("BMP", "PNG", ...); empty for the base.
    virtual std::string typeName() const;

    // Frees the old block, stores the layout and allocates dataSize() bytes
    // (contents undefined). With mipmaps the level count is fullMipLevelCount.
    // False, with no block, when the memory cannot be had.
    bool allocate(uint32_t width, uint32_t height, uint32_t depth, int32_t components, int32_t format, bool mipmaps,
                  int32_t faces);

    // The steps a reader takes between its header and its pixels, each giving
    // the cause of a refusal over the budget, or nothing when it passes.
    // layOutWithinBudget checks the picture the header announces against the
    // largest side and the budget (decoderBytes of the reader's own buffers
    // counted) and lays the image out as shape says, with no block yet; a
    // reader may then hold its file against that layout before
    // allocatePixels allocates the block. allocateWithinBudget takes both
    // steps at once.
    std::string layOutWithinBudget(const mivoImageShape& shape, uint64_t decoderBytes = 0);
    std::string allocatePixels();
    std::string allocateWithinBudget(const mivoImageShape& shape, uint64_t decoderBytes = 0);

    // Turns a one-face vertical cross of six squares (three wide, four high,
    // counted from the first stored row) into a six-face cube map, in place:
    // besides the cross it needs the memory of one face. A picture of other
    // faces or sizes (its cells not square among them), of block-compressed
    // texels, or whose pixels are gone, is refused before anything is
    // copied, with an error naming the picture as `picture` says (e.g. with
    // the node that shows it; by the image's name when empty) and the cause.
    mivoStatus crossToCubeMap(const std::string& picture = std::string());

    // The one answer to a volume where a flat picture is expected (a file
    // texture, an overlay, a kernel, a length map...): one warning naming the
    // picture as `picture` says (with the node that asks for it) and its
    // size, then the image keeps level 0 of its first slice only, so that
    // every reader of a flat picture draws or reads the same texels, and a
    // chain built afterwards is that slice's. The image manager's copy is
    // cut once; a later request finds a flat picture. A flat picture is left
    // as it is; a volume whose pixels are gone keeps its layout.
    void keepFirstSlice(const std::string& picture);

    // Frees the pixels once a texture holds a copy; the sizes stay.
    void releasePixels();
    bool pixelsReleased() const { return m_pixelsReleased; }

    void markModified() { m_modified = true; }
    bool modified() const { return m_modified; }
    void setExportName(const std::string& name) { m_exportName = name; }
    const std::string& exportName() const { return m_exportName; }
    const std::string& name() const { return m_name; }

    int32_t faceCount() const { return m_faces; }
    int32_t componentCount() const { return m_components; }
    int32_t format() const { return m_format; }
    bool isCompressed() const { return isCompressedFormat(m_format); }
    int32_t levelCount() const { return m_levels; }
    // Size of a level, at least 1 (a stored 0 counts as 1).
    uint32_t width(int32_t level = 0) const { return levelExtent(m_width, level); }
    uint32_t height(int32_t level = 0) const { return levelExtent(m_height, level); }
    uint32_t depth(int32_t level = 0) const { return levelExtent(m_depth, level); }
    // Bytes of one face's level.
    size_t levelSize(int32_t level) const;
    // Bytes of the whole block: faces x the sum of the level sizes.
    size_t dataSize() const;
    // First byte of a face's level; null without a block or out of range.
    uint8_t* levelData(int32_t face, int32_t level) const;

    // Bytes per texel: the component count for bytes, shorts, depth and the
    // compressed codes; four per component for both float codes; else 0.
    static int32_t bytesPerTexel(int32_t format, int32_t components);
    static bool isCompressedFormat(int32_t format) { return format >= COMPRESSED_DXT1 && format <= COMPRESSED_DXT5; }
    // One byte a component, in either order.
    static bool isByteFormat(int32_t format)
    {
        return format == UNCOMPRESSED_BYTES || format == UNCOMPRESSED_BYTES_BGRA;
    }
    // Halvings of the largest side before it reaches 1, plus one; 0 when empty.
    static int32_t fullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth);
    static uint32_t levelExtent(uint32_t size, int32_t level);

protected:
    struct FreeBlock
    {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    using PixelBlock = std::unique_ptr<uint8_t[], FreeBlock>;

    // Frees the block and stores the layout allocate would give, so that
    // levelSize and dataSize can be asked before anything is allocated.
    void setLayout(uint32_t width, uint32_t height, uint32_t depth, int32_t components, int32_t format, bool mipmaps,
                   int32_t faces);
    // Gives a one-level image of any format its full chain of levels, with
    // each face's level 0 kept and the new levels' bytes undefined. The
    // block is resized where it lies (level 0 is not copied aside); false,
    // with the image as it was, when the memory cannot be had.
    bool growToMipChain();
    // Allocates dataSize() bytes for the layout stored; false without them.
    bool allocateBlock();

    bool m_modified = false;
    std::string m_name;
    std::string m_exportName;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_depth = 0;
    PixelBlock m_pixels;
    int32_t m_levels = 1;
    int32_t m_faces = 1;
    int32_t m_format = TEX_FORMAT_NONE;
    int32_t m_components = 0;
    bool m_pixelsReleased = false;
};
