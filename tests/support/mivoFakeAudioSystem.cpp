/*
 * Answers audio calls from two maps of live sounds and channels, with no device behind them. Calls
 * that go through record are logged as text and get the result configured for their name; the
 * readers of position, volume and frequency do neither. Playback is arithmetic: settle brings a
 * channel's position up to the clock, so the methods that change its pause state, position or
 * frequency settle it first. An unknown channel handle gives mivoAudioInvalidHandle, even where a
 * failure is configured.
 */
#include "tests/support/mivoFakeAudioSystem.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
// Joins the values with single spaces, so line("play", 1, "->", 256) gives "play 1 -> 256". Needs
// at least one value, because the trailing space removed at the end must exist; a bool prints as 1
// or 0.
template <typename... Values> std::string line(const Values&... values)
{
    std::ostringstream text;
    ((text << values << ' '), ...);
    std::string result = text.str();
    result.pop_back();
    return result;
}
} // namespace

std::vector<std::string> mivoFakeAudioSystem::takeCalls()
{
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

mivoAudioResult mivoFakeAudioSystem::record(const std::string& name, const std::string& text)
{
    // Logged before the failure lookup, so a call set to fail still shows up in the record. The
    // lookup uses the bare name, so one entry covers that call whatever its arguments.
    calls.push_back(text);
    const auto failure = failures.find(name);
    return failure == failures.end() ? mivoAudioOk : failure->second;
}

mivoFakeAudioSystem::Channel* mivoFakeAudioSystem::find(mivoAudioChannel channel)
{
    const auto found = channels.find(channel);
    return found == channels.end() ? nullptr : &found->second;
}

void mivoFakeAudioSystem::settle(Channel& channel) const
{
    if (!clock)
        return;
    const int64_t now = clock();
    if (!channel.paused && soundFrequency > 0.0f)
    {
        // Elapsed milliseconds are scaled by the frequency ratio: 1000 ms at 22050 against a sound
        // frequency of 44100 moves the channel by 500. A negative frequency moves it back, and it
        // stops at 0.
        const double moved = static_cast<double>(now - channel.since) * channel.frequency / soundFrequency;
        channel.position =
            static_cast<uint32_t>(std::max(0.0, static_cast<double>(channel.position) + std::round(moved)));
    }
    // Renewed for a paused channel too, so that time spent paused is not added after it resumes.
    channel.since = now;
}

mivoAudioResult mivoFakeAudioSystem::version(uint32_t& version)
{
    version = reportedVersion;
    return record("version", "version");
}

mivoAudioResult mivoFakeAudioSystem::initialize(int32_t channelCount)
{
    return record("initialize", line("initialize", channelCount));
}

mivoAudioResult mivoFakeAudioSystem::update()
{
    return record("update", "update");
}

mivoAudioResult mivoFakeAudioSystem::close()
{
    // Channels go even when close is set to fail; the sounds stay until they are released.
    channels.clear();
    return record("close", "close");
}

mivoAudioResult mivoFakeAudioSystem::createSound(const std::string& path, bool loop, mivoAudioSound& sound)
{
    const mivoAudioResult result = record("createSound", line("createSound", path, loop));
    // Handles start at 1, so 0 can stand for a sound that was not created.
    sound = 0;
    if (result != mivoAudioOk)
        return result;
    sound = m_nextSound++;
    sounds[sound] = path;
    ++createdSounds;
    return result;
}

mivoAudioResult mivoFakeAudioSystem::soundLength(mivoAudioSound sound, uint32_t& milliseconds)
{
    // One length serves all sounds; the handle is not checked, and the value is written even when
    // a failure is returned.
    milliseconds = soundLengthMs;
    return record("soundLength", line("soundLength", sound));
}

mivoAudioResult mivoFakeAudioSystem::soundDefaultFrequency(mivoAudioSound sound, float& frequency)
{
    frequency = soundFrequency;
    return record("soundDefaultFrequency", line("soundDefaultFrequency", sound));
}

mivoAudioResult mivoFakeAudioSystem::releaseSound(mivoAudioSound sound)
{
    sounds.erase(sound);
    return record("releaseSound", line("releaseSound", sound));
}

mivoAudioResult mivoFakeAudioSystem::play(mivoAudioSound sound, mivoAudioChannel& channel)
{
    // Set before recording so that the logged line can show the handle. A failed play does not use
    // the number up: the next play gets the same one.
    channel = m_nextChannel;
    const mivoAudioResult result = record("play", line("play", sound, "->", channel));
    if (result != mivoAudioOk)
    {
        channel = 0;
        return result;
    }
    ++m_nextChannel;
    channels[channel] = Channel{sound, false, 0, 1.0f, soundFrequency, clock ? clock() : 0};
    return result;
}

mivoAudioResult mivoFakeAudioSystem::stop(mivoAudioChannel channel)
{
    const mivoAudioResult result = record("stop", line("stop", channel));
    if (!find(channel))
        return mivoAudioInvalidHandle;
    // A live channel is removed even when the configured result is a failure.
    channels.erase(channel);
    return result;
}

mivoAudioResult mivoFakeAudioSystem::isPlaying(mivoAudioChannel channel, bool& playing)
{
    const mivoAudioResult result = record("isPlaying", line("isPlaying", channel));
    // Being in the map is what counts, so a paused channel is still playing, and so is one that
    // has moved past the sound's length.
    playing = find(channel) != nullptr;
    return find(channel) ? result : mivoAudioInvalidHandle;
}

mivoAudioResult mivoFakeAudioSystem::setPaused(mivoAudioChannel channel, bool paused)
{
    const mivoAudioResult result = record("setPaused", line("setPaused", channel, paused));
    Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    if (result == mivoAudioOk)
    {
        // Time up to now belongs to the old state. A channel started at 0 and paused at 400 ms
        // keeps position 400; resumed at 1000 ms, it counts on from 400.
        settle(*found);
        found->paused = paused;
    }
    return result;
}

mivoAudioResult mivoFakeAudioSystem::paused(mivoAudioChannel channel, bool& paused)
{
    const mivoAudioResult result = record("paused", line("paused", channel));
    const Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    paused = found->paused;
    return result;
}

mivoAudioResult mivoFakeAudioSystem::setPosition(mivoAudioChannel channel, uint32_t milliseconds)
{
    const mivoAudioResult result = record("setPosition", line("setPosition", channel, milliseconds));
    Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    if (result == mivoAudioOk)
    {
        // Needed for the renewed since: otherwise the time before the seek would be added to the
        // new position.
        settle(*found);
        found->position = milliseconds;
    }
    return result;
}

mivoAudioResult mivoFakeAudioSystem::position(mivoAudioChannel channel, uint32_t& milliseconds)
{
    Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    // Reading stores the settled position, so the next reading counts only from this moment.
    settle(*found);
    milliseconds = found->position;
    return mivoAudioOk;
}

mivoAudioResult mivoFakeAudioSystem::setVolume(mivoAudioChannel channel, float volume)
{
    const mivoAudioResult result = record("setVolume", line("setVolume", channel, volume));
    Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    // No settling here, as volume has no part in how far a channel moves.
    if (result == mivoAudioOk)
        found->volume = volume;
    return result;
}

mivoAudioResult mivoFakeAudioSystem::volume(mivoAudioChannel channel, float& volume)
{
    const Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    volume = found->volume;
    return mivoAudioOk;
}

mivoAudioResult mivoFakeAudioSystem::setFrequency(mivoAudioChannel channel, float frequency)
{
    const mivoAudioResult result = record("setFrequency", line("setFrequency", channel, frequency));
    Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    if (result == mivoAudioOk)
    {
        // The time so far is counted at the old frequency before the new one applies.
        settle(*found);
        found->frequency = frequency;
    }
    return result;
}

mivoAudioResult mivoFakeAudioSystem::frequency(mivoAudioChannel channel, float& frequency)
{
    const Channel* found = find(channel);
    if (!found)
        return mivoAudioInvalidHandle;
    frequency = found->frequency;
    return mivoAudioOk;
}
