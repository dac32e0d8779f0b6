#pragma once

#include "media/mivoImage.h"

#include <string>

// DirectDraw Surface textures: DXT1/3/5, uncompressed bytes, 16-bit and
// floating-point formats, cube maps and volumes, with or without a full mip
// chain. The 16-bit components (half floats, and integers read as 0 to 1)
// are widened to the 32-bit floats the image keeps. Only RGB8 images are
// written.
class mivoDDSImage : public mivoImage
{
public:
    explicit mivoDDSImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override;
    // The file saveImage writes; empty (the error logged) for an image it
    // cannot write. For a writer of its own that reports the cause.
    std::string fileBytes() const;
    // Copies the file to the Windows target instead of compressing it.
    void exportTexture(const std::string& rootFolder, const std::string& toolsFolder) override;
    std::string typeName() const override { return "DDS"; }
};

mivoImage* createDDSImage(const std::string& path);
