// links: mivo_media mivo_core mivo_platform
// Arbitrary bytes as a PNG file: refused with a logged error or loaded into
// a block of the image's own size, never read or written outside it.
#include "fuzz/mivoImageFuzzFile.h"
#include "media/mivoPNGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoFuzzImageLoader(data, size, "fuzz.png", createPNGImage);
    return 0;
}
