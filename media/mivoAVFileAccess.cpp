/*
 * Measures a file by seeking to its end and, if asked, rewinds and reads it in one call; a read
 * shorter than the measured size gives no result.
 */
#include "media/mivoAVFileAccess.h"

#include "core/mivoStdioFile.h"

std::optional<uint64_t> mivoAVLoadFile(const std::string& path, std::vector<uint8_t>* contents)
{
    mivoStdioFile* file = stdioOpen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    stdioSeek(file, 0, 2);
    std::optional<uint64_t> size = stdioTell(file);
    if (contents)
    {
        contents->resize(size_t(*size));
        stdioSeek(file, 0, 0);
        if (stdioRead(contents->data(), 1, contents->size(), file) != *size)
            size.reset();
    }
    stdioClose(file);
    return size;
}
