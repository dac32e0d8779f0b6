#pragma once

#include <cstdint>
#include <string>

class mivoAttributeBlueprint;

// Declares one node type's attributes from its initializeAttributes, with
// every step checked: a blueprint that cannot be added (outside
// initializeAttributes, or a short name the type has already declared), a
// flag that cannot be set and an affects relation with a missing end are
// logged with the type's and the attribute's names, and the declaration goes
// on with the rest. A refused blueprint is deleted with its children and
// add() answers null, so the class's pointer to it stays null.
//
//   void mivoFooNode::initializeAttributes()
//   {
//       mivoTypeAttributes attributes;
//       s_input = attributes.add(createFloatBlueprint("in", 1.0f));
//       s_output = attributes.add(createFloatBlueprint("out", 0.0f), mivoTypeAttributes::kOutput);
//       attributes.affects(s_input, s_output);
//   }
//
// A type that declares nothing needs no initializeAttributes at all when it
// registers with registerNodeType<ThisClass>(). Main thread only.
class mivoTypeAttributes
{
public:
    // Flags set on a blueprint (and its children) before it is added; a new
    // blueprint starts storable and writable.
    enum Flags : uint32_t
    {
        kNone = 0,
        kNotStorable = 1u << 0,
        kNotWritable = 1u << 1,
        kStructural = 1u << 2,
        kArray = 1u << 3,
        kTimeDriven = 1u << 4,
        // What a computed output is: neither stored in scene files nor set.
        kOutput = kNotStorable | kNotWritable,
    };

    mivoTypeAttributes();

    mivoTypeAttributes(const mivoTypeAttributes&) = delete;
    mivoTypeAttributes& operator=(const mivoTypeAttributes&) = delete;

    // Sets the flags, then adds the blueprint and its children to the type
    // being declared. Returns the blueprint, or null when it was refused
    // (logged; it and its children are deleted).
    mivoAttributeBlueprint* add(mivoAttributeBlueprint* blueprint, uint32_t flags = kNone);
    // Makes child a child of the compound parent, before the parent is added;
    // returns the child, or null (logged, the child deleted) when refused.
    mivoAttributeBlueprint* addChild(mivoAttributeBlueprint* parent, mivoAttributeBlueprint* child);
    // Every node of the type recomputes output when input changes. Nothing,
    // logged, when either is null (a refused blueprint).
    void affects(mivoAttributeBlueprint* input, mivoAttributeBlueprint* output);
    // Gives a float attribute that a base class declared a default of this
    // type's own, where redeclaring the short name would only add an
    // attribute that lookups never reach (a name resolves to the base's).
    // Nodes of the type start with it and scene files store the value
    // against it. Logged, nothing changed, for a blueprint that is no
    // inherited float (a compound's float children qualify one by one).
    void inheritedDefault(const mivoAttributeBlueprint* inherited, float value);

    // True while every step so far has succeeded.
    bool ok() const { return m_ok; }

private:
    // Logs "node type <type>: <what>" and marks the declaration failed.
    void fail(const std::string& what);

    std::string m_typeName;
    bool m_ok = true;
};
