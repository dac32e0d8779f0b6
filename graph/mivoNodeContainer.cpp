/*
 * Owns the nodes of one scene and takes it through loading, preparing, saving and unloading. A
 * scene is a script plus a binary companion that the script consumes as it runs; loading reads
 * both whole, runs the script and, on success, evaluates and visits the graph once so that the
 * first frame finds its resources made. Saving goes the other way, building both texts from the
 * graph before it writes them. The container also keeps the lists that nodes enter themselves in,
 * by type, by time and as evaluation roots, and these must stay in step with the nodes that are
 * alive.
 */
#include "graph/mivoNodeContainer.h"

#include "core/mivoBoundingBox.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoRenderLayerNode.h"
#include "render/mivoPassLog.h"
#include "render/mivoRenderer.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <system_error>

// The hook runs first, while the nodes still exist and can be looked at.
mivoNodeContainer::~mivoNodeContainer()
{
    if (s_destroyedHook)
        s_destroyedHook(this);
    clear();
}

void mivoNodeContainer::clear()
{
    m_rootNode = nullptr;
    m_renderLayerHandle = mivoAttributeHandle();
    while (!m_nodes.empty())
    {
        // Taken off the list before it is deleted, so the list never holds a dead node while a
        // destructor runs. Going from the back unloads the newest node first, which the removal
        // functions below count on for their speed.
        mivoDependencyNode* node = m_nodes.back();
        m_nodes.pop_back();
        delete node;
    }
    // Emptied only after the last node is gone, because a node's destructor may still take its
    // entries out of the container's lists.
    m_idMap.clear();
    m_viewRenderers.forget();
    m_renderableTextures.forget();
    m_auxiliaryNodes.forget();
    m_timeDriven.clear();
    m_timeDrivenCounts.clear();
    m_evaluationRoots.clear();
    m_attributesMade = 0;
    m_elementRoomBytes = 0;
}

std::string mivoNodeContainer::binaryPathOf(const std::string& scriptPath)
{
    // Swaps the last two characters: "a/b.pa" becomes "a/b.pb". A path shorter than two characters
    // gives just "pb"; without that test the unsigned subtraction would wrap around.
    return scriptPath.substr(0, scriptPath.size() < 2 ? 0 : scriptPath.size() - 2) + "pb";
}

// Cuts at the last point, then after the last slash: "data/level.one.pa" gives "level.one".
std::string mivoNodeContainer::sceneNameOf(const std::string& scriptPath)
{
    std::string name = scriptPath;
    const size_t point = name.rfind('.');
    if (point != std::string::npos)
        name.erase(point);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return name;
}

// load() does not empty the container itself, so the clear has to come first. A failed load is not
// prepared.
void mivoNodeContainer::loadScene(mivoStatus& status, const std::string& scriptPath)
{
    clear();
    load(status, scriptPath);
    if (status.ok())
        prepare(0);
}

