#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoAttributeLink.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class mivoAttributeBlueprint;
class mivoBinaryCursor;
class mivoDependencyNode;
class mivoMatrix;
class mivoMesh;
class mivoTextureHolder;
class mivoVector4;

// One plug of the dependency graph: the instance of a blueprint on one node.
// The typed subclasses carry the value; this class carries the relations
// (compound parent and children, array elements, affects links inside the
// node and connections between nodes), all of them pooled links. A plain
// input with no relations costs only its fixed fields.
class mivoAttribute
{
public:
    mivoAttribute();
    // Detaches the attribute from every relation and releases its blueprint.
    // Nodes leave their attributes in the pools; destroyAttribute gives one
    // back to its pool.
    virtual ~mivoAttribute();

    mivoAttribute(const mivoAttribute&) = delete;
    mivoAttribute& operator=(const mivoAttribute&) = delete;

    // Returns an attribute made by the attribute factory to its pool.
    static void destroyAttribute(mivoAttribute* attribute);

    // --- Virtual interface. Typed overrides must keep the base contract:
    // getters evaluate before they answer, setters store without propagating.

    // Stores the blueprint; typed attributes also copy its default value.
    virtual void setBlueprint(mivoAttributeBlueprint* blueprint) { m_blueprint = blueprint; }
    virtual void setNode(mivoDependencyNode* node) { m_node = node; }
    virtual int kind() const { return kMivoPlainAttribute; }

    // The base getters answer for an attribute without a value of that kind:
    // the connected source answers, else the neutral value and failure.
    // getVector4's neutral value is (0, 0, 0, 1).
    virtual void getVector4(mivoStatus& status, mivoVector4& value);
    virtual void getString(mivoStatus& status, std::string& value);
    virtual void getMesh(mivoStatus& status, mivoMesh*& value);
    virtual void getMatrix(mivoStatus& status, mivoMatrix& value);
    virtual void getInt(mivoStatus& status, int32_t& value);
    virtual void getFloat(mivoStatus& status, float& value);
    // The base setters store nothing and fail.
    virtual void setString(mivoStatus& status, const std::string& value);
    virtual void meshChanged(mivoStatus& status, mivoMesh* mesh);
    virtual void setMatrix(mivoStatus& status, const mivoMatrix& value);
    virtual void setInt(mivoStatus& status, int32_t value);
    virtual void setFloat(mivoStatus& status, float value);

    // Evaluates, then the texture of the source, the compound parent or the node.
    virtual mivoTextureHolder* texture();
    virtual const std::string& shortName() const;
    // Compounds return their child links; null for every other kind.
    virtual mivoLinkList* childLinks() const { return nullptr; }
    // Copies this attribute's value into the destination through the
    // destination's setter of this attribute's kind.
    virtual void copyValueTo(mivoAttribute* destination);

