#include "platform/mivoAudioSystem.h"

#include "platform/mivoPlatformQuitSignal.h"
#include "tests/support/mivoAllocationFailure.h"
#include "tests/support/mivoMediaFixture.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The layer on OpenAL Soft's null device, which mixes in real time and
// plays nothing.
class AudioSystem : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", driver(), 1);
        ASSERT_EQ(mivoCreateAudioSystem(m_system), mivoAudioOk);
        ASSERT_EQ(m_system->initialize(16), mivoAudioOk);
    }

    virtual const char* driver() const { return "null"; }

    mivoAudioSound load(const std::string& path, const std::string& bytes)
    {
        writeFile(path, bytes);
        mivoAudioSound sound = 0;
        EXPECT_EQ(m_system->createSound(path, true, sound), mivoAudioOk) << path;
        return sound;
    }

    // A two-second looping sound.
    mivoAudioSound music() { return load("music.mp3", mivoMakeSilentMp3(84, 48000, true)); }

    uint32_t positionOf(mivoAudioChannel channel)
    {
        uint32_t position = 0;
        EXPECT_EQ(m_system->position(channel, position), mivoAudioOk);
        return position;
    }

    // Waits (at most a few seconds) until the channel's position passes a mark.
    bool waitForPosition(mivoAudioChannel channel, uint32_t mark)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (positionOf(channel) >= mark)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::shared_ptr<mivoAudioSystem> m_system;
};

struct SoundCase
{
    const char* path;
    std::string bytes;
    uint32_t lengthMs;
    float frequency;
};

TEST_F(AudioSystem, GeneratedFilesLoadWithTheirLengthAndFrequency)
{
    EXPECT_TRUE(m_system->hasOutput());
    uint32_t version = 0;
    EXPECT_EQ(m_system->version(version), mivoAudioOk);
    EXPECT_GE(version, 0x40627u);

    const SoundCase cases[] = {
        {"stereo16.wav", mivoMakeWav(44100, 2, 16, 22050, 1000), 500, 44100.0f},
        {"mono8.wav", mivoMakeWav(22050, 1, 8, 33075, 1000), 1500, 22050.0f},
        {"partial.wav", mivoMakeWav(8000, 1, 16, 8007, 0), 1000, 8000.0f},
        // 25 frames of 1152 samples at 48 kHz: 600 ms.
        {"mono.mp3", mivoMakeSilentMp3(25, 48000, false), 600, 48000.0f},
        {"stereo.mp3", mivoMakeSilentMp3(10, 32000, true), 360, 32000.0f},
        // A damaged info frame claims 2^32 - 1 frames, days of sound its bytes
        // could not hold: what the frames hold is decoded, less the decoder's
        // delay of 529 samples that an info frame announces.
        {"claims.mp3", mivoMakeSilentMp3WithInfoFrame(10, 48000, true, 0xFFFFFFFF), 228, 48000.0f},
    };
    for (const SoundCase& test : cases)
    {
        const mivoAudioSound sound = load(test.path, test.bytes);
        ASSERT_NE(sound, 0u) << test.path;
        uint32_t length = 0;
        float frequency = 0.0f;
        EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioOk);
        EXPECT_EQ(m_system->soundDefaultFrequency(sound, frequency), mivoAudioOk);
        EXPECT_EQ(length, test.lengthMs) << test.path;
        EXPECT_EQ(frequency, test.frequency) << test.path;
        EXPECT_EQ(m_system->releaseSound(sound), mivoAudioOk);
        EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioInvalidHandle);
    }
}

