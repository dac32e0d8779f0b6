/*
 * Reads pictures whose texels are three colour bytes sharing one exponent byte, and builds their
 * mip levels. Loading takes the size from the header text, checks it against the image budget,
 * reads the body in one piece and then either unpacks run-length scanlines or copies plain texels.
 * The bytes stay in that packed form in memory; only createMipmaps turns them into floats,
 * averages them and packs them again, so it needs a loaded picture.
 */
#include "media/mivoHDRImage.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoImageLimits.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageRefusal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kHeaderSpan = 255;

// The header text of the first 255 bytes; empty when "-Y " is absent.
std::string readHeaderText(mivoStdioFile* file)
{
    // The text ends at the first zero byte or after 255 bytes, so behind a short header it can
    // also hold some pixel data.
    char text[256] = {};
    const size_t got = stdioRead(text, 1, 256, file);
    text[std::min(got, kHeaderSpan)] = 0;
    return std::string(text, strnlen(text, kHeaderSpan));
}

// The decimal after marker: its value and the offset just past its digits.
bool numberAfter(const std::string& text, const char* marker, long& value, size_t& end)
{
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    // Both markers in use are three characters long. Without digits strtol yields 0, which
    // loadImage turns down along with negative sizes.
    const char* start = text.c_str() + at + 3;
    char* stop = nullptr;
    value = strtol(start, &stop, 10);
    end = size_t(stop - text.c_str());
    return true;
}

enum class RunLengthRead
{
    kAll,
    kEndsEarly,
    kBadPacket,
};

// Adaptive run-length scanlines: a 4-byte marker, then each channel as
// packets of literals (count 1..128) or runs (count above 128).
RunLengthRead decodeRunLength(const uint8_t* data, size_t size, uint8_t* pixels, uint32_t width, uint32_t height)
{
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y)
    {
        if (at + 4 > size)
            return RunLengthRead::kEndsEarly;
        // The marker is skipped unread; loadImage has looked only at the first two bytes of the
        // first one.
        at += 4;
        uint8_t* row = pixels + size_t(y) * width * 4;
        for (int channel = 0; channel < 4; ++channel)
        {
            uint32_t x = 0;
            while (x < width)
            {
                if (at >= size)
                    return RunLengthRead::kEndsEarly;
                uint32_t count = data[at++];
                if (count == 0)
                    return RunLengthRead::kBadPacket;
                // A count of 128 is still literals, 129 is a run of 1 and 255 a run of 127. The
                // width check that follows keeps the packet inside its row; the write loops have
                // no bound of their own.
                const bool run = count > 128;
                if (run)
                    count -= 128;
                if (x + count > width)
                    return RunLengthRead::kBadPacket;
                if (run)
                {
                    if (at >= size)
                        return RunLengthRead::kEndsEarly;
                    const uint8_t value = data[at++];
                    for (uint32_t i = 0; i < count; ++i)
                        row[(x + i) * 4 + channel] = value;
                }
                else
                {
                    if (at + count > size)
                        return RunLengthRead::kEndsEarly;
                    for (uint32_t i = 0; i < count; ++i)
                        row[(x + i) * 4 + channel] = data[at++];
                }
                x += count;
            }
        }
    }
    return RunLengthRead::kAll;
}

void decodeTexel(const uint8_t* texel, float* rgb)
{
    if (texel[3] == 0)
    {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // 136 is the exponent bias of 128 plus 8 for dividing the bytes by 256: the texel 128, 64, 0,
    // 129 has a scale of 1/128 and gives 1.0, 0.5, 0.
    const float scale = std::ldexp(1.0f, int(texel[3]) - 136);
    for (int i = 0; i < 3; ++i)
        rgb[i] = float(texel[i]) * scale;
}

void encodeTexel(const float* rgb, uint8_t* texel)
{
    const float v = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    // Also keeps the division by v below away from zero.
    if (v < 1e-32f)
    {
        texel[0] = texel[1] = texel[2] = texel[3] = 0;
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);
    // Brings the largest component into 128 to 255, so it fits a byte at full precision. For 1.0,
    // 0.5, 0 the mantissa is 0.5 and the exponent 1, so the scale is 128 and the texel 128, 64, 0,
    // 129.
    const float scale = mantissa * 256.0f / v;
    for (int i = 0; i < 3; ++i)
        texel[i] = uint8_t(rgb[i] * scale);
    texel[3] = uint8_t(exponent + 128);
}
} // namespace

mivoImage* createHDRImage(const std::string& path)
{
    return loadImageOfFormat(
        path, [](mivoStdioFile* file) { return readHeaderText(file).find("-Y ") != std::string::npos; },
        [](const std::string& name) -> mivoImage* { return new mivoHDRImage(name); });
}