void mivoNodeContainer::load(mivoStatus& status, const std::string& scriptPath)
{
    m_scriptPath = scriptPath;
    m_binaryPath = binaryPathOf(scriptPath);
    m_sceneName = sceneNameOf(scriptPath);

    // Logs only a file that could not be opened, but sets the status to failure for every result
    // other than a full read.
    const auto readWhole =
        [&status](const std::string& path, std::string& into, const mivoFileBound& bound, const char* missing)
    {
        const mivoWholeFile result = stdioReadWholeFile(path, into, bound);
        if (result == mivoWholeFile::notOpened)
            logError(missing + path);
        if (result != mivoWholeFile::read)
            status.set(mivoStatus::kFailure);
        return result == mivoWholeFile::read;
    };
    // The graph keeps every value and curve of the companion: it can be no
    // larger than the graph may grow.
    const uint32_t companionBytes = static_cast<uint32_t>(std::clamp<int64_t>(m_graphBudget, 0, UINT32_MAX));
    const std::string reader = "scene " + m_sceneName;
    std::string text;
    std::string bytes;
    // The companion is not opened when the script could not be read.
    if (!readWhole(m_scriptPath, text, {kMaxScriptBytes, "scene script", reader}, "ascii file doesn't exist: ") ||
        !readWhole(m_binaryPath, bytes, {companionBytes, "scene companion", reader}, "binary file doesn't exist: "))
        return;

    // The cursor is given a bare pointer into `bytes`, so that string must stay alive and
    // unchanged until the script has run.
    mivoBinaryCursor cursor(bytes.data(), bytes.size());
    mivoAsciiScript script(text, &cursor, this);
    mivoStatus scriptStatus;
    script.run(scriptStatus);
    // The outcome is taken from how the script ended. Unread companion bytes are logged, yet the
    // load still counts as a success; only a graph over its budget is refused here.
    switch (script.ending())
    {
    case mivoAsciiScript::Ending::overBudget:
    {
        // Refused whole: nothing of a scene too large to hold is kept.
        const std::string where = " at line " + std::to_string(script.line()) + ", with " + std::to_string(size()) +
                                  " nodes and " + std::to_string(m_attributesMade) + " attributes";
        // Only now that `where` is built: clearing sets the node and attribute counts back to
        // zero.
        clear();
        const int64_t mebibyte = int64_t(1) << 20;
        // A budget of 268435456 bytes is shown as "256 MiB"; one that is no whole number of
        // mebibytes, such as 1500000, is shown in bytes.
        const std::string budget = m_graphBudget % mebibyte == 0 ? std::to_string(m_graphBudget / mebibyte) + " MiB"
                                                                 : std::to_string(m_graphBudget) + " bytes";
        logError("scene " + m_sceneName + " (" + m_scriptPath + ") refused: its graph passes the " + budget +
                 " a scene may hold" + where);
        status.set(mivoStatus::kFailure);
        return;
    }
    case mivoAsciiScript::Ending::endRequested:
        // The program is ending: what was made is only deleted, and the
        // companion's unread rest is no fault of the scene.
        break;
    case mivoAsciiScript::Ending::finished:
        // The companion holds exactly what the script consumes: anything
        // else means some value went to the wrong attribute.
        if (cursor.remaining() != 0)
            logError("binary file " + m_binaryPath + ": " + std::to_string(cursor.remaining()) +
                     " bytes were not read by its script");
        // Told only after the whole script has run, so a node can find those that the script makes
        // after it.
        for (mivoDependencyNode* node : nodes())
            node->sceneLoaded();
        break;
    }
    status.set(mivoStatus::kSuccess);
}

int64_t mivoNodeContainer::graphBytes() const
{
    // An estimate, not a measurement: a fixed price for each node and each attribute, plus the
    // room counted for elements. The cast comes before the multiplication, so the product is
    // formed in 64 bits.
    return static_cast<int64_t>(size()) * mivoLimits::kSceneNodeBytes +
           m_attributesMade * mivoLimits::kSceneAttributeBytes + m_elementRoomBytes;
}

void mivoNodeContainer::prepare(int32_t timeMs)
{
    // Everything is drawn once so that the first frame creates no resources;
    // those draws are thrown away, they are no frame's passes.
    const mivoPassLogPause warmUp;
    // The time is set before the roots are evaluated, so that they see the values of this time.
    setTimeMs(timeMs);
    mivoEngineServices* services = mivoEngineServices::instance();
    // Services and renderer may each be missing; the graph is then still evaluated, without a
    // context being made current.
    mivoRenderer* renderer = services ? services->renderer() : nullptr;
    if (renderer)
    {
        renderer->makeCurrent();
        renderer->beginFrame();
    }
    evaluateRoots();

    // The render layer in use: the manager's current "rlmi" element's
    // first destination, when one is connected.
    mivoAttributeHandle layerPlug;
    int32_t current = 0;
    if (mivoRenderLayerManagerNode::currentLayerPlug(findByName("renderLayerManager", std::string()), current,
                                                     layerPlug))
        m_renderLayerId = current;
    int32_t layerValue = 0;
    int32_t global = 1;
    mivoRenderLayerManagerNode::layerOfPlug(layerPlug, layerValue, global);
    // The layer's own value stands in for the id only during the visit. If the manager's current
    // element is 2 and its layer says 5, the id is 2 here, 5 while the graph is visited and 2
    // again afterwards. The handle is not put back.
    const int32_t previousId = m_renderLayerId;
    const int32_t previousAttribute = m_renderLayerAttribute;
    m_renderLayerId = layerValue;
    m_renderLayerAttribute = global;
    m_renderLayerHandle = layerPlug;

    if (services)
        services->setCurrentView(nullptr);

    // A program asked to end wants no more of the scene prepared than the
    // step under way.
    auto* root = dynamic_cast<mivoDagNode*>(m_rootNode);
    // The cast gives null for a missing root as well as for one that is no DAG node, so one test
    // covers both.
    if (root && root->dagPath() && !mivoEngineServices::isQuitRequested())
    {
        mivoStatus status;
        mivoBoundingBox box;
        // The box itself is dropped; the call is made for what gets evaluated on the way.
        root->boundingBox(status, root->dagPath(), box);
        root->dagPath()->visitAll();
    }

    // An id of -1 means there was none to go back to, and the values just found stay in use.
    if (previousId != -1)
    {
        m_renderLayerId = previousId;
        m_renderLayerAttribute = previousAttribute;
    }
    // Without services, or when their release answers false, the copies of the deformed streams
    // are freed here, so that the lists do not carry over into the first frame.
    if (!services || !services->releaseUnusedResources(renderer))
        mivoMeshNode::releaseSharedStreams();
    if (renderer)
    {
        // Flushed while the renderer's context is still current; the restore ends what makeCurrent
        // began.
        renderer->flush();
        renderer->restoreContext();
    }
}

