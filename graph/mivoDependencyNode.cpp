/*
 * Gives graph nodes their attributes by type, finds attributes by name or path, writes nodes to
 * the scene script and sets up layer and view around a render. Each constructor of a class chain
 * registers its own level: the first live node of a type builds that type's factory of blueprints,
 * and each node then gets its attributes from the factory. The destructors undo this from the most
 * derived level down, and the last node of a type deletes the factory. Factories, interned names
 * and the type being declared are shared by the whole program, while attribute lists, mapped names
 * and reported problems belong to the node.
 */
#include "graph/mivoDependencyNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoGraphShadingLinks.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoNodeTypeRegistry.h"
#include "graph/mivoRenderLayerNode.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>

namespace
{
// Made on first use and not freed, so nodes destroyed late in the program's exit still find it.
// Inserting into a std::map moves no entries, so a reference to one slot survives the insertion of
// others.
std::map<int32_t, mivoAttributeFactory*>& factoryMap()
{
    static std::map<int32_t, mivoAttributeFactory*>* factories = new std::map<int32_t, mivoAttributeFactory*>();
    return *factories;
}

MIVO_STATIC_OBJECT(s_factories, kMivoStaticNodeTypeRegistry, [] { factoryMap(); });

std::set<std::string>& internedNames()
{
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
}

MIVO_STATIC_OBJECT(s_internedNames, kMivoStaticInternedNames, [] { internedNames(); });

// Shading programs reach the attributes of nodes through the graph's links
// in every program that has nodes, from before the entry on.
[[maybe_unused]] const bool s_graphLinksInstalled =
    (mivoShadingProgramLinks::setDefault(&mivoGraphShadingLinks::instance()), true);

// The factory and type id of the type whose initializeAttributes is running.
mivoAttributeFactory* s_currentFactory = nullptr;
int32_t s_currentTypeId = 0;
// The type chain of the node whose registration runs initializeAttributes.
const std::vector<int32_t>* s_currentTypeChain = nullptr;

// Names being resolved as paths; a name met again inside its own resolution
// stops there.
std::set<std::string>& namesUnderResolution()
{
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
}

// The counts live in the application's registry so that they span every
// loaded scene; without an application (tools, benchmarks) a local table serves.
mivoNodeTypeRegistry* nodeTypes()
{
    const mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->nodeTypes() : nullptr;
}

// Returns a reference because registration and unregistration change the count in place. In the
// local table a type id met for the first time starts at 0.
int32_t& typeInstanceCount(int32_t typeId)
{
    if (mivoNodeTypeRegistry* types = nodeTypes())
        return types->typeInstanceCount(typeId);
    static std::map<int32_t, int32_t>* counts = new std::map<int32_t, int32_t>();
    return (*counts)[typeId];
}

// Splits "name[12]" into "name" and 12 (-1 without an index). False for a
// piece that names nothing.
bool splitIndex(const std::string& piece, std::string& name, int& index)
{
    index = -1;
    const size_t open = piece.find('[');
    if (open == std::string::npos)
    {
        name = piece;
        return true;
    }
    if (piece.back() != ']')
        return false;
    name = piece.substr(0, open);
    // For "wm[12]" the bracket is at 2 and the size is 6, so 6 - 2 - 2 = 2 digits are taken: "12".
    // Empty brackets, signs and letters are refused here. The length test below runs before
    // std::stoi, which therefore gets five digits at most and cannot overflow; 65535 passes and
    // 65536 does not.
    const std::string digits = piece.substr(open + 1, piece.size() - open - 2);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Element indices are kept in 16 bits; a larger one would wrap and make
    // a new element on every lookup.
    if (digits.size() > 5 || std::stoi(digits) > 0xFFFF)
    {
        logError("parseError array index out of range: " + mivoShownWord(piece));
        return false;
    }
    index = std::stoi(digits);
    return true;
}
} // namespace

// A virtual call made in a constructor stops at the class under construction, so this registration
// runs only the base's empty initializeAttributes. Each derived constructor has to register its
// own type afterwards.
mivoDependencyNode::mivoDependencyNode(const std::string& name, mivoNodeContainer* container)
    : m_container(container), m_name(internName(name))
{
    registerNodeType(kMivoDependencyNodeId);
}

