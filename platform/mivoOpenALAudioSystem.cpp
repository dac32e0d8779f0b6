/*
 * Plays sounds through OpenAL Soft behind the mivoAudioSystem interface, or tracks the same state
 * silently when no output can be opened. createSound reads a whole file, decodes it as wave or MP3
 * and copies the samples into an AL buffer; play then ties that sound to a channel slot and
 * returns a handle. Calls taking a channel handle go through findChannel, which rejects stale
 * handles, makes this system's context current and frees a playback that has ended. initialize
 * must come before createSound and play, and m_context being null is what marks silent operation.
 */
#include "platform/mivoAudioSystem.h"
#include "platform/mivoMp3Decoder.h"
#include "platform/mivoPlatformFiles.h"
#include "platform/mivoPlatformLog.h"
#include "platform/mivoWaveReader.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <alsa/asoundlib.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
// A channel index has to fit the low byte of a handle, so 256 slots, numbered 0 to 255, is the
// limit; more would spill into the generation bits.
constexpr int32_t kMaxChannels = 256;

// Installed as ALSA's error handler; its empty body is what drops the messages.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Looking for an output device, OpenAL Soft tries each of its back-ends, and
// they and ALSA beneath them print every failure on standard error ("AL lib:
// (EE) ...", "ALSA lib ..."). What matters to the viewer, that no device
// could be opened, the sound manager reports once itself. OpenAL Soft reads
// its log level when first called; a level the user set is kept.
void quietenSoundLibraries()
{
    // A function-local static is initialised once per process, so later systems skip the set-up
    // and concurrent first calls wait for it.
    static const bool quiet = []
    {
        // The last argument 0 means do not overwrite, which is how a level already in the
        // environment survives.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        snd_lib_error_set_handler(ignoreAlsaError);
        return true;
    }();
    (void)quiet;
}

// The sound layer on OpenAL Soft: one AL source per channel, one AL buffer
// per sound, samples decoded when the sound is created. Without an output
// device it keeps every channel's state and plays nothing; a silent
// channel's position then stays where it was set.
class mivoOpenALAudioSystem final : public mivoAudioSystem
{
public:
    ~mivoOpenALAudioSystem() override;

    mivoAudioResult version(uint32_t& version) override;
    mivoAudioResult initialize(int32_t channelCount) override;
    mivoAudioResult update() override;
    mivoAudioResult close() override;
    bool hasOutput() const override { return m_context != nullptr; }

    mivoAudioResult createSound(const std::string& path, bool loop, mivoAudioSound& sound) override;
    std::string createFailureCause() const override { return m_createFailureCause; }
    uint64_t createFailureBytes() const override { return m_createFailureBytes; }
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

private:
    // A created sound. The samples themselves live in the AL buffer; frames and sampleRate stay
    // here for length and position arithmetic, which also has to work without a device.
    struct Sound
    {
        // 0 when the sound has no AL buffer, as in silent operation.
        ALuint buffer = 0;
        uint32_t frames = 0;
        int32_t sampleRate = 0;
        bool loop = false;
    };

    // One playback slot, reused by successive playbacks. While busy is set, sound names an entry
    // of m_sounds; setPosition, position and setFrequency rely on that when they call m_sounds.at.
    struct Channel
    {
        ALuint source = 0;
        // Outlives vacate, so the next play on the slot can hand out a different handle; 0 means
        // the slot has not been played yet.
        uint32_t generation = 0;
        bool busy = false;
        mivoAudioSound sound = 0;
        // Taken from m_serial at each play; the smallest value among busy slots marks the oldest
        // playback.
        uint64_t startSerial = 0;
        bool paused = false;
        float volume = 1.0f;
        // In samples per second, starting at the sound's own rate; 0 holds the playback without
        // ending it.
        float frequency = 0.0f;
        uint32_t silentPosition = 0; // frames, used without an output device
    };

    // A handle is the channel index in the low byte and the slot's
    // generation above it; every new playback on the slot bumps the
    // generation, so older handles stop matching.
    static mivoAudioChannel handleOf(size_t index, uint32_t generation)
    {
        // Index 3 with generation 2 gives 2 * 256 + 3 = 515. The generation must stay within 24
        // bits or its top would be shifted out.
        return (generation << 8) | static_cast<uint32_t>(index);
    }

