#pragma once

#include <cstdint>

// The calls the shell makes on the sound manager's two sounds: the current
// music and the music played during a pause. Unless a test installs its own,
// the calls reach the sound manager of the engine's services; without one no
// slot holds a sound.
class mivoSoundSeam
{
public:
    enum Slot
    {
        kMusic,
        kPauseMusic
    };

    virtual ~mivoSoundSeam() = default;

    // Whether the slot holds a sound; every call below needs one.
    virtual bool hasSound(Slot slot) const = 0;
    virtual bool isPlaying(Slot slot) const = 0;
    // Starts the sound from its beginning.
    virtual void play(Slot slot) = 0;
    // Starts the sound at a position in milliseconds.
    virtual void playAt(Slot slot, int32_t ms) = 0;
    virtual void stop(Slot slot) = 0;
    virtual void setPosition(Slot slot, int32_t ms) = 0;
    // The playing frequency becomes the sound's own times the factor.
    virtual void setSpeed(Slot slot, float factor) = 0;
    // 0 to 1.
    virtual void setVolume(Slot slot, float volume) = 0;

    // The installed implementation, else the one over the sound manager; never null.
    static mivoSoundSeam* instance();
    // Installs an implementation (not owned); null restores the sound manager's.
    static void setInstance(mivoSoundSeam* seam);
};