// Derived destructors have already unregistered their levels. The holder of the reference slot
// sees null from here on, and the container drops the node's time-driven attributes while they are
// still listed. The base type goes last, after both lists are emptied, because that may delete its
// factory.
mivoDependencyNode::~mivoDependencyNode()
{
    if (m_referenceSlot)
        *m_referenceSlot = nullptr;
    if (m_container != nullptr)
        m_container->removeTimeDrivenAttributes(this);
    forgetAttributes(m_staticAttributes);
    forgetAttributes(m_dynamicAttributes);
    unregisterNodeType(kMivoDependencyNodeId);
}

void mivoDependencyNode::forgetAttributes(mivoAttributeList& list)
{
    mivoStatus status;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Slots of the static list may be empty, which the other loops over it allow for too.
        if (list[i] == nullptr)
            continue;
        mivoAttributeMessage::notifyAboutToRemove(status, list[i]);
        // The attributes stay in their pools, but a mesh goes with its node:
        // its streams give back their GPU and memory buffers now, while the
        // renderer and the buffer manager that lent them still exist.
        if (list[i]->kind() == kMivoMeshAttribute)
            static_cast<mivoMeshAttribute*>(list[i])->mesh().clear(true);
    }
    list.clear();
}

// --- Virtual interface: base behaviour.

void mivoDependencyNode::hookAttributeCallbacks(mivoAttributeHandle) {}

// Works on dynamic attributes only; an attribute that is not in that list is left alone. The names
// go first so that findAttribute cannot hand out the removed attribute through m_nameOverrides.
void mivoDependencyNode::removeAttribute(mivoAttribute* attribute)
{
    const auto found = std::find(m_dynamicAttributes.begin(), m_dynamicAttributes.end(), attribute);
    if (found == m_dynamicAttributes.end())
        return;
    unmapAttributeNames(attribute);
    const size_t position = static_cast<size_t>(found - m_dynamicAttributes.begin());
    m_dynamicAttributes.erase(found);
    // Dynamic blueprints index this list: keep the later ones in step.
    for (size_t i = position; i < m_dynamicAttributes.size(); ++i)
    {
        // With a, b, c, d listed, removing b moves c from 2 to 1: its blueprint still says 2,
        // which is i + 1, and is set to 1. A blueprint whose index does not match its old position
        // is not touched.
        mivoAttributeBlueprint* blueprint = m_dynamicAttributes[i]->blueprint();
        if (blueprint->isDynamic() && blueprint->index() == static_cast<int32_t>(i + 1))
            blueprint->setIndex(static_cast<int32_t>(i));
    }
}

void mivoDependencyNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle, std::vector<mivoAttributeHandle>&)
{
    status.set(mivoStatus::kSuccess);
}

void mivoDependencyNode::compute(mivoStatus& status, mivoAttributeHandle)
{
    status.set(mivoStatus::kSuccess);
}

void mivoDependencyNode::setName(const std::string& name)
{
    // The old name stays interned, so a pointer to it taken earlier remains valid after the
    // rename.
    m_name = internName(name);
}

std::string mivoDependencyNode::pathName() const
{
    return std::string();
}

mivoDagPath* mivoDependencyNode::dagPath() const
{
    return nullptr;
}

void mivoDependencyNode::initializeAttributes() {}

void mivoDependencyNode::releaseAttributes() {}

mivoTextureHolder* mivoDependencyNode::textureForAttribute(const std::string&)
{
    return nullptr;
}

bool mivoDependencyNode::rendersPass(int32_t) const
{
    return false;
}

// Failure is the base answer, so renderLayerView on a node that does not override this reports
// that nothing was rendered.
void mivoDependencyNode::renderView(mivoStatus& status, const std::string&)
{
    status.set(mivoStatus::kFailure);
}

mivoView* mivoDependencyNode::renderTarget()
{
    return nullptr;
}

