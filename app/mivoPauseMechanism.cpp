/*
 * Eases the timeline to a standstill and back over one second while fading between the music and
 * the pause music, and holds the scrub, scene camera and freeze state. The toggles set up a
 * transition; update() turns the shell clock into an eased step, adjusts the sounds and returns
 * the new timeline position without storing it. All state is static, so the whole program shares
 * one pause. When the timeline returns to the clock its start is moved, so the time spent standing
 * is not run through.
 */
#include "app/mivoPauseMechanism.h"

#include "app/mivoBaseApp.h"
#include "app/mivoEditorTimeLine.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoShellClock.h"
#include "app/mivoSoundSeam.h"

#include <algorithm>

namespace
{
constexpr int32_t kTransitionMs = 1000;
constexpr float kPauseMusicVolume = 0.45f;
constexpr float kScrubFactor = 10.0f;

// The start values, also restored by resetState.
bool s_paused = false;
// Together with s_paused and s_slowingDown this spells four states: none set is running, paused
// and slowing down is the way to a standstill, all three is standing, and paused alone is the way
// back. Neither this nor s_slowingDown is set without s_paused.
bool s_halted = false;
bool s_slowingDown = false;
int32_t s_transitionStartClock = 0;
// Milliseconds into the transition, 0 to kTransitionMs, as last stored by update() or
// togglePause(); the next step is measured from here.
int32_t s_transitionProgress = 0;
// -1 means scrub() has not been called yet.
int32_t s_lastScrubClock = -1;
bool s_sceneCameraEnabled = true;
bool s_sceneCameraRequest = false;
bool s_frozen = false;

mivoEditorTimeLine* currentTimeLine()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    mivoPreviewPipeline* pipeline = app ? app->pipeline() : nullptr;
    return pipeline ? pipeline->timeLine() : nullptr;
}

int32_t timeLineAt()
{
    const mivoEditorTimeLine* timeLine = currentTimeLine();
    return timeLine ? timeLine->timeLineAt : 0;
}

// The timeline goes on from where it stands, on the clock again.
void reanchorTimeLine(int32_t clock)
{
    // With the clock at 20000 and the timeline at 5000, the start clock becomes 15000.
    if (mivoEditorTimeLine* timeLine = currentTimeLine())
        timeLine->setStartClock(clockDifference(clock, timeLine->timeLineAt));
}

bool hasSound(mivoSoundSeam* sound, mivoSoundSeam::Slot slot)
{
    return sound && sound->hasSound(slot);
}

// Restarts music stopped by a finished slow-down where the timeline will
// stand once the transition back is over.
void restartStoppedMusic()
{
    mivoSoundSeam* sound = mivoSoundSeam::instance();
    if (!hasSound(sound, mivoSoundSeam::kMusic) || sound->isPlaying(mivoSoundSeam::kMusic))
        return;
    // Near the start of the timeline this lies before it; sounds have no
    // negative positions.
    const int64_t position = static_cast<int64_t>(timeLineAt()) - s_transitionProgress;
    sound->playAt(mivoSoundSeam::kMusic, static_cast<int32_t>(std::max<int64_t>(position, 0)));
}

void stopPauseMusic()
{
    mivoSoundSeam* sound = mivoSoundSeam::instance();
    if (hasSound(sound, mivoSoundSeam::kPauseMusic))
        sound->stop(mivoSoundSeam::kPauseMusic);
}

// Time taken by the eased timeline between two points of a transition: its
// speed falls as 1 - x over the slow-down, so the time run is the area under it.
float easedArea(float x)
{
    // The area is 0.5 at x = 0 and 0 at x = 1, so a whole slow-down runs 500 ms of timeline in
    // 1000 ms.
    return (x - 1.0f) * (x - 1.0f) / 2.0f;
}
} // namespace

bool mivoPauseMechanism::isPaused()
{
    return s_paused;
}

bool mivoPauseMechanism::isHalted()
{
    return s_halted;
}

void mivoPauseMechanism::togglePause()
{
    const int32_t clock = shellClock();
    if (s_paused)
    {
        s_halted = false;
        s_slowingDown = !s_slowingDown;
        // Turning round keeps the speed: 300 ms into the slow-down it is 0.7, and the way back
        // begins at 700 ms, where it is 0.7 too. The start clock has to be computed before the
        // next line overwrites the progress it reads.
        s_transitionStartClock = clockDifference(clock, kTransitionMs - s_transitionProgress);
        s_transitionProgress = kTransitionMs - s_transitionProgress;
        restartStoppedMusic();
        return;
    }
    s_paused = true;
    s_slowingDown = true;
    s_transitionStartClock = clock;
    s_transitionProgress = 0;
    mivoSoundSeam* sound = mivoSoundSeam::instance();
    if (hasSound(sound, mivoSoundSeam::kPauseMusic))
        sound->play(mivoSoundSeam::kPauseMusic);
}

void mivoPauseMechanism::resume()
{
    s_halted = false;
    s_slowingDown = false;
    s_paused = false;
    reanchorTimeLine(shellClock());
    stopPauseMusic();
}

void mivoPauseMechanism::toggleHalt()
{
    const int32_t clock = shellClock();
    if (s_halted)
    {
        reanchorTimeLine(clock);
        s_halted = false;
        s_paused = false;
        s_slowingDown = false;
        restartStoppedMusic();
        return;
    }
    s_halted = true;
    s_paused = true;
    s_slowingDown = true;
    // Dating the start back by the whole transition makes it count as over, so the next update at
    // a later clock stops the music.
    s_transitionStartClock = clockDifference(clock, kTransitionMs);
}

