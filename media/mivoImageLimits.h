#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct mivoStdioFile;

// Image files come from outside: sizes read from a header are checked
// against these before anything is allocated.
constexpr uint32_t kMivoMaxImageSide = 16384;
constexpr size_t kMivoMaxImageBytes = size_t(512) << 20;

// True when a width x height picture of bytesPerTexel stays inside the limits.
bool imageSizeSane(uint64_t width, uint64_t height, uint64_t bytesPerTexel);
// True when the product of the factors does not exceed limit (no overflow).
bool productWithin(std::initializer_list<uint64_t> factors, uint64_t limit);
// Bytes of an open stdio file; the read position is put back.
uint64_t stdioFileSize(mivoStdioFile* file);