void mivoDependencyNode::viewport(int32_t, int32_t, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    // Width and height are 1 rather than 0, so a ratio of the two is defined.
    x = 0;
    y = 0;
    width = 1;
    height = 1;
}

bool mivoDependencyNode::isInRenderLayer(int32_t) const
{
    return false;
}

void mivoDependencyNode::members(mivoStatus& status, std::vector<mivoDependencyNode*>&)
{
    status.set(mivoStatus::kFailure);
}

float mivoDependencyNode::aspectRatio() const
{
    return 1.0f;
}

mivoMesh* mivoDependencyNode::outputMesh()
{
    return nullptr;
}

void mivoDependencyNode::sceneLoaded() {}

// --- Registration.

void mivoDependencyNode::registerNodeType(int32_t typeId, bool declaresAttributes)
{
    // The id joins the chain before anything else, because the parent is found as the last entry
    // but one. For a mivoDagPoseNode the base constructor has pushed kMivoDependencyNodeId, then
    // kMivoDagPoseNodeId follows, so the parent is the base type.
    m_typeChain.push_back(typeId);
    if (m_container != nullptr)
        m_container->addNodeOfType(typeId, this);

    mivoAttributeFactory*& factory = factoryMap()[typeId];
    if (++typeInstanceCount(typeId) == 1)
    {
        // The last node of a type leaves null here, and deleting null does nothing.
        delete factory;
        factory = new mivoAttributeFactory();
        mivoAttributeFactory* parent = nullptr;
        if (m_typeChain.size() >= 2)
        {
            // The parent's constructor has already run for this same node, so its factory exists.
            // The index base is taken over before any blueprint is declared: the levels of a node
            // share one static list, and a blueprint's index is a position in that list.
            parent = factoryMap()[m_typeChain[m_typeChain.size() - 2]];
            factory->inheritIndexBase(*parent);
        }
        // addAttribute and setInheritedDefault work only while these three are set, which is for
        // the length of initializeAttributes. They are cleared right after it, so a later
        // declaration fails instead of landing in the wrong type.
        s_currentFactory = factory;
        s_currentTypeId = typeId;
        s_currentTypeChain = &m_typeChain;
        if (declaresAttributes)
            initializeAttributes();
        s_currentFactory = nullptr;
        s_currentTypeId = 0;
        s_currentTypeChain = nullptr;
        // findAttribute asks the factory of the node's own type and does not climb the chain, so
        // names of the parent levels must be reachable from this one.
        if (parent != nullptr)
            factory->inheritNames(*parent);
    }

    // Runs for each node at each level, not just for the first of a type. The attributes are made
    // first, since affects and inherited defaults are applied to them.
    mivoStatus status;
    factory->createAttributes(status, this, m_staticAttributes);
    factory->instantiateAffects(this);
    factory->applyInheritedDefaults(this);
}

void mivoDependencyNode::unregisterNodeType(int32_t typeId, bool releasesAttributes)
{
    if (m_container != nullptr)
        m_container->removeNodeOfType(typeId, this);
    int32_t& count = typeInstanceCount(typeId);
    --count;
    // More unregistrations than registrations: the factory is left alone rather than deleted a
    // second time.
    if (count < 0)
    {
        logError("error: resource reference leak for type: " + typeName());
        return;
    }
    if (count == 0)
    {
        // Called before the factory goes, so an override can still use what its
        // initializeAttributes declared. As this runs in a destructor, the call reaches the
        // version of the level being destroyed.
        if (releasesAttributes)
            releaseAttributes();
        mivoAttributeFactory*& factory = factoryMap()[typeId];
        delete factory;
        // With the slot null, factory() reports no factory instead of a dangling pointer, and the
        // next node of the type builds a new one.
        factory = nullptr;
    }
}

