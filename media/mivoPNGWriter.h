#pragma once

#include "core/mivoStatus.h"
#include "platform/mivoWholeFileWriter.h"

#include <cstdint>
#include <memory>
#include <string>


// Streams a photo to an RGB PNG one row at a time, with the production's
// text chunks. The libpng structures are shared by every writer, so one
// photo is written at a time. The file is written whole: an earlier file of
// its name is replaced only at a close that succeeds, and stays as it was
// after any failure.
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
    // The system's text for why the file could not be written (e.g. "No
    // space left on device"), or empty.
    const std::string& failureCause() const { return m_cause; }

private:
    // Drops the new file and the libpng structures.
    void abandon();

    std::unique_ptr<mivoWholeFileWriter> m_file;
    std::string m_cause;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_components = 0;
};
