#pragma once

#include "core/mivoFile.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Reads a file to its end in reads of `chunk` bytes, so that tests cross the
// reader's own buffer boundaries at sizes of their choosing.
inline std::string mivoReadAll(mivoFile& file, uint32_t chunk)
{
    std::string out;
    char buffer[4096];
    while (uint32_t got = file.read(buffer, std::min<uint32_t>(chunk, sizeof buffer)))
        out.append(buffer, got);
    return out;
}
