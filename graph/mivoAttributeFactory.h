#pragma once

#include "core/mivoStatus.h"
#include "graph/mivoAttributeHandle.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class mivoAttribute;
class mivoAttributeBlueprint;
class mivoDependencyNode;

using mivoAttributeList = std::vector<mivoAttribute*>;

// The blueprints of one node class: numbers them after those of its base
// classes, gives them path names ("t.tx", "pts[0].ptsx"), keeps the name
// table, and makes the attributes of every new node of the class. Lives from
// the first live instance of the class to the last.
class mivoAttributeFactory
{
public:
    mivoAttributeFactory() = default;
    // Frees the lists and the table; the blueprints belong to their attributes.
    virtual ~mivoAttributeFactory() = default;

    mivoAttributeFactory(const mivoAttributeFactory&) = delete;
    mivoAttributeFactory& operator=(const mivoAttributeFactory&) = delete;

    // Appends the blueprint and then, recursively, its children.
    void addBlueprint(mivoStatus& status, mivoAttributeBlueprint* blueprint);
    // Indices of this class follow every blueprint of its base classes.
    void inheritIndexBase(const mivoAttributeFactory& parent);
    // Copies the parent's names; a name both declare resolves to the parent's index.
    void inheritNames(const mivoAttributeFactory& parent);
    void addAffectsPair(mivoAttributeBlueprint* input, mivoAttributeBlueprint* output);
    // A default of this class's own for a float attribute a base class
    // declared (the blueprint, shared with the base's other subclasses,
    // keeps its own). A later call for the same blueprint replaces the value.
    void setInheritedDefault(const mivoAttributeBlueprint* blueprint, float value);
    // True, with the value, when this class gives the blueprint a default of its own.
    bool inheritedDefault(const mivoAttributeBlueprint* blueprint, float& value) const;
    // Starts the node's attributes of those blueprints at this class's defaults.
    void applyInheritedDefaults(mivoDependencyNode* node) const;

    // One attribute object for the blueprint's type, from its pool, holding a
    // reference to the blueprint; null for a type code without attributes.
    static mivoAttribute* createAttribute(mivoDependencyNode* node, mivoAttributeBlueprint* blueprint);
    // Instantiates every blueprint into the node's list at its index,
    // attaches children to parents and gives arrays their element 0.
    void createAttributes(mivoStatus& status, mivoDependencyNode* node, mivoAttributeList& list);
    // Turns every recorded affects pair into a link between the node's attributes.
    void instantiateAffects(mivoDependencyNode* node);

    const std::vector<mivoAttributeBlueprint*>& blueprints() const { return m_blueprints; }
    int32_t baseIndex() const { return m_baseIndex; }
    const std::vector<std::pair<mivoAttributeBlueprint*, mivoAttributeBlueprint*>>& affectsPairs() const
    {
        return m_affectsPairs;
    }
    // Index of a short or path name, or -1.
    int32_t indexOf(const std::string& name) const;
    const std::map<std::string, int32_t>& nameTable() const { return m_nameTable; }

private:
    std::vector<mivoAttributeBlueprint*> m_blueprints;
    int32_t m_baseIndex = 0;
    std::vector<std::pair<mivoAttributeBlueprint*, mivoAttributeBlueprint*>> m_affectsPairs;
    std::map<std::string, int32_t> m_nameTable;
    std::vector<std::pair<const mivoAttributeBlueprint*, float>> m_inheritedDefaults;
};

// Makes one attribute for a node outside its static list (an array element,
// a compound child made on demand, an attribute added by a script) and puts
// it in the node's dynamic list. The attribute of a child blueprint goes
// under the node's attribute found by the parent's short name, unless the
// caller attaches it itself: elements and children of array elements belong
// under one particular element, which a lookup by name cannot tell.
mivoAttributeHandle createAttributeInstance(mivoDependencyNode* node, mivoAttributeBlueprint* blueprint,
                                            bool attachToParent = true);
// Takes the attribute off its node, then runs its about-to-remove callbacks.
void removeAttributeInstance(mivoDependencyNode* node, mivoAttributeHandle attribute);
