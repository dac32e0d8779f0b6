#pragma once

#include "core/mivoStatus.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

class mivoNodeContainer;
class mivoDependencyNode;
class mivoInitializationFile;

// Width of one frame-rate sample slot, in seconds.
inline constexpr float statisticsInterval = 0.25f;

// A value of the timeline's millisecond arithmetic truncated toward zero,
// held to the int range; NaN gives 0.
int32_t truncateToInt(double value);

// One entry of a timeline: the scene shown over the timeline span
// [start, end), through which camera, from which scene time on and how fast.
// Scenes and cameras belong to the pipeline; null means none.
class mivoEditorTimeLineNode
{
public:
    int32_t start = 0;
    // Scene time (ms) shown at start.
    int32_t offset = 0;
    int32_t end = 0;
    // Scene milliseconds per timeline millisecond.
    float speed = 1.0f;
    float averageFps = 0.0f;
    // Clock at the last frame-rate sample; 0 before the first.
    int32_t lastSampleClock = 0;
    mivoNodeContainer* scene = nullptr;
    mivoDependencyNode* camera = nullptr;
    // averageFps recorded once per statisticsInterval of the entry.
    std::vector<float> fpsSamples;

    // The scene time (ms) shown at timeline time t.
    int32_t sceneTimeAt(int32_t t) const;

    // One frame's sample of the frame rate, into the slot of the current
    // timeline's elapsed time; nothing while the production is paused.
    void sampleFrameRate();
    // Scene and camera names, then the samples (padded to the entry's end)
    // as time and value pairs, one value per line.
    void writeStatistics(std::ostream& stream);
};

// How a frame's clock step left the timeline.
enum class mivoTimeLineProgress
{
    playing,
    looped,
    ended
};

// A timeline of the production: the entries in playing order, the clock and
// the current time. Scenes are played by the frame, which sets timeLineAt
// every frame and shows the current entry's scene at its scene time.
class mivoEditorTimeLine : public std::list<mivoEditorTimeLineNode>
{
public:
    mivoEditorTimeLine() = default;
    explicit mivoEditorTimeLine(const std::string& name) : m_name(name) {}
    virtual ~mivoEditorTimeLine() = default;

    mivoEditorTimeLine(const mivoEditorTimeLine&) = delete;
    mivoEditorTimeLine& operator=(const mivoEditorTimeLine&) = delete;

    // Clock: timeline time is the shell clock minus the start clock.
    void restartClock();
    // Plays on from `ms` of the timeline, as a loop and a switch of timelines
    // do: the clock is anchored there, the frame count starts again, and the
    // current music is taken to that time unless the settings switch music
    // off.
    void restartAt(int32_t ms, const mivoInitializationFile& settings);
    void setStartClock(int32_t clock) { m_startClock = clock; }
    int32_t startClock() const { return m_startClock; }
    int32_t elapsed() const;
    void sampleElapsed() { m_lastElapsed = elapsed(); }
    int32_t lastElapsed() const { return m_lastElapsed; }

    // Frames per second the editing operations convert milliseconds through.
    int32_t rate() const { return m_rate; }
    void setRate(int32_t fps) { m_rate = fps; }
    std::string name() const { return m_name; }
    void setEnd(int32_t ms) { timeLineEnd = ms; }

    // The first entry with start <= t < end; at the end of the last entry, the
    // last entry; else null.
    mivoEditorTimeLineNode* entryAt(int32_t t);
    mivoEditorTimeLineNode* currentEntry() { return entryAt(timeLineAt); }