void mivoNodeContainer::writeConfigLines(std::ostream& script) const
{
    script << "setConfig startTime " << m_startTime << ";\n";
    script << "setConfig endTime " << m_endTime << ";\n";
}

// The order is part of the format. The binary has to receive its values in the order in which the
// script will consume them, and connections come last so that both of their ends exist when the
// script is read back.
void mivoNodeContainer::writeScene(mivoStatus& status, std::ostream& script, std::ostream& binary) const
{
    status.set(mivoStatus::kSuccess);
    writeConfigLines(script);
    if (m_rootNode && m_rootNode->dagPath())
        m_rootNode->dagPath()->serialize(status, script, binary);
    writeParentLines(script);
    writeNonDagNodes(script, binary);
    // Kept apart so that connections that succeed cannot hide an earlier failure; only a failure
    // is carried over.
    mivoStatus connections;
    writeConnections(connections, script);
    if (connections.failed())
        status.set(mivoStatus::kFailure);
}

namespace
{
// The bytes go out as one single item, so a result of 1 means all of them were written. An empty
// string counts as written without a call.
bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    mivoStdioFile* file = stdioOpen(path.c_str(), "wb");
    if (!file)
    {
        logError("cannot write scene file: " + path);
        return false;
    }
    // On disk the file is replaced only when whole; the cause is logged.
    const bool written = bytes.empty() || stdioWrite(bytes.data(), bytes.size(), 1, file) == 1;
    // A failed write is discarded rather than closed, so a partial file does not take the place of
    // the old one. Success needs the close to succeed as well.
    if (!written)
        stdioDiscard(file);
    if (written && stdioClose(file) == 0)
        return true;
    logError("cannot write scene file: " + path);
    return false;
}

void createDirectory(const std::string& path)
{
    // A directory that already exists is no error, and a real failure shows when a file is written
    // into it. Only one level is made at a time, so callers create parents first.
    std::error_code ignored;
    std::filesystem::create_directory(path, ignored);
}
} // namespace

void mivoNodeContainer::save(mivoStatus& status)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    if (!services)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const std::string root = services->cacheRoot();
    const std::string& name = m_sceneName;
    // The root ends in a separator, since names are appended to it directly; that last character
    // is cut off to create the directory itself.
    createDirectory(root.substr(0, root.size() - 1));
    for (const char* folder :
         {"staticShaders", "compiledShaders", "memoryBuffers", "texturesWIN32", "texturesPS3", "sounds"})
        createDirectory(root + folder);
    createDirectory(root + name);
    createDirectory(root + name + "/shaders");
    createDirectory(root + name + "/keys");

    const std::string scriptPath = root + name + "/" + name + ".pa";
    const std::string binaryPath = root + name + "/" + name + ".pb";
    // Both parts are built in memory first, so neither file is opened while the graph is still
    // being walked.
    std::ostringstream script;
    std::ostringstream binary;
    writeScene(status, script, binary);
    // If the script cannot be written, the binary is not attempted.
    const bool written = writeWholeFile(scriptPath, script.str()) && writeWholeFile(binaryPath, binary.str());
    if (!written)
        status.set(mivoStatus::kFailure);
    services->registerCacheFile(scriptPath, 0, 0);
    services->registerCacheFile(binaryPath, 0, 1);
}

void mivoNodeContainer::setTimeMs(int32_t milliseconds)
{
    // Divides as floating point, so 1500 becomes 1.5 and not 1.
    setTime(static_cast<float>(milliseconds) / 1000.0f);
}

