/*
 * Estimates the memory a picture needs from its announced shape and words the refusal when that
 * passes kMivoImageBudgetBytes. imageCost sums levels and faces with arithmetic that follows
 * mivoImage's own, and imageBudgetRefusal compares the peak with the budget; decodedUploadRefusal
 * does the same for blocks that are decoded to 4-byte texels. Sums and products stick at
 * UINT64_MAX, so an absurd size cannot wrap round to a small cost. An empty string means the
 * picture passes.
 */
#include "media/mivoImageLimits.h"

#include "core/mivoStdioFile.h"
#include "media/mivoImage.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace
{
uint64_t saturatingProduct(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    // The product stops at the first overflow, so a factor of 0 that comes later no longer brings
    // the result down to 0.
    for (const uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return UINT64_MAX;
    return product;
}

uint64_t saturatingSum(uint64_t a, uint64_t b)
{
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t levelSide(uint64_t side, int32_t level)
{
    // The 64-bit counterpart of mivoImage::levelExtent. The level must stay below 64, which
    // chainLength ensures, as it gives 64 levels at most.
    return std::max<uint64_t>(std::max<uint64_t>(side, 1) >> level, 1);
}

// Counts as fullMipLevelCount does, except that an empty shape has one level here instead of none:
// 1024 gives 11.
int32_t chainLength(const mivoImageShape& shape)
{
    const uint64_t largest = std::max({shape.width, shape.height, shape.depth, uint64_t(1)});
    int32_t levels = 1;
    for (uint64_t side = largest; side > 1; side >>= 1)
        ++levels;
    return levels;
}

bool compressed(int32_t format)
{
    return mivoImage::isCompressedFormat(format);
}

// Bytes of one face's level: 4 x 4 blocks for the compressed formats, else
// texels of texelBytes.
uint64_t levelBytes(const mivoImageShape& shape, int32_t level, uint64_t texelBytes)
{
    const uint64_t w = levelSide(shape.width, level);
    const uint64_t h = levelSide(shape.height, level);
    const uint64_t d = levelSide(shape.depth, level);
    if (compressed(shape.format))
        return saturatingProduct({(w + 3) / 4, (h + 3) / 4, d, shape.format == COMPRESSED_DXT1 ? 8u : 16u});
    return saturatingProduct({w, h, d, texelBytes});
}

uint64_t chainBytes(const mivoImageShape& shape, int32_t levels, uint64_t texelBytes)
{
    uint64_t face = 0;
    for (int32_t level = 0; level < levels; ++level)
        face = saturatingSum(face, levelBytes(shape, level, texelBytes));
    // A face count below 1 is costed as one face, whereas dataSize would give 0 for it.
    return saturatingProduct({face, uint64_t(std::max(shape.faces, 1))});
}

// What the driver keeps of a texel: software OpenGL stores three bytes, and
// three floats, padded to four; half floats arrive as floats and are counted
// as such; compressed blocks stay compressed.
uint64_t driverTexelBytes(int32_t format, int32_t components)
{
    // Three byte components thus cost 4 bytes and three floats 16; a negative count costs nothing.
    const uint64_t padded = components == 3 ? 4 : uint64_t(std::max(components, 0));
    switch (format)
    {
    case UNCOMPRESSED_FLOAT16:
    case UNCOMPRESSED_FLOAT32:
        return 4 * padded;
    default:
        return padded;
    }
}

std::string budgetSizeText(const mivoImageShape& shape)
{
    std::string size = std::to_string(shape.width) + " x " + std::to_string(shape.height);
    if (shape.depth > 1)
        size += " x " + std::to_string(shape.depth);
    // The closing comma is there because callers go on with the word texels: "512 x 512, 6 faces,
    // texels".
    if (shape.faces > 1)
        size += ", " + std::to_string(shape.faces) + " faces,";
    return size;
}

// "would cost ... with <what>, above the ... a picture may cost"; just above
// the budget, the bytes themselves tell the difference.
std::string budgetExcessText(uint64_t peak, const std::string& what)
{
    // The peak must already be above the budget, or the unsigned difference would wrap; both
    // callers return earlier otherwise. Within 1 MiB of the budget the rounded figures could read
    // the same, so exact bytes are given.
    const bool close = peak - kMivoImageBudgetBytes < (uint64_t(1) << 20);
    const std::string budget = describeBytes(kMivoImageBudgetBytes);
    return " would cost " + (close ? std::to_string(peak) + " bytes" : describeBytes(peak)) + " with " + what +
           ", above the " + (close ? budget + " (" + std::to_string(kMivoImageBudgetBytes) + " bytes)" : budget) +
           " a picture may cost";
}
} // namespace

uint64_t mivoImageCost::peak() const
{
    // Two moments are weighed and the larger counts: decoding, with the block and the decoder's
    // buffers, and uploading, with the full chain and the driver's copy.
    return std::max(saturatingSum(pixels, decoder), saturatingSum(chain, driver));
}

mivoImageCost imageCost(const mivoImageShape& shape, uint64_t decoderBytes)
{
    const uint64_t texel = uint64_t(std::max(mivoImage::bytesPerTexel(shape.format, shape.components), 0));
    const int32_t fullChain = chainLength(shape);
    // A one-level picture of bytes or floats may have its chain built.
    const bool chainBuildable = mivoImage::isByteFormat(shape.format) || shape.format == UNCOMPRESSED_FLOAT16 ||
                                shape.format == UNCOMPRESSED_FLOAT32;
    // The chain is counted even if the shape does not ask for one, since createMipmaps may build
    // it later. A 1024 x 1024 picture of 3-byte texels has 3145728 bytes of pixels, 4194303 with
    // its chain and 5592404 in the driver, so it peaks at 9786707 without a decoder.
    const int32_t uploadedLevels = shape.mipChain || chainBuildable ? fullChain : 1;
    mivoImageCost cost;
    cost.pixels = chainBytes(shape, shape.mipChain ? fullChain : 1, texel);
    cost.decoder = decoderBytes;
    cost.chain = chainBytes(shape, uploadedLevels, texel);
    cost.driver = chainBytes(shape, uploadedLevels,
                             compressed(shape.format) ? texel : driverTexelBytes(shape.format, shape.components));
    return cost;
}

std::string describeBytes(uint64_t bytes)
{
    char text[64];
    // Whole MiB are printed without a decimal: 2097152 bytes read "2 MiB", 1572864 read "1.5 MiB".
    if (bytes < (uint64_t(1) << 20))
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < (uint64_t(1) << 30))
        std::snprintf(text, sizeof text, bytes % (1 << 20) ? "%.1f MiB" : "%.0f MiB", double(bytes) / double(1 << 20));
    else
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(1 << 30));
    return text;
}