    // Appends an entry as it comes; timeLineEnd grows to its end.
    void addEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                  mivoDependencyNode* camera);
    // Overwrites the span [start, end) with the entry, trimming the entries it
    // overlaps; a null scene leaves the span empty.
    void placeEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                    mivoDependencyNode* camera);
    // Opens end - start milliseconds at start, moving what follows later, and
    // puts the entry there; a null scene leaves the span empty.
    void insertEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                     mivoDependencyNode* camera);
    // Inserts copies of the other timeline's entries, which lie at their final
    // times from `at` on, moving what follows later.
    void insertTimeLine(int32_t at, const mivoEditorTimeLine& other);
    // Moves every entry starting at or after `to` earlier by to - from.
    void removeSpan(int32_t from, int32_t to);
    // Removes every entry.
    void removeEntries();
    // The other timeline's entries, timeLineAt and timeLineEnd.
    void assign(const mivoEditorTimeLine& other);
    // One entry playing the scene's whole time span at the speed.
    void playWholeScene(mivoNodeContainer* scene, mivoDependencyNode* camera, float speed);

    // The frame's clock step, run once loading is over: timeLineAt comes from
    // the pause mechanism while a pause runs, else from the clock, and stays
    // where it is while holdTime is set. Past timeLineEnd the timeline starts
    // again with its music when it or the settings loop and the settings are
    // not in benchmark mode; otherwise the music stops and the production ends.
    mivoTimeLineProgress advanceClock(const mivoInitializationFile& settings, bool holdTime);
    // Whether the timeline starts again at its end: when its own loop or the
    // settings' "loop" is on, neither turning the other off, and never in
    // benchmark mode.
    bool loopsAtEnd(const mivoInitializationFile& settings) const { return loopsAtEnd(loop, settings); }
    // The same for a timeline whose own loop is ownLoop.
    static bool loopsAtEnd(int32_t ownLoop, const mivoInitializationFile& settings);
    // Sets a playing music to timeLineAt, as after the process was stopped
    // and continued: the clock, and the timeline with it, ran on across the
    // stop, while a sound device goes on where it stood. Not during a pause,
    // which leads the timeline and its music itself.
    void setMusicToTime(const mivoInitializationFile& settings);

    // The frame's statistics step: samples the entry being measured, then
    // measures `entry` from now on when it differs.
    void updateStatistics(mivoEditorTimeLineNode* entry);
    mivoEditorTimeLineNode* statisticsEntry() const { return m_statisticsEntry; }
    int32_t statisticsEntrySince() const { return m_statisticsEntrySince; }
    // Every entry's statistics, after their count; nothing on a closed stream.
    void writeStatistics(std::ostream& stream);

    // One step of production loading while loader stepping is on: records the
    // step's duration and advances the window's loading progress by the next
    // loader point, repainting the loader scene. Fails when the repaint fails.
    mivoStatus loaderStep();
    bool loaderStepping() const { return m_loaderStepping; }
    void setLoaderStepping(bool stepping) { m_loaderStepping = stepping; }
    int32_t loaderStepClock() const { return m_loaderStepClock; }
    const std::vector<float>& loaderStepDurations() const { return m_loaderStepDurations; }
    const std::vector<float>& loaderPoints() const { return m_loaderPoints; }
    // The loader-step durations in the format of "loaderTable.txt".
    void writeLoaderTimings(std::ostream& stream) const;

    // Writes the loader scene and every scene of the pipeline back as scripts.
    void saveContainers();

    // A timeline script holds a few lines a scene: a larger one is refused
    // unread.
    static constexpr uint32_t kMaxScriptBytes = uint32_t(4) << 20;
    // "loaderTable.txt": a count and one number a loading step.
    static constexpr uint32_t kMaxLoaderTableBytes = uint32_t(1) << 20;

    // The timeline script: reads the settings and commands, loading the
    // scenes into the pipeline (the loader scene too unless skipLoader). Fails
    // when a scene cannot be loaded or the text ends early; any other fault
    // is named with the file and the line, and reading goes on. Messages name
    // the text as fileName, by default the settings' script file.
    mivoStatus unserialize(std::istream& stream, bool skipLoader);
    mivoStatus unserialize(std::istream& stream, bool skipLoader, const std::string& fileName);
    // Re-reads the settings and the entries of a script file against the
    // scenes already loaded.
    mivoStatus reloadEntries(const std::string& path);
    // Writes the script of the pipeline's current state, paths relative to base.
    void serialize(std::ostream& stream, const std::string& base);

    // The current time in milliseconds since the timeline started, as last set
    // by the frame or the pause mechanism.
    int32_t timeLineAt = 0;
    static constexpr int32_t kDefaultEnd = 60000;
    int32_t timeLineEnd = kDefaultEnd;
    // Non-zero: the timeline starts again at its end.
    int32_t loop = 0;
    // Frames drawn since the timeline last started.
    int32_t frameCount = 0;

private:
    struct ScriptReader;

    iterator eraseEntry(iterator entry);
    void raiseEndToLastEntry();

    bool m_loaderStepping = false;
    int32_t m_rate = 25;
    int32_t m_startClock = 0;
    int32_t m_lastElapsed = 0;
    std::string m_name;
    mivoEditorTimeLineNode* m_statisticsEntry = nullptr;
    int32_t m_statisticsEntrySince = 0;
    int32_t m_loaderStepClock = -1;
    std::vector<float> m_loaderStepDurations;
    std::vector<float> m_loaderPoints;
    std::size_t m_nextLoaderPoint = 0;
};

// The frame reports its current entry (or null) once per frame; the
// entry-changed flag holds for exactly the frame in which it changed, and a
// change raises the demo progress's menu fade flag.
void trackCurrentEntry(const mivoEditorTimeLineNode* entry);
bool timeLineEntryChanged();
