#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoSerializationContainer.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class mivoAttribute;
class mivoAttributeBlueprint;
class mivoAttributeFactory;
class mivoDagPath;
class mivoDependencyNode;
class mivoMesh;
class mivoNodeContainer;
class mivoShaderParameter;
class mivoShadingProgramContainer;
class mivoTextureHolder;
class mivoView;

// The attributes of one node, at their blueprints' indices.
using mivoAttributeList = std::vector<mivoAttribute*>;

// Type ids: 0x800000 + n for the standard scene types, 0x900000 + n for the
// engine's own node types, one per class.
constexpr int32_t kMivoBuiltinTypeIdBase = 0x800000;
constexpr int32_t kMivoEngineTypeIdBase = 0x900000;

// Type ids of the node classes that stand for the standard scene types; each
// class of nodes/ declares its own as kTypeId.
enum mivoNodeTypeId : int32_t
{
    kMivoDependencyNodeId = 0x800000,
    kMivoAnimCurveNodeId = 0x800001,
    kMivoCameraNodeId = 0x800002,
    kMivoMeshNodeId = 0x800003,
    kMivoObjectSetNodeId = 0x800004,
    kMivoShadingEngineNodeId = 0x800005,
    kMivoSurfaceShaderNodeId = 0x800006,
    kMivoTransformNodeId = 0x800007,
    kMivoDagNodeId = 0x800008,
    kMivoLocatorNodeId = 0x800009,
    kMivoRenderLayerNodeId = 0x800010,
    kMivoRenderLayerManagerNodeId = 0x800011,
    kMivoJointNodeId = 0x800013,
    kMivoGeometryFilterNodeId = 0x800018,
    kMivoTimeNodeId = 0x800019,
    kMivoTimeToUnitConversionNodeId = 0x80001a,
    kMivoUnitConversionNodeId = 0x80001b,
    kMivoDagPoseNodeId = 0x80001c,
    kMivoSkinClusterNodeId = 0x80001d,
    kMivoUnitToTimeConversionNodeId = 0x80001e,
    kMivoAnimCurveNodeTLId = 0x80001f,
    kMivoAnimCurveNodeTAId = 0x800020,
    kMivoAnimCurveNodeTUId = 0x800021,
    kMivoAnimCurveNodeTTId = 0x800022,
};

// Makes a node of one registered script type; the type registry keeps one per
// script type name.
using mivoNodeCreator = mivoDependencyNode* (*)(const std::string& name, mivoNodeContainer* container);

// The base of every scene node. It owns the node's attributes, name and id,
// and runs the per-type registration: the first live instance of a class
// declares that class's attributes once (initializeAttributes) into a shared
// factory, every instance gets its attributes from it, and the last instance
// to go tears the factory down.
//
// Every derived constructor must register its class once its own virtual
// table is in place, and every derived destructor must unregister it first:
// registerNodeType<ThisClass>() and unregisterNodeType<ThisClass>(), with the
// class's type id declared once in the class as kTypeId. A node made with a
// container joins the container's list of each type of its chain; the
// container owns it once it has been added there.
//
// Everything here runs on the main thread.
class mivoDependencyNode : public mivoSerializationContainer
{
public:
    mivoDependencyNode(const std::string& name, mivoNodeContainer* container);
    // Notifies and forgets the node's attributes; the attribute objects stay
    // in their pools.
    virtual ~mivoDependencyNode();

    mivoDependencyNode(const mivoDependencyNode&) = delete;
    mivoDependencyNode& operator=(const mivoDependencyNode&) = delete;

