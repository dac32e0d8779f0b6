#pragma once

#include "media/mivoImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the input as a file in the working directory and hands it to an
// image loader. A loaded image must have a block matching its own layout.
inline void mivoFuzzImageLoader(const uint8_t* data, size_t size, const char* name,
                                mivoImage* (*loader)(const std::string&))
{
    FILE* file = fopen(name, "wb");
    if (!file)
        return;
    fwrite(data, 1, size, file);
    fclose(file);
    mivoImage* image = loader(name);
    if (image)
    {
        volatile uint8_t sum = 0;
        const uint8_t* pixels = image->levelData(0, 0);
        if (!pixels || image->dataSize() == 0)
            std::abort();
        for (size_t i = 0; i < image->dataSize(); ++i)
            sum = uint8_t(sum + pixels[i]);
        delete image;
    }
    remove(name);
}
