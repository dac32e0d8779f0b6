/*
 * Moves whole files between memory and the engine's file system, reporting a partial transfer as
 * failure. Both functions normalise the path first and give up when nothing is left of it.
 */
#include "render/mivoResourceFile.h"

#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "core/mivoPath.h"

bool readResourceFile(const std::string& path, std::vector<char>& bytes, const mivoFileBound& bound)
{
    bytes.clear();
    const std::string normalized = normalizedPath(path);
    if (normalized.empty())
        return false;
    const mivoHandle handle = openFile(normalized.c_str(), kMivoFileRead);
    if (handle == kMivoNoHandle)
        return false;
    // Checked before the resize, so a file over its bound costs no memory.
    if (!withinFileBound(path, fileSize(handle), bound))
    {
        closeFile(handle);
        return false;
    }
    bytes.resize(fileSize(handle));
    const bool complete = readFile(handle, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
    closeFile(handle);
    if (!complete)
        bytes.clear();
    return complete;
}

bool writeResourceFile(const std::string& path, const void* data, size_t size)
{
    const std::string normalized = normalizedPath(path);
    if (normalized.empty())
        return false;
    const mivoHandle handle = openFile(normalized.c_str(), kMivoFileWrite);
    if (handle == kMivoNoHandle)
        return false;
    // On disk the file is replaced only when whole.
    if (writeFile(handle, data, static_cast<uint32_t>(size)) == size)
        return closeFile(handle);
    // Sizes beyond 32 bits end here too: 4294967301 is cut to 5 by the cast, and 5 written bytes
    // do not equal size.
    abandonFile(handle);
    return false;
}
