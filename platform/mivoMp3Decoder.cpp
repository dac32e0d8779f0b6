#include "platform/mivoMp3Decoder.h"

#include "platform/mivoPlatformQuitSignal.h"

#include <memory>
#include <mpg123.h>

namespace
{
struct HandleDeleter
{
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// The most bytes of 16-bit samples a byte of a stream decodes to: 96, in the
// smallest frames, of MPEG-2 layer II or III at 8 kbit/s and 24 kHz.
constexpr uint64_t kMostDecodedBytesPerByte = 96;

bool libraryReady()
{
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}
} // namespace

mivoAudioResult mivoDecodeMp3(const uint8_t* data, size_t size, mivoPcmData& pcm)
{
    if (!libraryReady() || size == 0)
        return mivoAudioBadFormat;
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return mivoAudioBadFormat;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit output at whatever rate and channel count the stream has.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle.get()) != MPG123_OK || mpg123_feed(handle.get(), data, size) != MPG123_OK)
        return mivoAudioBadFormat;
    // With the whole stream's size known, its length can be told ahead.
    mpg123_set_filesize(handle.get(), static_cast<off_t>(size));

    long rate = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;
    // On the heap: a thread's stack may be small (ulimit -s).
    std::vector<unsigned char> block(16384);
    for (;;)
    {
        // A whole piece of music takes a second or more to decode, during
        // which the program could not end as SIGINT or SIGTERM asks.
        if (mivoPlatformQuitSignal() != 0)
            return mivoAudioStopped;
        size_t done = 0;
        const int result = mpg123_read(handle.get(), block.data(), block.size(), &done);
        bytes.insert(bytes.end(), block.data(), block.data() + done);
        if (result == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0;
            int encoding = 0;
            mpg123_getformat(handle.get(), &newRate, &newChannels, &encoding);
            if (rate != 0 && (newRate != rate || newChannels != channels))
                return mivoAudioBadFormat;
            rate = newRate;
            channels = newChannels;
            // The whole sound is held at once: made in one block of the size
            // announced, not grown by doubling, so that it needs no more
            // memory than it is. A length the stream's bytes could not hold
            // (a damaged info frame's) is not believed.
            const off_t samples = mpg123_length(handle.get());
            const uint64_t announced = samples > 0 ? static_cast<uint64_t>(samples) * uint64_t(channels) * 2 : 0;
            if (announced > 0 && announced <= uint64_t(size) * kMostDecodedBytesPerByte && pcm.bytesExpected == 0)
            {
                pcm.bytesExpected = announced;
                bytes.reserve(static_cast<size_t>(announced + announced / 64));
            }
        }
        else if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        else if (result != MPG123_OK)
            return mivoAudioBadFormat;
    }
    if (rate <= 0 || channels < 1 || channels > 2)
        return mivoAudioBadFormat;
    const size_t frameBytes = size_t(channels) * 2;
    const size_t frames = bytes.size() / frameBytes;
    if (frames == 0)
        return mivoAudioBadFormat;
    bytes.resize(frames * frameBytes);
    pcm.sampleRate = static_cast<int32_t>(rate);
    pcm.channels = channels;
    pcm.bitsPerSample = 16;
    pcm.frames = static_cast<uint32_t>(frames);
    pcm.bytes = std::move(bytes);
    return mivoAudioOk;
}
