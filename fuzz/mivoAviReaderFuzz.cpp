// links: mivo_media mivo_platform mivo_core
// Feeds arbitrary bytes to the AVI reader: the platform layer over memory,
// then the engine's stream reader over the same bytes as a file.

#include "media/mivoAVManager.h"
#include "platform/mivoPlatformAviReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const std::string& scratchPath()
{
    static const std::string path = []
    {
        // Memory-backed when there is such a folder: a disk file rewritten
        // every run spends its time in write-back.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/mivoAviReaderFuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return pattern;
    }();
    return path;
}

volatile uint8_t g_sink;

void touch(const uint8_t* bytes, size_t size)
{
    if (size)
        g_sink = bytes[0] ^ bytes[size - 1];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto reader = mivoAviVideoReader::openMemory(std::vector<uint8_t>(data, data + size)))
    {
        g_sink = uint8_t(reader->sampleToTime(reader->info().length));
        if (reader->openFrameDecoder())
        {
            const int64_t last = std::min<int64_t>(int64_t(reader->chunkCount()), 64);
            for (int64_t i = -1; i <= last; ++i)
                if (const mivoAviFrame* frame = reader->getFrame(i))
                    touch(frame->pixels, frame->stride * size_t(frame->height));
        }
    }

    std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    mivoAVWin32Manager manager;
    if (mivoAVStreamReader* reader = manager.createReader(scratchPath()))
    {
        const size_t bytesPerPixel = reader->threeBytesPerPixel() ? 3 : 4;
        std::vector<uint8_t> frame(size_t(reader->width()) * size_t(reader->height()) * bytesPerPixel);
        for (int index : {-1, 0, 1, reader->frameCount() - 1, reader->frameCount()})
            if (reader->GetFrame(index, frame.data()).ok())
                touch(frame.data(), frame.size());
    }
    // libFuzzer may end the process without running exit handlers.
    std::remove(scratchPath().c_str());
    return 0;
}
