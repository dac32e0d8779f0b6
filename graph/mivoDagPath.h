#pragma once

#include "core/mivoBoundingBox.h"
#include "core/mivoMatrix.h"
#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class mivoDagNode;
class mivoDagPaths;

// One appearance of a DAG node in the scene hierarchy: a node of the tree of
// instances with its full name ("|world|car|wheel"), a cached world matrix
// and the world-space box of everything below it. Owned by its node's path
// list; the children list does not own the child paths.
//
// A dirty path's descendants are all dirty: invalidation walks down the tree
// and stops at a dirty path, recomputation walks up it. Every walk along the
// tree keeps its own stack, so hierarchies of any depth cost the same per
// path; a full name is built only when it is asked for.
class mivoDagPath
{
public:
    explicit mivoDagPath(mivoDagNode* node);
    // Leaves listed child paths behind as root paths (logged: their owners
    // should have detached them).
    ~mivoDagPath();

    mivoDagPath(const mivoDagPath&) = delete;
    mivoDagPath& operator=(const mivoDagPath&) = delete;

    mivoDagNode* node() const { return m_node; }
    void setNode(mivoDagNode* node) { m_node = node; }
    mivoDagPath* parent() const { return m_parent; }
    // Null makes it a root path. Renames this path and every path below it.
    void setParent(mivoDagPath* parent);
    // Drops the parent without renaming anything: for a path already taken
    // out of its parent's children list and about to be deleted, so that its
    // deletion does not look for it in that list again.
    void forgetParent() { m_parent = nullptr; }
    mivoDagPaths* children() const { return m_children; }
    // The index of this path in its node's path list.
    int32_t instanceNumber() const { return m_instanceNumber; }
    void setInstanceNumber(int32_t number) { m_instanceNumber = number; }

    // The full name, made on first use after a change above the path.
    const std::string& pathName() const;
    // The parent's full name, empty for a root path.
    std::string parentPathName() const;
    // "|" and the node's name.
    std::string nodePathSegment() const;
    // Forgets the full names of this path and every path below it; each is
    // made anew when next asked for (after a rename or a move).
    void forgetPathNames();

    // The world matrix of this instance, brought up to date first along the
    // dirty chain from the root.
    const mivoMatrix& worldMatrix();
    // The parent's up-to-date world matrix; the identity for a root path.
    const mivoMatrix& parentWorldMatrix();
    // Marks this path and everything below it for recomputation.
    void invalidateWorldMatrix();
    bool isWorldMatrixDirty() const { return m_worldMatrixDirty != 0; }
    // The node's "wm" element of this instance; null until the path is attached.
    mivoAttributeHandle worldMatrixHandle() const { return m_worldMatrixHandle; }
    void setWorldMatrixHandle(mivoAttributeHandle handle) { m_worldMatrixHandle = handle; }

    // World-space box of the node and everything below this path; the
    // nodes' boundingBox fills it.
    mivoBoundingBox& boundingBox() { return m_boundingBox; }
    const mivoBoundingBox& boundingBox() const { return m_boundingBox; }

    // This path or the first below it (depth first) with that name; null when none.
    mivoDagPath* findByPathName(const std::string& name);
    // Takes the first path below this one with that name out of its parent's
    // children list; null when none. The path is not deleted.
    mivoDagPath* removeDescendant(const std::string& name);

    // The culled draw traversal against the window's current view: cullMode
    // 2 tests the box, 1 draws without testing (an ancestor was inside); a
    // path outside the view or with an empty box prunes its subtree. Children
    // are visited before the node draws; inLayer 0 asks the node whether it
    // is in the current render layer, 1 puts the whole subtree in it.
    void visit(int cullMode, int inLayer);
    // Visits and draws everything below, then the node, with no test; stops
    // at the next node once the program has been asked to end.
    void visitAll();

    // Instance 0 only: the node's create block, then every child path's.
    void serialize(mivoStatus& status, std::ostream& script, std::ostream& binary);

    // The number of paths of the node; instanced when more than one.
    int32_t instanceCount() const;
    bool isInstanced() const { return instanceCount() > 1; }

private:
    // Reads the node's "wm" element of this instance into the cache.
    void readWorldMatrix();
    // The step of a culled visit that decides about this path: false when
    // it is pruned; else cullMode and inLayer become what its children get.
    bool enterVisit(int32_t& cullMode, int32_t& inLayer) const;
    void drawVisited();

    mivoMatrix m_worldMatrix;
    mivoDagPath* m_parent = nullptr;
    mivoDagNode* m_node;
    mutable std::string m_pathName;
    mutable bool m_pathNameKnown = false;
    mivoDagPaths* m_children;
    uint8_t m_worldMatrixDirty = 1;
    int32_t m_instanceNumber = -1;
    mivoBoundingBox m_boundingBox;
    mivoAttributeHandle m_worldMatrixHandle;
};

// An ordered list of paths, in insertion order; for a node's own list the
// index is the instance number. It does not own the paths.
class mivoDagPaths
{
public:
    mivoDagPaths() = default;
    virtual ~mivoDagPaths() = default;

    mivoDagPaths(const mivoDagPaths&) = delete;
    mivoDagPaths& operator=(const mivoDagPaths&) = delete;

    const std::vector<mivoDagPath*>& paths() const { return m_paths; }
    size_t size() const { return m_paths.size(); }
    bool empty() const { return m_paths.empty(); }
    mivoDagPath* operator[](size_t index) const { return m_paths[index]; }

    // Appends the path and renames it.
    void add(mivoDagPath* path);
    // Inserts before index (at the end when it equals the size) without
    // renaming; fails for a greater index.
    mivoStatus insertAt(mivoDagPath* path, size_t index);
    // Takes this very path out of the list; false when it is not listed.
    // Looks from the end: paths mostly go in the reverse order they came.
    bool remove(const mivoDagPath* path);
    // Erases the path at a position.
    void eraseAt(size_t index);
    // Empties the list at once: for the children of a path that goes, each
    // already detached from it.
    void clear();

    // List entries looked at or moved as paths leave lists, counted since the
    // program started (main thread only): a scene unloading newest node
    // first, or a parent going before its many children, spends a few on
    // each path, however many siblings it has.
    static uint64_t removalSteps() { return s_removalSteps; }

    // The first path with that name in or below the listed paths.
    mivoDagPath* findByPathName(const std::string& name) const;
    // A listed path with that name, else the first one below them, taken out
    // of its parent's list and returned (not deleted); null when none.
    mivoDagPath* removeByPathName(const std::string& name);

    void serialize(mivoStatus& status, std::ostream& script, std::ostream& binary) const;
    // Gives each listed path its index as its instance number.
    void renumberInstances() const;

private:
    std::vector<mivoDagPath*> m_paths;
    static inline uint64_t s_removalSteps = 0;
};