void mivoDependencyNode::addAttribute(mivoStatus& status, mivoAttributeBlueprint* blueprint)
{
    if (s_currentFactory == nullptr)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // A second blueprint under a short name would silently take the name of
    // the first from every lookup.
    std::set<std::string> names;
    for (const mivoAttributeBlueprint* declared : s_currentFactory->blueprints())
        names.insert(declared->name());
    // Goes through the blueprint and its children at every depth. The list grows while it is read,
    // so it is indexed and the name pointers are not held by iterator. Two children of one
    // compound with the same name are refused as well, and on a clash nothing of the blueprint
    // reaches the factory.
    std::vector<const mivoAttributeBlueprint*> added{blueprint};
    for (size_t i = 0; i < added.size(); ++i)
    {
        if (!names.insert(added[i]->name()).second)
        {
            const mivoNodeTypeRegistry* types = nodeTypes();
            std::string typeName = types ? types->nodeTypeName(s_currentTypeId) : std::string();
            if (typeName.empty())
                typeName = std::to_string(s_currentTypeId);
            logError("attribute " + added[i]->name() + " declared twice by node type " + typeName);
            status.set(mivoStatus::kFailure);
            return;
        }
        for (int c = 0; c < added[i]->numChildren(); ++c)
            added.push_back(added[i]->child(c));
    }
    s_currentFactory->addBlueprint(status, blueprint);
}

void mivoDependencyNode::setInheritedDefault(mivoStatus& status, const mivoAttributeBlueprint* blueprint, float value)
{
    // Failure is set first so that each early return below reports it; only a blueprint found in a
    // base level turns it into success.
    status.set(mivoStatus::kFailure);
    if (s_currentFactory == nullptr || s_currentTypeChain == nullptr || blueprint == nullptr ||
        blueprint->type() != kMivoFloatType || blueprint->isArray() || blueprint->isDynamic())
        return;
    // Only a blueprint of a class below the declaring one in this chain.
    for (size_t level = 0; level + 1 < s_currentTypeChain->size(); ++level)
    {
        // The loop leaves out the last level, the declaring type itself. With a chain A, B, C,
        // type C may change defaults declared by A or B, and A, having no base, can change none.
        // Blueprints are matched by pointer, not by name.
        const mivoAttributeFactory* base = factory((*s_currentTypeChain)[level]);
        if (base == nullptr)
            continue;
        const auto& declared = base->blueprints();
        if (std::find(declared.begin(), declared.end(), blueprint) != declared.end())
        {
            s_currentFactory->setInheritedDefault(blueprint, value);
            status.set(mivoStatus::kSuccess);
            return;
        }
    }
}

float mivoDependencyNode::floatDefault(const mivoAttributeBlueprint* blueprint, float blueprintDefault) const
{
    // Goes from the most derived level to the base, and the first level holding a default wins. If
    // A declares 1, B sets 2 and C sets 3, a node of type C gets 3 and a node of type B gets 2.
    float own = blueprintDefault;
    for (auto level = m_typeChain.rbegin(); level != m_typeChain.rend(); ++level)
    {
        const mivoAttributeFactory* typeFactory = factory(*level);
        if (typeFactory != nullptr && typeFactory->inheritedDefault(blueprint, own))
            return own;
    }
    return blueprintDefault;
}

int32_t mivoDependencyNode::declaringTypeId()
{
    // Gives 0 outside a running initializeAttributes.
    return s_currentTypeId;
}

// Both blueprints must exist, as neither is tested. The link is recorded on both ends; the pair is
// also given to the factory being declared, whose instantiateAffects is run for each new node.
// Outside a declaration only the blueprints are linked.
void mivoDependencyNode::attributeAffects(mivoStatus& status, mivoAttributeBlueprint* input,
                                          mivoAttributeBlueprint* output)
{
    input->addAffects(output);
    output->addAffectedBy(input);
    if (s_currentFactory != nullptr)
        s_currentFactory->addAffectsPair(input, output);
    status.set(mivoStatus::kSuccess);
}

bool mivoDependencyNode::isOfType(int32_t typeId) const
{
    // The chain holds each registered level, so a node answers true for its base types as well as
    // its own.
    return std::find(m_typeChain.begin(), m_typeChain.end(), typeId) != m_typeChain.end();
}

std::string mivoDependencyNode::typeName() const
{
    if (const mivoNodeTypeRegistry* types = nodeTypes())
        return types->nodeTypeName(typeId());
    return std::string();
}

