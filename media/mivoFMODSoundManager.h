#pragma once

#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"
#include "platform/mivoAudioSystem.h"

#include <functional>
#include <memory>
#include <string>

// Makes the sound system; the default is the platform's.
using mivoAudioSystemFactory = std::function<mivoAudioResult(std::shared_ptr<mivoAudioSystem>&)>;

// Logs "FMOD error! (<code>) <text>" for a result other than success (with
// ": " and the sound file's path when the result is about one) and returns
// whether the result was a success. A decoding stopped because the program
// is ending (mivoAudioStopped) is logged as information, not as an error.
bool mivoFMODCheck(mivoAudioResult result, const std::string& soundFile = std::string());

// A sound of the platform sound layer. It keeps the system that made it
// alive, so it may outlive the manager.
class mivoFMODSound : public mivoSound
{
public:
    // Creates the layer's looping sound for the file; a failure is logged and
    // leaves a sound that does nothing. A null system gives such a sound too.
    mivoFMODSound(std::shared_ptr<mivoAudioSystem> system, const std::string& path);
    ~mivoFMODSound() override;

    // Stops the playback this sound started before, then plays on a new channel.
    void play() override;
    void playAt(int32_t milliseconds) override;
    // Stops the playback and forgets the channel.
    void stop() override;
    void setPaused(bool paused) override;
    // Wraps positions past the end of the sound; the channel's paused state
    // is the same afterwards, whether the seek worked or not.
    void setPosition(int32_t milliseconds) override;
    void setVolume(float volume) override;
    // The channel's frequency becomes the sound's default frequency times speed.
    void setSpeed(float speed) override;
    // A channel that is not paused; false on any error.
    bool isPlaying() override;
    std::string name() const override { return std::string(); }

    mivoAudioSystem* system() const { return m_system.get(); }
    mivoAudioSound sound() const { return m_sound; }
    mivoAudioChannel channel() const { return m_channel; }
    uint32_t lengthMilliseconds() const { return m_length; }

private:
    std::shared_ptr<mivoAudioSystem> m_system;
    mivoAudioSound m_sound = 0;
    mivoAudioChannel m_channel = 0;
    uint32_t m_length = 0;
};

// The sound back-end on the platform sound layer: one system with 16
// channels. When the system cannot be made or started the manager still
// exists and every sound it makes is silent and does nothing.
class mivoFMODSoundManager : public mivoSoundManager
{
public:
    static constexpr uint32_t kRequiredVersion = 0x40627;
    static constexpr int32_t kChannelCount = 16;

    mivoFMODSoundManager();
    explicit mivoFMODSoundManager(const mivoAudioSystemFactory& createSystem);
    // Closes the system; sounds still alive keep it until they go.
    ~mivoFMODSoundManager() override;

    void update() override;
    mivoSound* createSound(const std::string& path) override;
    mivoSound* createStream(const std::string& path) override;
    void setControlValue(int32_t) override {}

    // The started system, or null when start-up failed.
    mivoAudioSystem* system() const { return m_system.get(); }

private:
    bool start(const mivoAudioSystemFactory& createSystem);

    std::shared_ptr<mivoAudioSystem> m_system;
};
