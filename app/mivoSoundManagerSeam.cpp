/*
 * Forwards the shell's music calls to the sound that the application's pipeline has in the given
 * slot. Each call walks again from application to pipeline to sound manager, so no pointer is held
 * between calls and a replaced sound or manager is picked up by the next one. When a link of that
 * chain is missing or the slot is empty, commands do nothing and isPlaying answers false.
 */
#include "app/mivoSoundManagerSeam.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"

mivoSound* mivoSoundManagerSeam::sound(Slot slot)
{
    const mivoBaseApp* app = mivoBaseApp::instance();
    const mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    const mivoSoundManager* manager = pipeline ? pipeline->soundManager() : nullptr;
    if (!manager)
        return nullptr;
    // A slot value other than kMusic selects the pause music.
    return slot == kMusic ? manager->music() : manager->pauseMusic();
}

bool mivoSoundManagerSeam::isPlaying(Slot slot) const
{
    mivoSound* playing = sound(slot);
    return playing && playing->isPlaying();
}

void mivoSoundManagerSeam::play(Slot slot)
{
    if (mivoSound* target = sound(slot))
        target->play();
}

void mivoSoundManagerSeam::playAt(Slot slot, int32_t ms)
{
    if (mivoSound* target = sound(slot))
        target->playAt(ms);
}

void mivoSoundManagerSeam::stop(Slot slot)
{
    if (mivoSound* target = sound(slot))
        target->stop();
}

void mivoSoundManagerSeam::setPosition(Slot slot, int32_t ms)
{
    if (mivoSound* target = sound(slot))
        target->setPosition(ms);
}

void mivoSoundManagerSeam::setSpeed(Slot slot, float factor)
{
    if (mivoSound* target = sound(slot))
        target->setSpeed(factor);
}

void mivoSoundManagerSeam::setVolume(Slot slot, float volume)
{
    if (mivoSound* target = sound(slot))
        target->setVolume(volume);
}
