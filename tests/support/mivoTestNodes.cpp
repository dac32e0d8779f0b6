/*
 * Provides small graph nodes with simple, known arithmetic, and a recorder that turns attribute
 * callbacks into text. A node type's initializeAttributes creates its blueprints, adds them and
 * then declares which input affects which output, so it must have run before a compute can
 * recognise anything. Apart from the failing node, compute finds the output by comparing blueprint
 * pointers, reads the inputs through handles on the same node, writes the result, and leaves
 * attributes it does not know to its base class. The recorder hands itself over as the callbacks'
 * user pointer, and its static callbacks cast that back to reach the one list of events.
 */
#include "tests/support/mivoTestNodes.h"

#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"

void registerTestNodeTypeNames(mivoPreviewPipeline& pipeline)
{
    pipeline.setNodeTypeName(kMivoTestBaseNodeId, "testBase");
    pipeline.setNodeTypeName(kMivoTestDerivedNodeId, "testDerived");
    pipeline.setNodeTypeName(kMivoCountingNodeId, "countingNode");
    pipeline.setNodeTypeName(kMivoAdderNodeId, "adderNode");
    pipeline.setNodeTypeName(kMivoFailingNodeId, "failingNode");
}

namespace
{
// Returns the blueprint it was given, so that it can be wrapped around the call that creates one.
mivoAttributeBlueprint* output(mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    blueprint->setWritable(status, false);
    blueprint->setStorable(status, false);
    return blueprint;
}

void add(mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    mivoDependencyNode::addAttribute(status, blueprint);
}

void affects(mivoAttributeBlueprint* input, mivoAttributeBlueprint* output)
{
    mivoStatus status;
    mivoDependencyNode::attributeAffects(status, input, output);
}

// Has a status of its own, so a failed read does not reach the status of the compute that called
// it; the value starts at 0 for a read that writes nothing.
float readFloat(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    float value = 0.0f;
    mivoAttributeHandle(node, blueprint).getFloat(status, value);
    return value;
}

int32_t readInt(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    mivoStatus status;
    int32_t value = 0;
    mivoAttributeHandle(node, blueprint).getInt(status, value);
    return value;
}
} // namespace

// --- Base and derived.

int mivoTestBaseNode::s_initializeCount = 0;
// Each class has its own counter: the derived initializeAttributes raises this one and does not
// call the base's, so the two count separately.
int mivoTestDerivedNode::s_initializeCount = 0;

mivoTestBaseNode::mivoTestBaseNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoTestBaseNodeId);
}

mivoTestBaseNode::~mivoTestBaseNode()
{
    unregisterNodeType(kMivoTestBaseNodeId);
}

void mivoTestBaseNode::initializeAttributes()
{
    ++s_initializeCount;
    mivoStatus status;
    s_a = createFloatBlueprint("a", 1.5f);
    s_n = createIntBlueprint("n", 7);
    s_s = createStringBlueprint("s", "abc");
    s_t = createVectorBlueprint("t", 1.0f, 2.0f, 3.0f);
    s_pts = createCompoundBlueprint("pts");
    s_pts->addChild(status, createFloatBlueprint("ptsx", 0.0f));
    s_pts->addChild(status, createFloatBlueprint("ptsy", 0.0f));
    // The children are added first, then the compound as a whole becomes an array.
    s_pts->setArray(status, true);
    s_o = output(createFloatBlueprint("o", 0.0f));
    // Only the top-level blueprints are listed; ptsx and ptsy belong to pts and are not added by
    // themselves.
    for (mivoAttributeBlueprint* blueprint : {s_a, s_n, s_s, s_t, s_pts, s_o})
        add(blueprint);
    affects(s_a, s_o);
}

void mivoTestBaseNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() == s_o)
    {
        // With the default 1.5 of "a" the output is 15, which differs from its own default of 0.
        attribute.setFloat(status, readFloat(this, s_a) * 10.0f);
        return;
    }
    mivoDependencyNode::compute(status, attribute);
}

mivoTestDerivedNode::mivoTestDerivedNode(const std::string& name, mivoNodeContainer* container)
    : mivoTestBaseNode(name, container)
{
    // The base constructor has run by now, so a derived node has registered both type ids; the
    // destructors unregister them in the opposite order.
    registerNodeType(kMivoTestDerivedNodeId);
}

mivoTestDerivedNode::~mivoTestDerivedNode()
{
    unregisterNodeType(kMivoTestDerivedNodeId);
}

