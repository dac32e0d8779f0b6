#include "app/mivoFrameWatch.h"

#include "app/mivoShellClock.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"

void mivoFrameWatch::begin()
{
    m_began = shellClock();
}

void mivoFrameWatch::end(const std::string& sceneName, int32_t timeMs)
{
    // Unsigned, as clockDifference takes it: a frame is never negative.
    const uint32_t took = static_cast<uint32_t>(clockDifference(shellClock(), m_began));
    if (m_named || took <= static_cast<uint32_t>(kLongFrameMilliseconds))
        return;
    m_named = true;
    const std::string scene = sceneName.empty() ? "no scene" : "scene " + mivoPrintableText(sceneName);
    logWarning("a frame took " + secondsText(took) + " s (" + scene + ", time " + std::to_string(timeMs) + " ms)");
}
