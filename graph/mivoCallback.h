#pragma once

#include "core/mivoStatus.h"

class mivoAttributeBlueprint;
class mivoAttributeHandle;

// A request to be told about an attribute. Callbacks are registered on a
// blueprint, so one registration covers that attribute on every node of the
// type; the function receives the attribute concerned and the user data.
// Made by mivoAttributeMessage, deleted by mivoMessage::removeCallback.
class mivoCallback
{
public:
    explicit mivoCallback(void* userData) : m_userData(userData) {}
    virtual ~mivoCallback() = default;

    mivoCallback(const mivoCallback&) = delete;
    mivoCallback& operator=(const mivoCallback&) = delete;

    // Removes the callback from its blueprint's list.
    virtual void unregister(mivoStatus& status) = 0;

    void* userData() const { return m_userData; }

private:
    void* m_userData;
};

using mivoAttributeFunction = void (*)(mivoAttributeHandle attribute, void* userData);
using mivoAttributeConnectedFunction = void (*)(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect,
                                                void* userData);

// Fired when dirtiness reaches the attribute, before anything downstream is marked.
class mivoAttributeDirtiedCallback : public mivoCallback
{
public:
    mivoAttributeDirtiedCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function, void* userData);
    void unregister(mivoStatus& status) override;
    void run(mivoAttributeHandle attribute) const;

private:
    mivoAttributeBlueprint* m_blueprint;
    mivoAttributeFunction m_function;
};

// Fired after a float, integer, matrix or mesh value is stored (strings fire none).
class mivoAttributeSetCallback : public mivoCallback
{
public:
    mivoAttributeSetCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function, void* userData);
    void unregister(mivoStatus& status) override;
    void run(mivoAttributeHandle attribute) const;

private:
    mivoAttributeBlueprint* m_blueprint;
    mivoAttributeFunction m_function;
};

// Fired when the attribute, a compound child of it or an element of it is
// connected or disconnected.
class mivoAttributeConnectedCallback : public mivoCallback
{
public:
    mivoAttributeConnectedCallback(mivoAttributeBlueprint* blueprint, mivoAttributeConnectedFunction function,
                                   void* userData);
    void unregister(mivoStatus& status) override;
    void run(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect) const;

private:
    mivoAttributeBlueprint* m_blueprint;
    mivoAttributeConnectedFunction m_function;
};

// Fired before the attribute is removed from its node.
class mivoAttributeAboutToRemoveCallback : public mivoCallback
{
public:
    mivoAttributeAboutToRemoveCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                       void* userData);
    void unregister(mivoStatus& status) override;
    void run(mivoAttributeHandle attribute) const;

private:
    mivoAttributeBlueprint* m_blueprint;
    mivoAttributeFunction m_function;
};
