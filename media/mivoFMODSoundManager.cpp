/*
 * Plays sound files through one audio system that the manager starts and shares with the sounds it
 * makes. Failures are logged, not returned to the caller. Two handles hold the state: with a sound
 * handle of 0 play does nothing, and with a channel handle of 0 the calls that steer playback do
 * nothing. Position, volume and speed therefore take effect only after a successful play.
 */
#include "media/mivoFMODSoundManager.h"

#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"

#include <string>
#include <utility>

bool mivoFMODCheck(mivoAudioResult result, const std::string& soundFile)
{
    if (result == mivoAudioOk)
        return true;
    // Nothing is wrong with a sound whose decoding the end of the program cut short.
    if (result == mivoAudioStopped)
    {
        logInfo(std::string("sound not made, ") + mivoAudioResultText(result) +
                (soundFile.empty() ? std::string() : ": " + soundFile));
        return false;
    }
    logError("FMOD error! (" + std::to_string(static_cast<int32_t>(result)) + ") " + mivoAudioResultText(result) +
             (soundFile.empty() ? std::string() : ": " + soundFile));
    return false;
}

namespace
{
std::string octal(uint32_t value)
{
    // A 32-bit value takes at most 11 octal digits, so 16 bytes suffice; 0x40627 prints as
    // 1003047.
    char text[16];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}
} // namespace

mivoFMODSound::mivoFMODSound(std::shared_ptr<mivoAudioSystem> system, const std::string& path)
    : m_system(std::move(system))
{
    if (!m_system)
        return;
    const mivoAudioResult created = m_system->createSound(path, true, m_sound);
    // A memory shortage is reported with the layer's byte count and the path, and returns before
    // mivoFMODCheck would log it again.
    if (created == mivoAudioOutOfMemory)
    {
        mivoReportMemoryShortage("reading and decoding the sound file " + path, m_system->createFailureBytes());
        m_sound = 0;
        return;
    }
    const std::string cause = created == mivoAudioOk ? std::string() : m_system->createFailureCause();
    if (!mivoFMODCheck(created, cause.empty() ? path : path + ": " + cause))
    {
        m_sound = 0;
        return;
    }
    // A failure here keeps the sound: it can still play, and setPosition copes with a length of 0.
    mivoFMODCheck(m_system->soundLength(m_sound, m_length));
}

mivoFMODSound::~mivoFMODSound()
{
    if (m_sound)
        mivoFMODCheck(m_system->releaseSound(m_sound));
}

void mivoFMODSound::play()
{
    if (!m_sound)
        return;
    // A channel left playing could never be stopped again; it may also have
    // been taken over already, which leaves nothing to stop.
    if (m_channel)
        m_system->stop(m_channel);
    // Cleared first, so the old channel is not carried into the new playback.
    m_channel = 0;
    mivoFMODCheck(m_system->play(m_sound, m_channel));
}

void mivoFMODSound::playAt(int32_t milliseconds)
{
    play();
    setPosition(milliseconds);
}

void mivoFMODSound::stop()
{
    if (!m_channel)
        return;
    bool playing = false;
    if (mivoFMODCheck(m_system->isPlaying(m_channel, playing)) && playing)
        mivoFMODCheck(m_system->stop(m_channel));
    // Forgotten even when the layer reports an error, so later calls do nothing until the next
    // play.
    m_channel = 0;
}

void mivoFMODSound::setPaused(bool paused)
{
    if (m_channel)
        mivoFMODCheck(m_system->setPaused(m_channel, paused));
}

void mivoFMODSound::setPosition(int32_t milliseconds)
{
    if (!m_channel)
        return;
    bool wasPaused = false;
    if (!mivoFMODCheck(m_system->paused(m_channel, wasPaused)))
        return;
    // The seek is made on a paused channel; one that was paused already is not resumed afterwards.
    if (!wasPaused)
        mivoFMODCheck(m_system->setPaused(m_channel, true));

    // Negative positions become 0. With a length of 3000, 7500 wraps to 1500, while 3000 itself
    // passes unchanged. The test for a zero length keeps the modulo from dividing by zero.
    uint32_t position = milliseconds < 0 ? 0u : static_cast<uint32_t>(milliseconds);
    if (position > m_length)
        position = m_length ? position % m_length : 0;
    mivoFMODCheck(m_system->setPosition(m_channel, position));

    if (!wasPaused)
        mivoFMODCheck(m_system->setPaused(m_channel, false));
}

void mivoFMODSound::setVolume(float volume)
{
    if (!m_channel)
        return;
    bool playing = false;
    if (mivoFMODCheck(m_system->isPlaying(m_channel, playing)) && playing)
        mivoFMODCheck(m_system->setVolume(m_channel, volume));
}

void mivoFMODSound::setSpeed(float speed)
{
    if (!m_channel)
        return;
    // Scaling the default frequency, not the current one, keeps repeated calls from compounding:
    // 0.5 on a default of 44100 gives 22050 however often it is set.
    float frequency = 0.0f;
    if (mivoFMODCheck(m_system->soundDefaultFrequency(m_sound, frequency)))
        mivoFMODCheck(m_system->setFrequency(m_channel, frequency * speed));
}

bool mivoFMODSound::isPlaying()
{
    if (!m_channel)
        return false;
    bool paused = false;
    return mivoFMODCheck(m_system->paused(m_channel, paused)) && !paused;
}

mivoFMODSoundManager::mivoFMODSoundManager() : mivoFMODSoundManager(mivoCreateAudioSystem) {}

mivoFMODSoundManager::mivoFMODSoundManager(const mivoAudioSystemFactory& createSystem)
{
    if (!start(createSystem))
    {
        logInfo("mivoFMODSoundManager initializeSoundManager() error!");
        // Without a working system every sound is made silent and does
        // nothing, instead of calling into an unusable system each frame.
        m_system.reset();
        return;
    }
    if (!m_system->hasOutput())
    {
        // The one line a viewer without a sound device sees.
        logWarningOnStandardError("no sound output device could be opened: the sound is silent");
    }
}

bool mivoFMODSoundManager::start(const mivoAudioSystemFactory& createSystem)
{
    // Success without a system counts as failure too, because the version call below uses the
    // pointer.
    if (!mivoFMODCheck(createSystem(m_system)) || !m_system)
        return false;
    uint32_t version = 0;
    if (!mivoFMODCheck(m_system->version(version)))
        return false;
    if (version < kRequiredVersion)
    {
        logError("Error!  You are using an old version of FMOD" + octal(version) + " This program requires" +
                 octal(kRequiredVersion));
        return false;
    }
    return mivoFMODCheck(m_system->initialize(kChannelCount));
}

mivoFMODSoundManager::~mivoFMODSoundManager()
{
    if (m_system)
        mivoFMODCheck(m_system->close());
}

void mivoFMODSoundManager::update()
{
    if (m_system)
        mivoFMODCheck(m_system->update());
}

mivoSound* mivoFMODSoundManager::createSound(const std::string& path)
{
    // Never null: a file that fails to load gives a silent object. The manager keeps no record of
    // it, so deleting it is up to the receiver.
    return new mivoFMODSound(m_system, path);
}

mivoSound* mivoFMODSoundManager::createStream(const std::string& path)
{
    return new mivoFMODSound(m_system, path);
}
