#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNodes.h"
#include "graph/mivoLimits.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// One scene: owns its nodes, knows them by id, name and type, keeps its time
// and the attributes that follow it, the attributes evaluated every frame and
// the render-layer choice of the moment. It loads from a scene script (".pa")
// and its binary companion (".pb") and writes itself back into the cache
// folders. Nodes made with the container join its per-type lists by
// themselves; add() hands their ownership to it. Main thread only.
class mivoNodeContainer : public mivoDependencyNodes
{
public:
    mivoNodeContainer() = default;
    // Runs the destroyed hook (the scene's controller callbacks go) and
    // deletes every node.
    ~mivoNodeContainer() override;

    // Called with every container as its destructor starts, before its nodes
    // go: the application's controllers manager installs itself here to
    // delete the controller callbacks bound in the scene. One per process;
    // null for none.
    using DestroyedHook = void (*)(mivoNodeContainer* scene);
    static void setDestroyedHook(DestroyedHook hook) { s_destroyedHook = hook; }

    // Deletes every node, the last made first, and forgets the root, the
    // render-layer plug, the auxiliary lists, the time-driven attributes and
    // the evaluation roots.
    void clear();

    // The largest script a scene may have: at about a hundred bytes a node,
    // room for more nodes than a scene's graph may hold (kMaxValueBytes /
    // kSceneNodeBytes, some 350,000).
    static constexpr uint32_t kMaxScriptBytes = uint32_t(64) << 20;

    // clear, load, then prepare at time 0.
    void loadScene(mivoStatus& status, const std::string& scriptPath);
    // Reads the script and its companion whole and runs the script; fails
    // when either file cannot be read or passes its bound (kMaxScriptBytes,
    // and the graph budget for the companion, each refused unread with an
    // error naming the file and the scene), and when the scene's graph passes
    // its budget, which keeps nothing and logs one error naming the scene. A
    // run stopped because the program was asked to end succeeds, keeping
    // what it made, without an error. A script run to its end has every
    // node's sceneLoaded called, in the order the nodes were added.
    void load(mivoStatus& status, const std::string& scriptPath);
    // Sets the time, evaluates the roots and draws the whole scene once
    // unculled so that every resource exists before the first frame. Once
    // the program has been asked to end it stops at its next node (and
    // compiles no further program), leaving the rest unprepared.
    void prepare(int32_t timeMs);
    // Writes the scene as <cache root><name>/<name>.pa and .pb.
    void save(mivoStatus& status);
    // The two setConfig lines.
    void writeConfigLines(std::ostream& script) const;
    // The whole scene as script lines and companion bytes, in the order save
    // writes them.
    void writeScene(mivoStatus& status, std::ostream& script, std::ostream& binary) const;

    // Scene time; unconnected time-driven attributes follow it.
    void setTimeMs(int32_t milliseconds);
    void setTime(float seconds);
    float time() const { return m_time; }

    const std::string& scriptPath() const { return m_scriptPath; }
    const std::string& binaryPath() const { return m_binaryPath; }
    const std::string& sceneName() const { return m_sceneName; }
    int32_t startTime() const { return m_startTime; }
    void setStartTime(int32_t time) { m_startTime = time; }
    int32_t endTime() const { return m_endTime; }
    void setEndTime(int32_t time) { m_endTime = time; }
    // The companion of a script path: the path less its last two characters, then "pb".
    static std::string binaryPathOf(const std::string& scriptPath);
    // The file name without folder ("/") and extension.
    static std::string sceneNameOf(const std::string& scriptPath);

    // Attributes the application evaluates once per frame.
    void addEvaluationRoot(mivoAttributeHandle root) { m_evaluationRoots.push_back(root); }
    void removeEvaluationRoot(mivoAttributeHandle root);
    void evaluateRoots();
    const std::vector<mivoAttributeHandle>& evaluationRoots() const { return m_evaluationRoots; }

    // The per-type lists: a node is in the list of every id of its type chain.
    void addNodeOfType(int32_t typeId, mivoDependencyNode* node);
    void removeNodeOfType(int32_t typeId, mivoDependencyNode* node);
    // The list for a type id, made empty when the type has none.
    std::vector<mivoDependencyNode*>& nodesOfType(int32_t typeId) { return m_nodesOfType[typeId]; }

