#pragma once

#include "media/mivoImage.h"

#include <cstdint>
#include <string>

struct jpeg_decompress_struct;

// The most scans a JPEG may have, and the most times its scans may decode
// each of its blocks (on average over the picture's blocks). Real encoders
// write a few scans (ten for the usual progressive file, a few tens at most)
// that pass over a block six times or so; every scan is a pass over the
// blocks of its components, so a file of thousands of empty scans keeps the
// decoder busy for minutes. A file past either is refused.
constexpr int kMivoMaxJpegScans = 100;
constexpr int kMivoMaxJpegPassesPerBlock = 20;

// JPEG pictures through libjpeg over the engine's stdio layer, so they may
// come from the mounted pack. Rows are stored bottom-up. Any libjpeg error,
// reading or writing, is a failure, never the end of the process. Loading
// refuses, with its cause, a picture over its budget (libjpeg's buffers
// counted), a file of too many scans, and stops when the end of the program
// is asked for.
class mivoJPEGImage : public mivoImage
{
public:
    explicit mivoJPEGImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override;
    std::string typeName() const override { return "JPG"; }
};

// Image loader: a new JPEG image, or null (silently when the file is no JPEG).
mivoImage* createJPEGImage(const std::string& path);

// What libjpeg allocates to decode the file whose header info has read (its
// output size computed), as its memory limit counts it, or a few KiB more:
// for a file of several scans its coefficient blocks, its row buffers and its
// pools. 0 for a file of one scan: libjpeg then keeps a few rows only, far
// less than the picture's other copies, and its limit bounds nothing.
uint64_t jpegDecoderBytes(const jpeg_decompress_struct& info);
