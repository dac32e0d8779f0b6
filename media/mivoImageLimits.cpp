#include "media/mivoImageLimits.h"

#include "core/mivoStdioFile.h"

bool imageSizeSane(uint64_t width, uint64_t height, uint64_t bytesPerTexel)
{
    if (width == 0 || height == 0 || width > kMivoMaxImageSide || height > kMivoMaxImageSide)
        return false;
    return width * height * bytesPerTexel <= kMivoMaxImageBytes;
}

uint64_t stdioFileSize(mivoStdioFile* file)
{
    const uint32_t position = stdioTell(file);
    stdioSeek(file, 0, 2);
    const uint64_t size = stdioTell(file);
    stdioSeek(file, position, 0);
    return size;
}