    // List entries looked at or moved as nodes leave the per-type and
    // time-driven lists, counted since the container was made: a scene
    // unloading newest node first spends a few on each node, however many
    // it holds.
    uint64_t listRemovalSteps() const { return m_listRemovalSteps; }

    // --- What the scene's graph holds, estimated as it is built (see
    // kSceneNodeBytes in graph/mivoLimits.h): its nodes, the attributes
    // made for them (static and dynamic ones, array elements, compound
    // children; the attribute factory counts each as it makes it) and the
    // room reserved for array elements, counted since the container was
    // made or last cleared. A script whose scene passes the budget is
    // refused whole (load).
    void countAttribute() { ++m_attributesMade; }
    void countElementRoom(int64_t bytes) { m_elementRoomBytes += bytes; }
    int64_t attributesMade() const { return m_attributesMade; }
    int64_t graphBytes() const;
    bool withinGraphBudget() const { return graphBytes() <= m_graphBudget; }
    // kMaxValueBytes unless set: the player keeps it, tests set less so
    // that a scene past its budget stays small.
    int64_t graphBudget() const { return m_graphBudget; }
    void setGraphBudget(int64_t bytes) { m_graphBudget = bytes; }

    void addTimeDrivenAttribute(mivoAttributeHandle attribute);
    // Drops every time-driven attribute of the node.
    void removeTimeDrivenAttributes(const mivoDependencyNode* node);
    const std::vector<mivoAttributeHandle>& timeDrivenAttributes() const { return m_timeDriven; }

    // Lists the pipeline fills as it makes nodes (not owning them): the
    // nodes that render a view in pass 0, the nodes that render into a
    // texture of the pool (renderable, tree and deformation textures) and one
    // further list of the pipeline's own use.
    mivoDependencyNodes& viewRenderers() { return m_viewRenderers; }
    mivoDependencyNodes& renderableTextures() { return m_renderableTextures; }
    mivoDependencyNodes& auxiliaryNodes() { return m_auxiliaryNodes; }

    // The render layer drawing compares against: its id and its global flag.
    int32_t renderLayerId() const { return m_renderLayerId; }
    void setRenderLayerId(int32_t id) { m_renderLayerId = id; }
    int32_t renderLayerAttribute() const { return m_renderLayerAttribute; }
    void setRenderLayerAttribute(int32_t global) { m_renderLayerAttribute = global; }
    mivoAttributeHandle renderLayerHandle() const { return m_renderLayerHandle; }
    void setRenderLayerHandle(mivoAttributeHandle layer) { m_renderLayerHandle = layer; }

    // A hook the window's frame calls on the current scene.
    void beginFrame(int32_t) {}
    // The first camera whose "o" (orthographic) is 0, or null.
    mivoDependencyNode* firstPerspectiveCamera();

private:
    class AuxiliaryList : public mivoDependencyNodes
    {
    public:
        void forget()
        {
            m_nodes.clear();
            m_idMap.clear();
            m_rootNode = nullptr;
        }
    };

    std::vector<mivoAttributeHandle> m_evaluationRoots;
    std::map<int32_t, std::vector<mivoDependencyNode*>> m_nodesOfType;
    float m_time = 0.0f;
    std::string m_scriptPath;
    std::string m_binaryPath;
    std::string m_sceneName;
    int32_t m_startTime = 0;
    int32_t m_endTime = 0;
    std::vector<mivoAttributeHandle> m_timeDriven;
    // How many handles of the list each node has.
    std::unordered_map<const mivoDependencyNode*, size_t> m_timeDrivenCounts;
    uint64_t m_listRemovalSteps = 0;
    int64_t m_attributesMade = 0;
    int64_t m_elementRoomBytes = 0;
    int64_t m_graphBudget = mivoLimits::kMaxValueBytes;
    AuxiliaryList m_viewRenderers;
    AuxiliaryList m_renderableTextures;
    AuxiliaryList m_auxiliaryNodes;
    mivoAttributeHandle m_renderLayerHandle;
    int32_t m_renderLayerAttribute = 0;
    int32_t m_renderLayerId = 0;
    static inline DestroyedHook s_destroyedHook = nullptr;
};
