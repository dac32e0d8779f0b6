// links: mivo_platform
// Feeds arbitrary bytes to the RIFF WAVE reader of the sound layer.
#include "platform/mivoWaveReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivoPcmData pcm;
    if (mivoReadWave(data, size, pcm) == mivoAudioOk)
    {
        const size_t frameBytes = size_t(pcm.channels) * size_t(pcm.bitsPerSample / 8);
        if (pcm.frames == 0 || pcm.bytes.size() != size_t(pcm.frames) * frameBytes || pcm.sampleRate <= 0)
            std::abort();
    }
    return 0;
}