    void makeCurrent() const;
    Sound* findSound(mivoAudioSound sound);
    Channel* findChannel(mivoAudioChannel channel);
    bool finished(const Channel& slot) const;
    // Stops the playback and frees the slot for the next play.
    void vacate(Channel& slot);
    // Pauses or runs the AL source as the channel's pause flag and frequency ask.
    mivoAudioResult apply(Channel& slot);
    mivoAudioResult alResult() const;
    void closeOutput();

    bool m_initialized = false;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_directChannels = false;
    std::unordered_map<mivoAudioSound, Sound> m_sounds;
    // Counting starts at 1 because createSound reports 0 as the handle when it fails.
    mivoAudioSound m_nextSound = 1;
    std::vector<Channel> m_channels;
    uint64_t m_serial = 0;
    std::string m_createFailureCause;
    // Size in bytes of the large block being built when memory ran out: the file's while it was
    // read, the decoded sound's after that.
    uint64_t m_createFailureBytes = 0;
};

mivoOpenALAudioSystem::~mivoOpenALAudioSystem()
{
    // Also fine after close or without initialize, since closeOutput skips a null context and
    // device.
    closeOutput();
}

void mivoOpenALAudioSystem::makeCurrent() const
{
    // Several systems may exist; AL calls go to the current context.
    if (m_context && alcGetCurrentContext() != m_context)
        alcMakeContextCurrent(m_context);
}

// alGetError returns the stored error and clears it. Callers therefore clear it before their own
// AL calls, so that an older error is not taken for theirs.
mivoAudioResult mivoOpenALAudioSystem::alResult() const
{
    return alGetError() == AL_NO_ERROR ? mivoAudioOk : mivoAudioOutputError;
}

mivoAudioResult mivoOpenALAudioSystem::version(uint32_t& version)
{
    version = kVersion;
    return mivoAudioOk;
}

// Gives mivoAudioOk even when no device, context or sources can be had: the system then runs
// silently, and hasOutput tells the difference.
mivoAudioResult mivoOpenALAudioSystem::initialize(int32_t channelCount)
{
    if (m_initialized)
        return mivoAudioAlreadyInitialized;
    if (channelCount < 1 || channelCount > kMaxChannels)
        return mivoAudioInvalidParameter;
    // The slots are made before the device is tried, because silent playback needs them too.
    m_channels.assign(size_t(channelCount), Channel());
    m_initialized = true;

    // Has to precede alcOpenDevice, the first OpenAL call here, since the log level is read at
    // that point.
    quietenSoundLibraries();
    m_device = alcOpenDevice(nullptr);
    if (m_device)
        m_context = alcCreateContext(m_device, nullptr);
    if (!m_context || !alcMakeContextCurrent(m_context))
    {
        // A context may exist without having become current, or a device without a context;
        // closeOutput releases whichever was made and leaves m_context null.
        closeOutput();
        return mivoAudioOk;
    }
    alGetError();
    std::vector<ALuint> sources(m_channels.size());
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    if (alGetError() != AL_NO_ERROR)
    {
        // alGenSources creates no sources when it fails, and the slots still hold 0, so
        // closeOutput has none to delete.
        closeOutput();
        return mivoAudioOk;
    }
    // With this extension stereo channels go straight to the matching speakers instead of being
    // mixed as virtual sources around the listener.
    m_directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // Plain two-dimensional playback: no position, no distance attenuation.
        const ALuint source = sources[i];
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        if (m_directChannels)
            alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        m_channels[i].source = source;
    }
    return mivoAudioOk;
}

