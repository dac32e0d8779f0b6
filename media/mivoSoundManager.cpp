/*
 * Holds two music slots and decides when filling one starts or stops a sound. Both setters drop a
 * request that arrives while the window is loading or names the sound already in the slot, so a
 * repeated call does not restart it. Without engine services the window counts as not loading and
 * the timeline as standing at 0.
 */
#include "media/mivoSoundManager.h"

#include "core/mivoEngineServices.h"
#include "core/mivoInitializationFile.h"
#include "media/mivoSound.h"

namespace
{
bool windowLoading()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services && services->windowLoading();
}

int32_t timeLineAt()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->timeLineAt() : 0;
}
} // namespace

bool mivoSoundManager::musicSwitchedOff()
{
    const mivoInitializationFile* settings = mivoEngineServices::currentSettings();
    return settings && settings->noMusic != 0;
}

void mivoSoundManager::setMusic(mivoSound* sound)
{
    if (windowLoading() || musicSwitchedOff() || sound == m_music)
        return;
    if (m_music && m_music->isPlaying())
        m_music->stop();
    m_music = sound;
    if (m_music)
        m_music->playAt(timeLineAt());
}

void mivoSoundManager::setPauseMusic(mivoSound* sound)
{
    if (windowLoading() || sound == m_pauseMusic)
        return;
    if (m_pauseMusic && m_pauseMusic->isPlaying())
    {
        // The playing test has to come before this stop, because it decides whether the new sound
        // starts.
        m_pauseMusic->stop();
        m_pauseMusic = sound;
        if (m_pauseMusic)
            m_pauseMusic->play();
        return;
    }
    m_pauseMusic = sound;
}

void mivoSoundManager::forgetSound(const mivoSound* sound)
{
    if (m_music == sound)
        m_music = nullptr;
    // Tested separately, since one sound may sit in both slots.
    if (m_pauseMusic == sound)
        m_pauseMusic = nullptr;
}
