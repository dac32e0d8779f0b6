#pragma once

#include "app/mivoSoundSeam.h"

class mivoSound;

// The shell's music calls on the pipeline's sound manager, for as long as the
// application has a pipeline with one; without it no slot holds a sound.
class mivoSoundManagerSeam : public mivoSoundSeam
{
public:
    bool hasSound(Slot slot) const override { return sound(slot) != nullptr; }
    bool isPlaying(Slot slot) const override;
    void play(Slot slot) override;
    void playAt(Slot slot, int32_t ms) override;
    void stop(Slot slot) override;
    void setPosition(Slot slot, int32_t ms) override;
    void setSpeed(Slot slot, float factor) override;
    void setVolume(Slot slot, float volume) override;

private:
    static mivoSound* sound(Slot slot);
};
