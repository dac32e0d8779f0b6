#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class mivoImage;
struct mivoStdioFile;

// Registers the file-format loaders with the image manager in the order they
// are tried: DDS, JPEG, PNG, HDR, TGA, BMP. Called once at start-up.
void registerImageLoaders();

// The common course of a file-format loader: opens path (an error when it is
// missing), asks isFormat whether the file is of its format (the file is
// closed afterwards), and if so makes the image with make and loads it.
// Null when the file is of another format or does not load.
mivoImage* loadImageOfFormat(const std::string& path, bool (*isFormat)(mivoStdioFile* file),
                             mivoImage* (*make)(const std::string& path));
// The end of that course: image, loaded, or null (and image deleted) when it
// does not load.
mivoImage* loadOrDelete(mivoImage* image);

// Opens path for a reader to read; null, with missingMessage + path as the
// report of a missing picture (see reportMissingImage), when it cannot.
mivoStdioFile* openImageFile(const std::string& path, const char* missingMessage);

enum class mivoImageBytesRead
{
    kAll,
    kShort,   // the file ended first
    kStopped, // the end of the program was asked for
};

// Reads count bytes of pixels from file into destination, a few megabytes at
// a time, looking at the end request between the pieces, so that a large
// picture (inflated from the pack as it is read) never holds up the end.
mivoImageBytesRead readImageBytes(mivoStdioFile* file, uint8_t* destination, size_t count);
