#pragma once

#include "core/mivoBoundingBox.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"

#include <iosfwd>
#include <vector>

class mivoCallback;

// The base of every node with a place in the scene hierarchy. A node can
// appear at several places at once (instancing): each appearance is one of
// its paths, and the node owns them. Attributes:
//   "m"    local matrix (made by subclasses such as the transform)
//   "wm"   world matrix per instance: element i = "m" x "pm" element i
//   "pm"   parent world matrix per instance, pushed in by the parent
//   "pvis" 0 hides the node and everything below it from culled drawing
//   "iog"  instance object groups, children "og"
//   "rlio" render-layer membership, children "rli" (layer id) and "rlr"
// Script types "dagNode", "locator", "mivoNativeMesh", "mivoMetaObject".
class mivoDagNode : public mivoDependencyNode
{
public:
    mivoDagNode(const std::string& name, mivoNodeContainer* container);
    // Removes every path of the node and, below them, the paths of its
    // descendants' instances.
    ~mivoDagNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Computes the "wm" elements and pushes each into the children's "pm".
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    // Also renames the first path and everything below it.
    void setName(const std::string& name) override;
    // The full name of the first path's parent; empty without one.
    std::string pathName() const override;
    mivoDagPath* dagPath() const override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    // True when a connected "rlio" element holds the layer id in "rli".
    bool isInRenderLayer(int32_t layerId) const override;

    // --- Drawing. Overrides run on the main thread while a view renders.

    // Visits the paths listed under path, in order. The base versions of
    // these, of boundingBox and of collectMeshes hand the children to the
    // walk that asks (mivoDagWalk), so that depth costs no stack; an override
    // that does its own thing needs nothing of that.
    virtual void visitChildren(mivoDagPath* path, int cullMode, int inLayer);
    virtual void visitChildrenAll(mivoDagPath* path);
    // Fills path's box (and the boxes below it) and copies it to box: the
    // union of the children's boxes; empty when "pvis" is 0 or nothing below
    // is visible; unbounded when anything below is. Overrides give a node a
    // box of its own, start with the same "pvis" test and do not call this
    // version; a type whose box joins its children's overrides joinChildBoxes
    // instead. Once the program is asked to end, the walk asks no further
    // node: the boxes it has not reached keep what they held.
    virtual void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box);
    // Draws the instance at path; the base draws nothing.
    virtual void draw(mivoDagPath* path);
    // Drawing without culling, used once when a scene is prepared.
    virtual void drawUnculled(mivoDagPath* path);
    // Appends the meshes below path and their paths; mesh nodes append themselves.
    virtual void collectMeshes(mivoDagPath* path, std::vector<mivoMesh*>& meshes, std::vector<mivoDagPath*>& paths);

    // --- Hierarchy.

    // Attaches the node under parentPath (null: as a root path) and instances
    // everything below its first path under the new path. Attaching under a
    // parent it already has changes nothing; attaching under one of its own
    // paths or anything below them is refused (logged, failure).
    void addParent(mivoStatus& status, mivoDagPath* parentPath);
    // Detaches the instance under parentPath (null: the root path). A forced
    // removal, or one of several instances, deletes the path and the
    // instances below it; the last instance otherwise stays as a root path.
    void removeParent(mivoStatus& status, mivoDagPath* parentPath, bool force);
    const mivoDagPaths& dagPaths() const { return m_paths; }

    // This node when of the type, then the same below its first path.
    void collectDescendantsOfType(std::vector<mivoDagNode*>& nodes, int32_t typeId);
    // "PA id parentPath" for every instance after the first.
    void writeParentLines(std::ostream& script) const;

    // The node's box in its own space (a point at the origin unless the
    // node type sets one); a mesh attribute's reader sets its node's.
    const mivoBoundingBox& ownBox() const { return m_ownBox; }
    void setOwnBox(const mivoBoundingBox& box) { m_ownBox = box; }

    static inline mivoAttributeBlueprint* s_m = nullptr;
    static inline mivoAttributeBlueprint* s_wm = nullptr;
    static inline mivoAttributeBlueprint* s_pm = nullptr;
    static inline mivoAttributeBlueprint* s_pvis = nullptr;
    static inline mivoAttributeBlueprint* s_iog = nullptr;
    static inline mivoAttributeBlueprint* s_og = nullptr;
    static inline mivoAttributeBlueprint* s_rlio = nullptr;
    static inline mivoAttributeBlueprint* s_rli = nullptr;
    static inline mivoAttributeBlueprint* s_rlr = nullptr;

protected:
    // The path whose "wm" element an instance's compute fills, or null.
    mivoDagPath* pathOfInstance(int32_t instance) const;
    // The "pvis" step every box starts with: for a hidden node the box at
    // path and box become empty and the answer is true.
    bool isHiddenBox(mivoDagPath* path, mivoBoundingBox& box) const;
    // Fills path's box from the boxes already filled in its children (the
    // base: their union). Called by the box walk once the children are done.
    virtual void joinChildBoxes(mivoDagPath* path);

private:
    // Numbers the paths by position and keeps each one's "wm" and "pm"
    // elements at its number.
    void renumberPaths();
    // Makes the instance at path take its parent's world matrix afresh (the
    // identity for a root path) on its next world-matrix read.
    void requestParentWorldMatrix(mivoDagPath* path);
    bool isInOwnSubtree(const mivoDagPath* path) const;
    // addParent for this node alone: the new (or reused root) path, or null
    // when refused (underOwnInstance, logged) or already under parentPath.
    mivoDagPath* attachUnder(mivoStatus& status, mivoDagPath* parentPath, bool underOwnInstance);
    // removeParent for this node alone: takes the instance under parentPath
    // out of its parent's list; returns it when it is to be deleted (after
    // the instances below it), null when there is none or it stays as a
    // root path. When parentPath itself goes (parentGoes), its list is left
    // as it is, to be emptied at once after the last child.
    mivoDagPath* detachFrom(mivoDagPath* parentPath, bool force, bool parentGoes);
    void deletePath(mivoDagPath* path);
    static void onLocalMatrixDirtied(mivoAttributeHandle attribute, void* userData);

    mivoDagPaths m_paths;
    mivoBoundingBox m_ownBox;
    static inline mivoCallback* s_localMatrixCallback = nullptr;
};
