/*
 * Plays a list of timed scene entries against the shell clock. m_startClock marks time 0, elapsed
 * measures from it, and advanceClock turns that into timeLineAt and reports whether the timeline
 * plays, loops or has ended. A restart moves the clock and the music together. Beside this,
 * updateStatistics samples the frame rate into the current entry for a later report, loaderStep
 * times the loading steps and moves the progress display, and trackCurrentEntry notes when the
 * entry changes.
 */
#include "app/mivoEditorTimeLine.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPauseMechanism.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoSceneSeam.h"
#include "app/mivoShellClock.h"
#include "app/mivoSoundSeam.h"
#include "app/mivoWindow.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoLog.h"
#include "nodes/demo/mivoDemoProgress.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace
{
const mivoEditorTimeLineNode* s_trackedEntry = nullptr;
bool s_entryChanged = false;

mivoPreviewPipeline* currentPipeline()
{
    mivoBaseApp* app = mivoBaseApp::instance();
    return app ? app->pipeline() : nullptr;
}

// The sounds when the music follows the timeline (a music is set and the
// settings have music), else null.
mivoSoundSeam* timeLineMusic(const mivoInitializationFile& settings)
{
    mivoSoundSeam* sound = mivoSoundSeam::instance();
    return sound && settings.noMusic == 0 && sound->hasSound(mivoSoundSeam::kMusic) ? sound : nullptr;
}
} // namespace

// Converting NaN or an out-of-range value to an integer is undefined in C++, so NaN becomes 0 and
// the rest is clamped. Fractions are cut toward zero: -1.7 gives -1.
int32_t truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// With start 1000, speed 0.5 and offset 200, t 4000 gives 3000 * 0.5 + 200 = 1700. The scaled part
// is truncated before the offset is added, and the wider types keep the difference and the sum
// from overflowing.
int32_t mivoEditorTimeLineNode::sceneTimeAt(int32_t t) const
{
    const float sinceStart = static_cast<float>(static_cast<int64_t>(t) - start);
    return truncateToInt(static_cast<double>(truncateToInt(sinceStart * speed)) + offset);
}

void mivoEditorTimeLineNode::sampleFrameRate()
{
    if (mivoPauseMechanism::isPaused())
        return;
    const int32_t clock = shellClock();
    // A clock of 0 means not sampled yet. The first call then measures 0 seconds, which the 1 ms
    // check below rejects, so it only sets the starting point.
    if (lastSampleClock == 0)
        lastSampleClock = clock;
    const float seconds = static_cast<float>(clockDifference(clock, lastSampleClock)) / 1000.0f;
    // Updated ahead of the later returns, so the time of a rejected frame is not added to the next
    // one.
    lastSampleClock = clock;

    mivoPreviewPipeline* pipeline = currentPipeline();
    const mivoEditorTimeLine* timeLine = pipeline ? pipeline->timeLine() : nullptr;
    if (!timeLine)
        return;
    const int64_t sinceStart = static_cast<int64_t>(timeLine->elapsed()) - start;
    if (sinceStart < 0)
        return;
    // A slot is one statistics interval counted from the entry's start: 2300 ms in, with an
    // interval of 0.5 s, falls in slot 4.
    const int32_t slot = truncateToInt(static_cast<float>(sinceStart) / 1000.0f / statisticsInterval);
    const float lastSlot = static_cast<float>(static_cast<int64_t>(end) - start) / 1000.0f / statisticsInterval;
    if (static_cast<float>(slot) > lastSlot)
        return;
    if (seconds <= 0.001f)
        return;

    const float fps = 1.0f / seconds;
    // A running average that smooths single slow frames: 60 followed by a frame at 20 gives 45 + 5
    // = 50. An average of 0 means there is none yet, so the first frame sets it.
    averageFps = averageFps == 0.0f ? fps : 0.75f * averageFps + 0.25f * fps;
    // Fills the slots before the current one, which gets its own value once a later slot is
    // reached. Jumping to slot 4 with two samples stored adds two copies of the present average.
    while (fpsSamples.size() < static_cast<std::size_t>(slot))
        fpsSamples.push_back(averageFps);
}

