#pragma once

#include "core/mivoMatrix.h"
#include "core/mivoRefCounter.h"
#include "core/mivoStatus.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

class mivoCallback;

// Type codes of blueprints.
enum mivoAttributeType
{
    kMivoFloatType = 0,
    kMivoIntType = 4,
    kMivoMatrixType = 7,
    kMivoMeshType = 8,
    kMivoStringType = 9,
    kMivoCompoundType = 10,
};

// What a node type declares about one of its attributes, shared by the
// attributes of every node of the type: name, type, flags, default value,
// compound children, affects relations and callbacks. Reference counted:
// a new blueprint starts at 0 and every attribute made from it holds one
// reference; it is deleted with the last of them.
class mivoAttributeBlueprint : public mivoRefCounter
{
public:
    enum Flags : uint32_t
    {
        kDynamic = 1u << 0,
        kStorable = 1u << 1,
        kWritable = 1u << 2,
        kArray = 1u << 3,
        kStructural = 1u << 4,
        kTimeDriven = 1u << 5,
    };

    using CallbackList = std::vector<mivoCallback*>;
    using BlueprintList = std::vector<mivoAttributeBlueprint*>;

    mivoAttributeBlueprint(const std::string& name, int32_t type);
    // Unlinks itself from the affects lists of its partners and removes every
    // callback registered on it through the callback registry.
    ~mivoAttributeBlueprint() override;

    const std::string& name() const { return m_name; }
    const std::string& pathName() const { return m_pathName; }
    void setPathName(const std::string& pathName) { m_pathName = pathName; }
    int32_t type() const { return m_type; }
    bool isCompound() const { return m_type == kMivoCompoundType; }
    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    mivoAttributeBlueprint* parent() const { return m_parent; }

    // Null before the first child.
    const BlueprintList* children() const { return m_children.empty() ? nullptr : &m_children; }
    int numChildren() const { return static_cast<int>(m_children.size()); }
    mivoAttributeBlueprint* child(int index) const;
    mivoAttributeBlueprint* child(const std::string& name) const;
    void addChild(mivoStatus& status, mivoAttributeBlueprint* child);

    uint32_t flags() const { return m_flags; }
    bool isDynamic() const { return (m_flags & kDynamic) != 0; }
    bool isStorable() const { return (m_flags & kStorable) != 0; }
    bool isWritable() const { return (m_flags & kWritable) != 0; }
    bool isArray() const { return (m_flags & kArray) != 0; }
    bool isStructural() const { return (m_flags & kStructural) != 0; }
    bool isTimeDriven() const { return (m_flags & kTimeDriven) != 0; }

    // These setters reach every child as well; setArray does not.
    void setStorable(mivoStatus& status, bool on);
    void setWritable(mivoStatus& status, bool on);
    void setStructural(mivoStatus& status, bool on);
    void setTimeDriven(mivoStatus& status, bool on);
    void setDynamic(mivoStatus& status, bool on);
    void setArray(mivoStatus& status, bool on);

    // Default values: succeed only on a blueprint of the matching type.
    void getDefaultFloat(mivoStatus& status, float& value) const;
    void getDefaultInt(mivoStatus& status, int32_t& value) const;
    void getDefaultMatrix(mivoStatus& status, mivoMatrix& value) const;
    void getDefaultString(mivoStatus& status, std::string& value) const;
    void setDefaultFloat(mivoStatus& status, float value);
    void setDefaultInt(mivoStatus& status, int32_t value);
    void setDefaultMatrix(mivoStatus& status, const mivoMatrix& value);
    void setDefaultString(mivoStatus& status, const std::string& value);

    // The blueprints this one affects (outputs) and is affected by (inputs).
    const BlueprintList& affects() const { return m_affects; }
    const BlueprintList& affectedBy() const { return m_affectedBy; }
    void addAffects(mivoAttributeBlueprint* output) { m_affects.push_back(output); }
    void addAffectedBy(mivoAttributeBlueprint* input) { m_affectedBy.push_back(input); }
    void removeAffects(mivoAttributeBlueprint* output);
    void removeAffectedBy(mivoAttributeBlueprint* input);

