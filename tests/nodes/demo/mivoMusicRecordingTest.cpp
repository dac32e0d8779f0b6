#include "graph/mivoNodeContainer.h"
#include "media/mivoFMODSoundManager.h"
#include "media/mivoSoundFile.h"
#include "media/mivoSoundFileManager.h"
#include "nodes/demo/mivoMusicStreamNode.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoTestDirectory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr int32_t kRate = 44100;
constexpr uint32_t kFrames = 4 * kRate;

// The music's sample value at a frame: a slow ramp, so that a value tells
// where in the music it comes from (to within 8 frames), and never silence.
int16_t musicValue(uint32_t frame)
{
    return static_cast<int16_t>(1000 + frame / 8);
}

// Four seconds of the ramp, 16-bit stereo, as a RIFF WAVE file.
std::string rampWave()
{
    std::string bytes;
    auto word = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const uint32_t dataSize = kFrames * 4;
    bytes += "RIFF";
    word(36 + dataSize, 4);
    bytes += "WAVEfmt ";
    word(16, 4);
    word(1, 2);
    word(2, 2);
    word(kRate, 4);
    word(kRate * 4, 4);
    word(4, 2);
    word(16, 2);
    bytes += "data";
    word(dataSize, 4);
    for (uint32_t frame = 0; frame < kFrames; ++frame)
    {
        word(static_cast<uint16_t>(musicValue(frame)), 2);
        word(static_cast<uint16_t>(musicValue(frame)), 2);
    }
    return bytes;
}

// The player's music node on OpenAL Soft's wave device, which writes what it
// mixes to a file, in real time.
class MusicRecording : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        m_output = (std::filesystem::current_path() / "output.wav").string();
        writeFile("alsoft.conf", "[general]\nchannels=stereo\nsample-type=int16\nfrequency=44100\ndither=false\n"
                                 "[wave]\nfile=" +
                                     m_output + "\n");
        for (const char* name : {"ALSOFT_CONF", "ALSOFT_DRIVERS"})
            if (const char* value = std::getenv(name))
                m_environment[name] = value;
        setenv("ALSOFT_CONF", (std::filesystem::current_path() / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        mivoSoundFileManager::registerLoader(createWAVSoundFile);
        m_manager = new mivoFMODSoundManager;
        m_app.pipeline()->setSoundManager(m_manager);
        // The music node's file: any format the loaders know, under the music's name.
        writeFile("mivo/music/composer_-_glass_harbour.mp3", rampWave());
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoSoundFileManager::clearLoaders();
        for (const char* name : {"ALSOFT_CONF", "ALSOFT_DRIVERS"})
        {
            const auto kept = m_environment.find(name);
            if (kept == m_environment.end())
                unsetenv(name);
            else
                setenv(name, kept->second.c_str(), 1);
        }
    }

    // Polls the music's position until it passes the mark (a few seconds at most).
    bool playUntil(uint32_t markMs)
    {
        const auto* music = static_cast<const mivoFMODSound*>(m_manager->music());
        for (int i = 0; music && i < 500; ++i)
        {
            uint32_t position = 0;
            music->system()->position(music->channel(), position);
            if (position >= markMs)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The left channel of the recording's data.
    std::vector<int16_t> recording()
    {
        const std::string bytes = readFile(m_output);
        const size_t data = bytes.find("data");
        std::vector<int16_t> left;
        for (size_t i = data == std::string::npos ? bytes.size() : data + 8; i + 3 < bytes.size(); i += 4)
            left.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return left;
    }

    std::map<std::string, std::string> m_environment;
    std::string m_output;
    mivoFakeDemoServices m_app;
    mivoFMODSoundManager* m_manager = nullptr;
    mivoNodeContainer m_scene;
};

// A scene that becomes current two seconds into the timeline plays the music
// from there: the written samples are the music's own from two seconds on.
TEST_F(MusicRecording, TheWrittenAudioFollowsTheTimeLine)
{
    if (!std::filesystem::exists(m_output))
        GTEST_SKIP() << "OpenAL chose its drivers earlier in this process";
    auto* node = new mivoMusicStreamNode("music", &m_scene);
    m_scene.add(node);
    mivoStatus status;
    node->findAttribute("fn").setString(status, "music");
    node->findAttribute("ps").setInt(status, 1);
    m_app.at = 2000;
    m_scene.evaluateRoots();
    ASSERT_NE(m_manager->music(), nullptr);
    ASSERT_TRUE(playUntil(2400));
    m_app.pipeline()->setSoundManager(nullptr);
    delete m_manager; // closes the device, which completes the file
    m_manager = nullptr;

    const std::vector<int16_t> left = recording();
    const uint32_t start = 2 * kRate;
    // The silence before the music, then at most a few frames from the
    // music's very beginning (play and seek are two calls, and the mixer may
    // run between them), then the music from two seconds on.
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    const size_t leakEnd = first + 4096;
    while (first < left.size() && first < leakEnd && left[first] < musicValue(4096) + 2)
        ++first;
    ASSERT_LT(first, left.size()) << "no music was written";
    EXPECT_NEAR(left[first], musicValue(start), 2) << "the music starts at the timeline's time";
    size_t followed = 0;
    for (size_t k = 0; first + k < left.size() && k < 8192; ++k, ++followed)
        if (std::abs(left[first + k] - musicValue(start + static_cast<uint32_t>(k))) > 2)
            break;
    EXPECT_GE(followed, 8192u) << "the written samples leave the music's after " << followed << " frames";
}
} // namespace