mivoImage* mivoHDRImage::loadImage()
{
    mivoStdioFile* file = openImageFile(m_name, "image does not exist: ");
    if (!file)
        return nullptr;
    const std::string header = readHeaderText(file);
    long height = 0;
    long width = 0;
    size_t heightEnd = 0;
    size_t widthEnd = 0;
    if (!numberAfter(header, "-Y ", height, heightEnd) || !numberAfter(header, "+X ", width, widthEnd) || width <= 0 ||
        height <= 0)
    {
        stdioClose(file);
        return nullptr;
    }
    // No more of the file is read than the largest run-length encoding of
    // the picture takes: a marker and, per channel, a count byte for every
    // 128 literals.
    const uint64_t w = std::min<uint64_t>(uint64_t(width), kMivoMaxImageSide + 1);
    const uint64_t h = std::min<uint64_t>(uint64_t(height), kMivoMaxImageSide + 1);
    const uint64_t largestData = h * (4 + 4 * (w + (w + 127) / 128));
    const uint64_t fileSize = stdioFileSize(file);
    const uint64_t start = widthEnd + 1;
    const uint64_t dataBytes = std::min(fileSize > start ? fileSize - start : 0, largestData);
    const auto refuse = [&](mivoImageRefusalKind kind, const std::string& cause)
    {
        refuseImage(m_name, kind, cause);
        return nullptr;
    };
    // The budget is checked with the unclamped sides and before either buffer is allocated, so a
    // header alone cannot claim the memory.
    const std::string overBudget = layOutWithinBudget(
        {.width = uint64_t(width), .height = uint64_t(height), .format = UNCOMPRESSED_BYTES, .components = 4},
        dataBytes);
    if (!overBudget.empty())
    {
        stdioClose(file);
        return refuse(mivoImageRefusalKind::kOverBudget, overBudget);
    }
    std::vector<uint8_t> data(dataBytes);
    stdioSeek(file, int64_t(start), 0);
    const mivoImageBytesRead read = readImageBytes(file, data.data(), data.size());
    stdioClose(file);
    if (read == mivoImageBytesRead::kStopped)
        return refuse(mivoImageRefusalKind::kStopped, std::string());
    const std::string noMemory = allocatePixels();
    if (!noMemory.empty())
        return refuse(mivoImageRefusalKind::kOverBudget, noMemory);
    // Anything that does not match this is taken as plain four-byte texels.
    if (width >= 8 && width <= 32767 && data.size() >= 2 && data[0] == 2 && data[1] == 2)
    {
        switch (decodeRunLength(data.data(), data.size(), m_pixels.get(), uint32_t(width), uint32_t(height)))
        {
        case RunLengthRead::kAll:
            return this;
        case RunLengthRead::kEndsEarly:
            return refuse(mivoImageRefusalKind::kShortBody,
                          "its body is shorter than its header claims: the run-length scanlines end before row " +
                              std::to_string(height));
        case RunLengthRead::kBadPacket:
            return refuse(mivoImageRefusalKind::kDamaged,
                          "a run-length packet is empty or passes the end of its scanline");
        }
    }
    // Texels the file lacks (all of them without pixel data) stay black.
    memset(m_pixels.get(), 0, dataSize());
    // Data past the last texel is ignored. A short body is accepted here, unlike one in run-length
    // form.
    if (!data.empty())
        memcpy(m_pixels.get(), data.data(), std::min(data.size(), dataSize()));
    return this;
}

mivoStatus mivoHDRImage::createMipmaps(const std::string&)
{
    // A picture that has no pixels or already has further levels is left as it is.
    if (m_levels != 1 || !m_pixels)
        return mivoStatus();
    if (!growToMipChain())
        return mivoStatus(mivoStatus::kFailure);
    for (int32_t face = 0; face < m_faces; ++face)
    {
        // Each level is averaged from the one before it, so the order must run from the largest
        // down.
        for (int32_t level = 0; level + 1 < m_levels; ++level)
        {
            const uint32_t sourceWidth = width(level);
            const uint32_t sourceHeight = height(level);
            const uint32_t targetWidth = width(level + 1);
            const uint32_t targetHeight = height(level + 1);
            const uint8_t* source = levelData(face, level);
            uint8_t* target = levelData(face, level + 1);
            for (uint32_t y = 0; y < targetHeight; ++y)
                for (uint32_t x = 0; x < targetWidth; ++x)
                {
                    // Clamping repeats the edge: in a source 1 wide both columns are 0, so four
                    // samples are still summed and 0.25 stays the right weight.
                    const uint32_t x0 = std::min(2 * x, sourceWidth - 1);
                    const uint32_t x1 = std::min(2 * x + 1, sourceWidth - 1);
                    const uint32_t y0 = std::min(2 * y, sourceHeight - 1);
                    const uint32_t y1 = std::min(2 * y + 1, sourceHeight - 1);
                    float sum[3] = {};
                    for (const uint32_t sy : {y0, y1})
                        for (const uint32_t sx : {x0, x1})
                        {
                            float rgb[3];
                            // Neighbouring texels can have different exponents, so their bytes
                            // cannot be averaged directly.
                            decodeTexel(source + (size_t(sy) * sourceWidth + sx) * 4, rgb);
                            for (int i = 0; i < 3; ++i)
                                sum[i] += rgb[i];
                        }
                    for (float& value : sum)
                        value *= 0.25f;
                    encodeTexel(sum, target + (size_t(y) * targetWidth + x) * 4);
                }
        }
    }
    return mivoStatus();
}
