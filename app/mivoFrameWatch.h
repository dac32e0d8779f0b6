#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Watches how long each frame takes and names in the log, once a run, a
// frame that took longer than kLongFrameMilliseconds, with its scene and its
// timeline time, so that a report of a picture that stood still places where
// it stood. Later long frames are not named: the first places the stretch,
// and a machine on which every heavy frame is that slow would otherwise write
// a line for each. Time in which the process stood stopped (Ctrl-Z, SIGSTOP)
// is the user's, not the frame's: a frame in which the process was continued
// is not measured, and the line stays free for a frame that was slow. Nothing
// about the frame itself changes.
class mivoFrameWatch
{
public:
    static constexpr int64_t kLongFrameMilliseconds = 10000;

    // The clock frames are measured by: std::chrono::steady_clock unless one
    // is set (a test makes a frame take what it says); null sets the steady
    // clock again. Apart from the shell clock, which a frame reads a varying
    // number of times.
    using Clock = std::chrono::steady_clock::time_point (*)();
    static void setClock(Clock clock);

    // The frame begins now.
    void begin();
    // The frame that began has ended, drawing `sceneName` (empty: no scene)
    // at timeline time `timeMs`. Not measured when the process was continued
    // since it began (mivoPlatformContinueCount).
    void end(const std::string& sceneName, int32_t timeMs);
    // Whether a long frame has been named.
    bool named() const { return m_named; }

private:
    std::chrono::steady_clock::time_point m_began;
    uint32_t m_continuesAtBegin = 0;
    bool m_named = false;
};
