#pragma once

#include "media/mivoImage.h"

#include <string>

// Radiance RGBE pictures, read only, kept as R, G, B, E bytes in file
// scanline order; mip levels are averaged in floating point.
class mivoHDRImage : public mivoImage
{
public:
    explicit mivoHDRImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override {}
    mivoStatus createMipmaps(const std::string& picture = std::string()) override;
    std::string typeName() const override { return "HDR"; }
};

mivoImage* createHDRImage(const std::string& path);