void mivoEditorTimeLineNode::writeStatistics(std::ostream& stream)
{
    mivoSceneSeam& scenes = mivoSceneSeam::instance();
    if (scene)
        stream << scenes.sceneName(scene) << '\n';
    if (camera)
        stream << scenes.nodeName(camera) << '\n';

    // The entry's start in whole intervals, so that the times written are timeline times: 3000 ms
    // at 0.5 s gives 6.
    const int64_t first = truncateToInt(static_cast<float>(start) / 1000.0f / statisticsInterval);
    const float endSeconds = static_cast<float>(end) / 1000.0f;
    if (!fpsSamples.empty())
    {
        // Repeats the last sample up to the entry's end. With first 6, an interval of 0.5 s and an
        // end at 5 s, the list grows to 5 samples, the last at 5.0. The padding stays in
        // fpsSamples; an entry never sampled gets none and writes a count of 0.
        while (static_cast<float>(static_cast<int64_t>(fpsSamples.size()) + first) * statisticsInterval <= endSeconds)
            fpsSamples.push_back(fpsSamples.back());
    }
    // The count is of the lines that follow, two per sample: time, then frame rate.
    stream << 2 * fpsSamples.size() << '\n';
    for (std::size_t i = 0; i < fpsSamples.size(); ++i)
    {
        stream << static_cast<float>(first + static_cast<int64_t>(i)) * statisticsInterval << '\n';
        stream << fpsSamples[i] << '\n';
    }
}

void mivoEditorTimeLine::restartClock()
{
    m_startClock = shellClock();
}

void mivoEditorTimeLine::restartAt(int32_t ms, const mivoInitializationFile& settings)
{
    // Sets the start back by ms so that elapsed gives ms at once: at clock 10000, restarting at
    // 2500 stores 7500.
    m_startClock = clockDifference(shellClock(), ms);
    timeLineAt = ms;
    frameCount = 0;
    if (mivoSoundSeam* music = timeLineMusic(settings))
        music->setPosition(mivoSoundSeam::kMusic, ms);
}

int32_t mivoEditorTimeLine::elapsed() const
{
    return clockDifference(shellClock(), m_startClock);
}

// Entries are half-open, so at a shared boundary the later one is found; where entries overlap,
// the first in the list wins.
mivoEditorTimeLineNode* mivoEditorTimeLine::entryAt(int32_t t)
{
    for (mivoEditorTimeLineNode& entry : *this)
    {
        if (entry.start <= t && t < entry.end)
            return &entry;
    }
    // The last entry also owns its end time, which advanceClock still reports as playing when it
    // equals timeLineEnd.
    if (!empty() && t == back().end)
        return &back();
    return nullptr;
}

void mivoEditorTimeLine::addEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                                  mivoDependencyNode* camera)
{
    mivoEditorTimeLineNode entry;
    entry.start = start;
    entry.offset = offset;
    entry.end = end;
    entry.speed = speed;
    entry.scene = scene;
    entry.camera = camera;
    push_back(std::move(entry));
    raiseEndToLastEntry();
}

// Only ever raises the end, so a longer timeLineEnd set elsewhere is kept.
void mivoEditorTimeLine::raiseEndToLastEntry()
{
    if (!empty() && back().end > timeLineEnd)
        timeLineEnd = back().end;
}

mivoEditorTimeLine::iterator mivoEditorTimeLine::eraseEntry(iterator entry)
{
    // The statistics entry is read every frame; it must never outlive its entry.
    if (&*entry == m_statisticsEntry)
        m_statisticsEntry = nullptr;
    return erase(entry);
}

void mivoEditorTimeLine::removeEntries()
{
    m_statisticsEntry = nullptr;
    clear();
}

mivoTimeLineProgress mivoEditorTimeLine::advanceClock(const mivoInitializationFile& settings, bool holdTime)
{
    // Held time stays as it is but is still checked against the end below.
    if (!holdTime)
        timeLineAt = mivoPauseMechanism::isPaused() ? mivoPauseMechanism::update() : elapsed();
    if (timeLineAt <= timeLineEnd)
        return mivoTimeLineProgress::playing;

    if (loopsAtEnd(settings))
    {
        restartAt(0, settings);
        return mivoTimeLineProgress::looped;
    }
    if (mivoSoundSeam* music = timeLineMusic(settings))
        music->stop(mivoSoundSeam::kMusic);
    return mivoTimeLineProgress::ended;
}

