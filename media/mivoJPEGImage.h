#pragma once

#include "media/mivoImage.h"

#include <string>

// JPEG pictures through libjpeg over the engine's stdio layer, so they may
// come from the mounted pack. Rows are stored bottom-up. Any libjpeg error,
// reading or writing, is a failure, never the end of the process.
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