TEST_F(AudioSystem, PlayPausePositionVolumeAndFrequencyRoundTrip)
{
    const mivoAudioSound sound = music();
    mivoAudioChannel channel = 0;
    ASSERT_EQ(m_system->play(sound, channel), mivoAudioOk);
    ASSERT_NE(channel, 0u);

    bool playing = false, paused = true;
    EXPECT_EQ(m_system->isPlaying(channel, playing), mivoAudioOk);
    EXPECT_TRUE(playing);
    EXPECT_EQ(m_system->paused(channel, paused), mivoAudioOk);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(waitForPosition(channel, 20)) << "a playing channel moves on";

    EXPECT_EQ(m_system->setPaused(channel, true), mivoAudioOk);
    EXPECT_EQ(m_system->paused(channel, paused), mivoAudioOk);
    EXPECT_TRUE(paused);
    EXPECT_EQ(m_system->isPlaying(channel, playing), mivoAudioOk);
    EXPECT_TRUE(playing) << "a paused channel still holds its playback";
    for (const uint32_t position : {1234u, 0u, 2015u})
    {
        EXPECT_EQ(m_system->setPosition(channel, position), mivoAudioOk);
        EXPECT_EQ(positionOf(channel), position);
    }
    // The end of the sound is its start; past the end is refused.
    EXPECT_EQ(m_system->setPosition(channel, 2016), mivoAudioOk);
    EXPECT_EQ(positionOf(channel), 0u);
    EXPECT_EQ(m_system->setPosition(channel, 2017), mivoAudioInvalidPosition);

    const std::pair<float, float> volumes[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {0.8f, 0.8f}};
    for (const auto& [set, expected] : volumes)
    {
        float volume = -1.0f;
        EXPECT_EQ(m_system->setVolume(channel, set), mivoAudioOk);
        EXPECT_EQ(m_system->volume(channel, volume), mivoAudioOk);
        EXPECT_EQ(volume, expected) << set;
    }

    float frequency = 0.0f;
    EXPECT_EQ(m_system->frequency(channel, frequency), mivoAudioOk);
    EXPECT_EQ(frequency, 48000.0f);
    EXPECT_EQ(m_system->setFrequency(channel, 24000.0f), mivoAudioOk);
    EXPECT_EQ(m_system->frequency(channel, frequency), mivoAudioOk);
    EXPECT_EQ(frequency, 24000.0f);
    EXPECT_EQ(m_system->setFrequency(channel, -1.0f), mivoAudioInvalidParameter);

    EXPECT_EQ(m_system->setPaused(channel, false), mivoAudioOk);
    EXPECT_TRUE(waitForPosition(channel, 40));
}

TEST_F(AudioSystem, FrequencyZeroHoldsTheChannelWithoutPausingIt)
{
    mivoAudioChannel channel = 0;
    ASSERT_EQ(m_system->play(music(), channel), mivoAudioOk);
    ASSERT_EQ(m_system->setFrequency(channel, 0.0f), mivoAudioOk);
    bool paused = true;
    EXPECT_EQ(m_system->paused(channel, paused), mivoAudioOk);
    EXPECT_FALSE(paused);

    const uint32_t held = positionOf(channel);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(positionOf(channel), held) << "a channel at frequency 0 stands still";

    // Unpausing leaves a held channel still; a frequency above 0 runs it.
    EXPECT_EQ(m_system->setPaused(channel, true), mivoAudioOk);
    EXPECT_EQ(m_system->setPaused(channel, false), mivoAudioOk);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(positionOf(channel), held);
    EXPECT_EQ(m_system->setFrequency(channel, 48000.0f), mivoAudioOk);
    EXPECT_TRUE(waitForPosition(channel, held + 20));
}

