#pragma once

#include <cstdint>
#include <string>

class mivoSound;

// The sound back-end: makes sounds from files and keeps the current music and
// the music heard while the demo is paused. The music follows the timeline:
// it is started at, and seeked to, the timeline's time; nothing reads the
// clock from it. Neither music sound is owned here: they belong to the sound
// files that created them.
class mivoSoundManager
{
public:
    mivoSoundManager() = default;
    virtual ~mivoSoundManager() = default;

    mivoSoundManager(const mivoSoundManager&) = delete;
    mivoSoundManager& operator=(const mivoSoundManager&) = delete;

    // Called once per frame.
    virtual void update() = 0;
    // A new sound for a file, owned by the caller; null when none can be made.
    virtual mivoSound* createSound(const std::string& path) = 0;
    // As createSound, for music meant to be streamed.
    virtual mivoSound* createStream(const std::string& path) = 0;
    // Called once per frame with the current scene's timeline-control "rt"
    // value, or 1 when the scene has none.
    virtual void setControlValue(int32_t value) = 0;

    // Makes the sound the current music, playing it from the timeline's time.
    // Does nothing while the window is loading, with the noMusic setting, or
    // for the sound that is already the music. A playing old music is
    // stopped; null just clears the music.
    void setMusic(mivoSound* sound);
    mivoSound* music() const { return m_music; }
    // Whether the settings switched the music off ("noMusic"): no music is
    // then made current, nor loaded to be.
    static bool musicSwitchedOff();
    // Makes the sound the pause music; it plays at once only when the old
    // pause music was playing. Does nothing while the window is loading.
    void setPauseMusic(mivoSound* sound);
    mivoSound* pauseMusic() const { return m_pauseMusic; }
    // Clears either slot that holds the sound, without touching the sound;
    // its owner calls this before deleting it.
    void forgetSound(const mivoSound* sound);

private:
    mivoSound* m_music = nullptr;
    mivoSound* m_pauseMusic = nullptr;
};
