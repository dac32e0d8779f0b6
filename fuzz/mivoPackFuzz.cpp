// links: mivo_core mivo_platform
// Arbitrary bytes as a pack: the first two bytes give the length of the
// directory, the rest is the data. A damaged pack must be reported, never
// crash or read outside its files; every name also goes through the path
// normal form.
#include "core/mivoMemFile.h"
#include "core/mivoPackFile.h"
#include "core/mivoPath.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
void readWhole(mivoFile* file)
{
    if (!file)
        return;
    char buffer[4096];
    while (file->read(buffer, sizeof buffer))
    {
    }
    file->release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t headerLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    mivoMemFile* header = new mivoMemFile(kMivoFileReadWrite, 1u << 24);
    mivoMemFile* content = new mivoMemFile(kMivoFileReadWrite, 1u << 24);
    header->write(data + 2, static_cast<uint32_t>(headerLength));
    content->write(data + 2 + headerLength, static_cast<uint32_t>(size - 2 - headerLength));

    mivoPackFile* pack = new mivoPackFile(header, content);
    header->release();
    content->release();
    for (size_t at = 2; at + mivoPackFile::kRecordSize <= 2 + headerLength; at += mivoPackFile::kRecordSize)
    {
        char name[kMivoPathBufferSize];
        std::memcpy(name, data + at, kMivoMaxPathLength);
        name[kMivoMaxPathLength] = 0;
        normalizePathInPlace(name);
        readWhole(pack->openMember(name, kMivoFileRead));
        readWhole(pack->openMember(name, kMivoFileWrite)); // written back on release
    }
    pack->release();

    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300));
    const std::string normal = normalizedPath(text);
    if (!normal.empty() && normalizedPath(normal) != normal)
        __builtin_trap();
    return 0;
}
