#pragma once

#include <cstdint>
#include <string>

// A playable sound of the sound back-end. Operations never fail loudly: a
// back-end reports its own errors and the caller goes on.
class mivoSound
{
public:
    mivoSound() = default;
    virtual ~mivoSound() = default;

    mivoSound(const mivoSound&) = delete;
    mivoSound& operator=(const mivoSound&) = delete;

    // Starts playback from the beginning.
    virtual void play() = 0;
    // Plays, then seeks to the position in milliseconds.
    virtual void playAt(int32_t milliseconds) = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    // Seeks; negative positions mean the start.
    virtual void setPosition(int32_t milliseconds) = 0;
    // 0 silent to 1 full.
    virtual void setVolume(float volume) = 0;
    // Playback speed factor, 1 normal.
    virtual void setSpeed(float speed) = 0;
    // True while started and not paused.
    virtual bool isPlaying() = 0;
    virtual std::string name() const = 0;

    // Kept for the music-stream node; the back-end never reads it.
    void setUserValue(int32_t value) { m_userValue = value; }
    int32_t userValue() const { return m_userValue; }

private:
    int32_t m_userValue = 0;
};
