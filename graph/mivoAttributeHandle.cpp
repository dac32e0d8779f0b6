/*
 * Gives callers one small value type for working with attributes, passing most calls straight to
 * the attribute it points to. The logic of its own lies in reading vectors, finding or making
 * children, and reading array lines from scripts. Children that exist only in the blueprint are
 * made through createAttributeInstance when first asked for, so even a read such as getVector can
 * add attributes to the node. The methods can be const because they change the attribute, not the
 * pointer. Two free functions at the end wrap the lookup and read of a single number.
 */
#include "graph/mivoAttributeHandle.h"

#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoCompoundAttribute.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoScriptNumbers.h"

// The node must not be null. When it has no attribute for the blueprint the handle is null, and
// only isNull may be asked of it.
mivoAttributeHandle::mivoAttributeHandle(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
    : m_attribute(node->attribute(blueprint).attribute())
{
}

// This is the kind of the attribute object, not the type code of its blueprint: several type codes
// share the compound kind.
int mivoAttributeHandle::type() const
{
    return m_attribute->kind();
}

bool mivoAttributeHandle::isCompound() const
{
    return m_attribute->kind() == kMivoCompoundAttribute;
}

const std::string& mivoAttributeHandle::name() const
{
    return m_attribute->shortName();
}

const std::string& mivoAttributeHandle::plugName() const
{
    return m_attribute->name();
}

void mivoAttributeHandle::setName(const std::string& name)
{
    m_attribute->setName(name);
}

mivoDependencyNode* mivoAttributeHandle::node() const
{
    return m_attribute->node();
}

mivoAttributeBlueprint* mivoAttributeHandle::blueprint() const
{
    return m_attribute->blueprint();
}

bool mivoAttributeHandle::isDynamic() const
{
    return m_attribute->isDynamic();
}

// The leading :: selects the free function; without it the name would resolve to this member,
// which takes no attribute. propagateDirty and isDirty below do the same.
void mivoAttributeHandle::evaluate(mivoStatus& status) const
{
    ::evaluate(status, m_attribute);
}

void mivoAttributeHandle::propagateDirty() const
{
    ::propagateDirty(m_attribute, kMivoPlainPropagation);
}

bool mivoAttributeHandle::isDirty() const
{
    return ::isDirty(m_attribute);
}

void mivoAttributeHandle::getFloat(mivoStatus& status, float& value) const
{
    m_attribute->getFloat(status, value);
}

void mivoAttributeHandle::getInt(mivoStatus& status, int32_t& value) const
{
    m_attribute->getInt(status, value);
}

void mivoAttributeHandle::getString(mivoStatus& status, std::string& value) const
{
    m_attribute->getString(status, value);
}

void mivoAttributeHandle::getMatrix(mivoStatus& status, mivoMatrix& value) const
{
    m_attribute->getMatrix(status, value);
}

// Anything but a compound answers with a vector of its own. A compound is read child by child:
// with two children x and y are written, and z and w keep what the caller put there.
void mivoAttributeHandle::getVector(mivoStatus& status, mivoVector4& value) const
{
    if (!isCompound())
    {
        m_attribute->getVector4(status, value);
        return;
    }
    float* const components[] = {&value.x, &value.y, &value.z};
    for (int i = 0; i < 3; ++i)
    {
        // child() makes the component if only the blueprint has it, so a null handle means that
        // neither the attribute nor its blueprint offers one.
        const mivoAttributeHandle component = child(i);
        if (!component.isNull())
            component.getFloat(status, *components[i]);
    }
    // Set after the loop, replacing what the component reads left in status.
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeHandle::getMesh(mivoStatus& status, mivoMesh*& value) const
{
    m_attribute->getMesh(status, value);
}

void mivoAttributeHandle::setFloat(mivoStatus& status, float value) const
{
    m_attribute->setFloat(status, value);
}

void mivoAttributeHandle::setInt(mivoStatus& status, int32_t value) const
{
    m_attribute->setInt(status, value);
}

void mivoAttributeHandle::setString(mivoStatus& status, const std::string& value) const
{
    m_attribute->setString(status, value);
}

void mivoAttributeHandle::setMatrix(mivoStatus& status, const mivoMatrix& value) const
{
    m_attribute->setMatrix(status, value);
}

void mivoAttributeHandle::setMesh(mivoStatus& status, mivoMesh* mesh) const
{
    m_attribute->meshChanged(status, mesh);
}

mivoTextureHolder* mivoAttributeHandle::texture() const
{
    return m_attribute->texture();
}

void mivoAttributeHandle::connect(mivoStatus& status, mivoAttributeHandle destination) const
{
    connectAttributes(status, m_attribute, destination.m_attribute);
}

void mivoAttributeHandle::disconnect(mivoStatus& status, mivoAttributeHandle destination) const
{
    disconnectAttributes(status, m_attribute, destination.m_attribute);
}

bool mivoAttributeHandle::isSource() const
{
    return m_attribute->isSource();
}

int mivoAttributeHandle::numDestinations() const
{
    return m_attribute->numDestinations();
}

mivoAttributeHandle mivoAttributeHandle::destination(int index) const
{
    return mivoAttributeHandle(m_attribute->destinationAt(index));
}

// The handle is null when there is no source, which is how outputExpression tells a connected plug
// from a free one.
mivoAttributeHandle mivoAttributeHandle::source() const
{
    return mivoAttributeHandle(m_attribute->source());
}

bool mivoAttributeHandle::isDestination(bool includeChildren) const
{
    return m_attribute->isDestination(includeChildren);
}

mivoAttributeHandle mivoAttributeHandle::animCurveSource() const
{
    return mivoAttributeHandle(m_attribute->animCurveSource());
}

int mivoAttributeHandle::numChildren() const
{
    return m_attribute->numChildren();
}

// Shared last step of both child() lookups: returns the child already found, or makes it from its
// blueprint, attaches it here and names it.
mivoAttributeHandle mivoAttributeHandle::makeChild(mivoAttribute* existing,
                                                   const mivoAttributeBlueprint* childBlueprint) const
{
    // With neither a child nor a blueprint this returns a null handle, so callers can pass both
    // lookups unchecked.
    if (existing != nullptr || childBlueprint == nullptr)
        return mivoAttributeHandle(existing);
    // The const_cast is needed because making an attribute takes a reference on the blueprint and
    // may rewrite its path name. Attaching is switched off since the parent is exactly this
    // attribute, and is done below.
    mivoAttribute* made =
        createAttributeInstance(m_attribute->node(), const_cast<mivoAttributeBlueprint*>(childBlueprint), false)
            .attribute();
    if (made == nullptr)
        return mivoAttributeHandle();
    if (isCompound())
        static_cast<mivoCompoundAttribute*>(m_attribute)->addChild(made);
    // The blueprint's path name is fixed to element 0, so a child of another element needs its
    // own: "pts[2]" and "ptsx" give "pts[2].ptsx".
    made->setName(plugName() + "." + childBlueprint->name());
    return mivoAttributeHandle(made);
}

// The index counts the blueprint's children first. Only where the blueprint has none at that index
// does it count the attribute's own children, such as those attached through addChild.
mivoAttributeHandle mivoAttributeHandle::child(int index) const
{
    const mivoAttributeBlueprint* childBlueprint = m_attribute->blueprint()->child(index);
    if (childBlueprint == nullptr)
        return mivoAttributeHandle(m_attribute->child(index));
    // Children made on demand need not sit at their blueprint's position
    // (child 1 may be made before child 0): find them by blueprint, so that
    // asking twice never makes a second one.
    for (int i = 0; i < m_attribute->numChildren(); ++i)
    {
        if (m_attribute->child(i)->blueprint() == childBlueprint)
            return mivoAttributeHandle(m_attribute->child(i));
    }
    // The search found no child of this blueprint, so null is passed to force a new one.
    return makeChild(nullptr, childBlueprint);
}

mivoAttributeHandle mivoAttributeHandle::child(const std::string& shortName) const
{
    return makeChild(m_attribute->child(shortName), m_attribute->blueprint()->child(shortName));
}

// Matches by blueprint pointer among direct children only, then goes through child(i), so a child
// that does not exist yet is made. A blueprint from elsewhere gives a null handle.
mivoAttributeHandle mivoAttributeHandle::childForBlueprint(const mivoAttributeBlueprint* blueprint) const
{
    const mivoAttributeBlueprint* own = m_attribute->blueprint();
    for (int i = 0; i < own->numChildren(); ++i)
    {
        if (own->child(i) == blueprint)
            return child(i);
    }
    return mivoAttributeHandle();
}

void mivoAttributeHandle::addChild(mivoStatus& status, mivoAttributeHandle child) const
{
    // Only a compound object can hold children, and the cast below relies on this test. Otherwise
    // nothing is changed and the caller gets a failure.
    if (!isCompound())
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    static_cast<mivoCompoundAttribute*>(m_attribute)->addChild(child.m_attribute);
    status.set(mivoStatus::kSuccess);
}

mivoAttributeHandle mivoAttributeHandle::compoundParent() const
{
    return mivoAttributeHandle(m_attribute->compoundParent());
}

// Without a compound parent the answer is -1. Children made on demand may be attached out of
// order, so do not take this for the position in the blueprint.
int mivoAttributeHandle::childIndex() const
{
    const mivoAttribute* parent = m_attribute->compoundParent();
    return parent ? parent->childIndex(m_attribute) : -1;
}

bool mivoAttributeHandle::hasArrayElements() const
{
    return m_attribute->hasArrayElements();
}

bool mivoAttributeHandle::isArrayElement() const
{
    return m_attribute->isArrayElement();
}

mivoAttributeHandle mivoAttributeHandle::arrayParent() const
{
    return mivoAttributeHandle(m_attribute->arrayParent());
}

int mivoAttributeHandle::numElements() const
{
    return m_attribute->numElements();
}

mivoAttributeHandle mivoAttributeHandle::elementAt(int position) const
{
    return mivoAttributeHandle(m_attribute->elementAt(position));
}

// The logical index is the number given to addElement, and mivoArrayElementLink keeps it separate
// from the position that elementAt takes. Do not use one for the other.
mivoAttributeHandle mivoAttributeHandle::elementByIndex(int logicalIndex) const
{
    return mivoAttributeHandle(m_attribute->elementByIndex(logicalIndex));
}

void mivoAttributeHandle::addElement(mivoStatus& status, mivoAttributeHandle element, int32_t logicalIndex) const
{
    m_attribute->addElement(status, element.m_attribute, logicalIndex);
}

void mivoAttributeHandle::reserveElements(int count) const
{
    m_attribute->reserveElements(count);
}

// An attribute without elements reads its own value. For an array, exactly two words are taken
// from the stream and the cursor is not used: "[3] ;" succeeds, while "[3] 1.0 ;" fails on "1.0"
// and leaves the rest of the line unread.
void mivoAttributeHandle::unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) const
{
    if (!m_attribute->hasArrayElements())
    {
        m_attribute->unSerialize(status, script, cursor);
        return;
    }
    // "[n] ;": the count is not used, the elements come with their own lines.
    std::string count;
    std::string terminator;
    readScriptWord(script, count);
    if (!readScriptWord(script, terminator) || terminator != ";")
    {
        logError("parseError setAttr1");
        status.set(mivoStatus::kFailure);
        return;
    }
    status.set(mivoStatus::kSuccess);
}

// The answer comes from the blueprint, which is not told which attribute is asking.
void mivoAttributeHandle::isRemovable(mivoStatus& status) const
{
    m_attribute->blueprint()->isRemovable(status);
}

// The node must have an attribute for the blueprint, since the handle is used without a null test.
// Status is dropped, so a caller cannot tell a failed read from a real 0.
float mivoFloatValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    float value = 0.0f;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getFloat(status, value);
    return value;
}

// Same precondition as mivoFloatValue. A float attribute is truncated toward zero: 2.9 reads as 2
// and -2.9 as -2.
int32_t mivoIntValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    int32_t value = 0;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getInt(status, value);
    return value;
}
