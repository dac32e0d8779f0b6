/*
 * Declares a graph whose entries are plain structs, passed through the links interface as opaque
 * pointers. Each handle is the address of a Node, Attribute or Holder owned by this object, so it
 * is valid only while the object lives. Constructing the object makes it the installed links,
 * which is how code under test reaches it without being given a pointer. Most answers are read
 * straight from the fields, and counters note how often values were read and sampler states
 * applied.
 */
#pragma once

#include "core/mivoMatrix.h"
#include "render/mivoShadingProgramLinks.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A small stand-in graph for shader parameters: nodes with ids, attributes of
// any kind with values, and texture holders with an OpenGL name. Installed as
// the process's links for the object's lifetime.
class mivoFakeShadingLinks : public mivoShadingProgramLinks
{
public:
    struct Node
    {
        int32_t id = 0;
    };

    // What a texture handle points to; applied counts the applySamplerStates calls made on it.
    struct Holder
    {
        int32_t kind = 1;
        uint32_t textureName = 0;
        int applied = 0;
    };

    // One entry serves every kind of attribute: type tells getFloat whether a float read succeeds,
    // and members that do not apply keep their defaults. The node, children and texture pointers
    // do not own their targets.
    struct Attribute
    {
        int32_t type = 0;
        std::string shortName;
        std::string plugName;
        Node* node = nullptr;
        float value = 0.0f;
        mivoMatrix matrix;
        std::vector<Attribute*> children;
        // Null until a test sets it, usually to the address of a holder from addHolder; texture()
        // then returns null.
        Holder* texture = nullptr;
        // Raised by getFloat and getMatrix alike, failed float reads included, so a test can tell
        // whether a value was fetched again.
        int reads = 0;
    };

    mivoFakeShadingLinks() { install(this); }
    // Installs null and not the links that were there before, so after nested lifetimes the outer
    // object is no longer installed.
    ~mivoFakeShadingLinks() override { install(nullptr); }

    Node& node(int32_t id);
    // A float attribute (kind 0) of the node, found by its plug name.
    Attribute& addFloat(int32_t nodeId, const std::string& plugName, float value);
    // A compound (kind 5) with float children named plugName.x, .y, ...
    Attribute& addVector(int32_t nodeId, const std::string& plugName, const std::vector<float>& values);
    Attribute& addAttribute(int32_t nodeId, const std::string& plugName, int32_t type);
    Holder& addHolder(int32_t kind, uint32_t textureName);

    // The handle types are never constructed here: a handle is the entry's own address under
    // another type, and must only be used by casting it back, as get does.
    static mivoAttribute* handle(Attribute& attribute) { return reinterpret_cast<mivoAttribute*>(&attribute); }
    static mivoTextureHolder* handle(Holder& holder) { return reinterpret_cast<mivoTextureHolder*>(&holder); }
    static mivoDependencyNode* handle(Node& node) { return reinterpret_cast<mivoDependencyNode*>(&node); }

    // Called for every parameter the owner sets (one bound to no attribute).
    std::function<void(mivoShaderParameter&)> onSetProgramParameters;
    // The names passed to generateVertexCode, in call order; the container is left untouched.
    std::vector<std::string> generatedVertexCode;

    int32_t attributeType(mivoAttribute* attribute) override { return get(attribute)->type; }
    std::string attributeShortName(mivoAttribute* attribute) override { return get(attribute)->shortName; }
    std::string attributePlugName(mivoAttribute* attribute) override { return get(attribute)->plugName; }
    mivoDependencyNode* attributeNode(mivoAttribute* attribute) override;
    int32_t numChildren(mivoAttribute* attribute) override;
    mivoAttribute* child(mivoAttribute* attribute, int32_t index) override;
    void getFloat(mivoAttribute* attribute, mivoStatus& status, float& value) override;
    void getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value) override;
    mivoTextureHolder* texture(mivoAttribute* attribute) override;

    // A null node is allowed here and gives -1, whereas the attribute and holder queries
    // dereference their handle without a check.
    int32_t nodeId(mivoDependencyNode* node) override { return node ? reinterpret_cast<Node*>(node)->id : -1; }
    mivoDependencyNode* findNode(mivoDependencyNode* owner, int32_t nodeId) override;
    mivoAttribute* findAttribute(mivoDependencyNode* owner, int32_t nodeId, const std::string& name) override;
    void setProgramParameters(mivoDependencyNode* owner, mivoShaderParameter& parameter) override;
    void generateVertexCode(mivoDependencyNode* owner, const std::string& name,
                            mivoShadingProgramContainer& container) override;

    int32_t textureKind(mivoTextureHolder* holder) override { return get(holder)->kind; }
    void applySamplerStates(mivoTextureHolder* holder) override { ++get(holder)->applied; }
    uint32_t textureName(mivoTextureHolder* holder) override { return get(holder)->textureName; }

private:
    // Reverses handle(). The cast cannot verify anything, so the pointer must come from handle()
    // for the same kind of entry.
    static Attribute* get(mivoAttribute* attribute) { return reinterpret_cast<Attribute*>(attribute); }
    static Holder* get(mivoTextureHolder* holder) { return reinterpret_cast<Holder*>(holder); }

    // Deques, because growing at the end keeps existing elements in place. Handles and the
    // pointers between entries are raw addresses, which a vector would invalidate when it
    // reallocates.
    std::deque<Node> m_nodes;
    std::deque<Attribute> m_attributes;
    std::deque<Holder> m_holders;
};
