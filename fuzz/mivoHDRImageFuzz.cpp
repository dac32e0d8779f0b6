// links: mivo_media mivo_core mivo_platform
// Arbitrary bytes as a HDR file: refused with a logged error or loaded into
// a block of the image's own size, never read or written outside it.
#include "fuzz/mivoImageFuzzFile.h"
#include "media/mivoHDRImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoFuzzImageLoader(data, size, "fuzz.hdr", createHDRImage);
    return 0;
}