TEST_F(AudioSystem, StopAndReleaseInvalidateTheChannel)
{
    const mivoAudioSound sound = music();
    mivoAudioChannel stopped = 0, released = 0;
    ASSERT_EQ(m_system->play(sound, stopped), mivoAudioOk);
    ASSERT_EQ(m_system->stop(stopped), mivoAudioOk);
    ASSERT_EQ(m_system->play(sound, released), mivoAudioOk);
    ASSERT_EQ(m_system->releaseSound(sound), mivoAudioOk);

    bool flag = false;
    uint32_t position = 0;
    float value = 0.0f;
    const std::vector<std::function<mivoAudioResult(mivoAudioChannel)>> calls = {
        [&](mivoAudioChannel c) { return m_system->stop(c); },
        [&](mivoAudioChannel c) { return m_system->isPlaying(c, flag); },
        [&](mivoAudioChannel c) { return m_system->setPaused(c, true); },
        [&](mivoAudioChannel c) { return m_system->paused(c, flag); },
        [&](mivoAudioChannel c) { return m_system->setPosition(c, 0); },
        [&](mivoAudioChannel c) { return m_system->position(c, position); },
        [&](mivoAudioChannel c) { return m_system->setVolume(c, 0.5f); },
        [&](mivoAudioChannel c) { return m_system->volume(c, value); },
        [&](mivoAudioChannel c) { return m_system->setFrequency(c, 100.0f); },
        [&](mivoAudioChannel c) { return m_system->frequency(c, value); },
    };
    for (const mivoAudioChannel channel : {stopped, released, mivoAudioChannel(0)})
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i](channel), mivoAudioInvalidHandle) << "call " << i << " on channel " << channel;
    mivoAudioChannel none = 1;
    EXPECT_EQ(m_system->play(sound, none), mivoAudioInvalidHandle);
    EXPECT_EQ(none, 0u);
}

TEST_F(AudioSystem, TheSeventeenthPlayTakesTheOldestChannel)
{
    const mivoAudioSound sound = music();
    std::vector<mivoAudioChannel> channels(16);
    for (mivoAudioChannel& channel : channels)
        ASSERT_EQ(m_system->play(sound, channel), mivoAudioOk);

    mivoAudioChannel seventeenth = 0;
    ASSERT_EQ(m_system->play(sound, seventeenth), mivoAudioOk);
    bool playing = false;
    EXPECT_EQ(m_system->isPlaying(channels[0], playing), mivoAudioInvalidHandle);
    for (size_t i = 1; i < channels.size(); ++i)
        EXPECT_EQ(m_system->isPlaying(channels[i], playing), mivoAudioOk) << i;
    EXPECT_EQ(m_system->isPlaying(seventeenth, playing), mivoAudioOk);

    // A freed channel is used before another one is taken.
    ASSERT_EQ(m_system->stop(channels[5]), mivoAudioOk);
    mivoAudioChannel reused = 0;
    ASSERT_EQ(m_system->play(sound, reused), mivoAudioOk);
    EXPECT_EQ(m_system->isPlaying(channels[1], playing), mivoAudioOk);
    mivoAudioChannel taken = 0;
    ASSERT_EQ(m_system->play(sound, taken), mivoAudioOk);
    EXPECT_EQ(m_system->isPlaying(channels[1], playing), mivoAudioInvalidHandle);
    EXPECT_EQ(m_system->isPlaying(channels[2], playing), mivoAudioOk);
}

// A refused WAV file's cause is the reader's (its table is in the reader's
// test); a file that cannot be opened gives the system's.
TEST_F(AudioSystem, CorruptOrMissingFilesAreRefused)
{
    const std::string wav = mivoMakeWav(22050, 1, 16, 100, 0);
    std::string wideSamples = wav;
    wideSamples[34] = 24;
    std::string threeChannels = wav;
    threeChannels[22] = 3;
    std::string noFormat = wav.substr(0, 12) + wav.substr(36);
    const std::string mp3 = mivoMakeSilentMp3(4, 48000, false);

    const struct
    {
        const char* path;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"empty.wav", "", ""},
        {"header.wav", wav.substr(0, 12), "it has no fmt chunk"},
        {"wide.wav", wideSamples, "24-bit samples; the reader takes 8 or 16 bits"},
        {"three.wav", threeChannels, "3 channels; the reader takes 1 or 2"},
        {"noformat.wav", noFormat, "its data chunk comes before its fmt chunk"},
        {"nosamples.wav", mivoMakeWav(22050, 2, 16, 0, 0), "its data chunk holds no whole sample frame"},
        {"text.mp3", "this is not an MPEG audio stream at all, only some words", ""},
        {"truncated.mp3", mp3.substr(0, 100), ""},
        {"zeros.mp3", std::string(4096, '\0'), ""},
    };
    for (const auto& test : cases)
    {
        writeFile(test.path, test.bytes);
        mivoAudioSound sound = 7;
        EXPECT_EQ(m_system->createSound(test.path, true, sound), mivoAudioBadFormat) << test.path;
        EXPECT_EQ(sound, 0u) << test.path;
        EXPECT_EQ(m_system->createFailureCause(), test.cause) << test.path;
    }
    mivoAudioSound sound = 7;
    EXPECT_EQ(m_system->createSound("missing.wav", true, sound), mivoAudioFileNotFound);
    EXPECT_EQ(sound, 0u);
    EXPECT_EQ(m_system->createFailureCause(), "No such file or directory");
    writeFile("whole.wav", wav);
    EXPECT_EQ(m_system->createSound("whole.wav", true, sound), mivoAudioOk);
    EXPECT_EQ(m_system->createFailureCause(), "");
    EXPECT_EQ(logCount("ERROR"), 0) << logText();
}

