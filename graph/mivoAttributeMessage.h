#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoCallback.h"

class mivoAttribute;

// Removal of callbacks. Every callback made through mivoAttributeMessage is
// kept in one process-wide registry until it is removed here.
class mivoMessage
{
public:
    virtual ~mivoMessage() = default;

    // Takes the callback off its blueprint and deletes it.
    static void removeCallback(mivoStatus& status, mivoCallback* callback);
};

// Registration and firing of attribute callbacks.
class mivoAttributeMessage : public mivoMessage
{
public:
    // Each returns the new callback, or null (logged) without a blueprint or
    // a function.
    static mivoCallback* addDirtiedCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                            void* userData);
    static mivoCallback* addSetCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                        void* userData);
    static mivoCallback* addAboutToRemoveCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                                  void* userData);
    static mivoCallback* addConnectedCallback(mivoAttributeBlueprint* blueprint,
                                              mivoAttributeConnectedFunction function, void* userData);

    // Run the callbacks of the attribute's blueprint in registration order:
    // those listed when the firing starts, less any removed before its turn
    // (a callback may remove itself or others, or register new ones, which
    // the next firing runs).
    static void runDirtiedCallbacks(mivoStatus& status, mivoAttribute* attribute);
    static void runSetCallbacks(mivoStatus& status, mivoAttribute* attribute);
    static void runConnectedCallbacks(mivoStatus& status, mivoAttribute* attribute, bool isSourceSide,
                                      bool isDisconnect);
    static void notifyAboutToRemove(mivoStatus& status, mivoAttribute* attribute);
};