namespace
{
std::string limitValueText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "infinity" : "-infinity";
    std::ostringstream text;
    // Ten significant digits without padding: 0.5 gives "0.5", where std::to_string would give
    // "0.500000".
    text << std::setprecision(10) << value;
    return text.str();
}
} // namespace

bool mivoDependencyNode::withinLimit(std::string_view attribute, int64_t value, int64_t cap, int64_t minimum) const
{
    if (value >= minimum && value <= cap)
        return true;
    warnOfLimit(attribute, std::to_string(value), value > cap, cap, minimum, "refused");
    return false;
}

bool mivoDependencyNode::withinLimit(std::string_view attribute, double value, int64_t cap, int64_t minimum) const
{
    // NaN fails both comparisons and is refused with the values out of range.
    if (value >= static_cast<double>(minimum) && value <= static_cast<double>(cap))
        return true;
    // NaN is not greater than the cap, so its message reads "not within" the range rather than
    // "above its limit".
    warnOfLimit(attribute, limitValueText(value), value > static_cast<double>(cap), cap, minimum, "refused");
    return false;
}

int64_t mivoDependencyNode::clampToLimit(std::string_view attribute, int64_t value, int64_t cap) const
{
    // Only the upper end is enforced: a negative value comes back unchanged. The minimum of 0
    // passed below does not show in the message, since the value is reported as above the cap.
    if (value <= cap)
        return value;
    warnOfLimit(attribute, std::to_string(value), true, cap, 0, "clamped");
    return cap;
}

void mivoDependencyNode::warnOfLimit(std::string_view attribute, const std::string& value, bool aboveCap, int64_t cap,
                                     int64_t minimum, std::string_view outcome) const
{
    // Made at the first warning, so a node without any carries just a null pointer. The
    // transparent std::less<> lets the lookup below take the string_view without building a
    // string.
    if (!m_warnedLimitValues)
        m_warnedLimitValues = std::make_unique<std::map<std::string, std::string, std::less<>>>();
    auto warned = m_warnedLimitValues->find(attribute);
    // Only the last value is remembered for each attribute. The values 500, 500, 600, 500 give
    // three warnings: the second 500 is silent, but the last one differs from 600 and is logged
    // again.
    if (warned != m_warnedLimitValues->end() && warned->second == value)
        return;
    (*m_warnedLimitValues)[std::string(attribute)] = value;
    const std::string bound = aboveCap ? "above its limit " + std::to_string(cap)
                                       : "not within " + std::to_string(minimum) + " to " + std::to_string(cap);
    logWarning(name() + " (" + typeName() + "): \"" + std::string(attribute) + "\" " + value + " is " + bound + "; " +
               std::string(outcome));
}

void mivoDependencyNode::reportEscapedException(Call call) const noexcept
{
    // Each Call value serves as a bit of m_reportedCalls, so the kinds need separate bits to be
    // reported independently.
    const uint8_t bit = static_cast<uint8_t>(call);
    if ((m_reportedCalls & bit) != 0)
        return;
    // Set before the line is written, so a failure to log is not tried again on each later call.
    m_reportedCalls |= bit;
    const char* callName = "compute";
    const char* outcome = "the output keeps its last value";
    if (call == Call::draw)
    {
        callName = "draw";
        outcome = "the node is left out of the frame";
    }
    else if (call == Call::texturePull)
    {
        callName = "texture pull";
        outcome = "the attribute gives no texture";
    }
    else if (call == Call::viewRender)
    {
        callName = "view render";
        outcome = "the view keeps what was drawn";
    }
    // Writing the line needs memory, which may be what ran out.
    try
    {
        std::string thrown = "an exception of unknown type";
        // The exception is known only when this is called from inside a catch block; otherwise the
        // pointer is null and the general wording stays. Rethrowing is how its type is found out.
        // If building the text throws in turn, the outer catch takes it, which keeps the noexcept
        // promise.
        if (const std::exception_ptr escaped = std::current_exception())
        {
            try
            {
                std::rethrow_exception(escaped);
            }
            catch (const std::exception& exception)
            {
                thrown = std::string("\"") + exception.what() + "\"";
            }
            catch (...)
            {
            }
        }
        logError(name() + " (" + typeName() + "): its " + callName + " threw " + thrown + "; " + outcome +
                 " (logged once)");
    }
    catch (...)
    {
    }
}

