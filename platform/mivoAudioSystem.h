#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Results of the sound layer. The numbers are logged by the sound back-end,
// so they keep their values.
enum mivoAudioResult : int32_t
{
    mivoAudioOk = 0,
    mivoAudioFileNotFound = 1,
    mivoAudioBadFormat = 2,
    mivoAudioInvalidHandle = 3,
    mivoAudioInvalidParameter = 4,
    mivoAudioInvalidPosition = 5,
    mivoAudioNotInitialized = 6,
    mivoAudioAlreadyInitialized = 7,
    mivoAudioOutputError = 8,
    // A long decoding given up because the program has been asked to end.
    mivoAudioStopped = 9,
    // The memory to read or decode the sound could not be had.
    mivoAudioOutOfMemory = 10,
};

// The layer's own text for a result; "unknown error" outside the table.
const char* mivoAudioResultText(int32_t result);

// Handles: 0 is never a valid sound or channel.
using mivoAudioSound = uint32_t;
using mivoAudioChannel = uint32_t;

// The sound system the engine plays through: sounds created from files, each
// played on one of a fixed number of channels. A channel handle stays valid
// until the channel is stopped, its sound is released, or a later play takes
// the channel over; afterwards every call with it gives
// mivoAudioInvalidHandle. Main thread only.
class mivoAudioSystem
{
public:
    // The interface revision this layer implements.
    static constexpr uint32_t kVersion = 0x40627;

    virtual ~mivoAudioSystem() = default;

    virtual mivoAudioResult version(uint32_t& version) = 0;
    // Opens the output with channelCount channels. When no output device can
    // be opened the system still succeeds and plays silently.
    virtual mivoAudioResult initialize(int32_t channelCount) = 0;
    // Called once per frame; reclaims channels whose playback has ended.
    virtual mivoAudioResult update() = 0;
    // Stops every channel and closes the output. Sounds may still be released.
    virtual mivoAudioResult close() = 0;
    // False for a silent system (no output device).
    virtual bool hasOutput() const = 0;

    // Reads and decodes a WAV or MP3 file from the disk. A WAV file cut short
    // makes a sound of the frames it holds, and a warning names it.
    virtual mivoAudioResult createSound(const std::string& path, bool loop, mivoAudioSound& sound) = 0;
    // Why the last createSound failed, in words that follow the file's name
    // (a WAV file's format the reader does not take, a pipe in the file's
    // place); empty when its result says all.
    virtual std::string createFailureCause() const { return {}; }
    // After mivoAudioOutOfMemory: the bytes the file or its decoded sound
    // needed; 0 when unknown.
    virtual uint64_t createFailureBytes() const { return 0; }
    virtual mivoAudioResult soundLength(mivoAudioSound sound, uint32_t& milliseconds) = 0;
    // The sound's sample rate in Hz.
    virtual mivoAudioResult soundDefaultFrequency(mivoAudioSound sound, float& frequency) = 0;
    // Stops the channels playing the sound and frees it.
    virtual mivoAudioResult releaseSound(mivoAudioSound sound) = 0;

    // Starts the sound from its beginning on a free channel, or on the
    // channel that started longest ago when every channel is busy.
    virtual mivoAudioResult play(mivoAudioSound sound, mivoAudioChannel& channel) = 0;
    virtual mivoAudioResult stop(mivoAudioChannel channel) = 0;
    // True while the channel holds a playback, paused or not.
    virtual mivoAudioResult isPlaying(mivoAudioChannel channel, bool& playing) = 0;
    virtual mivoAudioResult setPaused(mivoAudioChannel channel, bool paused) = 0;
    virtual mivoAudioResult paused(mivoAudioChannel channel, bool& paused) = 0;
    // Milliseconds from the sound's start, at most the sound's length.
    virtual mivoAudioResult setPosition(mivoAudioChannel channel, uint32_t milliseconds) = 0;
    virtual mivoAudioResult position(mivoAudioChannel channel, uint32_t& milliseconds) = 0;
    // 0 (silent) to 1 (full); values outside are clamped.
    virtual mivoAudioResult setVolume(mivoAudioChannel channel, float volume) = 0;
    virtual mivoAudioResult volume(mivoAudioChannel channel, float& volume) = 0;
    // Playback rate in Hz; the sound's default frequency plays at normal
    // speed. 0 holds the channel still without pausing it.
    virtual mivoAudioResult setFrequency(mivoAudioChannel channel, float frequency) = 0;
    virtual mivoAudioResult frequency(mivoAudioChannel channel, float& frequency) = 0;
};

// Creates a system on OpenAL Soft (not yet initialised).
mivoAudioResult mivoCreateAudioSystem(std::shared_ptr<mivoAudioSystem>& system);