    // Scene-script output and input; the base writes nothing and cannot read.
    virtual void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary);
    virtual void writeConnections(mivoStatus& status, std::ostream& script);
    virtual void writeAddLine(mivoStatus& status, std::ostream& script);
    virtual void writeArrayInfo(mivoStatus& status, std::ostream& script);
    virtual void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor);

    // --- Identity.
    mivoDependencyNode* node() const { return m_node; }
    mivoAttributeBlueprint* blueprint() const { return m_blueprint; }
    bool isStorable() const;
    bool isWritable() const;
    bool isDynamic() const;

    // The name override when set, else the blueprint's path name: the name
    // used in script lines and for lookups by path.
    const std::string& name() const;
    // Sets the name override once and maps the name on the node.
    void setName(const std::string& name);
    bool hasNameOverride() const;
    // Marks the attribute named without an override of its own.
    void markNamed();
    // The interned copy of a name; copies live as long as the process.
    static const std::string* intern(const std::string& name);

    // --- Compound membership (the compound side is mivoCompoundAttribute).
    mivoAttributeLink* compoundParentLink() const { return m_compoundParentLink; }
    void setCompoundParentLink(mivoAttributeLink* link) { m_compoundParentLink = link; }
    mivoAttribute* compoundParent() const { return m_compoundParentLink ? m_compoundParentLink->to() : nullptr; }
    // The link to the top-most compound ancestor, or null at top level.
    mivoAttributeLink* compoundRoot() const;
    int numChildren() const;
    mivoAttribute* child(int index) const;
    mivoAttribute* child(const std::string& shortName) const;
    int childIndex(const mivoAttribute* child) const;

    // --- Arrays. Elements are named "<array name>[<logical index>]".
    void addElement(mivoStatus& status, mivoAttribute* element, int32_t logicalIndex);
    void removeElement(mivoStatus& status, mivoAttribute* element);
    int numElements() const;
    bool hasArrayElements() const;
    bool isArrayElement() const;
    mivoArrayElementLink* arrayParentLink() const;
    mivoAttribute* arrayParent() const;
    mivoElementLinkList* elementLinks() const;
    // The element at a position, or with a logical index; when missing, one
    // element is made (whatever the gap) and given that index.
    mivoAttribute* elementAt(int position);
    mivoAttribute* elementByIndex(int logicalIndex);
    void reserveElements(int count);

    // --- Affects links inside the node.
    mivoLinkList* outgoingAffects() const { return m_outgoingAffects; }
    mivoLinkList* incomingAffects() const { return m_connections ? m_connections->incomingAffects : nullptr; }
    void addOutgoingAffects(mivoAttributeLink* link);
    void removeOutgoingAffects(mivoAttributeLink* link);
    void reserveOutgoingAffects(int count);
    void addIncomingAffects(mivoAttributeLink* link);
    void removeIncomingAffects(mivoAttributeLink* link);
    void reserveIncomingAffects(int count);

    // Links to every attribute the node's dependentPlugs names for this one.
    void createDynamicAffects();
    void removeDynamicAffects();
    bool hasDynamicAffects() const;

    // --- Connections between nodes.
    mivoAttributeConnections* connections() const { return m_connections; }
    mivoAttributeConnections& makeConnections();
    mivoAttributeLink* incomingConnection() const
    {
        return m_connections ? m_connections->incomingConnection : nullptr;
    }
    mivoLinkList* outgoingConnections() const { return m_connections ? m_connections->outgoingConnections : nullptr; }
    mivoAttribute* source() const;
    int numDestinations() const;
    mivoAttribute* destinationAt(int index) const;
    bool isSource() const;
    bool isDestination(bool includeChildren) const;
    // The source when it is the output "o" of an animation-curve node.
    mivoAttribute* animCurveSource() const;

    // --- Evaluation state (see mivoDirtyPropagation.h).
    bool isEvaluating() const { return m_evaluating != 0; }
    bool isNeverEvaluated() const { return m_neverEvaluated != 0; }
    bool inStructuralSet() const { return m_inStructuralSet != 0; }

protected:
    friend void propagateDirty(mivoAttribute* attribute, int kind);
    friend void evaluate(mivoStatus& status, mivoAttribute* attribute);
    friend void addToStructuralSet(mivoAttribute* attribute);
    friend void removeFromStructuralSet(mivoAttribute* attribute);
    friend struct mivoEvaluationAccess;

    // " w=t" or " w=f", then " s=t" or " s=f": the flag fields of add lines.
    void writeAddFlags(std::ostream& script) const;
    // Float to integer, truncated toward zero; NaN gives 0 and values
    // beyond the integer range give its nearest end.
    static int32_t truncateToInt(float value);

    uint8_t m_evaluating = 0;
    uint8_t m_neverEvaluated = 1;
    uint8_t m_inStructuralSet = 0;
    // Set while a deep evaluation has the attribute on its walk.
    uint8_t m_onEvaluationWalk = 0;
    mivoDependencyNode* m_node = nullptr;
    mivoAttributeBlueprint* m_blueprint = nullptr;
    mivoAttributeLink* m_compoundParentLink = nullptr;
    mivoLinkList* m_outgoingAffects = nullptr;
    mivoAttributeConnections* m_connections = nullptr;

private:
    // Destroys the attribute into the pool its class is made from: every
    // concrete class names its own, so none is ever freed the wrong way.
    virtual void returnToPool() = 0;
};

// Connects a source to a destination: marks the link dirty (plain, then
// structural) and runs the connected callbacks of both ends. Fails for a
// self-connection and for a destination that already has another source.
void connectAttributes(mivoStatus& status, mivoAttribute* source, mivoAttribute* destination);
// Undoes a connection, marking the destination dirty before the link goes.
void disconnectAttributes(mivoStatus& status, mivoAttribute* source, mivoAttribute* destination);

// Statistics hooks; they keep no counters.
inline void incrementCounter(const char*) {}
inline void decrementCounter(const char*) {}
