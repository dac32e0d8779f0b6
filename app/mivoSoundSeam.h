#pragma once

#include <cstdint>

// The calls the shell makes on the sound manager's two sounds: the current
// music and the music played during a pause. The application installs an
// implementation over its sound manager; none installed means there is no
// sound manager.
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

    // The installed implementation, null when there is no sound manager.
    static mivoSoundSeam* instance();
    // Installs an implementation (not owned); null removes it.
    static void setInstance(mivoSoundSeam* seam);
};
