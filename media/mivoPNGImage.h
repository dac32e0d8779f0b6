#pragma once

#include "media/mivoImage.h"

#include <string>

// PNG pictures through libpng, read from the disk only. Rows are stored
// bottom-up: the file's top row is the block's last row. Palette, grey
// depths below 8 and 16-bit files are expanded or reduced to one byte per
// component.
class mivoPNGImage : public mivoImage
{
public:
    explicit mivoPNGImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override;
    std::string typeName() const override { return "PNG"; }
};

// Image loader: a new PNG image, or null (silently when the file is no PNG).
mivoImage* createPNGImage(const std::string& path);
