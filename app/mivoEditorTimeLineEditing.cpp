// The timeline's editing operations, used by the authoring side.

#include "app/mivoEditorTimeLine.h"
#include "app/mivoSceneSeam.h"

#include <iterator>

namespace
{
using Entries = std::list<mivoEditorTimeLineNode>;

// Where a time falls in the list, for placing an entry there.
enum class Where
{
    empty,
    beforeFirst,
    afterLast,
    beforeEntry, // before `entry`, after whatever precedes it
    insideEntry
};

// The entry can be dereferenced for beforeFirst, beforeEntry and insideEntry; for empty and
// afterLast it is end(). List insertions leave it valid, but erasing the entry it points to does
// not.
struct Place
{
    Where where;
    // The entry containing the time, or the first entry after it (end() when none).
    Entries::iterator entry;
};

// A start point lies inside an entry when start <= t < end, an end point when
// start < t <= end; an entry starting at or after t is the next one.
Place classify(Entries& entries, int32_t t, bool endPoint)
{
    if (entries.empty())
        return {Where::empty, entries.end()};
    // A time exactly on an entry's start counts as before that entry, here and in the loop. So
    // insideEntry means that part of the entry lies before the time, and cutting there leaves a
    // head that is not empty.
    if (t <= entries.front().start)
        return {Where::beforeFirst, entries.begin()};
    if (t >= entries.back().end)
        return {Where::afterLast, entries.end()};
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        // This also catches a time in a gap: with entries [0, 100) and [200, 300), time 150 gives
        // beforeEntry with the second one.
        if (it->start >= t)
            return {Where::beforeEntry, it};
        const bool inside = endPoint ? it->start < t && t <= it->end : it->start <= t && t < it->end;
        if (inside)
            return {Where::insideEntry, it};
    }
    return {Where::afterLast, entries.end()};
}

int32_t clampToInt(int64_t value)
{
    // Sums and differences of a few 32-bit times are exact in a double, so only the int range
    // limits the result: 2147483600 + 100 is held at 2147483647.
    return truncateToInt(static_cast<double>(value));
}

// The entry now starts at t; the scene time it shows there moves on by the
// milliseconds cut off.
void trimStart(mivoEditorTimeLineNode& entry, int32_t t)
{
    // The offset has to be worked out first, as it needs the old start. The cast on the first
    // operand makes the whole sum 64-bit.
    entry.offset = clampToInt(static_cast<int64_t>(entry.offset) + t - entry.start);
    entry.start = t;
}

void moveLater(Entries::iterator from, Entries::iterator to, int64_t by)
{
    for (; from != to; ++from)
    {
        from->start = clampToInt(from->start + by);
        from->end = clampToInt(from->end + by);
    }
}

// The scene time an entry shows at timeline time t, passed through frames of
// the timeline's rate.
int32_t frameSceneTime(const mivoEditorTimeLineNode& entry, int32_t t, int32_t rate)
{
    const float sceneTime =
        entry.speed * static_cast<float>(static_cast<int64_t>(t) - entry.start) + static_cast<float>(entry.offset);
    const float frame = 1000.0f / static_cast<float>(rate);
    // The frame count stays fractional, so the time is not snapped to a frame. At speed 2, 40 ms
    // into an entry with offset 500, the scene time is 580; at rate 25 that is 14.5 frames of 40
    // ms, which give 580 again.
    const float frames = sceneTime / frame;
    return truncateToInt(frames * frame);
}

// The second part of an entry split at t, placed from `at` on.
mivoEditorTimeLineNode splitTail(const mivoEditorTimeLineNode& entry, int32_t t, int32_t at, int32_t rate)
{
    // The copy keeps speed, scene and camera. The entry must still have its old end here, so
    // callers shorten it afterwards: [0, 100) split at 40 and placed from 60 gives a tail [60,
    // 120).
    mivoEditorTimeLineNode tail = entry;
    tail.start = at;
    tail.end = clampToInt(static_cast<int64_t>(at) + entry.end - t);
    tail.offset = frameSceneTime(entry, t, rate);
    return tail;
}

