#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class mivoAttribute;
class mivoAttributeBlueprint;
class mivoBinaryCursor;
class mivoDependencyNode;
class mivoMatrix;
class mivoMesh;
class mivoShadingProgramContainer;
class mivoTextureHolder;
class mivoVector4;

// Kinds of attribute objects, as kind() reports them.
enum mivoAttributeKind
{
    kMivoFloatAttribute = 0,
    kMivoIntAttribute = 1,
    kMivoMatrixAttribute = 2,
    kMivoMeshAttribute = 3,
    kMivoStringAttribute = 4,
    kMivoCompoundAttribute = 5,
    kMivoPlainAttribute = 6,
};

// The value type through which node types, scenes, script commands and the
// renderer read and write attributes: one attribute pointer, owning nothing.
// Every operation but isNull needs a non-null handle.
//
// Getters evaluate what they read. Setters store without propagating: code
// outside a compute that changes an input stores the value and then calls
// propagateDirty.
class mivoAttributeHandle
{
public:
    mivoAttributeHandle() = default;
    explicit mivoAttributeHandle(mivoAttribute* attribute) : m_attribute(attribute) {}
    // The node's attribute made from the blueprint.
    mivoAttributeHandle(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint);

    bool isNull() const { return m_attribute == nullptr; }
    mivoAttribute* attribute() const { return m_attribute; }
    bool operator==(const mivoAttributeHandle&) const = default;

    // --- Identity.
    int type() const;
    bool isCompound() const;
    // The short name ("tx").
    const std::string& name() const;
    // The name override, else the path name ("t.tx", "pts[2]").
    const std::string& plugName() const;
    void setName(const std::string& name);
    mivoDependencyNode* node() const;
    mivoAttributeBlueprint* blueprint() const;
    bool isDynamic() const;

    // --- Graph state.
    void evaluate(mivoStatus& status) const;
    void propagateDirty() const;
    bool isDirty() const;

    // --- Values. Float and integer convert into each other (float to
    // integer truncates toward zero). A kind without such a value asks the
    // connected source, else gives the neutral value and failure.
    void getFloat(mivoStatus& status, float& value) const;
    void getInt(mivoStatus& status, int32_t& value) const;
    void getString(mivoStatus& status, std::string& value) const;
    void getMatrix(mivoStatus& status, mivoMatrix& value) const;
    void getMesh(mivoStatus& status, mivoMesh*& value) const;
    // A compound's children 0 to 2 into x, y and z, each through getFloat;
    // w, and a component without a child, are left as they were.
    void getVector(mivoStatus& status, mivoVector4& value) const;
    void setFloat(mivoStatus& status, float value) const;
    void setInt(mivoStatus& status, int32_t value) const;
    void setString(mivoStatus& status, const std::string& value) const;
    void setMatrix(mivoStatus& status, const mivoMatrix& value) const;
    // Announces a mesh changed in place through getMesh.
    void setMesh(mivoStatus& status, mivoMesh* mesh) const;
    mivoTextureHolder* texture() const;

    // --- Connections; this handle is the source.
    void connect(mivoStatus& status, mivoAttributeHandle destination) const;
    void disconnect(mivoStatus& status, mivoAttributeHandle destination) const;
    bool isSource() const;
    int numDestinations() const;
    mivoAttributeHandle destination(int index) const;
    mivoAttributeHandle source() const;
    bool isDestination(bool includeChildren) const;
    mivoAttributeHandle animCurveSource() const;

    // --- Compounds. child() makes a child that exists only in the
    // blueprint, named after this plug ("pts[2].ptsx").
    int numChildren() const;
    mivoAttributeHandle child(int index) const;
    mivoAttributeHandle child(const std::string& shortName) const;
    mivoAttributeHandle childForBlueprint(const mivoAttributeBlueprint* blueprint) const;
    void addChild(mivoStatus& status, mivoAttributeHandle child) const;
    mivoAttributeHandle compoundParent() const;
    int childIndex() const;

    // --- Arrays; missing elements are made on demand.
    bool hasArrayElements() const;
    bool isArrayElement() const;
    mivoAttributeHandle arrayParent() const;
    int numElements() const;
    mivoAttributeHandle elementAt(int position) const;
    mivoAttributeHandle elementByIndex(int logicalIndex) const;
    void addElement(mivoStatus& status, mivoAttributeHandle element, int32_t logicalIndex) const;
    void reserveElements(int count) const;

    // --- Shading code. generateCode puts the attribute in the process-wide
    // code-generation set while its node's generateOutputCode runs for it,
    // and fails when the node did. assignExpression records the Cg
    // expression of the attribute's value in the program; outputExpression
    // gives it (generating it first when none is recorded, and following a
    // connection from another node's output). The player's containers record
    // nothing, so there both succeed and change nothing; the authoring
    // containers of the shader cache record.
    void generateCode(mivoStatus& status, mivoShadingProgramContainer* context, uint8_t flag) const;
    bool isGeneratingCode() const;
    void outputExpression(mivoStatus& status, std::string& expression, mivoShadingProgramContainer* context,
                          uint8_t flag) const;
    void assignExpression(mivoStatus& status, const std::string& expression,
                          mivoShadingProgramContainer* context) const;

    // --- Scripts. Reads the value of a set line; an array with elements
    // takes "[n] ;" and leaves the values to its elements' own lines.
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) const;
    void isRemovable(mivoStatus& status) const;

private:
    mivoAttributeHandle makeChild(mivoAttribute* existing, const mivoAttributeBlueprint* childBlueprint) const;

    mivoAttribute* m_attribute = nullptr;
};

// The value of a node's attribute, 0 where it cannot be read: the shorthand of
// nodes that read their plain number attributes while they compute.
float mivoFloatValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint);
int32_t mivoIntValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint);
