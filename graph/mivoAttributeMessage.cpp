/*
 * Keeps a process-wide set of registered attribute callbacks and fires those listed on an
 * attribute's blueprint. The four add functions go through one template, which builds the concrete
 * callback, whose constructor puts it on its blueprint's list, and then records it in the set. The
 * run functions read the blueprint's list and not the set; the set serves removal, where it tells
 * whether a callback handed in is still alive. A callback therefore sits in two places, and
 * removal has to clear both before it deletes the object.
 */
#include "graph/mivoAttributeMessage.h"

#include "core/mivoLog.h"
#include "core/mivoStaticObject.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace
{
// Owner of the callbacks: what is in this set has been created and not yet deleted.
std::set<mivoCallback*>& registry()
{
    // The set is allocated once and never freed, so code that runs during static destruction can
    // still remove callbacks.
    static std::set<mivoCallback*>* callbacks = new std::set<mivoCallback*>();
    return *callbacks;
}

// The lambda only calls registry(), which is enough to have the set created.
MIVO_STATIC_OBJECT(s_registry, kMivoStaticAttributeCallbacks, [] { registry(); });

// Callback picks the concrete class and with it the blueprint list that the constructor adds to;
// Function is deduced, so both function signatures share this code.
template <class Callback, class Function>
mivoCallback* registerCallback(mivoAttributeBlueprint* blueprint, Function function, void* userData)
{
    // Checked before construction because the callback constructors use the blueprint without a
    // test of their own.
    if (blueprint == nullptr || function == nullptr)
    {
        logError("failed to register callback");
        return nullptr;
    }
    mivoCallback* callback = new Callback(blueprint, function, userData);
    registry().insert(callback);
    return callback;
}

// The list may change while its callbacks run: a copy taken at the start
// says who runs, and the live list whether each is still there.
template <class Callback, class... Args>
void runList(const mivoAttributeBlueprint::CallbackList* list, mivoAttribute* attribute, Args... args)
{
    if (list == nullptr || list->empty())
        return;
    // Lists hold a few callbacks: the copy is kept off the heap.
    constexpr size_t kHeld = 8;
    // With 8 callbacks or fewer the copy lives here and the vector stays empty; with 9 the vector
    // takes all of them and this array goes unused.
    std::array<mivoCallback*, kHeld> held{};
    std::vector<mivoCallback*> many;
    const size_t count = list->size();
    if (count > kHeld)
        many = *list;
    else
        std::copy(list->begin(), list->end(), held.begin());
    // One pointer to whichever copy was filled, so the loop below need not know which it was.
    mivoCallback* const* listed = count > kHeld ? many.data() : held.data();
    for (size_t i = 0; i < count; ++i)
    {
        // A removed callback has been deleted, so the copied pointer is only compared until it is
        // found in the live list. The cast relies on each list holding a single callback class,
        // the one whose constructor adds to it.
        if (std::find(list->begin(), list->end(), listed[i]) != list->end())
            static_cast<const Callback*>(listed[i])->run(mivoAttributeHandle(attribute), args...);
    }
}
} // namespace

void mivoMessage::removeCallback(mivoStatus& status, mivoCallback* callback)
{
    // The lookup uses the pointer's value alone, so null or an already removed callback ends in a
    // logged failure without being dereferenced.
    const auto found = registry().find(callback);
    if (found == registry().end())
    {
        logError("callback not found");
        status.set(mivoStatus::kFailure);
        return;
    }
    mivoStatus unregistered;
    // Must come before the delete, as the blueprint's list holds a bare pointer to the callback.
    // Its result is kept aside so that the registry entry and the object go in either case.
    callback->unregister(unregistered);
    registry().erase(found);
    delete callback;
    if (unregistered.failed())
    {
        logError("failed to remove callback");
        status.set(mivoStatus::kFailure);
        return;
    }
    status.set(mivoStatus::kSuccess);
}

mivoCallback* mivoAttributeMessage::addDirtiedCallback(mivoAttributeBlueprint* blueprint,
                                                       mivoAttributeFunction function, void* userData)
{
    return registerCallback<mivoAttributeDirtiedCallback>(blueprint, function, userData);
}

mivoCallback* mivoAttributeMessage::addSetCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                                   void* userData)
{
    return registerCallback<mivoAttributeSetCallback>(blueprint, function, userData);
}

mivoCallback* mivoAttributeMessage::addAboutToRemoveCallback(mivoAttributeBlueprint* blueprint,
                                                             mivoAttributeFunction function, void* userData)
{
    return registerCallback<mivoAttributeAboutToRemoveCallback>(blueprint, function, userData);
}

mivoCallback* mivoAttributeMessage::addConnectedCallback(mivoAttributeBlueprint* blueprint,
                                                         mivoAttributeConnectedFunction function, void* userData)
{
    return registerCallback<mivoAttributeConnectedCallback>(blueprint, function, userData);
}

// The attribute must not be null. Callback functions return nothing, so the status tells only that
// the firing is over.
void mivoAttributeMessage::runDirtiedCallbacks(mivoStatus& status, mivoAttribute* attribute)
{
    runList<mivoAttributeDirtiedCallback>(attribute->blueprint()->dirtiedCallbacks(), attribute);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeMessage::runSetCallbacks(mivoStatus& status, mivoAttribute* attribute)
{
    runList<mivoAttributeSetCallback>(attribute->blueprint()->setCallbacks(), attribute);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeMessage::runConnectedCallbacks(mivoStatus& status, mivoAttribute* attribute, bool isSourceSide,
                                                 bool isDisconnect)
{
    runList<mivoAttributeConnectedCallback>(attribute->blueprint()->connectedCallbacks(), attribute, isSourceSide,
                                            isDisconnect);
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeMessage::notifyAboutToRemove(mivoStatus& status, mivoAttribute* attribute)
{
    runList<mivoAttributeAboutToRemoveCallback>(attribute->blueprint()->aboutToRemoveCallbacks(), attribute);
    status.set(mivoStatus::kSuccess);
}
