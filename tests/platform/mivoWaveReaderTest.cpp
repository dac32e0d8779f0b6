#include "platform/mivoWaveReader.h"

#include "tests/support/mivoSoundData.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::string le16(uint16_t v)
{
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
    const std::string samples = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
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
    floatBody[body.find("fmt ") + 8 + 24] = 3;
    EXPECT_EQ(read("RIFF" + le32(uint32_t(floatBody.size())) + floatBody, pcm), mivoAudioBadFormat);
}

TEST(WaveReader, EightBitSamplesKeepTheirBytes)
{
    mivoPcmData pcm;
    ASSERT_EQ(read(mivoMakeWav(11025, 1, 8, 11025, 0x4000), pcm), mivoAudioOk);
    EXPECT_EQ(pcm.frames, 11025u);
    EXPECT_EQ(pcm.lengthMilliseconds(), 1000u);
    EXPECT_EQ(pcm.bytes.front(), 0x40 + 128);
}
} // namespace
