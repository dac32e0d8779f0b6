/*
 * Wraps the attribute declaration calls so that a failed step is recorded and the steps after it
 * still run. The type name is read once, at construction, and fail puts it in front of each
 * message and clears the flag that ok() returns. A blueprint refused by add or addChild is deleted
 * and null returned; a later call given that null logs a further failure instead of using it.
 */
#include "graph/mivoTypeAttributes.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeTypeRegistry.h"

namespace
{
// The registered name of the type being declared, else its id.
std::string declaringTypeName()
{
    const int32_t typeId = mivoDependencyNode::declaringTypeId();
    const mivoEngineServices* services = mivoEngineServices::instance();
    const mivoNodeTypeRegistry* types = services ? services->nodeTypes() : nullptr;
    const std::string name = types ? types->nodeTypeName(typeId) : std::string();
    return name.empty() ? std::to_string(typeId) : name;
}

// A blueprint no attribute was made from, with its children.
void discard(mivoAttributeBlueprint* blueprint)
{
    // Children go first, while the parent can still be asked for them.
    for (int i = 0; i < blueprint->numChildren(); ++i)
        discard(blueprint->child(i));
    delete blueprint;
}
} // namespace

mivoTypeAttributes::mivoTypeAttributes() : m_typeName(declaringTypeName()) {}

mivoAttributeBlueprint* mivoTypeAttributes::add(mivoAttributeBlueprint* blueprint, uint32_t flags)
{
    if (blueprint == nullptr)
    {
        fail("a missing attribute");
        return nullptr;
    }
    // Each row pairs a flag with its setter and the value to pass, since the first two flags
    // switch a property off. kOutput is 1 | 2 = 3 and so matches the first two rows.
    const struct
    {
        uint32_t flag;
        void (mivoAttributeBlueprint::*set)(mivoStatus&, bool);
        bool on;
        const char* name;
    } settings[] = {
        {kNotStorable, &mivoAttributeBlueprint::setStorable, false, "not storable"},
        {kNotWritable, &mivoAttributeBlueprint::setWritable, false, "not writable"},
        {kStructural, &mivoAttributeBlueprint::setStructural, true, "structural"},
        {kArray, &mivoAttributeBlueprint::setArray, true, "an array"},
        {kTimeDriven, &mivoAttributeBlueprint::setTimeDriven, true, "time driven"},
    };
    for (const auto& setting : settings)
    {
        if ((flags & setting.flag) == 0)
            continue;
        mivoStatus status;
        (blueprint->*setting.set)(status, setting.on);
        // A failed setting is logged but does not stop the add: the blueprint is still offered to
        // the type without it, and ok() turns false.
        if (status.failed())
            fail("attribute " + blueprint->name() + " cannot be made " + setting.name);
    }
    mivoStatus status;
    mivoDependencyNode::addAttribute(status, blueprint);
    if (status.failed())
    {
        // Inside initializeAttributes only a duplicate name is refused, and
        // addAttribute has logged it.
        if (mivoDependencyNode::declaringTypeId() == 0)
            fail("attribute " + blueprint->name() + " declared outside initializeAttributes");
        // Set directly because fail is not called for a duplicate name, which would otherwise be
        // logged twice.
        m_ok = false;
        discard(blueprint);
        return nullptr;
    }
    return blueprint;
}

mivoAttributeBlueprint* mivoTypeAttributes::addChild(mivoAttributeBlueprint* parent, mivoAttributeBlueprint* child)
{
    if (parent == nullptr || child == nullptr)
    {
        fail("a child of a missing attribute");
        // The child has no parent to join and the caller gets null, so it is deleted here.
        if (child)
            discard(child);
        return nullptr;
    }
    mivoStatus status;
    parent->addChild(status, child);
    if (status.failed())
    {
        // The message reads the child's name, so it comes before the discard.
        fail("attribute " + child->name() + " cannot become a child of " + parent->name());
        discard(child);
        return nullptr;
    }
    return child;
}

void mivoTypeAttributes::affects(mivoAttributeBlueprint* input, mivoAttributeBlueprint* output)
{
    if (input == nullptr || output == nullptr)
    {
        fail("an affects relation with a missing attribute");
        return;
    }
    mivoStatus status;
    mivoDependencyNode::attributeAffects(status, input, output);
    if (status.failed())
        fail("attribute " + input->name() + " cannot affect " + output->name());
}

void mivoTypeAttributes::inheritedDefault(const mivoAttributeBlueprint* inherited, float value)
{
    mivoStatus status;
    mivoDependencyNode::setInheritedDefault(status, inherited, value);
    // A null blueprint is handed to setInheritedDefault as it is, so the message has to cope with
    // one.
    if (status.failed())
        fail("attribute " + (inherited ? inherited->name() : std::string("(missing)")) +
             " is no inherited float and keeps its default");
}

void mivoTypeAttributes::fail(const std::string& what)
{
    m_ok = false;
    logError("node type " + m_typeName + ": " + what);
}
