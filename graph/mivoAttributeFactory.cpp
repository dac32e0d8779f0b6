/*
 * Numbers and names the blueprints of a node class, then turns them into live attributes on each
 * node. The order of calls matters: the index base has to be inherited before blueprints are
 * added, because each index is computed from it at that moment. For a node, createAttributes runs
 * first, since instantiateAffects and applyInheritedDefaults look up attributes that must already
 * exist. Attributes made outside the static list go through createAttributeInstance, which shares
 * createAttribute with the static path.
 */
#include "graph/mivoAttributeFactory.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoCompoundAttribute.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoFloatAttribute.h"
#include "graph/mivoIntAttribute.h"
#include "graph/mivoMatrixAttribute.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectPool.h"
#include "graph/mivoStringAttribute.h"

namespace
{
void attachChild(mivoAttribute* parent, mivoAttribute* child)
{
    // A null or non-compound parent is ignored, so callers can pass the result of a lookup
    // untested. The kind test is also what makes the cast valid.
    if (parent != nullptr && parent->kind() == kMivoCompoundAttribute)
        static_cast<mivoCompoundAttribute*>(parent)->addChild(child);
}
} // namespace

void mivoAttributeFactory::addBlueprint(mivoStatus& status, mivoAttributeBlueprint* blueprint)
{
    m_blueprints.push_back(blueprint);
    // The blueprint is already in the list, hence the minus one: with a base of 10, the third
    // blueprint gets 10 + 3 - 1 = 12.
    const int32_t index = m_baseIndex + static_cast<int32_t>(m_blueprints.size()) - 1;
    blueprint->setIndex(index);
    if (const mivoAttributeBlueprint* parent = blueprint->parent())
        blueprint->setPathName(parent->pathName() + (parent->isArray() ? "[0]." : ".") + blueprint->name());
    else
        blueprint->setPathName(blueprint->name());
    // A later blueprint with the same short name takes over that entry, while the path name can
    // still tell the two apart.
    m_nameTable[blueprint->name()] = index;
    m_nameTable[blueprint->pathName()] = index;
    // Recursion comes last because each child builds its path name from its parent's. It also
    // numbers depth first: a parent at 4 with three childless children puts them at 5, 6 and 7.
    for (int i = 0; i < blueprint->numChildren(); ++i)
        addBlueprint(status, blueprint->child(i));
    status.set(mivoStatus::kSuccess);
}

// The parent's blueprint count is read once, so the parent has to be fully registered by now. A
// parent with base 12 and 8 blueprints gives this class base 20.
void mivoAttributeFactory::inheritIndexBase(const mivoAttributeFactory& parent)
{
    m_baseIndex = static_cast<int32_t>(parent.m_blueprints.size()) + parent.m_baseIndex;
}

void mivoAttributeFactory::inheritNames(const mivoAttributeFactory& parent)
{
    // Assignment overwrites, so the later writer wins: the parent's index prevails over a name of
    // this class only if that name was added before this call.
    for (const auto& [name, index] : parent.m_nameTable)
        m_nameTable[name] = index;
}

void mivoAttributeFactory::addAffectsPair(mivoAttributeBlueprint* input, mivoAttributeBlueprint* output)
{
    // Pairs are only recorded here, and a repeated pair is kept; instantiateAffects makes one link
    // per entry.
    m_affectsPairs.emplace_back(input, output);
}

void mivoAttributeFactory::setInheritedDefault(const mivoAttributeBlueprint* blueprint, float value)
{
    for (auto& [inherited, own] : m_inheritedDefaults)
    {
        if (inherited == blueprint)
        {
            own = value;
            return;
        }
    }
    m_inheritedDefaults.emplace_back(blueprint, value);
}

bool mivoAttributeFactory::inheritedDefault(const mivoAttributeBlueprint* blueprint, float& value) const
{
    for (const auto& [inherited, own] : m_inheritedDefaults)
    {
        if (inherited == blueprint)
        {
            value = own;
            return true;
        }
    }
    // The caller's value is left untouched when there is no entry.
    return false;
}

void mivoAttributeFactory::applyInheritedDefaults(mivoDependencyNode* node) const
{
    for (const auto& [inherited, own] : m_inheritedDefaults)
    {
        // Blueprints for which the node has no attribute, or one of another kind, are skipped.
        mivoAttribute* attribute = node->attribute(inherited).attribute();
        if (attribute != nullptr && attribute->kind() == kMivoFloatAttribute)
            static_cast<mivoFloatAttribute*>(attribute)->startAt(own);
    }
}

int32_t mivoAttributeFactory::indexOf(const std::string& name) const
{
    const auto found = m_nameTable.find(name);
    return found == m_nameTable.end() ? -1 : found->second;
}