int32_t mivoDependencyNode::instanceCount(int32_t typeId)
{
    // A node counts once for each level of its chain, so the count of a base type includes nodes
    // of the types derived from it.
    return typeInstanceCount(typeId);
}

mivoAttributeFactory* mivoDependencyNode::factory(int32_t typeId)
{
    // Uses find because operator[] would add an empty slot for each unknown type asked about. Null
    // also means that the type has no live nodes at the moment.
    const auto found = factoryMap().find(typeId);
    return found == factoryMap().end() ? nullptr : found->second;
}

const std::string* mivoDependencyNode::internName(const std::string& name)
{
    // Equal names share one string, and elements of a std::set do not move, so the pointer stays
    // valid as more names are added.
    return &*internedNames().insert(name).first;
}

// --- Attributes.

mivoAttributeHandle mivoDependencyNode::attribute(const mivoAttributeBlueprint* blueprint) const
{
    if (blueprint == nullptr)
        return mivoAttributeHandle();
    // The index alone is ambiguous, since both lists count from 0; the blueprint's kind chooses
    // the list. An index outside it gives a null handle.
    const mivoAttributeList& list = blueprint->isDynamic() ? m_dynamicAttributes : m_staticAttributes;
    const int32_t index = blueprint->index();
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        return mivoAttributeHandle();
    return mivoAttributeHandle(list[index]);
}

mivoAttributeHandle mivoDependencyNode::findAttribute(const std::string& name)
{
    // The type's own names come first, so a mapped name cannot hide a static attribute; mapped
    // names come next, and resolving as a path is the last resort.
    if (const mivoAttributeFactory* own = factory(typeId()))
    {
        const int32_t index = own->indexOf(name);
        if (index >= 0 && index < static_cast<int32_t>(m_staticAttributes.size()))
            return mivoAttributeHandle(m_staticAttributes[index]);
    }
    if (const auto found = m_nameOverrides.find(name); found != m_nameOverrides.end())
        return mivoAttributeHandle(found->second);

    // Without this guard an unknown plain name would recurse forever: resolvePath("x") has the
    // single piece "x" and asks findAttribute("x") again. That inner call finds the name already
    // in the set and returns null.
    if (!namesUnderResolution().insert(name).second)
        return mivoAttributeHandle();
    mivoAttributeHandle resolved = resolvePath(name);
    namesUnderResolution().erase(name);
    if (resolved.isNull())
        return resolved;
    // The resolved handle only shows that the path exists. The answer is read from
    // m_nameOverrides, so the name must have been mapped while the path was resolved; otherwise
    // the result is null.
    const auto found = m_nameOverrides.find(name);
    return found == m_nameOverrides.end() ? mivoAttributeHandle() : mivoAttributeHandle(found->second);
}

