#include "media/mivoAVFileAccess.h"

#include <cstdio>
#include <sys/stat.h>

std::optional<uint64_t> mivoAVLoadFile(const std::string& path, std::vector<uint8_t>* contents)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // A folder opens for reading here but has no size to measure.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
    {
        std::fclose(file);
        return std::nullopt;
    }
    std::optional<uint64_t> size;
    if (fseeko(file, 0, SEEK_END) == 0)
    {
        const off_t end = ftello(file);
        if (end >= 0)
            size = uint64_t(end);
    }
    if (size && contents)
    {
        contents->resize(size_t(*size));
        if (fseeko(file, 0, SEEK_SET) != 0 || std::fread(contents->data(), 1, contents->size(), file) != *size)
            size.reset();
    }
    std::fclose(file);
    return size;
}
