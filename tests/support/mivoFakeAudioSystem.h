#pragma once

#include "platform/mivoAudioSystem.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A sound system that plays nothing and records every call as a line of
// text ("play 1 -> 257", "setPosition 257 10000"). Sounds get the length and
// frequency set in soundLength/soundFrequency; a result set in failures
// makes the named call fail. With a clock, a channel that is not paused moves
// on as it ticks, at its frequency over the sounds' (without wrapping);
// without one, a channel stays where it was put.
class mivoFakeAudioSystem : public mivoAudioSystem
{
public:
    // A factory for the sound manager that hands out this system.
    static auto factoryFor(const std::shared_ptr<mivoFakeAudioSystem>& system)
    {
        return [system](std::shared_ptr<mivoAudioSystem>& out)
        {
            out = system;
            return mivoAudioOk;
        };
    }

    mivoAudioResult version(uint32_t& version) override;
    mivoAudioResult initialize(int32_t channelCount) override;
    mivoAudioResult update() override;
    mivoAudioResult close() override;
    bool hasOutput() const override { return true; }

    mivoAudioResult createSound(const std::string& path, bool loop, mivoAudioSound& sound) override;
    mivoAudioResult soundLength(mivoAudioSound sound, uint32_t& milliseconds) override;
    mivoAudioResult soundDefaultFrequency(mivoAudioSound sound, float& frequency) override;
    mivoAudioResult releaseSound(mivoAudioSound sound) override;

    mivoAudioResult play(mivoAudioSound sound, mivoAudioChannel& channel) override;
    mivoAudioResult stop(mivoAudioChannel channel) override;
    mivoAudioResult isPlaying(mivoAudioChannel channel, bool& playing) override;
    mivoAudioResult setPaused(mivoAudioChannel channel, bool paused) override;
    mivoAudioResult paused(mivoAudioChannel channel, bool& paused) override;
    mivoAudioResult setPosition(mivoAudioChannel channel, uint32_t milliseconds) override;
    mivoAudioResult position(mivoAudioChannel channel, uint32_t& milliseconds) override;
    mivoAudioResult setVolume(mivoAudioChannel channel, float volume) override;
    mivoAudioResult volume(mivoAudioChannel channel, float& volume) override;
    mivoAudioResult setFrequency(mivoAudioChannel channel, float frequency) override;
    mivoAudioResult frequency(mivoAudioChannel channel, float& frequency) override;

    struct Channel
    {
        mivoAudioSound sound = 0;
        bool paused = false;
        // Where the channel stood at the clock's reading `since`.
        uint32_t position = 0;
        float volume = 1.0f;
        float frequency = 0.0f;
        int64_t since = 0;
    };

    uint32_t reportedVersion = kVersion;
    uint32_t soundLengthMs = 60000;
    float soundFrequency = 44100.0f;
    std::map<std::string, mivoAudioResult> failures;
    // Milliseconds; none keeps every channel where it was put.
    std::function<int64_t()> clock;
    std::vector<std::string> calls;
    std::map<mivoAudioChannel, Channel> channels; // live channels
    std::map<mivoAudioSound, std::string> sounds; // live sounds and their paths
    int createdSounds = 0;

    // Calls recorded since the last take, which empties the record.
    std::vector<std::string> takeCalls();

private:
    mivoAudioResult record(const std::string& name, const std::string& line);
    Channel* find(mivoAudioChannel channel);
    // Moves the channel's position on to the clock's reading.
    void settle(Channel& channel) const;

    mivoAudioSound m_nextSound = 1;
    mivoAudioChannel m_nextChannel = 0x100;
};
