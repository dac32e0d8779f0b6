// links: mivo_platform
// Feeds arbitrary bytes to the RIFF WAVE reader of the sound layer.
#include "platform/mivoWaveReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoPcmData pcm;
    std::string cause;
    if (mivoReadWave(data, size, pcm, &cause) == mivoAudioOk)
    {
        // A file taken holds whole frames, no more than it claims.
        const size_t frameBytes = size_t(pcm.channels) * size_t(pcm.bitsPerSample / 8);
        if (pcm.frames == 0 || pcm.bytes.size() != size_t(pcm.frames) * frameBytes || pcm.sampleRate <= 0 ||
            pcm.framesClaimed < pcm.frames || !cause.empty())
            std::abort();
    }
    // A file refused says why.
    else if (cause.empty())
        std::abort();
    return 0;
}