// A WAV file cut inside its data chunk plays the frames it holds, and a
// warning names it with the frames claimed and present, as a cut MP3 file
// is named.
TEST_F(AudioSystem, ACutWavFilePlaysWhatItHoldsAndIsNamed)
{
    const std::string tenSeconds = mivoMakeWav(8000, 1, 16, 80000, 0);
    const mivoAudioSound sound = load("cut.wav", tenSeconds.substr(0, 44 + 80000));
    ASSERT_NE(sound, 0u);
    uint32_t length = 0;
    EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioOk);
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "WARNING: sound file is cut short: cut.wav (its data chunk claims 80000 frames, 40000 "
                              "present)"});
    mivoAudioChannel channel = 0;
    EXPECT_EQ(m_system->play(sound, channel), mivoAudioOk);
}

// Decoding a piece of music takes long: once SIGINT or SIGTERM has asked
// the program to end it is given up, so that the end is not held back.
TEST_F(AudioSystem, MusicIsNotDecodedOnceTheProgramIsAskedToEnd)
{
    writeFile("music.mp3", mivoMakeSilentMp3(84, 48000, true));
    {
        mivoQuitSignalWatch watch;
        std::raise(SIGINT);
        mivoAudioSound sound = 7;
        EXPECT_EQ(m_system->createSound("music.mp3", true, sound), mivoAudioStopped);
        EXPECT_EQ(sound, 0u);
    }
    mivoAudioSound sound = 0;
    EXPECT_EQ(m_system->createSound("music.mp3", true, sound), mivoAudioOk);
    EXPECT_EQ(m_system->releaseSound(sound), mivoAudioOk);
}

// Memory that runs short while a sound is made is answered, not thrown: with
// the bytes the file needed while it is read, or those of the decoded sound,
// which the stream announces before it is made. The decoded sound is made in
// one block of that size, not grown by doubling: it is made where a block a
// little larger than itself is the most to be had.
TEST_F(AudioSystem, AShortageWhileASoundIsMadeIsAnsweredWithTheBytesItNeeded)
{
    // 7.2 s of stereo at 48 kHz: 115200 bytes of file, 1382400 decoded,
    // which growth by doubling would hold in 2 MiB.
    constexpr uint32_t kFrames = 300;
    constexpr uint64_t kDecoded = uint64_t(kFrames) * 1152 * 2 * 2;
    const std::string mp3 = mivoMakeSilentMp3(kFrames, 48000, true);
    writeFile("music.mp3", mp3);
    const struct
    {
        const char* name;
        size_t failFrom;
        mivoAudioResult result;
        uint64_t bytes;
    } cases[] = {
        {"the file's bytes", 100000, mivoAudioOutOfMemory, mp3.size()},
        {"the decoded sound", 200000, mivoAudioOutOfMemory, kDecoded},
        {"a little more than the decoded sound", kDecoded + kDecoded / 32, mivoAudioOk, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        mivoAudioSound sound = 7;
        mivoAudioResult result = mivoAudioOk;
        size_t refused = 0;
        {
            const mivoAllocationFailure shortage(test.failFrom);
            result = m_system->createSound("music.mp3", true, sound);
            refused = shortage.refused();
        }
        ASSERT_EQ(result, test.result);
        if (test.result != mivoAudioOk)
        {
            EXPECT_EQ(sound, 0u);
            EXPECT_EQ(m_system->createFailureBytes(), test.bytes);
            EXPECT_GE(refused, 1u);
            continue;
        }
        EXPECT_EQ(refused, 0u);
        uint32_t length = 0;
        EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioOk);
        EXPECT_EQ(length, 7200u);
        EXPECT_EQ(m_system->releaseSound(sound), mivoAudioOk);
    }
    EXPECT_EQ(logCount("ERROR"), 0) << logText();
}

