#pragma once

#include "media/mivoImage.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

// The bytes of a file in tests/media/fixtures (see the README there).
inline std::string mivoMediaFixture(const std::string& name)
{
    std::ifstream file(std::string(MIVO_MEDIA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    if (!file)
        throw std::runtime_error("missing media fixture " + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ImageDeleter
{
    void operator()(mivoImage* image) const { delete image; }
};
// A decoded image owned by a test.
using ImagePtr = std::unique_ptr<mivoImage, ImageDeleter>;
