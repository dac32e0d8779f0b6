#include "media/mivoSoundManager.h"

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "media/mivoSound.h"

namespace
{
bool windowLoading()
{
    const mivoBaseApp* app = mivoBaseApp::instance();
    return app && app->window() && app->window()->loading();
}

bool musicSwitchedOff()
{
    const mivoBaseApp* app = mivoBaseApp::instance();
    return app && app->pipeline() && app->pipeline()->settings().noMusic != 0;
}

int32_t timeLineAt()
{
    const mivoBaseApp* app = mivoBaseApp::instance();
    const mivoEditorTimeLine* timeLine = app && app->pipeline() ? app->pipeline()->timeLine() : nullptr;
    return timeLine ? timeLine->timeLineAt : 0;
}
} // namespace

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
    if (m_pauseMusic == sound)
        m_pauseMusic = nullptr;
}