    // --- Virtual interface, in slot order. Overrides that do not handle a
    // case call the base version.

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
    // Declares this class's attributes (mivoTypeAttributes checks each step).
    // Runs once per registration of the type, from the constructor of this
    // class's level, so it must not touch the instance. A class registered
    // with registerNodeType<ThisClass>() that declares nothing leaves it out;
    // one registered by bare id must override it, with an empty body when it
    // declares nothing, or its base class's would run again.
    virtual void initializeAttributes();
    // Runs when the last instance of the type goes, from the destructor of
    // this class's level: undo what initializeAttributes hooked up (callbacks,
    // requirements). Left out or overridden like initializeAttributes.
    virtual void releaseAttributes();
    // The texture the node provides for the named attribute; the base has none.
    virtual mivoTextureHolder* textureForAttribute(const std::string& name);
    // True when the node renders a view in the given pass; the base renders none.
    virtual bool rendersPass(int32_t pass) const;
    // Renders the node's view; the base fails.
    virtual void renderView(mivoStatus& status, const std::string& name);
    // The view the node renders through; the base has none.
    virtual mivoView* renderTarget();
    // The viewport for a frame of the given size; the base gives 0, 0, 1, 1.
    virtual void viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                          int32_t& height);
    // True when the node belongs to the render layer with that id; the base belongs to none.
    virtual bool isInRenderLayer(int32_t layerId) const;
    // Shading-program generation: gives the attribute an expression in the
    // program being built, adds the profile defines, declares the varyings,
    // emits the code a named vertex value needs, and sets a parameter
    // before drawing. The base emits nothing and reports success.
    virtual void generateOutputCode(mivoStatus& status, mivoAttributeHandle attribute,
                                    mivoShadingProgramContainer* program, uint8_t flag);
    virtual void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines);
    virtual void declareVaryings(mivoShadingProgramContainer* program);
    virtual void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program);
    // Fills the list with the member nodes of a set; the base fails.
    virtual void members(mivoStatus& status, std::vector<mivoDependencyNode*>& nodes);
    virtual void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter);
    // The aspect ratio of the node's view; the base gives 1.
    virtual float aspectRatio() const;
    // The node's evaluated mesh; the base has none.
    virtual mivoMesh* outputMesh();
    // Runs once the script that built the node's scene has run to its end,
    // every attribute it gives the node made and set: a node checks here
    // what its attributes ask of the scene, while the scene is known. The
    // base does nothing.
    virtual void sceneLoaded();

    // --- Registration.
    // Registers this instance as a node of type Node (Node::kTypeId); the
    // first live instance runs Node's own initializeAttributes, and none when
    // Node does not override it. Called by Node's constructor.
    template <class Node> void registerNodeType() { registerNodeType(Node::kTypeId, declaresOwnAttributes<Node>); }
    // The last instance of Node to go runs Node's own releaseAttributes, and
    // none when Node does not override it. Called first by Node's destructor.
    template <class Node> void unregisterNodeType() { unregisterNodeType(Node::kTypeId, releasesOwnAttributes<Node>); }
    // The same by bare id, always running the initializeAttributes and
    // releaseAttributes the instance's virtual table holds at that level.
    void registerNodeType(int32_t typeId) { registerNodeType(typeId, true); }
    void unregisterNodeType(int32_t typeId) { unregisterNodeType(typeId, true); }
    void registerNodeType(int32_t typeId, bool declaresAttributes);
    void unregisterNodeType(int32_t typeId, bool releasesAttributes);
    // Adds a blueprint and its children to the type being initialised. Fails
    // outside initializeAttributes, and fails with a logged error, adding
    // nothing, when a short name among them is one the type (this class's
    // level) has already declared. The blueprint stays the caller's on failure.
    static void addAttribute(mivoStatus& status, mivoAttributeBlueprint* blueprint);
    // Inside initializeAttributes: gives a float attribute that a base class
    // of the declaring type declared a default of the declaring type's own
    // (its nodes, and those of its subclasses, start with it). Fails outside
    // initializeAttributes and for any other blueprint; the caller logs.
    static void setInheritedDefault(mivoStatus& status, const mivoAttributeBlueprint* blueprint, float value);
    // The default this node's type gives the float blueprint: the most
    // derived class's own, else the given one (the blueprint's).
    float floatDefault(const mivoAttributeBlueprint* blueprint, float blueprintDefault) const;
    // The type id whose initializeAttributes is running; 0 outside.
    static int32_t declaringTypeId();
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

    // --- Limits on what attributes ask for.
    // A count or size read from an attribute that sizes an allocation, a
    // loop or a GPU object is checked here, in 64-bit arithmetic, before it
    // is used: true when minimum <= value <= cap. Otherwise false, and a
    // warning names the node, its type, the attribute, the value and the
    // bound; it is written once while the attribute keeps that value, so a
    // refusal checked every frame does not fill the log. The caller then
    // gives an empty or unchanged output.
    bool withinLimit(std::string_view attribute, int64_t value, int64_t cap, int64_t minimum = 0) const;
    // The same for a count read from a float attribute, checked before it is
    // converted: NaN and infinities are refused too.
    bool withinLimit(std::string_view attribute, double value, int64_t cap, int64_t minimum = 0) const;
    // A count whose cap bounds only the time a frame takes (passes,
    // iterations, samples), not memory: above the cap the node computes with
    // the cap, and a warning like withinLimit's, ending "clamped", is written
    // once while the attribute keeps that value. Any other value comes back
    // as it is.
    int64_t clampToLimit(std::string_view attribute, int64_t value, int64_t cap) const;

    // --- Faults inside a node's own operations.
    // The calls into a node through which the graph, the draw traversal and
    // a texture pull catch whatever the node throws, so that one node's fault
    // costs its output for that frame and never the player.
    enum class Call : uint8_t
    {
        compute = 1,
        draw = 2,
        texturePull = 4,
        viewRender = 8,
    };
    // Called inside the catch block that caught what the node threw from that
    // call: logs an error naming the node, its type, the call and what was
    // thrown, once per node and kind of call, so that a node failing every
    // frame writes one line. Never throws.
    void reportEscapedException(Call call) const noexcept;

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
    // Registers a time-driven attribute with the node's scene; fails (logged)
    // without one.
    void addTimeDrivenAttribute(mivoStatus& status, mivoAttributeHandle attribute);

    // --- Dynamic affects.
    void createDynamicAffections(mivoStatus& status);
    void removeDynamicAffections(mivoStatus& status);
    bool hasDynamicAffections() const;

    // --- Scene-script output.
    // The node's create line, its serialise methods' data, then per attribute
    // list (static, then dynamic) the add lines of dynamic attributes, the
    // set lines of storable ones and the array-size lines, and "CDA" when the
    // node has dynamic affects. The first failure stops and is reported.
    void writeCreateNodeLine(mivoStatus& status, std::ostream& script, std::ostream& binary);
    // The connection lines of every static, then dynamic attribute.
    void writeConnectionLines(mivoStatus& status, std::ostream& script);

    // --- Rendering helpers.
    // Renders the node's view for one render layer (the one connected into
    // layer, else into the node's "rl", else the render-layer manager's
    // current one) with the window's current view set to view meanwhile.
    void renderLayerView(mivoStatus& status, mivoView* view, mivoAttributeHandle layer);
    // Counts one more or one less user of a named renderer requirement.
    static void addRequirement(const std::string& name);
    static void removeRequirement(const std::string& name);

