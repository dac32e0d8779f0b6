/*
 * Builds WAV files in memory and checks what the reader takes from them: the format, the whole
 * frames and, for a refused file, the cause in words. The little-endian helpers make sizes and fmt
 * fields; whole files come from mivoMakeWav or withFormat, and some are then cut or patched at
 * fixed offsets. Those offsets rest on a 44-byte header, with the first chunk at 12, the fmt
 * fields at 20 to 35, the data size at 40 and the samples at 44.
 */
#include "platform/mivoWaveReader.h"

#include "tests/support/mivoSoundData.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::string le16(uint16_t v)
{
    // Low byte first, so 0xFFFE becomes FE FF. The braces make a string of exactly two chars,
    // which keeps zero bytes that a C string would end at.
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

mivoAudioResult read(const std::string& bytes, mivoPcmData& pcm)
{
    return mivoReadWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pcm);
}

TEST(WaveReader, SkipsOtherChunksAndReadsTheExtensibleForm)
{
    // An odd-sized chunk (padded to even) before an extensible fmt chunk
    // whose sub-format is PCM, and a data chunk with half a frame at its end.
    const std::string fmt = le16(0xFFFE) + le16(2) + le32(32000) + le32(128000) + le16(4) + le16(16) + le16(22) +
                            le16(16) + le32(3) + le16(1) + std::string(14, '\x11');
    // Ten bytes at 4 bytes a frame are two whole frames and 2 bytes over, so the reader should
    // give 2 frames and the first 8 bytes.
    const std::string samples = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
    // The LIST size says 3 though 4 bytes follow: the pad byte is not counted, and a reader that
    // did not skip it would look for the fmt chunk one byte early.
    const std::string body = "WAVELIST" + le32(3) + "abc" + '\0' + "fmt " + le32(uint32_t(fmt.size())) + fmt + "data" +
                             le32(uint32_t(samples.size())) + samples;
    mivoPcmData pcm;
    ASSERT_EQ(read("RIFF" + le32(uint32_t(body.size())) + body, pcm), mivoAudioOk);
    EXPECT_EQ(pcm.sampleRate, 32000);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.bitsPerSample, 16);
    EXPECT_EQ(pcm.frames, 2u);
    EXPECT_EQ(std::string(pcm.bytes.begin(), pcm.bytes.end()), samples.substr(0, 8));

    // The same with a sub-format other than PCM (IEEE float) is refused.
    std::string floatBody = body;
    // The sub-format starts 24 bytes into the fmt fields, after the 16 basic bytes, the extension
    // size, the valid bits and the channel mask; the 8 skips the chunk's name and size. Format 3
    // is IEEE float.
    floatBody[body.find("fmt ") + 8 + 24] = 3;
    EXPECT_EQ(read("RIFF" + le32(uint32_t(floatBody.size())) + floatBody, pcm), mivoAudioBadFormat);
}

