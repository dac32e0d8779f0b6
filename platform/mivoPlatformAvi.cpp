/*
 * Converts AVI stream headers and bitmap format headers between structs and their little-endian
 * file bytes, field by field at fixed offsets, so neither struct padding nor the machine's byte
 * order matters. Each encoder and its decoder must keep the same offsets. The callers supply the
 * byte buffers, whose sizes are not checked except for the optional end of a stream header. Apart
 * from that, an atomic count of the layer's users is kept.
 */
#include "platform/mivoPlatformAvi.h"

#include <atomic>

namespace
{
std::atomic<int> s_users{0};
} // namespace

void mivoAviEncodeStreamHeader(const mivoAviStreamInfo& info, uint8_t* out)
{
    mivoWriteLittle32(out + 0, info.type);
    mivoWriteLittle32(out + 4, info.handler);
    mivoWriteLittle32(out + 8, info.flags);
    mivoWriteLittle16(out + 12, info.priority);
    mivoWriteLittle16(out + 14, info.language);
    mivoWriteLittle32(out + 16, info.initialFrames);
    mivoWriteLittle32(out + 20, info.scale);
    mivoWriteLittle32(out + 24, info.rate);
    mivoWriteLittle32(out + 28, info.start);
    mivoWriteLittle32(out + 32, info.length);
    mivoWriteLittle32(out + 36, info.suggestedBufferSize);
    // Signed fields travel as their two's complement bits: the default quality of -1 is stored as
    // 0xFFFFFFFF and the decoder's cast restores -1.
    mivoWriteLittle32(out + 40, uint32_t(info.quality));
    mivoWriteLittle32(out + 44, info.sampleSize);
    // The low 16 bits are stored and read back signed, so coordinates from -32768 to 32767
    // survive; 40000 would return as -25536.
    mivoWriteLittle16(out + 48, uint16_t(info.frameLeft));
    mivoWriteLittle16(out + 50, uint16_t(info.frameTop));
    mivoWriteLittle16(out + 52, uint16_t(info.frameRight));
    mivoWriteLittle16(out + 54, uint16_t(info.frameBottom));
}

mivoAviStreamInfo mivoAviDecodeStreamHeader(const uint8_t* bytes, size_t size)
{
    mivoAviStreamInfo info;
    info.type = mivoReadLittle32(bytes + 0);
    info.handler = mivoReadLittle32(bytes + 4);
    info.flags = mivoReadLittle32(bytes + 8);
    info.priority = mivoReadLittle16(bytes + 12);
    info.language = mivoReadLittle16(bytes + 14);
    info.initialFrames = mivoReadLittle32(bytes + 16);
    info.scale = mivoReadLittle32(bytes + 20);
    info.rate = mivoReadLittle32(bytes + 24);
    info.start = mivoReadLittle32(bytes + 28);
    info.length = mivoReadLittle32(bytes + 32);
    info.suggestedBufferSize = mivoReadLittle32(bytes + 36);
    info.quality = int32_t(mivoReadLittle32(bytes + 40));
    info.sampleSize = mivoReadLittle32(bytes + 44);
    // A 48-byte header ends before the rectangle, which then keeps its zeros.
    if (size >= kMivoAviStreamHeaderSize)
    {
        info.frameLeft = int16_t(mivoReadLittle16(bytes + 48));
        info.frameTop = int16_t(mivoReadLittle16(bytes + 50));
        info.frameRight = int16_t(mivoReadLittle16(bytes + 52));
        info.frameBottom = int16_t(mivoReadLittle16(bytes + 54));
    }
    return info;
}

void mivoAviEncodeBitmapFormat(const mivoAviBitmapFormat& format, uint8_t* out)
{
    // The header begins with its own size, 40; the decoder skips these four bytes.
    mivoWriteLittle32(out + 0, uint32_t(kMivoAviBitmapFormatSize));
    mivoWriteLittle32(out + 4, uint32_t(format.width));
    mivoWriteLittle32(out + 8, uint32_t(format.height));
    mivoWriteLittle16(out + 12, format.planes);
    mivoWriteLittle16(out + 14, format.bitCount);
    mivoWriteLittle32(out + 16, format.compression);
    mivoWriteLittle32(out + 20, format.imageSize);
    mivoWriteLittle32(out + 24, uint32_t(format.xPixelsPerMeter));
    mivoWriteLittle32(out + 28, uint32_t(format.yPixelsPerMeter));
    mivoWriteLittle32(out + 32, format.colorsUsed);
    mivoWriteLittle32(out + 36, format.colorsImportant);
}

mivoAviBitmapFormat mivoAviDecodeBitmapFormat(const uint8_t* bytes)
{
    mivoAviBitmapFormat format;
    format.width = int32_t(mivoReadLittle32(bytes + 4));
    format.height = int32_t(mivoReadLittle32(bytes + 8));
    format.planes = mivoReadLittle16(bytes + 12);
    format.bitCount = mivoReadLittle16(bytes + 14);
    format.compression = mivoReadLittle32(bytes + 16);
    format.imageSize = mivoReadLittle32(bytes + 20);
    format.xPixelsPerMeter = int32_t(mivoReadLittle32(bytes + 24));
    format.yPixelsPerMeter = int32_t(mivoReadLittle32(bytes + 28));
    format.colorsUsed = mivoReadLittle32(bytes + 32);
    format.colorsImportant = mivoReadLittle32(bytes + 36);
    return format;
}

void mivoAviInitialize()
{
    ++s_users;
}

void mivoAviShutdown()
{
    int users = s_users.load();
    // A failed exchange reloads users with the current count, so the test against 0 is repeated
    // before each attempt. Surplus shutdowns, even concurrent ones, thus leave the count at 0
    // instead of taking it below.
    while (users > 0 && !s_users.compare_exchange_weak(users, users - 1))
    {
    }
}

int mivoAviUsers()
{
    return s_users.load();
}
