#pragma once

#include "media/mivoImage.h"

#include <cstdint>
#include <string>

struct mivoStdioFile;

// Uncompressed V3 bitmaps of 24 and 32 bits, kept in the file's B, G, R (, A)
// order and row order (bottom row first).
class mivoBMPLibrary
{
public:
    struct BitmapInfo
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t dataOffset = 0;
    };

    // Each returns 0 on success and 1 on failure, after logging why.
    static int bmp_stdio_header(mivoStdioFile* file, BitmapInfo* info);
    // Reads rows packed without padding into destination, which holds
    // width x height x bits / 8 bytes.
    static int bmp_stdio_read(const BitmapInfo* info, mivoStdioFile* file, uint8_t* destination);
    // Checks what bmp_stdio_write can write, logging why not; 0 when it can.
    static int bmp_check_write(const BitmapInfo* info, const uint8_t* data);
    static int bmp_stdio_write(const BitmapInfo* info, mivoStdioFile* file, const uint8_t* data);
};

class mivoBMPImage : public mivoImage
{
public:
    explicit mivoBMPImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override;
    std::string typeName() const override { return "BMP"; }
};

mivoImage* createBMPImage(const std::string& path);
