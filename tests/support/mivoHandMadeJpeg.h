#pragma once

#include <cstdint>
#include <string>

// A JPEG written marker by marker, for the readers' limits: a frame of any
// size (baseline or progressive) of one grey component, or of three with the
// first sampled 2 x 2 (four of its blocks to one of each other), then
// `scans` scans that carry no entropy-coded data, then the end marker. The
// first scan holds every component's DC coefficients; a progressive file's
// later scans each claim all the AC coefficients of the last component
// again. An empty scan costs the decoder a pass over the blocks of its
// component, which is what a file of thousands of them uses against it.
inline std::string mivoHandMadeJpeg(uint32_t width, uint32_t height, bool progressive, int scans, int components = 1)
{
    std::string bytes = "\xFF\xD8";
    const auto put16 = [&bytes](uint32_t value)
    {
        bytes += char(value >> 8);
        bytes += char(value & 0xFF);
    };
    // A quantisation table of ones.
    bytes += "\xFF\xDB";
    put16(67);
    bytes += char(0);
    bytes += std::string(64, char(1));
    // The frame: 8-bit samples, every component on table 0.
    bytes += progressive ? "\xFF\xC2" : "\xFF\xC0";
    put16(8 + 3 * components);
    bytes += char(8);
    put16(height);
    put16(width);
    bytes += char(components);
    for (int c = 0; c < components; ++c)
    {
        bytes += char(c + 1);
        bytes += char(c == 0 && components > 1 ? 0x22 : 0x11);
        bytes += char(0);
    }
    // A DC and an AC Huffman table, each of one 1-bit code for symbol 0.
    for (int tableClass = 0; tableClass < 2; ++tableClass)
    {
        bytes += "\xFF\xC4";
        put16(3 + 16 + 1);
        bytes += char(tableClass << 4);
        bytes += char(1);
        bytes += std::string(15, char(0));
        bytes += char(0);
    }
    for (int scan = 0; scan < scans; ++scan)
    {
        const bool dc = scan == 0 || !progressive;
        const int inScan = dc ? components : 1;
        bytes += "\xFF\xDA";
        put16(6 + 2 * inScan);
        bytes += char(inScan);
        for (int c = 0; c < inScan; ++c)
        {
            bytes += char(dc ? c + 1 : components);
            bytes += char(0);
        }
        bytes += char(dc ? 0 : 1);                 // first coefficient
        bytes += char(dc && progressive ? 0 : 63); // last coefficient
        bytes += char(0);                          // no successive approximation
    }
    bytes += "\xFF\xD9";
    return bytes;
}