mivoAttribute* mivoAttributeFactory::createAttribute(mivoDependencyNode* node, mivoAttributeBlueprint* blueprint)
{
    mivoAttribute* attribute = nullptr;
    switch (blueprint->type())
    {
    case kMivoFloatType:
        attribute = mivoObjectPool<mivoFloatAttribute>::create();
        break;
    // These codes get the same compound object as kMivoCompoundType. Only room for the children is
    // reserved here; attaching them is left to the callers.
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case kMivoCompoundType:
    {
        mivoCompoundAttribute* compound = mivoObjectPool<mivoCompoundAttribute>::create();
        compound->reserveChildren(blueprint->numChildren());
        attribute = compound;
        break;
    }
    case kMivoIntType:
        attribute = mivoObjectPool<mivoIntAttribute>::create();
        break;
    case kMivoMatrixType:
        attribute = mivoObjectPool<mivoMatrixAttribute>::create();
        break;
    case kMivoStringType:
        attribute = mivoObjectPool<mivoStringAttribute>::create();
        break;
    case kMivoMeshType:
        attribute = mivoObjectPool<mivoMeshAttribute>::create();
        break;
    default:
        // Leaves before the scene count, the structural set and the blueprint reference are
        // touched, so a caller has nothing to undo.
        return nullptr;
    }
    attribute->setBlueprint(blueprint);
    attribute->setNode(node);
    if (mivoNodeContainer* scene = node ? node->container() : nullptr)
        scene->countAttribute();
    if (blueprint->isStructural())
        addToStructuralSet(attribute);
    blueprint->addRef();
    return attribute;
}

void mivoAttributeFactory::createAttributes(mivoStatus& status, mivoDependencyNode* node, mivoAttributeList& list)
{
    // New attributes go after those already in the list: 20 entries and 8 blueprints fill slots 20
    // to 27. The slots match the blueprint indices when the base classes' attributes were created
    // first.
    const size_t start = list.size();
    list.resize(start + m_blueprints.size(), nullptr);
    for (size_t i = 0; i < m_blueprints.size(); ++i)
    {
        mivoAttributeBlueprint* blueprint = m_blueprints[i];
        mivoAttribute* attribute = createAttribute(node, blueprint);
        // A null is stored too, so that the slots after it still line up with their blueprint
        // indices.
        list[start + i] = attribute;
        if (attribute == nullptr)
            continue;
        if (!blueprint->affectedBy().empty())
            attribute->reserveIncomingAffects(static_cast<int>(blueprint->affectedBy().size()));
        if (blueprint->isTimeDriven())
        {
            mivoStatus registered;
            node->addTimeDrivenAttribute(registered, mivoAttributeHandle(attribute));
        }

        mivoAttribute* parent = nullptr;
        if (mivoAttributeBlueprint* parentBlueprint = blueprint->parent())
        {
            // addBlueprint lists a parent before its children, so the parent's attribute was made
            // in an earlier pass of this loop. For an array parent the child belongs to element 0,
            // which that same pass created: "ptsx" goes under "pts[0]", not under "pts".
            parent = node->attribute(parentBlueprint).attribute();
            if (parent != nullptr && parentBlueprint->isArray())
                parent = parent->elementAt(0);
            attachChild(parent, attribute);
        }

        if (blueprint->isArray())
        {
            // The element is made from the array's own blueprint. Attaching is switched off
            // because the right parent is already known here.
            if (mivoAttribute* element = createAttributeInstance(node, blueprint, false).attribute())
            {
                attribute->addElement(status, element, 0);
                attachChild(parent, element);
            }
        }
    }
    status.set(mivoStatus::kSuccess);
}

void mivoAttributeFactory::instantiateAffects(mivoDependencyNode* node)
{
    for (const auto& [input, output] : m_affectsPairs)
    {
        mivoAttribute* from = node->attribute(input).attribute();
        mivoAttribute* to = node->attribute(output).attribute();
        if (from == nullptr || to == nullptr)
            continue;
        // One link object is entered at both ends, so it can be followed from the input or from
        // the output.
        mivoAttributeLink* link = mivoAttributeLink::create(from, to);
        from->addOutgoingAffects(link);
        to->addIncomingAffects(link);
    }
}

mivoAttributeHandle createAttributeInstance(mivoDependencyNode* node, mivoAttributeBlueprint* blueprint,
                                            bool attachToParent)
{
    mivoAttribute* attribute = mivoAttributeFactory::createAttribute(node, blueprint);
    if (attribute == nullptr)
        return mivoAttributeHandle();
    node->addDynamicAttribute(attribute);
    if (const mivoAttributeBlueprint* parent = blueprint->parent(); parent && attachToParent)
        attachChild(node->findAttribute(parent->name()).attribute(), attribute);
    if (blueprint->isDynamic())
    {
        // A dynamic attribute is known by its short name alone, even when its blueprint has a
        // parent.
        blueprint->setPathName(blueprint->name());
        node->mapAttributeName(blueprint->name(), attribute);
    }
    return mivoAttributeHandle(attribute);
}

void removeAttributeInstance(mivoDependencyNode* node, mivoAttributeHandle attribute)
{
    // The attribute object has to outlive this call, because the callbacks below receive the same
    // pointer.
    node->removeAttribute(attribute.attribute());
    mivoStatus status;
    mivoAttributeMessage::notifyAboutToRemove(status, attribute.attribute());
}
