/*
 * Gives the base file its refusals to lend memory or hold bytes compressed, and a copy loop that
 * needs nothing from either file but read and write.
 */
#include "core/mivoFile.h"

#include "core/mivoErrorCode.h"

#include <algorithm>

uint8_t* mivoFile::lendWriteSpace(uint32_t)
{
    return nullptr;
}

void mivoFile::commitWrite(uint32_t) {}

void mivoFile::holdCompressed(uint32_t, uint32_t) {}

uint32_t mivoFile::copyFrom(mivoFile& source, uint32_t count)
{
    if (!isWritable() || !isOpen())
        reportEngineError(eMivoCantWriteFile);
    char buffer[1024];
    uint32_t written = 0;
    while (written < count)
    {
        const uint32_t wanted = std::min<uint32_t>(sizeof buffer, count - written);
        const uint32_t got = source.read(buffer, wanted);
        const uint32_t put = got ? write(buffer, got) : 0;
        written += put;
        // After a short write the source has already advanced past bytes that were not stored.
        if (got < wanted || put < got)
            break;
    }
    return written;
}
