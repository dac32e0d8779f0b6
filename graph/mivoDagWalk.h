#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class mivoDagPath;

// A walk below a DAG path on an explicit stack, so that hierarchies of any
// depth get their boxes, draws and mesh lists without deep recursion.
//
// The walk asks a node's virtual operation (boundingBox, visitChildren,
// visitChildrenAll, collectMeshes) about one path at a time. Where the base
// version of the operation would go on to the path's children, it first
// calls askedFor: when the walk in progress is asking about that very path,
// the children become steps of that walk instead of nested calls. Overrides
// run as they are; one that starts the operation on other paths (an
// instancer drawing its instances) starts a walk of its own, which ends
// before the outer one goes on. Main thread only, like all drawing.
class mivoDagWalk
{
public:
    struct Step
    {
        mivoDagPath* path;
        int32_t cullMode;
        int32_t inLayer;
        // 0 until the path has been asked about; the walk's owner gives the
        // later stages their meaning (a draw or a box after the children).
        uint8_t stage;
    };

    // Becomes the walk in progress; the destructor gives the place back to
    // the walk it interrupted.
    mivoDagWalk();
    ~mivoDagWalk();

    mivoDagWalk(const mivoDagWalk&) = delete;
    mivoDagWalk& operator=(const mivoDagWalk&) = delete;

    bool empty() const { return m_steps.empty(); }
    size_t size() const { return m_steps.size(); }
    Step& at(size_t index) { return m_steps[index]; }
    void push(const Step& step) { m_steps.push_back(step); }
    void pop() { m_steps.pop_back(); }

    // Runs ask (which calls the node's operation for path) with this walk
    // asking about path; true when the operation handed its children over.
    template <class Ask> bool ask(mivoDagPath* path, Ask&& ask)
    {
        m_asked = path;
        m_taken = false;
        // Asking ends even when the operation throws.
        struct Done
        {
            const mivoDagPath*& asked;
            ~Done() { asked = nullptr; }
        } done{m_asked};
        ask();
        return m_taken;
    }

    // The walk in progress when it is asking about path, else null. Asking
    // is answered once: calls the operation makes on the same path later
    // start walks of their own.
    static mivoDagWalk* askedFor(const mivoDagPath* path);
    // Puts a step for each child listed under path whose parent is path on
    // top of the walk, the first child topmost, so that the children are
    // done in their order before anything below them on the stack.
    void takeChildren(mivoDagPath* path, int32_t cullMode = 0, int32_t inLayer = 0);

private:
    std::vector<Step> m_steps;
    mivoDagWalk* m_interrupted;
    const mivoDagPath* m_asked = nullptr;
    bool m_taken = false;
};