mivoEditorTimeLineNode makeEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                                 mivoDependencyNode* camera)
{
    mivoEditorTimeLineNode entry;
    entry.start = start;
    entry.offset = offset;
    entry.end = end;
    entry.speed = speed;
    entry.scene = scene;
    entry.camera = camera;
    return entry;
}
} // namespace

void mivoEditorTimeLine::placeEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                                    mivoDependencyNode* camera)
{
    // Entries wholly inside the span go first, before any position is taken, since erasing them
    // later could leave a Place pointing at a removed entry. In an ordered list without overlaps,
    // only the entries holding the span's two ends are then left to trim. The parameter hides the
    // list's end(), hence this->end().
    for (auto it = begin(); it != this->end();)
        it = it->start >= start && it->end <= end ? eraseEntry(it) : std::next(it);

    const Place a = classify(*this, start, false);
    const Place c = classify(*this, end, true);
    const bool nothingBeforeA = a.where == Where::empty || a.where == Where::beforeFirst;
    const mivoEditorTimeLineNode entry = makeEntry(start, offset, end, speed, scene, camera);
    iterator added;
    if (a.where != Where::insideEntry && c.where != Where::insideEntry)
    {
        added = insert(a.entry, entry);
    }
    else if (a.where != Where::insideEntry)
    {
        added = insert(nothingBeforeA ? begin() : c.entry, entry);
        // Only the span's end cuts an entry: placing [50, 150) over [100, 200) leaves [150, 200)
        // of the old one.
        trimStart(*c.entry, end);
    }
    else if (c.where != Where::insideEntry)
    {
        added = insert(c.entry, entry);
        // Only the span's start cuts an entry: placing [50, 150) over [0, 100) leaves [0, 50) of
        // the old one.
        a.entry->end = start;
    }
    else if (a.entry != c.entry)
    {
        added = insert(c.entry, entry);
        a.entry->end = start;
        trimStart(*c.entry, end);
    }
    else
    {
        // Both ends fall in the same entry, so it is needed twice. Placing [40, 60) into [0, 100)
        // puts a copy [0, 40) and the new entry before the existing node, which becomes the tail
        // [60, 100).
        mivoEditorTimeLineNode head = *a.entry;
        head.end = start;
        insert(a.entry, head);
        added = insert(a.entry, entry);
        trimStart(*a.entry, end);
    }
    // The end is raised while the new entry is still in the list; an entry without a scene is
    // taken out only after that.
    raiseEndToLastEntry();
    if (!scene)
        eraseEntry(added);
}

void mivoEditorTimeLine::insertEntry(int32_t start, int32_t offset, int32_t end, float speed, mivoNodeContainer* scene,
                                     mivoDependencyNode* camera)
{
    // Nothing lies after the start here, so nothing has to move and placing is enough.
    if (empty() || start >= back().end)
    {
        placeEntry(start, offset, end, speed, scene, camera);
        return;
    }
    const mivoEditorTimeLineNode entry = makeEntry(start, offset, end, speed, scene, camera);
    iterator added = this->end();
    iterator following = this->end();
    if (start < front().start)
    {
        following = begin();
        added = insert(following, entry);
    }
    else
    {
        for (auto it = begin(); it != this->end(); ++it)
        {
            if (it->start < start && start < it->end)
            {
                // The tail is built at its final time, so the entries to move begin after it;
                // moving it too would shift it twice. Inserting [40, 60) into [0, 100) gives [0,
                // 40), [40, 60) and [60, 120), and later entries move by 20.
                const mivoEditorTimeLineNode tail = splitTail(*it, start, end, m_rate);
                it->end = start;
                added = insert(std::next(it), entry);
                following = std::next(insert(std::next(added), tail));
                break;
            }
            if (it->start == start)
            {
                following = it;
                added = insert(it, entry);
                break;
            }
            const auto next = std::next(it);
            // The start lies in a gap. What follows moves by the full length even if the gap had
            // room: inserting [120, 150) between [0, 100) and [200, 300) moves the latter to [230,
            // 330).
            if (next != this->end() && it->end <= start && start < next->start)
            {
                following = next;
                added = insert(next, entry);
                break;
            }
        }
        // No position matched, which takes entries out of order or overlapping. The entry goes
        // last, and nothing moves because following is still end().
        if (added == this->end())
            added = insert(this->end(), entry);
    }
    moveLater(following, this->end(), static_cast<int64_t>(end) - start);
    raiseEndToLastEntry();
    if (!scene)
        eraseEntry(added);
}