// A 16-bit mono file of four frames whose fmt fields are changed.
std::string withFormat(uint16_t tag, uint16_t channels, uint32_t sampleRate, uint16_t bits)
{
    // Bytes in one frame: 2 channels of 24 bits give 6, so the data chunk below holds 24 bytes.
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    const std::string fmt =
        le16(tag) + le16(channels) + le32(sampleRate) + le32(sampleRate * blockAlign) + le16(blockAlign) + le16(bits);
    const std::string body =
        "WAVEfmt " + le32(16) + fmt + "data" + le32(4u * blockAlign) + std::string(4u * blockAlign, '\x10');
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// Each file the reader does not take says why, in words that follow its
// name; a file cut inside its data chunk gives the frames it holds and how
// many it claims.
TEST(WaveReader, EachFileItDoesNotTakeSaysWhyAndACutFileGivesWhatItHolds)
{
    // Ten seconds claimed, five present.
    const std::string tenSeconds = mivoMakeWav(8000, 1, 16, 80000, 0);
    // 80000 bytes after the header are 40000 mono 16-bit frames, while the data size still claims
    // 160000 bytes.
    const std::string cut = tenSeconds.substr(0, 44 + 80000);
    std::string hugeData = mivoMakeWav(8000, 2, 16, 100, 0);
    // Overwrites the data size alone; the 100 stereo frames stay, and the claim becomes 0xFFFFFFF0
    // / 4 = 1073741820 frames.
    hugeData.replace(40, 4, le32(0xFFFFFFF0u));
    // The 16 bytes borrowed from offset 20 are valid fmt fields, so the order of the chunks is
    // what gets refused. The RIFF size of 0 must not stop the reader from reaching them.
    std::string dataFirst = "RIFF" + le32(0) + "WAVEdata" + le32(4) + "abcd" + "fmt " + le32(16) +
                            mivoMakeWav(8000, 1, 16, 0, 0).substr(20, 16);
    std::string longList = mivoMakeWav(8000, 1, 16, 10, 0);
    // Goes in right after "WAVE". The chunk claims 1000 bytes where far fewer follow, which is
    // refused, unlike a data chunk that runs past the end.
    longList.insert(12, "LIST" + le32(1000) + "abcd");
    // The cuts at 45 and 36 bytes leave one byte of data, less than a frame, and a file that ends
    // with its fmt chunk.
    const struct
    {
        const char* what;
        std::string bytes;
        std::string cause;      // empty: taken
        uint32_t frames;        // of a file taken
        uint32_t framesClaimed; // of a file taken
    } cases[] = {
        {"whole", tenSeconds, "", 80000, 80000},
        {"cut to half its data", cut, "", 40000, 80000},
        {"cut inside a frame", cut + "x", "", 40000, 80000},
        {"a data size of 0xFFFFFFF0", hugeData, "", 100, 0xFFFFFFF0u / 4},
        {"24-bit samples", withFormat(1, 2, 48000, 24), "24-bit samples; the reader takes 8 or 16 bits", 0, 0},
        {"32-bit float samples", withFormat(3, 2, 48000, 32),
         "32-bit floating-point samples; the reader takes 8- or 16-bit PCM", 0, 0},
        {"A-law samples", withFormat(6, 1, 8000, 8), "samples in format 6; the reader takes 8- or 16-bit PCM", 0, 0},
        {"6 channels", withFormat(1, 6, 48000, 16), "6 channels; the reader takes 1 or 2", 0, 0},
        {"400 kHz", withFormat(1, 2, 400000, 16), "a sample rate of 400000 Hz; the reader takes 1 to 384000", 0, 0},
        {"0 Hz", withFormat(1, 2, 0, 16), "a sample rate of 0 Hz; the reader takes 1 to 384000", 0, 0},
        {"0 frames", mivoMakeWav(8000, 2, 16, 0, 0), "its data chunk holds no whole sample frame", 0, 0},
        {"cut before its first frame", tenSeconds.substr(0, 45),
         "its data chunk claims 80000 frames and the file holds none of them", 0, 0},
        {"data before fmt", dataFirst, "its data chunk comes before its fmt chunk", 0, 0},
        {"no data chunk", tenSeconds.substr(0, 36), "it has no data chunk", 0, 0},
        {"no fmt chunk", "RIFF" + le32(4) + "WAVE", "it has no fmt chunk", 0, 0},
        {"a short fmt chunk", "RIFF" + le32(0) + "WAVEfmt " + le32(8) + std::string(8, '\0'),
         "its fmt chunk holds 8 bytes, fewer than 16", 0, 0},
        {"another chunk past the end", longList, "its LIST chunk of 1000 bytes runs past the end of the file", 0, 0},
        {"not a WAV file", "RIFF" + le32(4) + "AVI ", "it does not begin with a RIFF WAVE header", 0, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        mivoPcmData pcm;
        std::string cause;
        const mivoAudioResult result =
            mivoReadWave(reinterpret_cast<const uint8_t*>(test.bytes.data()), test.bytes.size(), pcm, &cause);
        // Compared for files that are taken as well, where the cause must stay empty.
        EXPECT_EQ(cause, test.cause);
        if (!test.cause.empty())
        {
            EXPECT_EQ(result, mivoAudioBadFormat);
            continue;
        }
        ASSERT_EQ(result, mivoAudioOk);
        EXPECT_EQ(pcm.frames, test.frames);
        EXPECT_EQ(pcm.framesClaimed, test.framesClaimed);
        // Each file taken here has 16-bit samples, hence 2 bytes a channel. For the huge claim
        // this also shows that the bytes follow the 100 frames present, not the size claimed.
        EXPECT_EQ(pcm.bytes.size(), size_t(test.frames) * pcm.channels * 2);
    }
}

TEST(WaveReader, EightBitSamplesKeepTheirBytes)
{
    mivoPcmData pcm;
    ASSERT_EQ(read(mivoMakeWav(11025, 1, 8, 11025, 0x4000), pcm), mivoAudioOk);
    EXPECT_EQ(pcm.frames, 11025u);
    EXPECT_EQ(pcm.lengthMilliseconds(), 1000u);
    // 8-bit WAV samples are unsigned around 128, so the high byte of 0x4000 is stored as 64 + 128
    // = 192 and must come back without being widened or made signed.
    EXPECT_EQ(pcm.bytes.front(), 0x40 + 128);
}
} // namespace
