#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class mivoAttribute;
class mivoAttributeBlueprint;
class mivoAttributeFactory;
class mivoDagPath;
class mivoMesh;
class mivoNodeContainer;
class mivoTextureHolder;

// The attributes of one node, at their blueprints' indices.
using mivoAttributeList = std::vector<mivoAttribute*>;

// Type ids of the node classes that stand for the standard scene types; the
// engine's own node types use ids from 0x900000 upwards.
enum mivoNodeTypeId : int32_t
{
    kMivoDependencyNodeId = 0x800000,
};

// The base of every scene node. It owns the node's attributes, name and id,
// and runs the per-type registration: the first live instance of a class
// declares that class's attributes once (initializeAttributes) into a shared
// factory, every instance gets its attributes from it, and the last instance
// to go tears the factory down.
//
// Every derived constructor must call registerNodeType with its class's id
// once its own virtual table is in place; every derived destructor must call
// unregisterNodeType with its id first.
class mivoDependencyNode
{
public:
    mivoDependencyNode(const std::string& name, mivoNodeContainer* container);
    // Notifies and forgets the node's attributes; the attribute objects stay
    // in their pools.
    virtual ~mivoDependencyNode();

    mivoDependencyNode(const mivoDependencyNode&) = delete;
    mivoDependencyNode& operator=(const mivoDependencyNode&) = delete;

    // --- Virtual interface.

    // Lets a node type attach callbacks to attributes of its own; the base does nothing.
    virtual void hookAttributeCallbacks(mivoAttributeHandle attribute);
    // Removes a dynamic attribute from this node (the object itself stays);
    // a static attribute is left alone.
    virtual void removeAttribute(mivoAttribute* attribute);
    // Fills the list with this node's attributes that the given attribute
    // affects beyond its declared affects; the base adds none.
    virtual void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                                std::vector<mivoAttributeHandle>& plugs);
    // Computes an output attribute: read inputs through the handle getters
    // (which evaluate them) and store the result through the setters of the
    // handle given. Overrides call the base for attributes they do not
    // handle; it reports success.
    virtual void compute(mivoStatus& status, mivoAttributeHandle attribute) = 0;
    virtual void setName(const std::string& name);
    // The path under which the node is found by name; empty outside the DAG.
    virtual std::string pathName() const;
    // The node's first DAG path; null outside the DAG.
    virtual mivoDagPath* dagPath() const;
    // Declares this class's attributes with addAttribute and
    // attributeAffects. Runs once per registration of the type, from the
    // constructor of this class's level.
    virtual void initializeAttributes();
    // Runs when the last instance of the type goes.
    virtual void releaseAttributes();
    virtual mivoTextureHolder* textureForAttribute(const std::string& name);
    virtual bool rendersPass(int pass) const;
    virtual void renderView(mivoStatus& status, const std::string& name);
    virtual void viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                          int32_t& height);
    virtual bool isInRenderLayer(int32_t layerId) const;
    virtual void members(mivoStatus& status, std::vector<mivoDependencyNode*>& nodes);
    virtual float aspectRatio() const;
    virtual mivoMesh* outputMesh();

    // --- Registration.
    void registerNodeType(int32_t typeId);
    void unregisterNodeType(int32_t typeId);
    // Adds a blueprint and its children to the type being initialised;
    // fails outside initializeAttributes.
    static void addAttribute(mivoStatus& status, mivoAttributeBlueprint* blueprint);
    // Records that the input affects the output on every node of the type.
    static void attributeAffects(mivoStatus& status, mivoAttributeBlueprint* input, mivoAttributeBlueprint* output);
    bool isOfType(int32_t typeId) const;
    int32_t typeId() const { return m_typeChain.back(); }
    const std::vector<int32_t>& typeChain() const { return m_typeChain; }
    std::string typeName() const;
    // Live instances of a type across every loaded scene.
    static int32_t instanceCount(int32_t typeId);
    // The factory of a type with live instances, else null.
    static mivoAttributeFactory* factory(int32_t typeId);

    // --- Names and ids.
    const std::string& name() const { return *m_name; }
    int32_t id() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    mivoNodeContainer* container() const { return m_container; }
    // The interned copy of a node or path name.
    static const std::string* internName(const std::string& name);

    // --- Attributes.
    mivoAttributeHandle attribute(const mivoAttributeBlueprint* blueprint) const;
    // By short name, path name ("t.tx"), override name, or path with
    // elements ("pts[2].ptsx", made on demand); null when nothing matches.
    mivoAttributeHandle findAttribute(const std::string& name);
    void mapAttributeName(const std::string& name, mivoAttribute* attribute);
    void unmapAttributeNames(mivoAttribute* attribute);
    void addDynamicAttribute(mivoAttribute* attribute);
    const mivoAttributeList& staticAttributes() const { return m_staticAttributes; }
    const mivoAttributeList& dynamicAttributes() const { return m_dynamicAttributes; }
    // Registers a time-driven attribute with the node's scene.
    void addTimeDrivenAttribute(mivoStatus& status, mivoAttributeHandle attribute);

    // --- Dynamic affects.
    void createDynamicAffections(mivoStatus& status);
    void removeDynamicAffections(mivoStatus& status);
    bool hasDynamicAffections() const;

private:
    mivoAttributeHandle resolvePath(const std::string& path);
    void forgetAttributes(mivoAttributeList& list);

    std::vector<int32_t> m_typeChain;
    mivoNodeContainer* m_container;
    std::map<std::string, mivoAttribute*> m_nameOverrides;
    mivoAttributeList m_staticAttributes;
    const std::string* m_name;
    int32_t m_id = 0;
    mivoAttributeList m_dynamicAttributes;
};