void mivoEditorTimeLine::insertTimeLine(int32_t at, const mivoEditorTimeLine& other)
{
    if (other.empty())
        return;
    // Copied first: the other timeline may be this one.
    const std::vector<mivoEditorTimeLineNode> copies(other.begin(), other.end());
    // The last copy's end marks where the inserted block ends, so the other timeline's last entry
    // has to be its latest one.
    const int32_t otherEnd = copies.back().end;
    if (empty() || at >= back().end)
    {
        insert(this->end(), copies.begin(), copies.end());
        raiseEndToLastEntry();
        return;
    }
    iterator following = this->end();
    if (at < front().start)
    {
        following = begin();
        insert(following, copies.begin(), copies.end());
    }
    else
    {
        for (auto it = begin(); it != this->end(); ++it)
        {
            if (it->start < at && at < it->end)
            {
                // As in insertEntry, the tail is already at its final time and only what comes
                // after it moves. With a block from 40 to 70 put into [0, 100), the tail is [70,
                // 130) and later entries move by 30.
                const mivoEditorTimeLineNode tail = splitTail(*it, at, otherEnd, m_rate);
                it->end = at;
                const iterator tailAt = insert(std::next(it), tail);
                insert(tailAt, copies.begin(), copies.end());
                following = std::next(tailAt);
                break;
            }
            if (it->start == at)
            {
                following = it;
                insert(it, copies.begin(), copies.end());
                break;
            }
            const auto next = std::next(it);
            if (next != this->end() && it->end <= at && at < next->start)
            {
                following = next;
                insert(next, copies.begin(), copies.end());
                break;
            }
        }
    }
    moveLater(following, this->end(), static_cast<int64_t>(otherEnd) - at);
    raiseEndToLastEntry();
}

void mivoEditorTimeLine::removeSpan(int32_t from, int32_t to)
{
    for (mivoEditorTimeLineNode& entry : *this)
    {
        // Entries that start before `to` stay untouched, even inside the span, so it should be
        // empty beforehand or the moved entries overlap them. Removing 100 to 150 takes [150, 200)
        // to [100, 150). timeLineEnd does not change.
        if (entry.start >= to)
        {
            entry.start = clampToInt(static_cast<int64_t>(entry.start) - to + from);
            entry.end = clampToInt(static_cast<int64_t>(entry.end) - to + from);
        }
    }
}

void mivoEditorTimeLine::assign(const mivoEditorTimeLine& other)
{
    // Without this check, assigning a timeline to itself would erase the entries before they are
    // copied.
    if (&other == this)
        return;
    while (!empty())
        eraseEntry(begin());
    insert(this->end(), other.begin(), other.end());
    // Name, rate, loop and clock remain this timeline's own.
    timeLineAt = other.timeLineAt;
    timeLineEnd = other.timeLineEnd;
}

void mivoEditorTimeLine::playWholeScene(mivoNodeContainer* scene, mivoDependencyNode* camera, float speed)
{
    while (!empty())
        eraseEntry(begin());
    const mivoSceneSeam& scenes = mivoSceneSeam::instance();
    const double frame = 1000.0 / m_rate;
    const auto onFrame = [frame](int32_t ms) { return truncateToInt(static_cast<float>(ms / frame) * frame); };
    // Without a scene both times are 0, which leads to an entry of no length and a timeLineEnd of
    // 0.
    const int32_t first = onFrame(scene ? scenes.startTime(scene) : 0);
    const int32_t last = onFrame(scene ? scenes.endTime(scene) : 0);
    // Speed is scene time per timeline time, so a scene from 1000 to 5000 at speed 2 takes 2000 ms
    // and becomes the entry [0, 2000) with offset 1000.
    const float duration = static_cast<float>(static_cast<int64_t>(last) - first) / speed;
    const int32_t length = truncateToInt(static_cast<float>(duration / frame) * frame);
    addEntry(0, first, length, speed, scene, camera);
    // addEntry only lets the end grow, so it is set here to come down as well, for example from
    // the default 60000 to 2000.
    timeLineEnd = length;
}
