#pragma once

#include <cstdint>
#include <string>

class mivoImage;

// The driver's own word on the texture calls just made (glGetError).

// Takes the errors earlier calls left out of the way, so that the check
// after an upload sees the upload's own.
void mivoForgetDriverErrors();

// True when the driver took what was just handed to it; otherwise logs
// "<texture> refused by the driver: <what>: <the error>" and clears the
// errors it keeps.
bool mivoDriverTook(const std::string& texture, const std::string& what);

// The same for a level (of a face) of the image, named with its size and
// format.
bool mivoDriverTookLevel(const std::string& texture, const mivoImage& image, int32_t face, int32_t level);