int32_t mivoPauseMechanism::update()
{
    const int32_t clock = shellClock();
    // As unsigned, a difference that has turned negative counts as a very long one, so elapsed is
    // capped at 1000 and never falls below 0.
    const uint32_t sinceStart = static_cast<uint32_t>(clockDifference(clock, s_transitionStartClock));
    int32_t elapsed = static_cast<int32_t>(std::min<uint32_t>(sinceStart, kTransitionMs));
    bool finished = false;
    mivoSoundSeam* sound = mivoSoundSeam::instance();
    if (sinceStart > kTransitionMs && s_slowingDown)
    {
        s_halted = true;
        if (hasSound(sound, mivoSoundSeam::kMusic))
            sound->stop(mivoSoundSeam::kMusic);
    }
    else if (sinceStart > kTransitionMs)
    {
        reanchorTimeLine(clock);
        s_paused = false;
        finished = true;
    }

    if (sound)
    {
        if (sound->hasSound(mivoSoundSeam::kMusic) && !s_halted && s_paused)
        {
            // Halfway in either direction the factor is 0.5: the music has half its speed and
            // volume, and the pause music is at 0.225.
            const float fraction = static_cast<float>(elapsed) / 1000.0f;
            const float factor = s_slowingDown ? 1.0f - fraction : fraction;
            sound->setSpeed(mivoSoundSeam::kMusic, factor);
            sound->setVolume(mivoSoundSeam::kMusic, factor);
            if (sound->hasSound(mivoSoundSeam::kPauseMusic))
                sound->setVolume(mivoSoundSeam::kPauseMusic, (1.0f - factor) * kPauseMusicVolume);
        }
        else if (s_halted && sound->hasSound(mivoSoundSeam::kPauseMusic))
        {
            sound->setVolume(mivoSoundSeam::kPauseMusic, kPauseMusicVolume);
        }
    }

    const float x0 = static_cast<float>(s_transitionProgress) / 1000.0f;
    const float x1 = static_cast<float>(elapsed) / 1000.0f;
    // From 0 to 500 ms the slow-down advances 375 ms, and from 500 to 1000 ms only 125. On the way
    // back, adding 1 moves x to the rising side of the parabola, so the first half gives 125 and
    // the second 375. While standing, both ends are 1000 and the step is 0.
    const int32_t advance = s_slowingDown ? truncateToInt((easedArea(x0) - easedArea(x1)) * 1000.0f)
                                          : -truncateToInt((easedArea(x0 + 1.0f) - easedArea(x1 + 1.0f)) * 1000.0f);

    // The fade above is skipped on the finishing update because s_paused is already false; without
    // this the music would keep its last factor, somewhat below 1.
    if (finished)
    {
        if (hasSound(sound, mivoSoundSeam::kMusic))
        {
            sound->setSpeed(mivoSoundSeam::kMusic, 1.0f);
            sound->setVolume(mivoSoundSeam::kMusic, 1.0f);
        }
        stopPauseMusic();
    }
    s_transitionProgress = elapsed;
    // Adding as double keeps both 32-bit values exact and cannot overflow as an int sum could.
    return truncateToInt(static_cast<double>(timeLineAt()) + advance);
}

void mivoPauseMechanism::scrub(float speed)
{
    const int32_t clock = shellClock();
    if (s_lastScrubClock == -1)
        s_lastScrubClock = clock;
    const int32_t dt = clockDifference(clock, s_lastScrubClock);
    // Stored even when not halted, so the first scrub after a halt covers only the time since the
    // previous call, not the whole time the timeline was running.
    s_lastScrubClock = clock;
    if (!s_halted)
        return;
    mivoEditorTimeLine* timeLine = currentTimeLine();
    if (!timeLine)
        return;
    // 16 ms at speed 0.5 moves the timeline by 80 ms. The sum is 64 bits wide so that it cannot
    // overflow before it is clamped to the timeline's range.
    const int64_t moved =
        static_cast<int64_t>(timeLine->timeLineAt) + truncateToInt(static_cast<float>(dt) * kScrubFactor * speed);
    timeLine->timeLineAt = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(moved, 0), timeLine->timeLineEnd));
}

// Rises to 1 at the standstill: 300 ms into the slow-down gives 0.3, 300 ms into the way back 0.7.
// It ignores s_paused, and the start state also gives 1, so it describes a transition only while
// paused.
float mivoPauseMechanism::transitionFactor()
{
    const float progress = static_cast<float>(s_transitionProgress) / 1000.0f;
    return s_slowingDown ? progress : 1.0f - progress;
}

bool mivoPauseMechanism::sceneCameraEnabled()
{
    return s_sceneCameraEnabled;
}

void mivoPauseMechanism::disableSceneCamera()
{
    s_sceneCameraEnabled = false;
}

// Only noted here; the camera comes back at the next applySceneCameraRequest(). A
// disableSceneCamera() in between does not cancel the request.
void mivoPauseMechanism::requestSceneCamera()
{
    s_sceneCameraRequest = true;
}

void mivoPauseMechanism::applySceneCameraRequest()
{
    if (!s_sceneCameraRequest)
        return;
    s_sceneCameraEnabled = true;
    s_sceneCameraRequest = false;
}

bool mivoPauseMechanism::isFrozen()
{
    return s_frozen;
}

void mivoPauseMechanism::toggleFreeze()
{
    if (!s_frozen)
    {
        s_frozen = true;
        return;
    }
    s_frozen = false;
    // Without this the timeline would jump ahead by the time it was frozen.
    reanchorTimeLine(shellClock());
}

void mivoPauseMechanism::resetState()
{
    s_paused = false;
    s_halted = false;
    s_slowingDown = false;
    s_transitionStartClock = 0;
    s_transitionProgress = 0;
    s_lastScrubClock = -1;
    s_sceneCameraEnabled = true;
    s_sceneCameraRequest = false;
    s_frozen = false;
}
