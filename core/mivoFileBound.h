#pragma once

#include <cstdint>
#include <string>

// How large a file read whole may be, and what it is, for the log line that
// refuses a larger one before any of it is read.
struct mivoFileBound
{
    uint32_t maxBytes;
    // What the file is to its reader: "text description", "scene script".
    const char* kind;
    // Who reads it ("node title", "scene harbour"), or empty.
    std::string reader;
};

// True when a file of size bytes is within its bound; otherwise logs an error
// naming the file, its reader and both sizes, and returns false.
bool withinFileBound(const std::string& path, uint64_t size, const mivoFileBound& bound);