std::string imageBudgetRefusal(const mivoImageShape& shape, uint64_t decoderBytes)
{
    const std::string size = budgetSizeText(shape);
    // The sides are tested first because layOutWithinBudget narrows them to 32 bits once this
    // passes. Depth has no limit of its own here and is held only by the cost.
    if (shape.width > kMivoMaxImageSide || shape.height > kMivoMaxImageSide)
        return "its " + size + " texels pass the largest side a texture may have, " + std::to_string(kMivoMaxImageSide);
    const mivoImageCost cost = imageCost(shape, decoderBytes);
    if (cost.peak() <= kMivoImageBudgetBytes)
        return std::string();
    const int32_t texel = mivoImage::bytesPerTexel(shape.format, shape.components);
    const std::string texels = compressed(shape.format) ? " texels" : " texels of " + std::to_string(texel) + " bytes";
    return "its " + size + texels +
           budgetExcessText(cost.peak(), std::string(decoderBytes ? "its decoder's buffers, " : "") +
                                             "its mip levels and the driver's copy");
}

uint64_t decodedUploadBytes(const mivoImageShape& shape, uint64_t stripBytes)
{
    // The copy needs a format that is not compressed, so that levelBytes counts it in texels and
    // not in blocks.
    mivoImageShape decoded = shape;
    decoded.format = UNCOMPRESSED_BYTES;
    decoded.components = 4;
    // The texel size of 0 is ignored for compressed formats, which are counted in blocks; any
    // other format would add nothing here.
    const uint64_t blocks = chainBytes(shape, shape.mipChain ? chainLength(shape) : 1, 0);
    return saturatingSum(saturatingSum(blocks, stripBytes), chainBytes(decoded, chainLength(shape), 4));
}

std::string decodedUploadRefusal(const mivoImageShape& shape, uint64_t stripBytes)
{
    const uint64_t bytes = decodedUploadBytes(shape, stripBytes);
    if (bytes <= kMivoImageBudgetBytes)
        return std::string();
    return "its " + budgetSizeText(shape) + " texels decoded to 4 bytes each" +
           budgetExcessText(bytes, "its blocks and the driver's copy");
}

uint64_t stdioFileSize(mivoStdioFile* file)
{
    // The size is the position after seeking to the end; the reader's own position is put back, so
    // this can be called in the middle of reading.
    const uint32_t position = stdioTell(file);
    stdioSeek(file, 0, 2);
    const uint64_t size = stdioTell(file);
    stdioSeek(file, position, 0);
    return size;
}