// Runs `work` on a thread of its own whose stack, of `stackBytes`, is painted
// before; the bytes of it that the work used below the thread's first frame.
size_t stackUsedBy(size_t stackBytes, const std::function<void()>& work)
{
    constexpr uint8_t kPaint = 0xA5;
    void* stack = mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
    {
        ADD_FAILURE() << "no memory for the thread's stack";
        return SIZE_MAX;
    }
    std::fill_n(static_cast<uint8_t*>(stack), stackBytes, kPaint);
    struct Run
    {
        const std::function<void()>* work;
        uintptr_t firstFrame;
    } run{&work, 0};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, stackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void*
        {
            Run& run = *static_cast<Run*>(argument);
            volatile uint8_t here = 0;
            run.firstFrame = reinterpret_cast<uintptr_t>(&here);
            (*run.work)();
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(created, 0);
    if (created == 0)
        pthread_join(thread, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(stack);
    size_t untouched = 0;
    while (untouched < stackBytes && bytes[untouched] == kPaint)
        ++untouched;
    munmap(stack, stackBytes);
    return run.firstFrame - (reinterpret_cast<uintptr_t>(stack) + untouched);
}

// Under `ulimit -s 64` every thread's stack holds 64 KiB, and the player's
// calls above a sound's making take their share of it: a real encoder's MP3
// and a WAV file are read and decoded in less than a quarter of that, their
// blocks on the heap. (The stack given is larger, so that a fault is measured
// rather than crashing the program.)
TEST_F(AudioSystem, ASoundIsMadeOnAQuarterOfASmallStack)
{
    constexpr size_t kSmallStack = 64 * 1024;
    const struct
    {
        const char* path;
        std::string bytes;
        uint32_t lengthMs;
    } cases[] = {
        {"lame.mp3", mivoMediaFixture("lame130.mp3"), 100},
        {"tone.wav", mivoMakeWav(48000, 2, 16, 4800, 1000), 100},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path);
        writeFile(test.path, test.bytes);
        mivoAudioSound sound = 0;
        mivoAudioResult result = mivoAudioOk;
        const size_t used =
            stackUsedBy(4 * kSmallStack, [&] { result = m_system->createSound(test.path, true, sound); });
        EXPECT_EQ(result, mivoAudioOk);
        EXPECT_LT(used, kSmallStack / 4);
        uint32_t length = 0;
        EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioOk);
        EXPECT_EQ(length, test.lengthMs);
        EXPECT_EQ(m_system->releaseSound(sound), mivoAudioOk);
    }
}

TEST_F(AudioSystem, CloseStopsEverythingButSoundsCanStillBeReleased)
{
    const mivoAudioSound sound = music();
    mivoAudioChannel channel = 0;
    ASSERT_EQ(m_system->play(sound, channel), mivoAudioOk);
    ASSERT_EQ(m_system->close(), mivoAudioOk);
    bool playing = false;
    EXPECT_EQ(m_system->isPlaying(channel, playing), mivoAudioInvalidHandle);
    EXPECT_EQ(m_system->play(sound, channel), mivoAudioNotInitialized);
    EXPECT_EQ(m_system->update(), mivoAudioNotInitialized);
    EXPECT_EQ(m_system->releaseSound(sound), mivoAudioOk);
}

// With no device to open the system plays silently and keeps every
// channel's state.
class SilentAudioSystem : public AudioSystem
{
protected:
    const char* driver() const override { return "no-such-driver"; }
};