mivoAttributeHandle mivoDependencyNode::resolvePath(const std::string& path)
{
    mivoAttributeHandle current;
    size_t begin = 0;
    // For "a[2].b" the first piece ends at 4 and gives attribute a, then its element 2; the second
    // begins at 5 and gives the child b. The next begin is 7, past the size of 6, and the loop
    // ends. Because the test is <=, a trailing dot leads to a lookup of an empty piece instead of
    // being ignored.
    while (begin <= path.size())
    {
        size_t end = path.find('.', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string pieceName;
        int index = -1;
        if (!splitIndex(path.substr(begin, end - begin), pieceName, index))
            return mivoAttributeHandle();
        current = current.isNull() ? findAttribute(pieceName) : current.child(pieceName);
        if (current.isNull())
            return current;
        if (index >= 0)
        {
            current = current.elementByIndex(index);
            if (current.isNull())
                return current;
        }
        begin = end + 1;
    }
    return current;
}

void mivoDependencyNode::mapAttributeName(const std::string& name, mivoAttribute* attribute)
{
    // Mapping a name again replaces the attribute it led to.
    m_nameOverrides[name] = attribute;
}

void mivoDependencyNode::unmapAttributeNames(mivoAttribute* attribute)
{
    // Several names may lead to one attribute, so the whole map is searched by value.
    std::erase_if(m_nameOverrides, [attribute](const auto& entry) { return entry.second == attribute; });
}

void mivoDependencyNode::addDynamicAttribute(mivoAttribute* attribute)
{
    m_dynamicAttributes.push_back(attribute);
    // The first dynamic attribute gets index 0. A blueprint that is not dynamic keeps its index,
    // because attribute() uses that for the static list.
    if (attribute->blueprint()->isDynamic())
        attribute->blueprint()->setIndex(static_cast<int32_t>(m_dynamicAttributes.size()) - 1);
}

void mivoDependencyNode::addTimeDrivenAttribute(mivoStatus& status, mivoAttributeHandle attribute)
{
    if (m_container == nullptr)
    {
        logError("there is no current container while removing attributes driven by time");
        status.set(mivoStatus::kFailure);
        return;
    }
    // The registration lasts until the container is told otherwise, which the node's destructor
    // does through removeTimeDrivenAttributes.
    m_container->addTimeDrivenAttribute(attribute);
    status.set(mivoStatus::kSuccess);
}

// --- Dynamic affects.

void mivoDependencyNode::createDynamicAffections(mivoStatus& status)
{
    for (size_t i = 0; i < m_staticAttributes.size(); ++i)
    {
        if (m_staticAttributes[i] != nullptr)
            m_staticAttributes[i]->createDynamicAffects();
    }
    // No null test here: addDynamicAttribute reads the blueprint of what it adds, so a null
    // attribute cannot enter this list through it.
    for (size_t i = 0; i < m_dynamicAttributes.size(); ++i)
        m_dynamicAttributes[i]->createDynamicAffects();
    status.set(mivoStatus::kSuccess);
}

void mivoDependencyNode::removeDynamicAffections(mivoStatus& status)
{
    for (mivoAttribute* attribute : m_staticAttributes)
    {
        if (attribute != nullptr)
            attribute->removeDynamicAffects();
    }
    for (mivoAttribute* attribute : m_dynamicAttributes)
        attribute->removeDynamicAffects();
    status.set(mivoStatus::kSuccess);
}

bool mivoDependencyNode::hasDynamicAffections() const
{
    const auto hasAny = [](const mivoAttributeList& list)
    {
        return std::any_of(list.begin(), list.end(),
                           [](const mivoAttribute* attribute) { return attribute && attribute->hasDynamicAffects(); });
    };
    return hasAny(m_staticAttributes) || hasAny(m_dynamicAttributes);
}

// --- Scene-script output.

namespace
{
// Add lines of dynamic attributes, set lines of storable ones, then array sizes.
void writeAttributeLines(mivoStatus& status, const mivoAttributeList& list, std::ostream& script, std::ostream& binary)
{
    // An empty list counts as success. The three passes put each add line ahead of the first set
    // line, so values are set only on attributes already declared. The first failure stops the
    // writing, and lines already sent to the streams stay there.
    status.set(mivoStatus::kSuccess);
    for (mivoAttribute* attribute : list)
    {
        if (attribute != nullptr && attribute->blueprint()->isDynamic())
        {
            attribute->writeAddLine(status, script);
            if (status.failed())
                return;
        }
    }
    for (mivoAttribute* attribute : list)
    {
        if (attribute != nullptr && attribute->isStorable())
        {
            attribute->writeSetLine(status, script, binary);
            if (status.failed())
                return;
        }
    }
    for (mivoAttribute* attribute : list)
    {
        if (attribute != nullptr && attribute->hasArrayElements())
        {
            attribute->writeArrayInfo(status, script);
            if (status.failed())
                return;
        }
    }
}
} // namespace

void mivoDependencyNode::writeCreateNodeLine(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    // A node with id 7 named wheel under a node with id 3 ends its line with "7 wheel  -p 3"; a
    // root path or a node outside the hierarchy ends with "-e". The parent is referred to by id,
    // not by name.
    script << "CN " << typeName() << " " << m_id << " " << name();
    const mivoDagPath* path = dagPath();
    if (path != nullptr && path->parent() != nullptr)
        script << "  -p " << path->parent()->node()->id() << "\n";
    else
        script << " -e\n";

    // What the node itself writes comes between its create line and its attribute lines.
    write(status, script, binary);
    if (status.failed())
        return;
    writeAttributeLines(status, m_staticAttributes, script, binary);
    if (status.failed())
        return;
    writeAttributeLines(status, m_dynamicAttributes, script, binary);
    if (status.failed())
        return;
    // Written once for the node, however many attributes have dynamic affects, and after the add
    // lines of the attributes concerned.
    if (hasDynamicAffections())
        script << "CDA\n";
}

void mivoDependencyNode::writeConnectionLines(mivoStatus& status, std::ostream& script)
{
    status.set(mivoStatus::kSuccess);
    // Kept apart from writeCreateNodeLine, so a caller can write the nodes first and the
    // connections between them afterwards.
    for (const mivoAttributeList* list : {&m_staticAttributes, &m_dynamicAttributes})
    {
        for (mivoAttribute* attribute : *list)
        {
            if (attribute == nullptr)
                continue;
            attribute->writeConnections(status, script);
            if (status.failed())
                return;
        }
    }
}

// --- Rendering helpers.

void mivoDependencyNode::renderLayerView(mivoStatus& status, mivoView* view, mivoAttributeHandle layer)
{
    std::string layerName;
    mivoAttributeHandle layerPlug;
    if (layer.isNull())
    {
        // Without a given layer the node's own "rl" attribute is followed to its source, and
        // renderView gets an empty layer name.
        if (const mivoAttributeHandle own = findAttribute("rl"); !own.isNull())
            layerPlug = own.source();
    }
    else
    {
        layerName = layer.name();
        layerPlug = layer.source();
    }

    // Neither way led to a layer, so the manager's current one is used. Its id is stored before
    // the previous id is read below, which makes it the id put back after the render.
    if (layerPlug.isNull() && m_container != nullptr)
    {
        int32_t current = 0;
        mivoDependencyNode* manager = m_container->findByName("renderLayerManager", "");
        if (mivoRenderLayerManagerNode::currentLayerPlug(manager, current, layerPlug))
            m_container->setRenderLayerId(current);
    }
    int32_t layerId = 0;
    int32_t global = 1;
    mivoRenderLayerManagerNode::layerOfPlug(layerPlug, layerId, global);

    int32_t previousId = 0;
    int32_t previousAttribute = 0;
    if (m_container != nullptr)
    {
        // The render reads layer and view from shared state, not from arguments. Saving both first
        // lets one renderView start another node's render and find its own settings again
        // afterwards.
        previousId = m_container->renderLayerId();
        previousAttribute = m_container->renderLayerAttribute();
        m_container->setRenderLayerId(layerId);
        m_container->setRenderLayerAttribute(global);
        m_container->setRenderLayerHandle(layerPlug);
    }

    mivoEngineServices* services = mivoEngineServices::instance();
    mivoView* previousView = services ? services->currentView() : nullptr;
    if (services != nullptr)
        services->setCurrentView(view);
    // A render that throws keeps what it drew; the window's view and the
    // scene's layer are put back all the same.
    try
    {
        renderView(status, layerName);
    }
    catch (...)
    {
        reportEscapedException(Call::viewRender);
        status.set(mivoStatus::kFailure);
    }
    if (services != nullptr)
        services->setCurrentView(previousView);

    // A previous id of -1 is not put back; the container then keeps the id and attribute set for
    // this render.
    if (m_container != nullptr && previousId != -1)
    {
        m_container->setRenderLayerId(previousId);
        m_container->setRenderLayerAttribute(previousAttribute);
    }
}

void mivoDependencyNode::addRequirement(const std::string& name)
{
    // Without an application's services the request is dropped silently, so tools can load nodes
    // that ask for requirements.
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->addRequirement(name);
}

void mivoDependencyNode::removeRequirement(const std::string& name)
{
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->removeRequirement(name);
}
