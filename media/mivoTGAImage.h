#pragma once

#include "media/mivoImage.h"

#include <string>

// Targa true-colour pictures (types 2 and 10, 24 and 32 bits) kept in the
// file's B, G, R (, A) order, bottom row first.
class mivoTGAImage : public mivoImage
{
public:
    explicit mivoTGAImage(const std::string& name) : mivoImage(name) {}

    mivoImage* loadImage() override;
    void saveImage() override;
    std::string typeName() const override { return "TGA"; }
};

mivoImage* createTGAImage(const std::string& path);