    // Callback lists, null before first use. Registration and removal go
    // through mivoAttributeMessage and mivoMessage.
    void addConnectedCallback(mivoStatus& status, mivoCallback* callback);
    void addDirtiedCallback(mivoStatus& status, mivoCallback* callback);
    void addSetCallback(mivoStatus& status, mivoCallback* callback);
    void addAboutToRemoveCallback(mivoStatus& status, mivoCallback* callback);
    void removeConnectedCallback(mivoStatus& status, mivoCallback* callback);
    void removeDirtiedCallback(mivoStatus& status, mivoCallback* callback);
    void removeSetCallback(mivoStatus& status, mivoCallback* callback);
    void removeAboutToRemoveCallback(mivoStatus& status, mivoCallback* callback);
    const CallbackList* connectedCallbacks() const { return m_connectedCallbacks.get(); }
    const CallbackList* dirtiedCallbacks() const { return m_dirtiedCallbacks.get(); }
    const CallbackList* setCallbacks() const { return m_setCallbacks.get(); }
    const CallbackList* aboutToRemoveCallbacks() const { return m_aboutToRemoveCallbacks.get(); }

    void updateKeySet(int32_t key, bool remove);
    bool containsKey(int32_t key) const { return m_keySet.count(key) != 0; }
    // Success for a dynamic blueprint, failure otherwise.
    void isRemovable(mivoStatus& status) const;

    // The default as stored: float, integer, matrix or string, by type.
    using DefaultValue = std::variant<std::monostate, float, int32_t, mivoMatrix, std::string>;
    const DefaultValue& defaultValue() const { return m_default; }

private:
    void setFlag(uint32_t flag, bool on, bool recursive);
    static void addCallback(std::unique_ptr<CallbackList>& list, mivoStatus& status, mivoCallback* callback);
    static void removeCallback(std::unique_ptr<CallbackList>& list, mivoStatus& status, mivoCallback* callback);

    std::set<int32_t> m_keySet;
    uint32_t m_flags = kStorable | kWritable;
    std::string m_name;
    std::string m_pathName;
    mivoAttributeBlueprint* m_parent = nullptr;
    int32_t m_type;
    std::unique_ptr<CallbackList> m_connectedCallbacks;
    std::unique_ptr<CallbackList> m_dirtiedCallbacks;
    std::unique_ptr<CallbackList> m_setCallbacks;
    std::unique_ptr<CallbackList> m_aboutToRemoveCallbacks;
    BlueprintList m_children;
    int32_t m_index = -1;
    DefaultValue m_default;
    BlueprintList m_affects;
    BlueprintList m_affectedBy;
};

// Blueprint creators: a new blueprint with count 0, default flags, the name
// and defaults given. Compound creators name their children after the parent
// name with a suffix ("t" gives "tx", "ty", "tz").
mivoAttributeBlueprint* createFloatBlueprint(const std::string& name, float value);
mivoAttributeBlueprint* createFloat2Blueprint(const std::string& name, float value0, float value1);
mivoAttributeBlueprint* createFloat3Blueprint(const std::string& name, float value0, float value1, float value2);
mivoAttributeBlueprint* createVectorBlueprint(const std::string& name, float x, float y, float z);
mivoAttributeBlueprint* createColorBlueprint(const std::string& name, float r, float g, float b);
mivoAttributeBlueprint* createIntBlueprint(const std::string& name, int32_t value);
mivoAttributeBlueprint* createInt2Blueprint(const std::string& name, int32_t value0, int32_t value1);
mivoAttributeBlueprint* createInt3Blueprint(const std::string& name, int32_t value0, int32_t value1, int32_t value2);
mivoAttributeBlueprint* createMatrixBlueprint(const std::string& name, const mivoMatrix& value);
mivoAttributeBlueprint* createStringBlueprint(const std::string& name, const std::string& value);
mivoAttributeBlueprint* createMeshBlueprint(const std::string& name);
mivoAttributeBlueprint* createCompoundBlueprint(const std::string& name);
