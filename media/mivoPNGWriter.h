#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Streams a photo to an RGB PNG one row at a time, with the production's
// text chunks. The libpng structures are shared by every writer, so one
// photo is written at a time.
class mivoPNGWriter
{
public:
    mivoPNGWriter() = default;
    ~mivoPNGWriter();
    mivoPNGWriter(const mivoPNGWriter&) = delete;
    mivoPNGWriter& operator=(const mivoPNGWriter&) = delete;

    // Creates the file and writes the header. Input rows hold 4 bytes per
    // pixel: B, G, R, filler with bgr set, else filler, R, G, B.
    mivoStatus saveImage(const std::string& path, uint32_t width, uint32_t height, int32_t components, bool bgr);
    // One row, in picture order from the top; failure when no file is open.
    mivoStatus writeRow(const uint8_t* row);
    // Ends the PNG and closes the file; failure when no file is open.
    mivoStatus close();

private:
    void abandon();

    FILE* m_file = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_components = 0;
};