void mivoTestDerivedNode::initializeAttributes()
{
    ++s_initializeCount;
    s_b = createIntBlueprint("b", 2);
    // Bears the same name as the base's s_a with another default, 9 against 1.5, so the value read
    // tells which of the two was reached.
    s_a2 = createFloatBlueprint("a", 9.0f);
    s_c = createColorBlueprint("c", 0.25f, 0.5f, 0.75f);
    s_d = output(createFloatBlueprint("d", 0.0f));
    mivoMatrix translation;
    translation.translate(1.0f, 2.0f, 3.0f);
    s_mat = createMatrixBlueprint("mat", translation);
    for (mivoAttributeBlueprint* blueprint : {s_b, s_a2, s_c, s_d, s_mat})
        add(blueprint);
    affects(s_b, s_d);
}

void mivoTestDerivedNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() == s_d)
    {
        // With the default 2 of "b" the output is 4.
        attribute.setFloat(status, static_cast<float>(readInt(this, s_b)) * 2.0f);
        return;
    }
    // Goes to the test base node, not straight to mivoDependencyNode, so that "o" is still
    // computed on a derived node.
    mivoTestBaseNode::compute(status, attribute);
}

void mivoTestDerivedNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                         std::vector<mivoAttributeHandle>& plugs)
{
    // A dynamic attribute has no part in the affects calls of initializeAttributes, so its effect
    // on "d" is declared here, per node. For other attributes nothing is added, and the call
    // succeeds all the same.
    if (attribute.isDynamic())
        plugs.push_back(mivoAttributeHandle(this, s_d));
    status.set(mivoStatus::kSuccess);
}

// --- Counting node.

mivoCountingNode::mivoCountingNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoCountingNodeId);
}

mivoCountingNode::~mivoCountingNode()
{
    unregisterNodeType(kMivoCountingNodeId);
}

void mivoCountingNode::initializeAttributes()
{
    mivoStatus status;
    s_i = createFloatBlueprint("i", 0.0f);
    s_j = createIntBlueprint("j", 0);
    s_k = createStringBlueprint("k", "");
    s_o = output(createFloatBlueprint("o", 0.0f));
    s_so = output(createFloatBlueprint("so", 0.0f));
    s_so->setStructural(status, true);
    s_len = output(createIntBlueprint("len", 0));
    s_v = output(createFloat2Blueprint("v", 0.0f, 0.0f));
    for (mivoAttributeBlueprint* blueprint : {s_i, s_j, s_k, s_o, s_so, s_len, s_v})
        add(blueprint);
    // These pairs mirror what compute reads: "i" and "j" for "o" and "v", "i" alone for "so", "k"
    // for "len". A branch of compute that starts reading another input needs its pair here.
    affects(s_i, s_o);
    affects(s_j, s_o);
    affects(s_i, s_so);
    affects(s_k, s_len);
    affects(s_i, s_v);
    affects(s_j, s_v);
}

void mivoCountingNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    // Counted before the attribute is looked at, so a request passed on to the base class counts
    // too. The key is the plug's name, which computeCount must be given in the same form.
    ++m_computeCounts[attribute.plugName()];
    const mivoAttributeBlueprint* blueprint = attribute.blueprint();
    if (blueprint == s_o)
    {
        // For example, "i" at 1.5 and "j" at 2 give 3.5.
        attribute.setFloat(status, readFloat(this, s_i) + static_cast<float>(readInt(this, s_j)));
    }
    else if (blueprint == s_so)
    {
        attribute.setFloat(status, readFloat(this, s_i) * 2.0f);
    }
    else if (blueprint == s_len)
    {
        std::string text;
        mivoAttributeHandle(this, s_k).getString(status, text);
        // The length is in bytes, so a character stored as several bytes counts as several.
        attribute.setInt(status, static_cast<int32_t>(text.size()));
    }
    else if (blueprint == s_v)
    {
        // One run sets both children and counts once, under the name of the plug asked for: "i" at
        // 1.5 and "j" at 2 give (1.5, 2).
        attribute.child(0).setFloat(status, readFloat(this, s_i));
        attribute.child(1).setFloat(status, static_cast<float>(readInt(this, s_j)));
    }
    else
    {
        mivoDependencyNode::compute(status, attribute);
    }
}

int mivoCountingNode::computeCount(const std::string& plugName) const
{
    // Looked up with find, since indexing would add an entry; a plug that was never computed gives
    // 0.
    const auto found = m_computeCounts.find(plugName);
    return found == m_computeCounts.end() ? 0 : found->second;
}

int mivoCountingNode::totalComputeCount() const
{
    int total = 0;
    for (const auto& entry : m_computeCounts)
        total += entry.second;
    return total;
}

// --- Adder.

mivoAdderNode::mivoAdderNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoAdderNodeId);
}

mivoAdderNode::~mivoAdderNode()
{
    unregisterNodeType(kMivoAdderNodeId);
}