bool mivoEditorTimeLine::loopsAtEnd(int32_t ownLoop, const mivoInitializationFile& settings)
{
    // Either loop flag is enough, but a benchmark run does not loop whatever they say.
    return (ownLoop != 0 || settings.loop != 0) && settings.benchmark == 0;
}

void mivoEditorTimeLine::setMusicToTime(const mivoInitializationFile& settings)
{
    if (mivoPauseMechanism::isPaused())
        return;
    mivoSoundSeam* music = timeLineMusic(settings);
    if (music && music->isPlaying(mivoSoundSeam::kMusic))
        music->setPosition(mivoSoundSeam::kMusic, timeLineAt);
}

void mivoEditorTimeLine::updateStatistics(mivoEditorTimeLineNode* entry)
{
    const int32_t clock = shellClock();
    // Samples before switching, so the time since the previous call is credited to the entry that
    // was current during it. Without an entry, the since-clock is moved to now on each call.
    if (m_statisticsEntry)
        m_statisticsEntry->sampleFrameRate();
    else
        m_statisticsEntrySince = clock;
    if (m_statisticsEntry != entry)
    {
        m_statisticsEntrySince = clock;
        m_statisticsEntry = entry;
    }
}

void mivoEditorTimeLine::writeStatistics(std::ostream& stream)
{
    if (!stream)
        return;
    stream << size() << '\n';
    for (mivoEditorTimeLineNode& entry : *this)
        entry.writeStatistics(stream);
}

mivoStatus mivoEditorTimeLine::loaderStep()
{
    if (!m_loaderStepping)
        return mivoStatus();
    const int32_t clock = shellClock();
    // Each duration runs from the previous step, in shell clock units, and is recorded even when
    // no loader point is left.
    m_loaderStepDurations.push_back(static_cast<float>(clockDifference(clock, m_loaderStepClock)));
    m_loaderStepClock = clock;

    if (m_nextLoaderPoint < m_loaderPoints.size())
    {
        // The index advances even without a window, keeping points matched to steps. A point is an
        // increment: progress 0.2 and point 0.05 give 0.25.
        const float point = m_loaderPoints[m_nextLoaderPoint++];
        mivoBaseApp* app = mivoBaseApp::instance();
        mivoWindow* window = app ? app->window() : nullptr;
        if (window)
        {
            window->setLoadingProgress(window->loadingProgress() + point);
            mivoPreviewPipeline* pipeline = app->pipeline();
            if (pipeline && pipeline->loaderScene())
                return window->repaint();
        }
    }
    return mivoStatus();
}

void mivoEditorTimeLine::writeLoaderTimings(std::ostream& stream) const
{
    if (!stream)
        return;
    stream << m_loaderStepDurations.size() << '\n';
    for (float duration : m_loaderStepDurations)
        stream << duration << '\n';
}

void mivoEditorTimeLine::saveContainers()
{
    mivoPreviewPipeline* pipeline = currentPipeline();
    if (!pipeline)
        return;
    mivoSceneSeam& scenes = mivoSceneSeam::instance();
    // The loader scene is gone once loading has finished; its name stays.
    if (!pipeline->loaderSceneName().empty() && pipeline->loaderScene())
        scenes.save(pipeline->loaderScene());
    for (mivoNodeContainer* scene : pipeline->scenes())
        scenes.save(scene);
    logInfo("Container serialization finished!");
}

// Compares addresses only, null included, and the flag lasts until the next call. Starting from
// null, the calls A, A, B give true, false, true, so calling twice for one frame would hide a
// change.
void trackCurrentEntry(const mivoEditorTimeLineNode* entry)
{
    if (entry == s_trackedEntry)
    {
        s_entryChanged = false;
        return;
    }
    s_trackedEntry = entry;
    s_entryChanged = true;
    mivoDemoProgress::instance().menuFadeFlag = 1;
}

bool timeLineEntryChanged()
{
    return s_entryChanged;
}
