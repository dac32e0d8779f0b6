/*
 * Implements what attributes of a dependency node have in common: reading values, naming, array
 * elements, affects and connections. A read is passed to the source of the incoming connection if
 * there is one; without it the base versions hand back a neutral value and fail, and derived kinds
 * are expected to override them. Relations are link objects known at both ends, so code that makes
 * or drops one must update both attributes before the link is released. The rarer data (name
 * override, connections, incoming affects, array info) sits in one record that makeConnections
 * creates on first need, so a null m_connections is a normal state that readers must handle.
 */
#include "graph/mivoAttribute.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoStaticObject.h"
#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoCompoundAttribute.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectPool.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <set>

namespace
{
// Stands in the name field for "named, without an override of its own".
const std::string kNamedMarker;

// Element positions and logical indices are stored in 16 bits.
constexpr int kMaxArrayIndex = 0xFFFF;

// An unchecked cast: pass only an attribute that really is a compound. The callers here pass what
// compoundParent returned.
mivoCompoundAttribute* asCompound(mivoAttribute* attribute)
{
    return static_cast<mivoCompoundAttribute*>(attribute);
}
} // namespace

mivoAttribute::mivoAttribute()
{
    incrementCounter("totalAttributes");
}

// Takes the attribute out of every relation before its memory goes, so that no neighbour keeps a
// link to it. Relations are undone from both ends, in the order compound parent, array,
// connections, affects.
mivoAttribute::~mivoAttribute()
{
    if (mivoAttribute* parent = compoundParent())
        asCompound(parent)->removeChild(this);

    if (m_connections != nullptr)
    {
        mivoStatus status;
        if (mivoArrayInfo* info = m_connections->arrayInfo)
        {
            // removeElement erases the link from this same list, so the loop takes the front until
            // none is left instead of iterating. The elements are detached here, not destroyed.
            while (info->elementLinks != nullptr && !info->elementLinks->empty())
                removeElement(status, info->elementLinks->front()->element());
            if (info->arrayParentLink != nullptr)
                info->arrayParentLink->array()->removeElement(status, this);
        }
        // As with the elements, each disconnect shortens the list, so the front is read anew every
        // time. Going through disconnectAttributes also marks the destinations and runs the
        // disconnect callbacks.
        while (m_connections->outgoingConnections != nullptr && !m_connections->outgoingConnections->empty())
            disconnectAttributes(status, this, m_connections->outgoingConnections->front()->to());
        if (m_connections->incomingConnection != nullptr)
            disconnectAttributes(status, m_connections->incomingConnection->from(), this);
        if (m_connections->incomingAffects != nullptr)
        {
            // Only the other end's list is changed inside the loop, so iterating over this one
            // stays valid. The link is released after the other end has forgotten it.
            for (mivoAttributeLink* link : *m_connections->incomingAffects)
            {
                link->from()->removeOutgoingAffects(link);
                mivoAttributeLink::release(link);
            }
        }
        mivoAttributeConnections::release(m_connections);
        m_connections = nullptr;
    }

    if (m_outgoingAffects != nullptr)
    {
        for (mivoAttributeLink* link : *m_outgoingAffects)
        {
            link->to()->removeIncomingAffects(link);
            mivoAttributeLink::release(link);
        }
        releaseLinkList(m_outgoingAffects);
        m_outgoingAffects = nullptr;
    }

    removeFromStructuralSet(this);
    if (m_blueprint != nullptr)
        m_blueprint->release();
    decrementCounter("totalAttributes");
}

// Null is accepted and ignored. The attribute goes back through its own returnToPool, so callers
// need not know its concrete type and must not delete it.
void mivoAttribute::destroyAttribute(mivoAttribute* attribute)
{
    if (attribute != nullptr)
        attribute->returnToPool();
}

// --- Base values: answered by the source, else neutral and failed.

