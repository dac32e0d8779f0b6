/*
 * Implements four kinds of attribute callback on one pattern: the constructor enters the object in
 * its blueprint's list for that event, unregister takes it out, and run passes the attribute and
 * the stored user data to the plain function. The destructors do not touch the list, so unregister
 * has to be called before an object is deleted. The blueprint is held as a bare pointer and must
 * still exist at that time.
 */
#include "graph/mivoCallback.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"

mivoAttributeDirtiedCallback::mivoAttributeDirtiedCallback(mivoAttributeBlueprint* blueprint,
                                                           mivoAttributeFunction function, void* userData)
    : mivoCallback(userData), m_blueprint(blueprint), m_function(function)
{
    mivoStatus status;
    // The object enters the list once its members are set, so whatever finds it there can run it.
    // The status stays local, as a constructor has no way to return it.
    blueprint->addDirtiedCallback(status, this);
}

void mivoAttributeDirtiedCallback::unregister(mivoStatus& status)
{
    // Has to name the same list as the constructor, or the entry would stay behind.
    m_blueprint->removeDirtiedCallback(status, this);
}

void mivoAttributeDirtiedCallback::run(mivoAttributeHandle attribute) const
{
    m_function(attribute, userData());
}

mivoAttributeSetCallback::mivoAttributeSetCallback(mivoAttributeBlueprint* blueprint, mivoAttributeFunction function,
                                                   void* userData)
    : mivoCallback(userData), m_blueprint(blueprint), m_function(function)
{
    mivoStatus status;
    blueprint->addSetCallback(status, this);
}

void mivoAttributeSetCallback::unregister(mivoStatus& status)
{
    m_blueprint->removeSetCallback(status, this);
}

void mivoAttributeSetCallback::run(mivoAttributeHandle attribute) const
{
    m_function(attribute, userData());
}

mivoAttributeConnectedCallback::mivoAttributeConnectedCallback(mivoAttributeBlueprint* blueprint,
                                                               mivoAttributeConnectedFunction function, void* userData)
    : mivoCallback(userData), m_blueprint(blueprint), m_function(function)
{
    mivoStatus status;
    blueprint->addConnectedCallback(status, this);
}

void mivoAttributeConnectedCallback::unregister(mivoStatus& status)
{
    m_blueprint->removeConnectedCallback(status, this);
}

void mivoAttributeConnectedCallback::run(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect) const
{
    // The two flags go through unchanged, with the user data last as the function type demands.
    m_function(attribute, isSourceSide, isDisconnect, userData());
}

mivoAttributeAboutToRemoveCallback::mivoAttributeAboutToRemoveCallback(mivoAttributeBlueprint* blueprint,
                                                                       mivoAttributeFunction function, void* userData)
    : mivoCallback(userData), m_blueprint(blueprint), m_function(function)
{
    mivoStatus status;
    blueprint->addAboutToRemoveCallback(status, this);
}

void mivoAttributeAboutToRemoveCallback::unregister(mivoStatus& status)
{
    m_blueprint->removeAboutToRemoveCallback(status, this);
}

void mivoAttributeAboutToRemoveCallback::run(mivoAttributeHandle attribute) const
{
    m_function(attribute, userData());
}
