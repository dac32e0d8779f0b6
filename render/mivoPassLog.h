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
};

// Records, while it is the active recorder, every pass the renderer is asked
// for, frame by frame, each attributed to the node whose evaluation or draw
// asked for it, and finds the passes that cost the rasteriser for nothing:
// - a pass's colour target drawn into (or cleared) and cleared or copied
//   over again before anything read it, this frame or at the start of the
//   next; the window is exempt, it is shown; so are a pass's depth target
//   and its further colour targets, which serve or ride along with the first;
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

    // The passes of the last closed frame, and every fault found so far, as
    // "<label>: <what>" lines.
    const std::vector<mivoRecordedPass>& lastFramePasses() const { return m_lastFrame; }
    const std::vector<std::string>& faults() const { return m_faults; }

    // Reports of the renderer.
    static void bound(const mivoRenderTargetSet& set);
    static void pushedTargets();
    static void poppingTargets();
    static void cleared(uint32_t flags);
    static void drew();
    static void copied(mivoTextureHolder* source, mivoTextureHolder* destination);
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
    void fault(const std::string& text) { m_pending.push_back(text); }
    void findRepeatedPasses(const std::string& label);

    static inline mivoPassLog* s_active = nullptr;

    std::vector<std::string> m_askers;
    std::vector<int32_t> m_calls;
    int32_t m_lastCall = 0;
    std::vector<const mivoTexture*> m_boundTargets;
    // The first colour target bound: the output the pass is for. Depth
    // targets serve the depth test and further colour targets ride along
    // with the first; neither is judged unread.
    const mivoTexture* m_primary = nullptr;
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
