/*
 * Keeps the walk in progress in one pointer; a nested walk saves it and puts it back, so walks
 * must end in reverse order.
 */
#include "graph/mivoDagWalk.h"

#include "graph/mivoDagPath.h"

namespace
{
mivoDagWalk* s_current = nullptr;
} // namespace

mivoDagWalk::mivoDagWalk() : m_interrupted(s_current)
{
    s_current = this;
}

mivoDagWalk::~mivoDagWalk()
{
    s_current = m_interrupted;
}

mivoDagWalk* mivoDagWalk::askedFor(const mivoDagPath* path)
{
    mivoDagWalk* walk = s_current;
    if (walk == nullptr || walk->m_asked == nullptr || walk->m_asked != path)
        return nullptr;
    walk->m_asked = nullptr;
    return walk;
}

void mivoDagWalk::takeChildren(mivoDagPath* path, int32_t cullMode, int32_t inLayer)
{
    // Set even for a path without children, so ask still reports that the operation handed over.
    m_taken = true;
    const std::vector<mivoDagPath*>& children = path->children()->paths();
    for (size_t i = children.size(); i-- > 0;)
    {
        if (children[i]->parent() == path)
            m_steps.push_back({children[i], cullMode, inLayer, 0});
    }
}
