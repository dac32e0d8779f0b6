/*
 * Builds blueprints and keeps their flags, defaults, affects relations and callbacks. The creators
 * at the end pass a type code to the constructor, which fixes the kind of default value; later
 * reads and writes of the default succeed only for that kind. Flag changes spread from a compound
 * to the children it holds at that moment, so children added later keep their own flags. Relations
 * and callbacks are lists of plain pointers, and the destructor walks them to unlink this
 * blueprint while they still exist.
 */
#include "graph/mivoAttributeBlueprint.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeMessage.h"

#include <algorithm>

namespace
{
// Removes one entry per call and leaves the order of the rest alone. A blueprint listed twice
// needs two calls, and a missing one is ignored.
void eraseFirst(mivoAttributeBlueprint::BlueprintList& list, const mivoAttributeBlueprint* blueprint)
{
    const auto found = std::find(list.begin(), list.end(), blueprint);
    if (found != list.end())
        list.erase(found);
}

// Removes every callback of a list through the registry; the registry's
// removal edits the same list, so walk a copy.
void removeAllCallbacks(const mivoAttributeBlueprint::CallbackList* list)
{
    if (list == nullptr)
        return;
    const mivoAttributeBlueprint::CallbackList callbacks = *list;
    for (mivoCallback* callback : callbacks)
    {
        // A fresh status per callback, and its result is not read: a failed removal does not stop
        // the remaining ones.
        mivoStatus status;
        mivoMessage::removeCallback(status, callback);
    }
}
} // namespace

mivoAttributeBlueprint::mivoAttributeBlueprint(const std::string& name, int32_t type)
    : mivoRefCounter(0), m_name(name), m_type(type)
{
    // The value stored here also selects the active alternative of the variant, which setDefault
    // never changes afterwards. The assignments therefore matter even when a creator overwrites
    // the value at once.
    switch (type)
    {
    case kMivoFloatType:
        m_default = 0.0f;
        break;
    case kMivoIntType:
        m_default = int32_t(0);
        break;
    case kMivoMatrixType:
        m_default = mivoMatrix::identity;
        break;
    case kMivoStringType:
        m_default = std::string();
        break;
    // Mesh and compound blueprints stay on std::monostate, so every default getter and setter
    // fails for them.
    default:
        break;
    }
}

mivoAttributeBlueprint::~mivoAttributeBlueprint()
{
    // Partners are found only through this blueprint's own lists, so a relation has to be recorded
    // on both sides: addAffects on the input and addAffectedBy on the output. Each listed entry
    // removes one entry at the partner, which keeps repeated relations balanced.
    for (mivoAttributeBlueprint* input : BlueprintList(m_affectedBy))
        input->removeAffects(this);
    for (mivoAttributeBlueprint* output : BlueprintList(m_affects))
        output->removeAffectedBy(this);
    // This has to happen in the destructor body: the lists are members, and the registry's removal
    // still edits them.
    removeAllCallbacks(m_connectedCallbacks.get());
    removeAllCallbacks(m_dirtiedCallbacks.get());
    removeAllCallbacks(m_setCallbacks.get());
    removeAllCallbacks(m_aboutToRemoveCallbacks.get());
}

// Positions follow the order of the addChild calls; an index outside 0 to numChildren() - 1 gives
// null.
mivoAttributeBlueprint* mivoAttributeBlueprint::child(int index) const
{
    if (index < 0 || index >= numChildren())
        return nullptr;
    return m_children[index];
}

