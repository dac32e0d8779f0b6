#pragma once

#include "render/mivoRenderTargetSet.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class mivoTexture;
class mivoTextureHolder;

// One pass a frame asked of the renderer: the targets bound, what was cleared
// and drawn into them, and the textures the pass read.
struct mivoRecordedPass
{
    // The node that bound the targets ("window" outside any node).
    std::string asker;
    // The targets' texture names; "window" for the default frame buffer.
    std::string targetNames;
    std::vector<const mivoTexture*> targets;
    // The first target's size and format ("1280x720 RGBA16F"); empty for the window.
    std::string targetFormat;
    // A copy of one target into another instead of a draw.
    bool copy = false;
    int32_t clears = 0;
    uint32_t clearFlags = 0;
    int32_t draws = 0;
    // Nodes that drew into the pass, in order of first draw, and the
    // evaluation or draw of each node that did.
    std::vector<std::string> drawers;
    std::vector<int32_t> drawerCalls;
    // Every texture read during the pass, with the number of times it had
    // been drawn into this frame when read.
    std::vector<std::pair<const mivoTexture*, int32_t>> reads;
    // Filled while a meter measures: the time the pass's work took and the
    // fragments its draws wrote, and the share of each drawer (parallel to
    // drawers; clears and copies belong to the pass alone).
    double milliseconds = 0.0;
    uint64_t fragments = 0;
    std::vector<double> drawerMilliseconds;
    std::vector<uint64_t> drawerFragments;
};

// Measures the work a recorder records: told each time the work sent to the
// renderer moves to another pass or drawer, it finishes what was sent since
// its last call and tells its cost; `more` is false when the frame ends and
// nothing follows. For benchmarks: waiting for the work to finish stalls the
// rasteriser.
class mivoPassMeter
{
public:
    virtual ~mivoPassMeter() = default;
    virtual void measure(double& milliseconds, uint64_t& fragments, bool more) = 0;
};

// Records, while it is the active recorder, every pass the renderer is asked
// for, frame by frame, each attributed to the node whose evaluation or draw
// asked for it, and finds the passes that cost the rasteriser for nothing:
// - a pass's colour target, the first or a further one, drawn into (or
//   cleared) and cleared or copied over again before anything read it, this
//   frame or at the start of the next; the window is exempt, it is shown; so
//   is a pass's depth target, which serves the depth test;
// - a target cleared twice with nothing drawn into it between;
// - a node drawing into the same targets in two separate evaluations or
//   draws of it in one frame (its passes run twice), or asking the same pass
//   twice within one: the same targets, clears, drawers and inputs (an input
//   drawn anew between the two counts as another input).
// Targets still unread when recording stops are not judged. The renderer and
// the graph report through the static functions, which cost one test while
// no recorder is active. Main thread only.
class mivoPassLog
{
public:
    mivoPassLog() = default;
    ~mivoPassLog();
    mivoPassLog(const mivoPassLog&) = delete;
    mivoPassLog& operator=(const mivoPassLog&) = delete;

    // Makes this recorder the active one; stop ends recording (the
    // destructor stops too).
    void start();
    void stop();
    static mivoPassLog* active() { return s_active; }

    // Closes the frame under the label (its scene): its passes are kept and
    // judged; faults found later about it (a target unread at its end and
    // overwritten in the next frame) are reported under the next label.
    void endFrame(const std::string& label);
    // Drops what the current frame recorded so far, starting it anew (the
    // unread targets of earlier frames are forgotten too).
    void discardFrame();
    // Measures the passes recorded from now on (null: no more), and with
    // `drawers` each drawer's work within a pass apart; not owned.
    void setMeter(mivoPassMeter* meter, bool drawers = false);

    // The passes of the last closed frame, and every fault found so far, as
    // "<label>: <what>" lines.
    const std::vector<mivoRecordedPass>& lastFramePasses() const { return m_lastFrame; }
    const std::vector<std::string>& faults() const { return m_faults; }

    // Reports of the renderer.
    static void bound(const mivoRenderTargetSet& set);
    static void pushedTargets();
    static void poppingTargets();
    // Before the clear or draw reported next, so that a meter tells its cost
    // from what went before.
    static void clearing();
    static void drawing();
    static void cleared(uint32_t flags);
    static void drew();
    // Before a copy or a clear made aside from the bound targets, so that a
    // meter tells its cost from the pass before.
    static void sidePass();
    static void copied(mivoTextureHolder* source, mivoTextureHolder* destination);
    // A clear the texture owed, made aside from the bound targets: a pass of its own.
    static void clearedAside(const mivoTexture* texture);
    // A further colour target joins the bound ones (a program bound now writes it).
    static void attached(const mivoTextureHolder* holder);
    // One bound target alone is cleared (a clear it owed).
    static void clearedOne(const mivoTextureHolder* holder);
    static void read(const mivoTextureHolder* holder);
    // The first target bound is read back.
    static void readBoundTarget();