void mivoAttribute::getVector4(mivoStatus& status, mivoVector4& value)
{
    // The source may itself have a source, so a chain of connections is followed until an
    // attribute answers by itself; value and status are then those of that attribute.
    if (mivoAttribute* from = source())
        return from->getVector4(status, value);
    // Evaluation still runs although this base has no value to give. Its status does not survive,
    // since kFailure is set after it.
    evaluate(status, this);
    value = mivoVector4();
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::getMatrix(mivoStatus& status, mivoMatrix& value)
{
    if (mivoAttribute* from = source())
        return from->getMatrix(status, value);
    evaluate(status, this);
    value = mivoMatrix::identity;
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::getString(mivoStatus& status, std::string& value)
{
    if (mivoAttribute* from = source())
        return from->getString(status, value);
    evaluate(status, this);
    value.clear();
    status.set(mivoStatus::kFailure);
}

// Unlike the other base getters, this one does not evaluate the attribute when there is no source;
// it only yields null and fails.
void mivoAttribute::getMesh(mivoStatus& status, mivoMesh*& value)
{
    if (mivoAttribute* from = source())
        return from->getMesh(status, value);
    value = nullptr;
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::getInt(mivoStatus& status, int32_t& value)
{
    if (mivoAttribute* from = source())
        return from->getInt(status, value);
    evaluate(status, this);
    value = 0;
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::getFloat(mivoStatus& status, float& value)
{
    if (mivoAttribute* from = source())
        return from->getFloat(status, value);
    evaluate(status, this);
    value = 0.0f;
    status.set(mivoStatus::kFailure);
}

// The base setters refuse every value and change nothing. An attribute kind accepts a type by
// overriding the setter for it.
void mivoAttribute::setString(mivoStatus& status, const std::string&)
{
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::meshChanged(mivoStatus& status, mivoMesh*)
{
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::setMatrix(mivoStatus& status, const mivoMatrix&)
{
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::setInt(mivoStatus& status, int32_t)
{
    status.set(mivoStatus::kFailure);
}

void mivoAttribute::setFloat(mivoStatus& status, float)
{
    status.set(mivoStatus::kFailure);
}

// Looks for the texture in a fixed order: the connected source, then the compound parent, then the
// node itself. A child without a source of its own therefore gets the texture connected to its
// whole compound. The node is asked last, with the short name of the outermost compound reached
// and not that of the child first asked.
mivoTextureHolder* mivoAttribute::texture()
{
    mivoStatus status;
    // Runs before the source is looked at, so this attribute is evaluated even when the texture
    // comes from elsewhere. The status is dropped, and a failed evaluation does not stop the
    // search.
    evaluate(status, this);
    if (mivoAttribute* from = source())
        return from->texture();
    if (mivoAttribute* parent = compoundParent())
        return parent->texture();
    // A node that throws while it makes or renders its texture gives none
    // this time; the fault is logged once for the node.
    try
    {
        return m_node->textureForAttribute(shortName());
    }
    catch (...)
    {
        m_node->reportEscapedException(mivoDependencyNode::Call::texturePull);
        return nullptr;
    }
}

const std::string& mivoAttribute::shortName() const
{
    return m_blueprint->name();
}

void mivoAttribute::copyValueTo(mivoAttribute*) {}

// Having nothing to write counts as success, so saving a node does not fail on attributes without
// a set line. writeAddLine does the same.
void mivoAttribute::writeSetLine(mivoStatus& status, std::ostream&, std::ostream&)
{
    status.set(mivoStatus::kSuccess);
}

// Writes from the source side only, so a connection appears once in the script even though both
// ends know it. Each line holds the source's node id and name, then those of the destination.
void mivoAttribute::writeConnections(mivoStatus& status, std::ostream& script)
{
    if (mivoLinkList* outgoing = outgoingConnections())
    {
        for (const mivoAttributeLink* link : *outgoing)
        {
            script << "CA " << m_node->id() << " " << name() << " " << link->to()->node()->id() << " "
                   << link->to()->name() << "\n";
        }
    }
    status.set(mivoStatus::kSuccess);
}

void mivoAttribute::writeAddLine(mivoStatus& status, std::ostream&)
{
    status.set(mivoStatus::kSuccess);
}

// Fails for an attribute that has no element list. An array of up to 3 elements succeeds without a
// line, while one of 4 writes "AI", its name and 4.
void mivoAttribute::writeArrayInfo(mivoStatus& status, std::ostream& script)
{
    if (!hasArrayElements())
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    if (numElements() > 3)
        script << "\tAI " << name() << " " << numElements() << "\n";
    status.set(mivoStatus::kSuccess);
}

// Each flag brings its own leading space, so the text can be appended directly to an unfinished
// line. A writable attribute that is not storable gives " w=t s=f".
void mivoAttribute::writeAddFlags(std::ostream& script) const
{
    script << (isWritable() ? " w=t" : " w=f") << (isStorable() ? " s=t" : " s=f");
}

// Truncates toward zero, so -3.7 gives -3, and clamps what an int32_t cannot hold, because casting
// such a float is undefined behaviour. NaN is caught first, since it would fail both range
// comparisons and reach the cast.
int32_t mivoAttribute::truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // The limit is 2 to the power 31, which a float holds exactly, while 2147483647 would be
    // rounded up to it. The largest float below it, 2147483520, still casts correctly.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Reached only by kinds that do not override it. It consumes neither script words nor binary
// bytes.
void mivoAttribute::unSerialize(mivoStatus& status, std::istream&, mivoBinaryCursor&)
{
    logError("error in unSerialize");
    status.set(mivoStatus::kFailure);
}

// --- Identity.

bool mivoAttribute::isStorable() const
{
    return m_blueprint->isStorable();
}

bool mivoAttribute::isWritable() const
{
    return m_blueprint->isWritable();
}

bool mivoAttribute::isDynamic() const
{
    return m_blueprint->isDynamic();
}

// The marker is recognised by its address, not its text: a merely marked attribute still answers
// with the blueprint's path name.
const std::string& mivoAttribute::name() const
{
    if (m_connections != nullptr && m_connections->nameOverride != nullptr &&
        m_connections->nameOverride != &kNamedMarker)
        return *m_connections->nameOverride;
    return m_blueprint->pathName();
}

// The first real name wins: a later call returns early and neither renames the attribute nor maps
// the new name at the node. A marker left by markNamed does not count as a name and is replaced.
void mivoAttribute::setName(const std::string& name)
{
    mivoAttributeConnections& record = makeConnections();
    if (record.nameOverride != nullptr && record.nameOverride != &kNamedMarker)
        return;
    record.nameOverride = intern(name);
    m_node->mapAttributeName(name, this);
}

// Also true for an attribute that was only marked, for which name still returns the blueprint's
// path name.
bool mivoAttribute::hasNameOverride() const
{
    return m_connections != nullptr && m_connections->nameOverride != nullptr;
}

// Never replaces a real override, so it may be called before or after setName.
void mivoAttribute::markNamed()
{
    mivoAttributeConnections& record = makeConnections();
    if (record.nameOverride == nullptr)
        record.nameOverride = &kNamedMarker;
}

namespace
{
// Built on first use and never deleted, so interned names stay valid for attributes that are still
// alive while static objects are being destroyed.
std::set<std::string>& attributeNames()
{
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
}

MIVO_STATIC_OBJECT(s_attributeNames, kMivoStaticAttributeTables, [] { attributeNames(); });
} // namespace

// Equal names share one stored string, so the attribute need not own or free its override. The
// pointer stays valid because inserting into a std::set never moves its existing entries.
const std::string* mivoAttribute::intern(const std::string& name)
{
    return &*attributeNames().insert(name).first;
}

// Call this before writing to the record. Plain queries test m_connections instead, so that asking
// does not allocate a record for an attribute that has no relations.
mivoAttributeConnections& mivoAttribute::makeConnections()
{
    if (m_connections == nullptr)
        m_connections = mivoAttributeConnections::create();
    return *m_connections;
}

// --- Compound membership.

mivoAttributeLink* mivoAttribute::compoundRoot() const
{
    // Climbs to the last link, whose "to" end is the outermost compound. If a lies in b and b in
    // c, asking a returns the link from b to c. An attribute outside any compound gives null.
    mivoAttributeLink* link = m_compoundParentLink;
    while (link != nullptr && link->to()->compoundParentLink() != nullptr)
        link = link->to()->compoundParentLink();
    return link;
}

int mivoAttribute::numChildren() const
{
    const mivoLinkList* links = childLinks();
    return links ? static_cast<int>(links->size()) : 0;
}

// In a membership link the child is the "from" end and the compound the "to" end. An index out of
// range gives null.
mivoAttribute* mivoAttribute::child(int index) const
{
    const mivoLinkList* links = childLinks();
    if (links == nullptr || index < 0 || index >= static_cast<int>(links->size()))
        return nullptr;
    return (*links)[index]->from();
}

// The first match in child order is returned. Array elements share their array's blueprint and so
// its short name, which means that the name alone does not tell them apart.
mivoAttribute* mivoAttribute::child(const std::string& shortName) const
{
    if (const mivoLinkList* links = childLinks())
    {
        for (const mivoAttributeLink* link : *links)
        {
            if (link->from()->shortName() == shortName)
                return link->from();
        }
    }
    return nullptr;
}

int mivoAttribute::childIndex(const mivoAttribute* child) const
{
    if (const mivoLinkList* links = childLinks())
    {
        for (size_t i = 0; i < links->size(); ++i)
        {
            if ((*links)[i]->from() == child)
                return static_cast<int>(i);
        }
    }
    return -1;
}

// --- Arrays.

void mivoAttribute::addElement(mivoStatus& status, mivoAttribute* element, int32_t logicalIndex)
{
    // Turns this attribute into an array if it was none: hasArrayElements tests whether the list
    // exists, not whether it holds anything.
    mivoArrayInfo& info = makeConnections().makeArrayInfo();
    if (info.elementLinks == nullptr)
        info.elementLinks = mivoObjectPool<mivoElementLinkList>::create();
    const int position = static_cast<int>(info.elementLinks->size());
    // Both numbers are narrowed to 16 bits below. Without this check, index 65536 would wrap round
    // to 0.
    if (logicalIndex < 0 || logicalIndex > kMaxArrayIndex || position > kMaxArrayIndex)
    {
        logError("array index out of range: " + name() + "[" + std::to_string(logicalIndex) + "]");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoArrayElementLink* link = mivoArrayElementLink::create(element, this, static_cast<uint16_t>(position),
                                                              static_cast<uint16_t>(logicalIndex));
    // The element must know its link as well, since arrayParent and the destructor start from the
    // element's side.
    element->makeConnections().makeArrayInfo().arrayParentLink = link;
    info.elementLinks->push_back(link);
    // The name carries the logical index, not the position: index 7 added first to "pt" becomes
    // "pt[7]". An element that already has a real name keeps it.
    element->setName(name() + "[" + std::to_string(logicalIndex) + "]");
    status.set(mivoStatus::kSuccess);
}

// Detaches the element without destroying it. An element that is not in the list still counts as
// success; failure is reported only when this attribute has no record at all.
void mivoAttribute::removeElement(mivoStatus& status, mivoAttribute* element)
{
    if (m_connections == nullptr)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    status.set(mivoStatus::kSuccess);
    mivoElementLinkList* links = elementLinks();
    if (links == nullptr)
        return;
    for (auto it = links->begin(); it != links->end(); ++it)
    {
        mivoArrayElementLink* link = *it;
        if (link->element() != element)
            continue;
        // The back pointer is cleared before the link is released, so the element cannot reach a
        // released link.
        if (element->m_connections != nullptr && element->m_connections->arrayInfo != nullptr)
            element->m_connections->arrayInfo->arrayParentLink = nullptr;
        links->erase(it);
        mivoArrayElementLink::release(link);
        return;
    }
}

mivoElementLinkList* mivoAttribute::elementLinks() const
{
    if (m_connections == nullptr || m_connections->arrayInfo == nullptr)
        return nullptr;
    return m_connections->arrayInfo->elementLinks;
}

int mivoAttribute::numElements() const
{
    const mivoElementLinkList* links = elementLinks();
    return links ? static_cast<int>(links->size()) : 0;
}

// True for an array whose elements have all been removed, because the empty list stays. Use
// numElements to ask whether there are any.
bool mivoAttribute::hasArrayElements() const
{
    return elementLinks() != nullptr;
}

mivoArrayElementLink* mivoAttribute::arrayParentLink() const
{
    if (m_connections == nullptr || m_connections->arrayInfo == nullptr)
        return nullptr;
    return m_connections->arrayInfo->arrayParentLink;
}

bool mivoAttribute::isArrayElement() const
{
    return arrayParentLink() != nullptr;
}

mivoAttribute* mivoAttribute::arrayParent() const
{
    const mivoArrayElementLink* link = arrayParentLink();
    return link ? link->array() : nullptr;
}

namespace
{
// Makes one element with the given logical index, attached like its siblings.
mivoAttribute* appendElement(mivoAttribute* array, int logicalIndex)
{
    // Tested before the instance is made, so an index out of range leaves no unattached attribute
    // behind.
    if (logicalIndex > kMaxArrayIndex)
    {
        logError("array index out of range: " + array->name() + "[" + std::to_string(logicalIndex) + "]");
        return nullptr;
    }
    mivoAttribute* element = createAttributeInstance(array->node(), array->blueprint(), false).attribute();
    if (element == nullptr)
        return nullptr;
    mivoStatus status;
    array->addElement(status, element, logicalIndex);
    // In a compound the elements become children of the array's parent, beside the array, not
    // below it.
    if (mivoAttribute* parent = array->compoundParent())
        asCompound(parent)->addChild(element);
    return element;
}
} // namespace

// A lookup that can grow the array: with 2 elements, elementAt(2) makes a third whose logical
// index is 2. It returns null for a negative position, and for an attribute without an element
// list, which is not turned into an array here.
mivoAttribute* mivoAttribute::elementAt(int position)
{
    mivoElementLinkList* links = elementLinks();
    if (links == nullptr || position < 0)
        return nullptr;
    if (position < static_cast<int>(links->size()))
        return (*links)[position]->element();
    return appendElement(this, position);
}

// Searches by logical index, which need not match the position, as elements stand in the order
// they were added. Asking for 0, 7 and then 3 leaves them in that order. A missing index is
// created, so this too can change the scene.
mivoAttribute* mivoAttribute::elementByIndex(int logicalIndex)
{
    mivoElementLinkList* links = elementLinks();
    if (links == nullptr || logicalIndex < 0)
        return nullptr;
    for (const mivoArrayElementLink* link : *links)
    {
        if (link->logicalIndex() == logicalIndex)
            return link->element();
    }
    return appendElement(this, logicalIndex);
}

void mivoAttribute::reserveElements(int count)
{
    if (mivoElementLinkList* links = elementLinks())
    {
        // The count comes from scene data: never reserve beyond what the
        // 16-bit element positions can address.
        if (count <= 0)
            return;
        // Kept because reserve never shrinks and may allocate more than was asked; the difference
        // of the capacities is what was really added.
        const size_t before = links->capacity();
        links->reserve(std::min(count, kMaxArrayIndex + 1));
        // The room weighs on the scene's graph budget.
        mivoNodeContainer* scene = m_node ? m_node->container() : nullptr;
        // Only growth is counted, so asking again for the same room costs nothing. Going from a
        // capacity of 0 to 100 counts 100 pointers, which is 800 bytes where a pointer takes 8.
        if (scene && links->capacity() > before)
            scene->countElementRoom(static_cast<int64_t>((links->capacity() - before) * sizeof(*links->data())));
    }
}

// --- Affects.

void mivoAttribute::addOutgoingAffects(mivoAttributeLink* link)
{
    // Registers this end only; the caller must also give the link to addIncomingAffects of the
    // attribute it leads to, as createDynamicAffects does.
    if (m_outgoingAffects == nullptr)
        m_outgoingAffects = createLinkList();
    m_outgoingAffects->push_back(link);
}

void mivoAttribute::removeOutgoingAffects(mivoAttributeLink* link)
{
    if (m_outgoingAffects != nullptr)
        eraseLink(*m_outgoingAffects, link);
}

void mivoAttribute::reserveOutgoingAffects(int count)
{
    // Makes room only for a list that does not exist yet; one already in use keeps its capacity.
    if (count != 0 && m_outgoingAffects == nullptr)
    {
        m_outgoingAffects = createLinkList();
        m_outgoingAffects->reserve(count);
    }
}

void mivoAttribute::addIncomingAffects(mivoAttributeLink* link)
{
    mivoAttributeConnections& record = makeConnections();
    if (record.incomingAffects == nullptr)
        record.incomingAffects = createLinkList();
    record.incomingAffects->push_back(link);
}

void mivoAttribute::removeIncomingAffects(mivoAttributeLink* link)
{
    if (mivoLinkList* links = incomingAffects())
        eraseLink(*links, link);
}

void mivoAttribute::reserveIncomingAffects(int count)
{
    if (count == 0 || incomingAffects() != nullptr)
        return;
    mivoAttributeConnections& record = makeConnections();
    record.incomingAffects = createLinkList();
    record.incomingAffects->reserve(count);
}

// Asks the node which plugs depend on this attribute and links it to each of them. Links from an
// earlier call are not looked for, so call removeDynamicAffects first when building them anew, or
// the same plugs are linked twice.
void mivoAttribute::createDynamicAffects()
{
    std::vector<mivoAttributeHandle> plugs;
    mivoStatus status;
    m_node->dependentPlugs(status, mivoAttributeHandle(this), plugs);
    for (const mivoAttributeHandle& plug : plugs)
    {
        if (plug.isNull())
            continue;
        mivoAttributeLink* link = mivoAttributeLink::create(this, plug.attribute());
        // The flag is what removeDynamicAffects later uses to tell these links from the other
        // affects, which it must keep.
        link->setDynamicAffect();
        addOutgoingAffects(link);
        plug.attribute()->addIncomingAffects(link);
        // Marks once both ends hold the link. Only plain propagation is marked here, whereas a
        // connection marks the structural one too.
        link->markTo(kMivoPlainPropagation);
    }
}

void mivoAttribute::removeDynamicAffects()
{
    if (m_outgoingAffects == nullptr)
        return;
    // The index moves on only past a link that is kept, because erasing shifts the next one into
    // the same place. With one fixed link followed by two dynamic ones, both removals happen at
    // index 1.
    for (size_t i = 0; i < m_outgoingAffects->size();)
    {
        mivoAttributeLink* link = (*m_outgoingAffects)[i];
        if (!link->isDynamicAffect())
        {
            ++i;
            continue;
        }
        link->to()->removeIncomingAffects(link);
        m_outgoingAffects->erase(m_outgoingAffects->begin() + static_cast<std::ptrdiff_t>(i));
        mivoAttributeLink::release(link);
    }
}

bool mivoAttribute::hasDynamicAffects() const
{
    if (m_outgoingAffects != nullptr)
    {
        for (const mivoAttributeLink* link : *m_outgoingAffects)
        {
            if (link->isDynamicAffect())
                return true;
        }
    }
    return false;
}

// --- Connections.

mivoAttribute* mivoAttribute::source() const
{
    const mivoAttributeLink* link = incomingConnection();
    return link ? link->from() : nullptr;
}

int mivoAttribute::numDestinations() const
{
    const mivoLinkList* links = outgoingConnections();
    return links ? static_cast<int>(links->size()) : 0;
}

mivoAttribute* mivoAttribute::destinationAt(int index) const
{
    const mivoLinkList* links = outgoingConnections();
    if (links == nullptr || index < 0 || index >= static_cast<int>(links->size()))
        return nullptr;
    return (*links)[index]->to();
}

bool mivoAttribute::isSource() const
{
    return numDestinations() > 0;
}

// With includeChildren, a compound counts as a destination when anything in the tree below it is
// connected, even if it has no incoming connection itself.
bool mivoAttribute::isDestination(bool includeChildren) const
{
    if (includeChildren)
    {
        for (int i = 0; i < numChildren(); ++i)
        {
            if (child(i)->isDestination(true))
                return true;
        }
    }
    return incomingConnection() != nullptr;
}

// Looks at the direct source only and does not follow a chain further. The source must have the
// short name "o" and belong to a node of one of the four curve types.
mivoAttribute* mivoAttribute::animCurveSource() const
{
    mivoAttribute* from = source();
    if (from == nullptr || from->shortName() != "o")
        return nullptr;
    const std::string type = from->node()->typeName();
    if (type == "animCurveTL" || type == "animCurveTA" || type == "animCurveTU" || type == "animCurveTT")
        return from;
    return nullptr;
}

namespace
{
// Connected callbacks of an end of a connection and its compound ancestors;
// on connect also of the array of each one that is an element.
void runConnectedWalk(mivoAttribute* start, bool isSourceSide, bool isDisconnect)
{
    // Callbacks run from the attribute outwards to its outermost compound. Their status is
    // dropped, so a failing callback neither stops the walk nor undoes the connection.
    mivoStatus status;
    for (mivoAttribute* attribute = start; attribute != nullptr; attribute = attribute->compoundParent())
    {
        mivoAttributeMessage::runConnectedCallbacks(status, attribute, isSourceSide, isDisconnect);
        if (!isDisconnect && attribute->isArrayElement())
            mivoAttributeMessage::runConnectedCallbacks(status, attribute->arrayParent(), isSourceSide, false);
    }
}
} // namespace

// A destination has at most one source. Connecting the same pair again succeeds without marking or
// callbacks, while a destination held by another source fails and must be disconnected first.
void connectAttributes(mivoStatus& status, mivoAttribute* source, mivoAttribute* destination)
{
    if (source == destination)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    if (mivoAttributeLink* existing = destination->incomingConnection())
    {
        status.set(existing->from() == source ? mivoStatus::kSuccess : mivoStatus::kFailure);
        return;
    }
    mivoAttributeConnections& sourceRecord = source->makeConnections();
    mivoAttributeConnections& destinationRecord = destination->makeConnections();
    if (sourceRecord.outgoingConnections == nullptr)
        sourceRecord.outgoingConnections = createLinkList();
    mivoAttributeLink* link = mivoAttributeLink::create(source, destination);
    sourceRecord.outgoingConnections->push_back(link);
    destinationRecord.incomingConnection = link;

    // Marking and callbacks come after both records hold the link, so whatever they look up finds
    // the finished connection. The destination's side is told before the source's.
    link->markTo(kMivoPlainPropagation);
    link->markTo(kMivoStructuralPropagation);

    runConnectedWalk(destination, false, false);
    runConnectedWalk(source, true, false);
    status.set(mivoStatus::kSuccess);
}

void disconnectAttributes(mivoStatus& status, mivoAttribute* source, mivoAttribute* destination)
{
    mivoAttributeLink* link = destination->incomingConnection();
    mivoLinkList* outgoing = source->outgoingConnections();
    // Erasing doubles as the check that the two really are connected: if the destination's link
    // comes from another source, it is not in this list, and the call fails with nothing changed.
    if (link == nullptr || outgoing == nullptr || !eraseLink(*outgoing, link))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // Marked while the destination still holds the link, before the connection is cleared, so that
    // what depended on the old source is reached.
    link->markTo(kMivoPlainPropagation);
    link->markTo(kMivoStructuralPropagation);
    destination->connections()->incomingConnection = nullptr;

    // The callbacks already see the pair as unconnected. The link is released after them, as the
    // last use of it.
    runConnectedWalk(destination, false, true);
    runConnectedWalk(source, true, true);
    mivoAttributeLink::release(link);
    status.set(mivoStatus::kSuccess);
}
