#pragma once

#include "media/mivoImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define MIVO_FUZZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIVO_FUZZ_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef MIVO_FUZZ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// True when the size bytes at pixels all belong to one live block. Under
// AddressSanitizer one look at the shadow memory answers for the whole range,
// whatever the image's size; elsewhere only both ends are read.
inline bool mivoFuzzBlockHolds(const uint8_t* pixels, size_t size)
{
#ifdef MIVO_FUZZ_ADDRESS_SANITIZER
    return __asan_region_is_poisoned(const_cast<uint8_t*>(pixels), size) == nullptr;
#else
    volatile uint8_t ends = uint8_t(pixels[0] + pixels[size - 1]);
    (void)ends;
    return true;
#endif
}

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
        const uint8_t* pixels = image->levelData(0, 0);
        if (!pixels || image->dataSize() == 0 || !mivoFuzzBlockHolds(pixels, image->dataSize()))
        {
            std::fprintf(stderr, "image %ux%ux%u, %d levels, %d faces: no block of %zu bytes\n", image->width(),
                         image->height(), image->depth(), image->levelCount(), image->faceCount(), image->dataSize());
            std::abort();
        }
        delete image;
    }
    remove(name);
}
