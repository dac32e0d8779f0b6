#include "media/mivoImageLimits.h"

#include "core/mivoStdioFile.h"

bool imageSizeSane(uint64_t width, uint64_t height, uint64_t bytesPerTexel)
{
    if (width == 0 || height == 0 || width > kMivoMaxImageSide || height > kMivoMaxImageSide)
        return false;
    return width * height * bytesPerTexel <= kMivoMaxImageBytes;
}

bool productWithin(std::initializer_list<uint64_t> factors, uint64_t limit)
{
    for (const uint64_t factor : factors)
        if (factor == 0)
            return true;
    uint64_t product = 1;
    for (const uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product) || product > limit)
            return false;
    return true;
}

uint64_t stdioFileSize(mivoStdioFile* file)
{
    const uint32_t position = stdioTell(file);
    stdioSeek(file, 0, 2);
    const uint64_t size = stdioTell(file);
    stdioSeek(file, position, 0);
    return size;
}