    // Who is asking: the graph pushes a node's description around its
    // evaluation and its draw.
    // A node already on the stack stays in the same call.
    void pushAsker(std::string description);
    void popAsker();

private:
    // The target's state since the frame's start.
    struct TargetState
    {
        std::string name;
        bool depth = false;
        // Times a pass drew into it or cleared it this frame.
        int32_t version = 0;
        // A clear or draw that nothing has read yet, and which pass made it.
        bool unread = false;
        std::string writer;
        bool writtenEarlierFrame = false;
        // Cleared, and nothing drawn into it since.
        bool clearedOnly = false;
        std::string clearer;
    };

    const std::string& asker() const;
    // The evaluation or draw asking now; 0 for the window.
    int32_t call() const { return m_calls.empty() ? 0 : m_calls.back(); }
    TargetState& state(const mivoTexture* texture);
    // The target's state, named after its texture, or by number and size
    // for a render target without a name.
    TargetState& namedState(const mivoTextureHolder& holder);
    // The pass the next clear or draw goes into, opened on first use.
    mivoRecordedPass& currentPass();
    void bindTargets(const mivoRenderTargetSet& set);
    void clearTargets(uint32_t flags);
    void drawTargets();
    void copyTarget(const mivoTexture* source, const mivoTexture* destination);
    void readTarget(const mivoTexture* texture);
    // A write that replaces the target's content: its unread content was wasted.
    void overwrite(const mivoTexture* texture, const std::string& how);
    void clearTarget(const mivoTexture* texture, uint32_t flags, const std::string& who);
    // The pass the next clear goes into (a clear after drawing starts the next one).
    mivoRecordedPass& clearedPass();
    // The index the asker has, or will have, among the pass's drawers.
    int32_t drawerIndex(const mivoRecordedPass& pass) const;
    void attachTarget(const mivoTextureHolder& holder);
    void clearAside(const mivoTexture* texture);
    // The work sent from now on belongs to pass `pass` (-1: none, kSidePass:
    // a pass about to be recorded aside), drawn by its drawer `drawer` (-1:
    // the pass's own clear or copy); a meter measures what went before.
    void workIn(int32_t pass, int32_t drawer = -1);
    // Gives the meter's figure for the work so far to the pass and drawer it belonged to.
    void meter(bool more);
    static constexpr int32_t kSidePass = -2;
    void fault(const std::string& text) { m_pending.push_back(text); }
    void findRepeatedPasses(const std::string& label);

    static inline mivoPassLog* s_active = nullptr;

    std::vector<std::string> m_askers;
    std::vector<int32_t> m_calls;
    int32_t m_lastCall = 0;
    std::vector<const mivoTexture*> m_boundTargets;
    std::string m_boundNames = "window";
    std::string m_binder;
    int32_t m_currentPass = -1;
    // Reads made before the pass they belong to drew anything.
    std::vector<std::pair<const mivoTexture*, int32_t>> m_pendingReads;
    bool m_restoring = false;
    std::vector<int32_t> m_savedPasses;
    std::vector<std::pair<std::vector<const mivoTexture*>, std::string>> m_savedTargets;

    std::vector<mivoRecordedPass> m_frame;
    std::vector<mivoRecordedPass> m_lastFrame;
    std::map<const mivoTexture*, TargetState> m_targets;
    int32_t m_unnamedTargets = 0;
    bool m_windowClearedOnly = false;
    std::string m_windowClearer;
    // Faults found in this frame before it has a label.
    std::vector<std::string> m_pending;
    std::vector<std::string> m_faults;
    mivoPassMeter* m_meter = nullptr;
    bool m_meterDrawers = false;
    // The pass and drawer the work sent since the meter's last call belongs to.
    int32_t m_meteredPass = -1;
    int32_t m_meteredDrawer = -1;
};

// Holds the active recorder off for its lifetime: draws that warm a scene's
// resources up while it loads are no frame's passes.
class mivoPassLogPause
{
public:
    mivoPassLogPause() : m_recorder(mivoPassLog::active())
    {
        if (m_recorder)
            m_recorder->stop();
    }
    ~mivoPassLogPause()
    {
        if (m_recorder && !mivoPassLog::active())
            m_recorder->start();
    }
    mivoPassLogPause(const mivoPassLogPause&) = delete;
    mivoPassLogPause& operator=(const mivoPassLogPause&) = delete;

private:
    mivoPassLog* m_recorder;
};

// Pushes the asker described by `describe()` on the active recorder for its
// lifetime; nothing, not even the description, while none records.
class mivoPassAsker
{
public:
    template <typename Describe> explicit mivoPassAsker(Describe describe)
    {
        if (mivoPassLog* recorder = mivoPassLog::active())
        {
            m_recorder = recorder;
            recorder->pushAsker(describe());
        }
    }
    ~mivoPassAsker()
    {
        if (m_recorder && m_recorder == mivoPassLog::active())
            m_recorder->popAsker();
    }
    mivoPassAsker(const mivoPassAsker&) = delete;
    mivoPassAsker& operator=(const mivoPassAsker&) = delete;

private:
    mivoPassLog* m_recorder = nullptr;
};