// Releases in dependency order: sources, then the buffers they used, then the context, then the
// device. Ids and pointers are reset on the way, so a second call does nothing.
void mivoOpenALAudioSystem::closeOutput()
{
    if (m_context)
    {
        makeCurrent();
        for (Channel& slot : m_channels)
        {
            if (slot.source)
            {
                alSourceStop(slot.source);
                // AL refuses to delete a buffer still attached to a source, so each source lets go
                // of its buffer before the buffers are deleted below.
                alSourcei(slot.source, AL_BUFFER, 0);
                alDeleteSources(1, &slot.source);
                slot.source = 0;
            }
        }
        for (auto& [id, sound] : m_sounds)
        {
            if (sound.buffer)
                alDeleteBuffers(1, &sound.buffer);
            sound.buffer = 0;
        }
        // A context should not be current when it is destroyed, so it is released first.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    if (m_device)
        alcCloseDevice(m_device);
    m_device = nullptr;
}

mivoAudioResult mivoOpenALAudioSystem::close()
{
    if (!m_initialized)
        return mivoAudioNotInitialized;
    for (Channel& slot : m_channels)
        if (slot.busy)
            vacate(slot);
    closeOutput();
    m_channels.clear();
    m_initialized = false;
    return mivoAudioOk;
}

// Frees the slots whose sound has run out. findChannel does the same for a single slot, so a
// handle turns invalid at the end of its sound even between updates.
mivoAudioResult mivoOpenALAudioSystem::update()
{
    if (!m_initialized)
        return mivoAudioNotInitialized;
    makeCurrent();
    for (Channel& slot : m_channels)
        if (slot.busy && finished(slot))
            vacate(slot);
    return mivoAudioOk;
}

// Reads and decodes the file before any AL call, and registers the sound last, so a failure leaves
// sound at 0 and m_sounds unchanged.
mivoAudioResult mivoOpenALAudioSystem::createSound(const std::string& path, bool loop, mivoAudioSound& sound)
{
    sound = 0;
    m_createFailureCause.clear();
    if (!m_initialized)
        return mivoAudioNotInitialized;
    mivoPlatformOpenFailure failure;
    std::FILE* file = mivoPlatformOpenForReading(path.c_str(), &failure);
    if (!file)
    {
        m_createFailureCause = failure.cause;
        return mivoAudioFileNotFound;
    }
    std::vector<uint8_t> bytes;
    mivoPcmData pcm;
    mivoAudioResult decoded = mivoAudioOk;
    const int64_t fileSize = mivoPlatformStreamLength(file);
    // Reading has to start at the first byte, wherever the length query left the stream.
    std::rewind(file);
    try
    {
        // The file's bytes, then the decoded sound, are the large blocks.
        m_createFailureBytes = fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
        // Read in blocks on the heap: a thread's stack may be small (ulimit -s).
        std::vector<uint8_t> block(65536);
        size_t got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
            bytes.insert(bytes.end(), block.data(), block.data() + got);
        std::fclose(file);
        // Tells the handler below that the file is already closed, so it is not closed twice.
        file = nullptr;
        // From here a failed allocation belongs to decoding; 0 makes the handler take the size
        // from pcm.bytesExpected instead.
        m_createFailureBytes = 0;
        // The content decides, not the file name: whatever mivoIsWave does not recognise goes to
        // the MP3 decoder, which rejects data it cannot decode.
        decoded = mivoIsWave(bytes.data(), bytes.size())
                      ? mivoReadWave(bytes.data(), bytes.size(), pcm, &m_createFailureCause)
                      : mivoDecodeMp3(bytes.data(), bytes.size(), pcm);
    }
    catch (const std::bad_alloc&)
    {
        if (file)
            std::fclose(file);
        // pcm lives outside the try block so that the size a decoder announced before running out
        // of memory can still be read here. It stays 0 if none was announced.
        if (m_createFailureBytes == 0)
            m_createFailureBytes = pcm.bytesExpected;
        return mivoAudioOutOfMemory;
    }
    if (decoded != mivoAudioOk)
        return decoded;
    // A cut file plays what it holds, as a cut MP3 file does.
    if (pcm.framesClaimed > pcm.frames)
        mivoPlatformLogWarning("sound file is cut short: " + path + " (its data chunk claims " +
                               std::to_string(pcm.framesClaimed) + " frames, " + std::to_string(pcm.frames) +
                               " present)");

    Sound created;
    created.frames = pcm.frames;
    created.sampleRate = pcm.sampleRate;
    created.loop = loop;
    if (m_context)
    {
        makeCurrent();
        alGetError();
        const ALenum format = pcm.channels == 1 ? (pcm.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                                : (pcm.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        alGenBuffers(1, &created.buffer);
        // alBufferData copies the samples, so pcm can be dropped on return. One error check covers
        // both calls, as AL keeps the first error until it is read.
        alBufferData(created.buffer, format, pcm.bytes.data(), static_cast<ALsizei>(pcm.bytes.size()), pcm.sampleRate);
        if (alGetError() != AL_NO_ERROR)
        {
            alDeleteBuffers(1, &created.buffer);
            return mivoAudioOutputError;
        }
    }
    sound = m_nextSound++;
    m_sounds.emplace(sound, created);
    return mivoAudioOk;
}

mivoOpenALAudioSystem::Sound* mivoOpenALAudioSystem::findSound(mivoAudioSound sound)
{
    const auto found = m_sounds.find(sound);
    return found == m_sounds.end() ? nullptr : &found->second;
}

mivoAudioResult mivoOpenALAudioSystem::soundLength(mivoAudioSound sound, uint32_t& milliseconds)
{
    const Sound* found = findSound(sound);
    if (!found)
        return mivoAudioInvalidHandle;
    // The product needs 64 bits: at 44100 Hz, frames * 1000 passes 32 bits after about 97 seconds.
    // 66150 frames at that rate give 1500 ms.
    milliseconds = static_cast<uint32_t>(uint64_t(found->frames) * 1000 / uint64_t(found->sampleRate));
    return mivoAudioOk;
}

mivoAudioResult mivoOpenALAudioSystem::soundDefaultFrequency(mivoAudioSound sound, float& frequency)
{
    const Sound* found = findSound(sound);
    if (!found)
        return mivoAudioInvalidHandle;
    frequency = static_cast<float>(found->sampleRate);
    return mivoAudioOk;
}

// Channels playing the sound are vacated first: AL will not delete an attached buffer, and a busy
// slot must not name a sound missing from m_sounds.
mivoAudioResult mivoOpenALAudioSystem::releaseSound(mivoAudioSound sound)
{
    const auto found = m_sounds.find(sound);
    if (found == m_sounds.end())
        return mivoAudioInvalidHandle;
    makeCurrent();
    for (Channel& slot : m_channels)
        if (slot.busy && slot.sound == sound)
            vacate(slot);
    if (found->second.buffer && m_context)
        alDeleteBuffers(1, &found->second.buffer);
    m_sounds.erase(found);
    return mivoAudioOk;
}

// Tells whether a playback ran to its end by itself. It queries the source, so the context must be
// current; without a device nothing finishes.
bool mivoOpenALAudioSystem::finished(const Channel& slot) const
{
    // A looping playback never ends; a held channel (paused or at frequency
    // 0) is paused in AL, not stopped.
    if (!m_context || slot.paused || slot.frequency == 0.0f)
        return false;
    const auto sound = m_sounds.find(slot.sound);
    if (sound == m_sounds.end() || sound->second.loop)
        return false;
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

// Leaves the generation alone: the old handle fails on busy now, and on the generation once the
// slot is played again.
void mivoOpenALAudioSystem::vacate(Channel& slot)
{
    if (m_context && slot.source)
    {
        // The buffer of a playing or paused source cannot be changed, so the stop must come before
        // the detach.
        alSourceStop(slot.source);
        alSourcei(slot.source, AL_BUFFER, 0);
    }
    slot.busy = false;
    slot.sound = 0;
}

// Turns a handle into its live slot, or null. Handle 515 looks at slot 3 and matches while that
// slot is busy with generation 2. On success the context is current, so callers go straight to
// their AL calls.
mivoOpenALAudioSystem::Channel* mivoOpenALAudioSystem::findChannel(mivoAudioChannel channel)
{
    const size_t index = channel & 0xFF;
    if (!m_initialized || index >= m_channels.size())
        return nullptr;
    Channel& slot = m_channels[index];
    if (!slot.busy || handleOf(index, slot.generation) != channel)
        return nullptr;
    makeCurrent();
    if (finished(slot))
    {
        vacate(slot);
        return nullptr;
    }
    return &slot;
}

// Changes the source only when its state differs from what is wanted. alSourcePlay resumes a
// paused source but restarts a playing one from the beginning, hence the test for AL_PLAYING.
mivoAudioResult mivoOpenALAudioSystem::apply(Channel& slot)
{
    if (!m_context)
        return mivoAudioOk;
    alGetError();
    const bool hold = slot.paused || slot.frequency == 0.0f;
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    if (hold && state == AL_PLAYING)
        alSourcePause(slot.source);
    else if (!hold && state != AL_PLAYING)
        alSourcePlay(slot.source);
    return alResult();
}

// Starts a sound in a free slot, or takes over the slot of the oldest playback when all are busy,
// whose handle then stops matching. Volume, frequency and pause start from their defaults.
mivoAudioResult mivoOpenALAudioSystem::play(mivoAudioSound sound, mivoAudioChannel& channel)
{
    channel = 0;
    if (!m_initialized)
        return mivoAudioNotInitialized;
    const Sound* found = findSound(sound);
    if (!found)
        return mivoAudioInvalidHandle;
    makeCurrent();
    // Slots whose sound has ended are freed first, so that no running playback is cut off while a
    // finished one holds a slot.
    update();

    // The size stands for no choice yet. The first free slot ends the search; otherwise the lowest
    // startSerial wins, so busy slots with serials 7, 5 and 9 yield index 1.
    size_t index = m_channels.size();
    for (size_t i = 0; i < m_channels.size(); ++i)
    {
        if (!m_channels[i].busy)
        {
            index = i;
            break;
        }
        if (index == m_channels.size() || m_channels[i].startSerial < m_channels[index].startSerial)
            index = i;
    }
    Channel& slot = m_channels[index];
    if (slot.busy)
        vacate(slot);

    // Kept to the 24 bits a handle has room for. After 0xFFFFFF it goes to 1, not 0, so slot 0
    // cannot produce handle 0, the value that means no channel.
    slot.generation = (slot.generation + 1) & 0xFFFFFF;
    if (slot.generation == 0)
        slot.generation = 1;
    slot.busy = true;
    slot.sound = sound;
    slot.startSerial = ++m_serial;
    slot.paused = false;
    slot.volume = 1.0f;
    slot.frequency = static_cast<float>(found->sampleRate);
    slot.silentPosition = 0;
    channel = handleOf(index, slot.generation);
    if (!m_context)
        return mivoAudioOk;

    alGetError();
    alSourcei(slot.source, AL_BUFFER, static_cast<ALint>(found->buffer));
    // Looping is a property of the sound here but of the source in AL, so it is set anew at each
    // play, as are gain and pitch left over from the slot's previous playback.
    alSourcei(slot.source, AL_LOOPING, found->loop ? AL_TRUE : AL_FALSE);
    alSourcef(slot.source, AL_GAIN, 1.0f);
    alSourcef(slot.source, AL_PITCH, 1.0f);
    alSourcePlay(slot.source);
    const mivoAudioResult result = alResult();
    if (result != mivoAudioOk)
    {
        vacate(slot);
        channel = 0;
    }
    return result;
}

mivoAudioResult mivoOpenALAudioSystem::stop(mivoAudioChannel channel)
{
    Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    vacate(*slot);
    return mivoAudioOk;
}

// A paused channel, or one at frequency 0, still counts as playing; an ended playback gives
// mivoAudioInvalidHandle with playing false.
mivoAudioResult mivoOpenALAudioSystem::isPlaying(mivoAudioChannel channel, bool& playing)
{
    playing = false;
    if (!findChannel(channel))
        return mivoAudioInvalidHandle;
    playing = true;
    return mivoAudioOk;
}

mivoAudioResult mivoOpenALAudioSystem::setPaused(mivoAudioChannel channel, bool paused)
{
    Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    slot->paused = paused;
    // Clearing the pause does not start a channel whose frequency is 0; apply weighs both.
    return apply(*slot);
}

mivoAudioResult mivoOpenALAudioSystem::paused(mivoAudioChannel channel, bool& paused)
{
    const Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    paused = slot->paused;
    return mivoAudioOk;
}

// Converts to whole frames, rounding down. In a sound of 66150 frames at 44100 Hz, 1500 ms is
// frame 66150 and wraps to 0, while 1501 ms is frame 66194 and is refused.
mivoAudioResult mivoOpenALAudioSystem::setPosition(mivoAudioChannel channel, uint32_t milliseconds)
{
    Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    const Sound& sound = m_sounds.at(slot->sound);
    uint64_t frame = uint64_t(milliseconds) * uint64_t(sound.sampleRate) / 1000;
    if (frame > sound.frames)
        return mivoAudioInvalidPosition;
    // The very end of the sound is its start again.
    if (frame == sound.frames)
        frame = 0;
    slot->silentPosition = static_cast<uint32_t>(frame);
    if (!m_context)
        return mivoAudioOk;
    alGetError();
    alSourcei(slot->source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    return alResult();
}

mivoAudioResult mivoOpenALAudioSystem::position(mivoAudioChannel channel, uint32_t& milliseconds)
{
    const Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    const Sound& sound = m_sounds.at(slot->sound);
    uint64_t frame = slot->silentPosition;
    if (m_context)
    {
        ALint offset = 0;
        alGetSourcei(slot->source, AL_SAMPLE_OFFSET, &offset);
        frame = static_cast<uint64_t>(offset < 0 ? 0 : offset);
    }
    // Rounds down again, so a position may read back lower than it was set: 1 ms at 44100 Hz is
    // frame 44, which reads as 0 ms.
    milliseconds = static_cast<uint32_t>(frame * 1000 / uint64_t(sound.sampleRate));
    return mivoAudioOk;
}

mivoAudioResult mivoOpenALAudioSystem::setVolume(mivoAudioChannel channel, float volume)
{
    Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    // NaN fails both comparisons of the clamp below and would reach the slot and AL unchanged.
    // Infinities need no check, as they clamp to 0 or 1.
    if (std::isnan(volume))
        return mivoAudioInvalidParameter;
    slot->volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    if (!m_context)
        return mivoAudioOk;
    alGetError();
    alSourcef(slot->source, AL_GAIN, slot->volume);
    return alResult();
}

mivoAudioResult mivoOpenALAudioSystem::volume(mivoAudioChannel channel, float& volume)
{
    const Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    volume = slot->volume;
    return mivoAudioOk;
}

mivoAudioResult mivoOpenALAudioSystem::setFrequency(mivoAudioChannel channel, float frequency)
{
    Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    if (!std::isfinite(frequency) || frequency < 0.0f)
        return mivoAudioInvalidParameter;
    slot->frequency = frequency;
    if (!m_context)
        return mivoAudioOk;
    // AL takes the rate as a pitch factor, which must stay above 0: a
    // frequency of 0 holds the source paused instead.
    if (frequency > 0.0f)
    {
        alGetError();
        // The pitch is relative to the sound's own rate: 22050 for a 44100 Hz sound gives 0.5,
        // half speed and an octave lower.
        alSourcef(slot->source, AL_PITCH, frequency / static_cast<float>(m_sounds.at(slot->sound).sampleRate));
        if (alGetError() != AL_NO_ERROR)
            return mivoAudioOutputError;
    }
    // Pauses the source when the frequency has become 0 and resumes it when it rises from 0,
    // unless the channel is paused.
    return apply(*slot);
}

mivoAudioResult mivoOpenALAudioSystem::frequency(mivoAudioChannel channel, float& frequency)
{
    const Channel* slot = findChannel(channel);
    if (!slot)
        return mivoAudioInvalidHandle;
    frequency = slot->frequency;
    return mivoAudioOk;
}
} // namespace

// Each call makes a separate system; no device is opened until its initialize.
mivoAudioResult mivoCreateAudioSystem(std::shared_ptr<mivoAudioSystem>& system)
{
    system = std::make_shared<mivoOpenALAudioSystem>();
    return mivoAudioOk;
}