void mivoNodeContainer::setTime(float seconds)
{
    for (const mivoAttributeHandle& attribute : m_timeDriven)
    {
        // An attribute with a source gets its value from there; writing the scene time into it
        // would override the connection.
        if (!attribute.source().isNull())
            continue;
        mivoStatus status;
        attribute.setFloat(status, seconds);
        // Setting the value is followed by marking what depends on it, so that the next evaluation
        // computes it anew.
        attribute.propagateDirty();
    }
    m_time = seconds;
}

void mivoNodeContainer::removeEvaluationRoot(mivoAttributeHandle root)
{
    // Takes out one entry at most: a root entered twice stays once, and an unknown one is ignored.
    const auto found = std::find(m_evaluationRoots.begin(), m_evaluationRoots.end(), root);
    if (found != m_evaluationRoots.end())
        m_evaluationRoots.erase(found);
}

void mivoNodeContainer::evaluateRoots()
{
    for (const mivoAttributeHandle& root : m_evaluationRoots)
    {
        // Each root gets its own status, so one that fails does not keep the next from being
        // evaluated.
        mivoStatus ignored;
        root.evaluate(ignored);
    }
}

void mivoNodeContainer::addNodeOfType(int32_t typeId, mivoDependencyNode* node)
{
    m_nodesOfType[typeId].push_back(node);
}

void mivoNodeContainer::removeNodeOfType(int32_t typeId, mivoDependencyNode* node)
{
    const auto list = m_nodesOfType.find(typeId);
    if (list == m_nodesOfType.end())
        return;
    // From the end: a scene is unloaded newest node first, so the node is
    // found at once and unloading costs the same for every node.
    std::vector<mivoDependencyNode*>& nodes = list->second;
    // Among A, B, C and D, taking out C passes D, which is 1 step, then counts C and the move of
    // D, which is 2 more: 3 in all. A node that is not listed costs the whole length.
    const auto found = std::find(nodes.rbegin(), nodes.rend(), node);
    const uint64_t passed = static_cast<uint64_t>(std::distance(nodes.rbegin(), found));
    m_listRemovalSteps += passed;
    if (found == nodes.rend())
        return;
    // The entry itself, and the ones after it that the erase moves down.
    m_listRemovalSteps += 1 + passed;
    // A reverse iterator's base() points one element further on, so stepping once before
    // converting gives the found element itself.
    nodes.erase(std::next(found).base());
}

void mivoNodeContainer::addTimeDrivenAttribute(mivoAttributeHandle attribute)
{
    m_timeDriven.push_back(attribute);
    // The count has to match the handles in the list, since removal uses it to know when it has
    // found them all.
    ++m_timeDrivenCounts[attribute.node()];
}

void mivoNodeContainer::removeTimeDrivenAttributes(const mivoDependencyNode* node)
{
    // A node without time-driven attributes costs only this lookup.
    const auto counted = m_timeDrivenCounts.find(node);
    if (counted == m_timeDrivenCounts.end())
        return;
    // The newest handles are at the end, where an unloading scene finds them
    // all; only handles left elsewhere need the whole list looked through.
    size_t left = counted->second;
    m_timeDrivenCounts.erase(counted);
    while (left > 0 && !m_timeDriven.empty() && m_timeDriven.back().node() == node)
    {
        m_timeDriven.pop_back();
        --left;
        ++m_listRemovalSteps;
    }
    // With handles A, B, A and node A leaving, the last one is popped, B stops the loop with one
    // left, and the two remaining handles are searched: 3 steps in all.
    if (left > 0)
    {
        m_listRemovalSteps += m_timeDriven.size();
        std::erase_if(m_timeDriven, [node](const mivoAttributeHandle& attribute) { return attribute.node() == node; });
    }
}

mivoDependencyNode* mivoNodeContainer::firstPerspectiveCamera()
{
    for (mivoDependencyNode* node : nodesOfType(kMivoCameraNodeId))
    {
        // The list can hold nodes whose own type is a different one, because a base class
        // registers its type as well; those are passed over.
        if (node->typeId() != kMivoCameraNodeId)
            continue;
        const mivoAttributeHandle orthographic = node->findAttribute("o");
        // Starts at 1, so a camera without the attribute, or one whose read leaves the value
        // alone, is not taken for a perspective camera.
        int32_t value = 1;
        mivoStatus status;
        if (!orthographic.isNull())
            orthographic.getInt(status, value);
        if (value == 0)
            return node;
    }
    return nullptr;
}
