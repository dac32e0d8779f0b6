/*
 * Decides which implementation receives the shell's music calls: an installed one, or a static
 * default working on the sound manager of the engine's services. The default looks the manager up
 * on each call, so it may be asked before the services exist and follows a manager that is
 * replaced later.
 */
#include "app/mivoSoundSeam.h"

#include "core/mivoEngineServices.h"
#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"

namespace
{
// The music calls on the application's sound manager, for as long as the
// engine's services have one; without it no slot holds a sound.
class mivoManagerSounds : public mivoSoundSeam
{
public:
    bool hasSound(Slot slot) const override { return sound(slot) != nullptr; }
    bool isPlaying(Slot slot) const override
    {
        mivoSound* playing = sound(slot);
        return playing && playing->isPlaying();
    }
    void play(Slot slot) override
    {
        if (mivoSound* target = sound(slot))
            target->play();
    }
    void playAt(Slot slot, int32_t ms) override
    {
        if (mivoSound* target = sound(slot))
            target->playAt(ms);
    }
    void stop(Slot slot) override
    {
        if (mivoSound* target = sound(slot))
            target->stop();
    }
    void setPosition(Slot slot, int32_t ms) override
    {
        if (mivoSound* target = sound(slot))
            target->setPosition(ms);
    }
    void setSpeed(Slot slot, float factor) override
    {
        if (mivoSound* target = sound(slot))
            target->setSpeed(factor);
    }
    void setVolume(Slot slot, float volume) override
    {
        if (mivoSound* target = sound(slot))
            target->setVolume(volume);
    }

private:
    // The one place where missing services, a missing manager or an empty slot turn into null; the
    // other methods only test this result.
    static mivoSound* sound(Slot slot)
    {
        const mivoEngineServices* services = mivoEngineServices::instance();
        const mivoSoundManager* manager = services ? services->soundManager() : nullptr;
        if (!manager)
            return nullptr;
        return slot == kMusic ? manager->music() : manager->pauseMusic();
    }
};

mivoManagerSounds s_managerSounds;
mivoSoundSeam* s_installedSoundSeam = nullptr;
} // namespace

mivoSoundSeam* mivoSoundSeam::instance()
{
    // Chosen at each call, so a caller that keeps the returned pointer does not follow a later
    // setInstance.
    return s_installedSoundSeam ? s_installedSoundSeam : &s_managerSounds;
}

void mivoSoundSeam::setInstance(mivoSoundSeam* seam)
{
    // Only the pointer is stored: the object must stay alive until another one, or null, is
    // installed.
    s_installedSoundSeam = seam;
}
