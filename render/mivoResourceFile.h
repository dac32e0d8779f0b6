#pragma once

#include "core/mivoFileBound.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whole-file reads and writes of the renderer's cached resources (memory
// buffers, program sources) through the engine's file system, so that a
// mounted pack is tried before the disk. Binary: no newline conversion.

// Reads the whole file; false (and no bytes) when it cannot be opened or read,
// or passes its bound (refused unread, logged).
bool readResourceFile(const std::string& path, std::vector<char>& bytes, const mivoFileBound& bound);

// Creates or empties the file and writes the bytes; false when it cannot be
// opened or not every byte was written.
bool writeResourceFile(const std::string& path, const void* data, size_t size);