void mivoAdderNode::initializeAttributes()
{
    s_a = createFloatBlueprint("a", 0.0f);
    s_b = createFloatBlueprint("b", 0.0f);
    s_sum = output(createFloatBlueprint("sum", 0.0f));
    for (mivoAttributeBlueprint* blueprint : {s_a, s_b, s_sum})
        add(blueprint);
    // Both inputs are declared, since the sum reads both: 2 and 3 give 5, and a change to either
    // alters it.
    affects(s_a, s_sum);
    affects(s_b, s_sum);
}

void mivoAdderNode::compute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (attribute.blueprint() == s_sum)
    {
        attribute.setFloat(status, readFloat(this, s_a) + readFloat(this, s_b));
        return;
    }
    mivoDependencyNode::compute(status, attribute);
}

// --- Failing node.

mivoFailingNode::mivoFailingNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType(kMivoFailingNodeId);
}

mivoFailingNode::~mivoFailingNode()
{
    unregisterNodeType(kMivoFailingNodeId);
}

void mivoFailingNode::initializeAttributes()
{
    s_i = createFloatBlueprint("i", 0.0f);
    // The compute of this node never writes "o", so the default of -1 is not replaced by a result
    // from here.
    s_o = output(createFloatBlueprint("o", -1.0f));
    s_tm = createFloatBlueprint("tm", 0.0f);
    mivoStatus status;
    // Set before the blueprint is added below. No affects call names "tm", so no output is
    // declared to depend on it.
    s_tm->setTimeDriven(status, true);
    add(s_i);
    add(s_o);
    add(s_tm);
    affects(s_i, s_o);
}

void mivoFailingNode::compute(mivoStatus& status, mivoAttributeHandle)
{
    // Fails for whatever attribute is asked for, without a call to the base class; the count shows
    // how often a compute was tried.
    ++computeCount;
    status.set(mivoStatus::kFailure);
}

// --- Callback recorder.

void mivoCallbackRecorder::watch(mivoAttributeBlueprint* blueprint)
{
    // The four kinds are registered one by one, so a test that wants only some of them can call
    // those methods itself and keep other events out of the list.
    watchDirtied(blueprint);
    watchSet(blueprint);
    watchConnected(blueprint);
    watchAboutToRemove(blueprint);
}

void mivoCallbackRecorder::watchDirtied(mivoAttributeBlueprint* blueprint)
{
    // The recorder is passed as a bare pointer, so it must stay alive at the same address for as
    // long as callbacks can arrive.
    mivoAttributeMessage::addDirtiedCallback(blueprint, &onDirtied, this);
}

void mivoCallbackRecorder::watchSet(mivoAttributeBlueprint* blueprint)
{
    mivoAttributeMessage::addSetCallback(blueprint, &onSet, this);
}

void mivoCallbackRecorder::watchConnected(mivoAttributeBlueprint* blueprint)
{
    mivoAttributeMessage::addConnectedCallback(blueprint, &onConnected, this);
}

void mivoCallbackRecorder::watchAboutToRemove(mivoAttributeBlueprint* blueprint)
{
    mivoAttributeMessage::addAboutToRemoveCallback(blueprint, &onAboutToRemove, this);
}

void mivoCallbackRecorder::onDirtied(mivoAttributeHandle attribute, void* recorder)
{
    // The cast is valid because the watch methods register "this" as exactly this type; another
    // pointer registered with the callback would be misread.
    static_cast<mivoCallbackRecorder*>(recorder)->record("dirtied", attribute);
}

void mivoCallbackRecorder::onSet(mivoAttributeHandle attribute, void* recorder)
{
    static_cast<mivoCallbackRecorder*>(recorder)->record("set", attribute);
}

void mivoCallbackRecorder::onConnected(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect,
                                       void* recorder)
{
    // One callback serves both events and both ends: the disconnect flag picks the first word and
    // the side flag the last, as in "disconnected n.o source" for the output end of a broken
    // connection.
    static_cast<mivoCallbackRecorder*>(recorder)->record(isDisconnect ? "disconnected" : "connected", attribute,
                                                         isSourceSide ? " source" : " destination");
}

void mivoCallbackRecorder::onAboutToRemove(mivoAttributeHandle attribute, void* recorder)
{
    static_cast<mivoCallbackRecorder*>(recorder)->record("removing", attribute);
}

void mivoCallbackRecorder::record(const std::string& event, mivoAttributeHandle attribute, const std::string& flags)
{
    // Gives "set n.a" for attribute "a" of a node named "n". The flags are joined on as they are,
    // so they must bring their own leading space, and the attribute must have a node, as its name
    // is read here.
    events.push_back(event + " " + attribute.node()->name() + "." + attribute.plugName() + flags);
}
