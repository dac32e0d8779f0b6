/*
 * Times a frame from begin() to end() and logs the first one that ran too long. Each begin()
 * overwrites the start time and continue count that the next end() compares with.
 */
#include "app/mivoFrameWatch.h"

#include "app/mivoShellClock.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "platform/mivoPlatformQuitSignal.h"

namespace
{
// Shared by every watch, so a clock set for one applies to all.
mivoFrameWatch::Clock s_clock = nullptr;

std::chrono::steady_clock::time_point now()
{
    return s_clock ? s_clock() : std::chrono::steady_clock::now();
}
} // namespace

void mivoFrameWatch::setClock(Clock clock)
{
    s_clock = clock;
}

void mivoFrameWatch::begin()
{
    m_began = now();
    m_continuesAtBegin = mivoPlatformContinueCount();
}

void mivoFrameWatch::end(const std::string& sceneName, int32_t timeMs)
{
    const int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(now() - m_began).count();
    // The limit itself still passes: 10000 ms is not named, 10001 ms is. A skipped frame leaves
    // m_named unset.
    if (m_named || took <= kLongFrameMilliseconds || mivoPlatformContinueCount() != m_continuesAtBegin)
        return;
    m_named = true;
    const std::string scene = sceneName.empty() ? "no scene" : "scene " + mivoPrintableText(sceneName);
    logWarning("a frame took " + secondsText(took) + " s (" + scene + ", time " + std::to_string(timeMs) + " ms)");
}