private:
    template <class Node>
    static constexpr bool declaresOwnAttributes =
        std::is_same_v<decltype(&Node::initializeAttributes), void (Node::*)()>;
    template <class Node>
    static constexpr bool releasesOwnAttributes = std::is_same_v<decltype(&Node::releaseAttributes), void (Node::*)()>;

    mivoAttributeHandle resolvePath(const std::string& path);
    // Writes the warning of a value beyond its limit, unless it was the last
    // written for that attribute; `outcome` ends it ("refused", "clamped").
    void warnOfLimit(std::string_view attribute, const std::string& value, bool aboveCap, int64_t cap, int64_t minimum,
                     std::string_view outcome) const;
    void forgetAttributes(mivoAttributeList& list);

    std::vector<int32_t> m_typeChain;
    mivoNodeContainer* m_container;
    std::map<std::string, mivoAttribute*> m_nameOverrides;
    mivoAttributeList m_staticAttributes;
    const std::string* m_name;
    int32_t m_id = 0;
    // The kinds of call (Call bits) whose escaped exception was logged.
    mutable uint8_t m_reportedCalls = 0;
    mivoAttributeList m_dynamicAttributes;
    // The last value per attribute warned of as beyond its limit, made on the first.
    mutable std::unique_ptr<std::map<std::string, std::string, std::less<>>> m_warnedLimitValues;
    // Shared with every mivoNodeReference to the node; cleared when it goes.
    std::shared_ptr<mivoDependencyNode*> m_referenceSlot;

    friend class mivoNodeReference;
};
