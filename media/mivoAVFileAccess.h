#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Opens path for reading ("rb"), measures it and, when contents is given,
// reads it whole into contents; the file is closed again. Returns the size,
// or nothing when the file cannot be opened or read.
//
// STDIO SEAM: this is the one place where the AV streams touch files. It
// reads the disk directly until the engine's stdio-like file layer exists;
// then it opens, seeks, tells, reads and closes through that layer instead.
std::optional<uint64_t> mivoAVLoadFile(const std::string& path, std::vector<uint8_t>* contents);