mivoAttributeBlueprint* mivoAttributeBlueprint::child(const std::string& name) const
{
    for (mivoAttributeBlueprint* candidate : m_children)
    {
        // Compares the full child name: a vector blueprint "t" finds "tx" here, but not "x". With
        // equal names the first one added wins.
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

// Links both directions, parent to child and child to parent. It stores a plain pointer and takes
// no reference, and the child must not be null.
void mivoAttributeBlueprint::addChild(mivoStatus& status, mivoAttributeBlueprint* child)
{
    m_children.push_back(child);
    child->m_parent = this;
    status.set(mivoStatus::kSuccess);
}

// Changes one bit and leaves the others. New flags are kStorable | kWritable = 2 | 4 = 6;
// switching kWritable off gives 6 & ~4 = 2, and switching kArray on instead gives 6 | 8 = 14.
void mivoAttributeBlueprint::setFlag(uint32_t flag, bool on, bool recursive)
{
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
    if (recursive)
    {
        // Passing true on carries the change through nested compounds down to the leaves.
        for (mivoAttributeBlueprint* child : m_children)
            child->setFlag(flag, on, true);
    }
}

void mivoAttributeBlueprint::setStorable(mivoStatus& status, bool on)
{
    setFlag(kStorable, on, true);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::setWritable(mivoStatus& status, bool on)
{
    setFlag(kWritable, on, true);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::setStructural(mivoStatus& status, bool on)
{
    setFlag(kStructural, on, true);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::setTimeDriven(mivoStatus& status, bool on)
{
    setFlag(kTimeDriven, on, true);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::setDynamic(mivoStatus& status, bool on)
{
    setFlag(kDynamic, on, true);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::setArray(mivoStatus& status, bool on)
{
    // Not recursive, so the children of an array compound still answer false to isArray().
    setFlag(kArray, on, false);
    status.set(mivoStatus::kSuccess);
}

namespace
{
// T must be exactly one of the variant's alternatives. When another one is held, get_if returns
// null, the status is failure and the caller's value stays as it was.
template <class T> void getDefault(const mivoAttributeBlueprint::DefaultValue& stored, mivoStatus& status, T& value)
{
    if (const T* held = std::get_if<T>(&stored))
    {
        value = *held;
        status.set(mivoStatus::kSuccess);
        return;
    }
    status.set(mivoStatus::kFailure);
}

// Never converts: setting an integer default on a float blueprint fails and keeps the old float.
// This preserves the match between the type code and the stored alternative.
template <class T> void setDefault(mivoAttributeBlueprint::DefaultValue& stored, mivoStatus& status, const T& value)
{
    if (T* held = std::get_if<T>(&stored))
    {
        *held = value;
        status.set(mivoStatus::kSuccess);
        return;
    }
    status.set(mivoStatus::kFailure);
}
} // namespace

void mivoAttributeBlueprint::getDefaultFloat(mivoStatus& status, float& value) const
{
    getDefault(m_default, status, value);
}

void mivoAttributeBlueprint::getDefaultInt(mivoStatus& status, int32_t& value) const
{
    getDefault(m_default, status, value);
}

void mivoAttributeBlueprint::getDefaultMatrix(mivoStatus& status, mivoMatrix& value) const
{
    getDefault(m_default, status, value);
}

void mivoAttributeBlueprint::getDefaultString(mivoStatus& status, std::string& value) const
{
    getDefault(m_default, status, value);
}

void mivoAttributeBlueprint::setDefaultFloat(mivoStatus& status, float value)
{
    setDefault(m_default, status, value);
}

void mivoAttributeBlueprint::setDefaultInt(mivoStatus& status, int32_t value)
{
    setDefault(m_default, status, value);
}

void mivoAttributeBlueprint::setDefaultMatrix(mivoStatus& status, const mivoMatrix& value)
{
    setDefault(m_default, status, value);
}

void mivoAttributeBlueprint::setDefaultString(mivoStatus& status, const std::string& value)
{
    setDefault(m_default, status, value);
}

void mivoAttributeBlueprint::removeAffects(mivoAttributeBlueprint* output)
{
    eraseFirst(m_affects, output);
}

void mivoAttributeBlueprint::removeAffectedBy(mivoAttributeBlueprint* input)
{
    eraseFirst(m_affectedBy, input);
}

void mivoAttributeBlueprint::addCallback(std::unique_ptr<CallbackList>& list, mivoStatus& status,
                                         mivoCallback* callback)
{
    // Checked before the list is made, so a rejected callback leaves an unused list null.
    if (callback == nullptr)
    {
        logError("failed to add callback");
        status.set(mivoStatus::kFailure);
        return;
    }
    if (!list)
        list = std::make_unique<CallbackList>();
    // Duplicates are not filtered: a callback added twice is stored twice, and removeCallback
    // takes out one entry per call.
    list->push_back(callback);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::removeCallback(std::unique_ptr<CallbackList>& list, mivoStatus& status,
                                            mivoCallback* callback)
{
    // No list means nothing was ever added; this fails without a log message, unlike a callback
    // missing from an existing list.
    if (!list)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    const auto found = std::find(list->begin(), list->end(), callback);
    if (found == list->end())
    {
        logError("failed to remove callback");
        status.set(mivoStatus::kFailure);
        return;
    }
    // The list stays allocated when its last entry goes, so the list getters can return an empty
    // list as well as null.
    list->erase(found);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeBlueprint::addConnectedCallback(mivoStatus& status, mivoCallback* callback)
{
    addCallback(m_connectedCallbacks, status, callback);
}

void mivoAttributeBlueprint::addDirtiedCallback(mivoStatus& status, mivoCallback* callback)
{
    addCallback(m_dirtiedCallbacks, status, callback);
}

void mivoAttributeBlueprint::addSetCallback(mivoStatus& status, mivoCallback* callback)
{
    addCallback(m_setCallbacks, status, callback);
}

void mivoAttributeBlueprint::addAboutToRemoveCallback(mivoStatus& status, mivoCallback* callback)
{
    addCallback(m_aboutToRemoveCallbacks, status, callback);
}

void mivoAttributeBlueprint::removeConnectedCallback(mivoStatus& status, mivoCallback* callback)
{
    removeCallback(m_connectedCallbacks, status, callback);
}

void mivoAttributeBlueprint::removeDirtiedCallback(mivoStatus& status, mivoCallback* callback)
{
    removeCallback(m_dirtiedCallbacks, status, callback);
}

void mivoAttributeBlueprint::removeSetCallback(mivoStatus& status, mivoCallback* callback)
{
    removeCallback(m_setCallbacks, status, callback);
}

void mivoAttributeBlueprint::removeAboutToRemoveCallback(mivoStatus& status, mivoCallback* callback)
{
    removeCallback(m_aboutToRemoveCallbacks, status, callback);
}

// Keys are a set without counts: adding 5 twice and removing it once leaves containsKey(5) false.
// Removing an absent key does nothing.
void mivoAttributeBlueprint::updateKeySet(int32_t key, bool remove)
{
    if (remove)
        m_keySet.erase(key);
    else
        m_keySet.insert(key);
}

void mivoAttributeBlueprint::isRemovable(mivoStatus& status) const
{
    status.set(isDynamic() ? mivoStatus::kSuccess : mivoStatus::kFailure);
}

// --- Creators.

namespace
{
// Exactly one of floats and ints is given, and it must match childType, because the status of the
// default setter is not read. The chosen array and suffixes need at least count entries. For
// example, createInt2Blueprint("a", 4, 5) gives "a0" with default 4 and "a1" with default 5.
mivoAttributeBlueprint* createCompoundOf(const std::string& name, int32_t childType, const char* const* suffixes,
                                         const float* floats, const int32_t* ints, int count)
{
    mivoAttributeBlueprint* compound = new mivoAttributeBlueprint(name, kMivoCompoundType);
    for (int i = 0; i < count; ++i)
    {
        mivoAttributeBlueprint* child = new mivoAttributeBlueprint(name + suffixes[i], childType);
        mivoStatus status;
        if (floats != nullptr)
            child->setDefaultFloat(status, floats[i]);
        else
            child->setDefaultInt(status, ints[i]);
        compound->addChild(status, child);
    }
    return compound;
}

// Shared by the two- and three-part creators; a count of 2 uses only "0" and "1".
const char* const kNumberSuffixes[] = {"0", "1", "2"};
const char* const kVectorSuffixes[] = {"x", "y", "z"};
const char* const kColorSuffixes[] = {"r", "g", "b"};
} // namespace

mivoAttributeBlueprint* createFloatBlueprint(const std::string& name, float value)
{
    mivoAttributeBlueprint* blueprint = new mivoAttributeBlueprint(name, kMivoFloatType);
    mivoStatus status;
    // The status can be ignored because the constructor has just stored a float for this type, so
    // the setter finds its alternative.
    blueprint->setDefaultFloat(status, value);
    return blueprint;
}

mivoAttributeBlueprint* createFloat2Blueprint(const std::string& name, float value0, float value1)
{
    // A local array is enough: the values are copied into the children before the call returns.
    const float values[] = {value0, value1};
    return createCompoundOf(name, kMivoFloatType, kNumberSuffixes, values, nullptr, 2);
}

mivoAttributeBlueprint* createFloat3Blueprint(const std::string& name, float value0, float value1, float value2)
{
    const float values[] = {value0, value1, value2};
    return createCompoundOf(name, kMivoFloatType, kNumberSuffixes, values, nullptr, 3);
}

mivoAttributeBlueprint* createVectorBlueprint(const std::string& name, float x, float y, float z)
{
    const float values[] = {x, y, z};
    return createCompoundOf(name, kMivoFloatType, kVectorSuffixes, values, nullptr, 3);
}

mivoAttributeBlueprint* createColorBlueprint(const std::string& name, float r, float g, float b)
{
    const float values[] = {r, g, b};
    return createCompoundOf(name, kMivoFloatType, kColorSuffixes, values, nullptr, 3);
}

mivoAttributeBlueprint* createIntBlueprint(const std::string& name, int32_t value)
{
    mivoAttributeBlueprint* blueprint = new mivoAttributeBlueprint(name, kMivoIntType);
    mivoStatus status;
    blueprint->setDefaultInt(status, value);
    return blueprint;
}

mivoAttributeBlueprint* createInt2Blueprint(const std::string& name, int32_t value0, int32_t value1)
{
    const int32_t values[] = {value0, value1};
    return createCompoundOf(name, kMivoIntType, kNumberSuffixes, nullptr, values, 2);
}

mivoAttributeBlueprint* createInt3Blueprint(const std::string& name, int32_t value0, int32_t value1, int32_t value2)
{
    const int32_t values[] = {value0, value1, value2};
    return createCompoundOf(name, kMivoIntType, kNumberSuffixes, nullptr, values, 3);
}

mivoAttributeBlueprint* createMatrixBlueprint(const std::string& name, const mivoMatrix& value)
{
    mivoAttributeBlueprint* blueprint = new mivoAttributeBlueprint(name, kMivoMatrixType);
    mivoStatus status;
    // Replaces the identity matrix that the constructor stored.
    blueprint->setDefaultMatrix(status, value);
    return blueprint;
}

mivoAttributeBlueprint* createStringBlueprint(const std::string& name, const std::string& value)
{
    mivoAttributeBlueprint* blueprint = new mivoAttributeBlueprint(name, kMivoStringType);
    mivoStatus status;
    blueprint->setDefaultString(status, value);
    return blueprint;
}

mivoAttributeBlueprint* createMeshBlueprint(const std::string& name)
{
    return new mivoAttributeBlueprint(name, kMivoMeshType);
}

mivoAttributeBlueprint* createCompoundBlueprint(const std::string& name)
{
    // Starts without children; the caller adds them with addChild, and flags meant for the whole
    // compound are best set after that.
    return new mivoAttributeBlueprint(name, kMivoCompoundType);
}