// OpenAL chooses its drivers once a process: a process of its own has them
// chosen by this test.
TEST_F(SilentAudioSystem, WorksWithoutAnOutputDevice)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    ASSERT_FALSE(m_system->hasOutput());
    const mivoAudioSound sound = music();
    uint32_t length = 0;
    EXPECT_EQ(m_system->soundLength(sound, length), mivoAudioOk);
    EXPECT_EQ(length, 2016u);

    std::vector<mivoAudioChannel> channels(17);
    for (mivoAudioChannel& channel : channels)
        ASSERT_EQ(m_system->play(sound, channel), mivoAudioOk);
    bool playing = false;
    EXPECT_EQ(m_system->isPlaying(channels[0], playing), mivoAudioInvalidHandle);

    const mivoAudioChannel channel = channels[16];
    EXPECT_EQ(m_system->setPosition(channel, 1500), mivoAudioOk);
    EXPECT_EQ(positionOf(channel), 1500u);
    EXPECT_EQ(m_system->setPaused(channel, true), mivoAudioOk);
    EXPECT_EQ(m_system->setFrequency(channel, 0.0f), mivoAudioOk);
    EXPECT_EQ(m_system->setVolume(channel, 0.5f), mivoAudioOk);
    EXPECT_EQ(m_system->update(), mivoAudioOk);
    EXPECT_EQ(m_system->stop(channel), mivoAudioOk);
    EXPECT_EQ(m_system->close(), mivoAudioOk);
}

// OpenAL Soft's wave device writes what it mixes to a file.
class RecordedAudioSystem : public AudioSystem
{
protected:
    void SetUp() override
    {
        m_output = (std::filesystem::current_path() / "output.wav").string();
        writeFile("alsoft.conf", "[general]\nchannels=stereo\nsample-type=int16\nfrequency=44100\ndither=false\n"
                                 "[wave]\nfile=" +
                                     m_output + "\n");
        setenv("ALSOFT_CONF", (std::filesystem::current_path() / "alsoft.conf").c_str(), 1);
        AudioSystem::SetUp();
    }

    const char* driver() const override { return "wave"; }

    // The 16-bit samples of the recording's data chunk.
    std::vector<int16_t> recording()
    {
        const std::string bytes = readFile(m_output);
        const size_t data = bytes.find("data");
        std::vector<int16_t> samples;
        for (size_t i = data == std::string::npos ? bytes.size() : data + 8; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return samples;
    }

    std::string m_output;
};

TEST_F(RecordedAudioSystem, TheOutputFollowsVolumeAndPause)
{
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    // The wave device makes its file when it opens.
    ASSERT_TRUE(std::filesystem::exists(m_output));
    const mivoAudioSound sound = load("level.wav", mivoMakeWav(44100, 2, 16, 44100, 8000));
    mivoAudioChannel channel = 0;
    ASSERT_EQ(m_system->play(sound, channel), mivoAudioOk);
    ASSERT_TRUE(waitForPosition(channel, 150));
    ASSERT_EQ(m_system->setVolume(channel, 0.25f), mivoAudioOk);
    ASSERT_TRUE(waitForPosition(channel, 300));
    ASSERT_EQ(m_system->setPaused(channel, true), mivoAudioOk);
    const uint32_t pausedAt = positionOf(channel);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(positionOf(channel), pausedAt);
    ASSERT_EQ(m_system->close(), mivoAudioOk);

    // Full level, then a quarter, then (paused) silence: never full again.
    const std::vector<int16_t> samples = recording();
    ASSERT_FALSE(samples.empty());
    size_t full = 0, quarter = 0, lastFull = 0, firstQuarter = samples.size(), lastLoud = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (std::abs(samples[i] - 8000) <= 2)
        {
            ++full;
            lastFull = i;
        }
        if (std::abs(samples[i] - 2000) <= 2)
        {
            ++quarter;
            firstQuarter = std::min(firstQuarter, i);
        }
        if (samples[i] != 0)
            lastLoud = i;
    }
    EXPECT_GT(full, 2000u);
    EXPECT_GT(quarter, 2000u);
    EXPECT_LT(lastFull, firstQuarter);
    EXPECT_LE(std::abs(samples[lastLoud] - 2000), 2);
}
} // namespace
