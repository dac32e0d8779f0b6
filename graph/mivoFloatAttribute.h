#pragma once

#include "graph/mivoAttribute.h"

// A 32-bit float value. Script lines carry only its name: the value travels
// as four little-endian bytes in the binary companion.
class mivoFloatAttribute : public mivoAttribute
{
public:
    void setBlueprint(mivoAttributeBlueprint* blueprint) override;
    int kind() const override { return kMivoFloatAttribute; }
    void getInt(mivoStatus& status, int32_t& value) override;
    void getFloat(mivoStatus& status, float& value) override;
    void setInt(mivoStatus& status, int32_t value) override;
    void setFloat(mivoStatus& status, float value) override;
    void copyValueTo(mivoAttribute* destination) override;
    void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary) override;
    void writeAddLine(mivoStatus& status, std::ostream& script) override;
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) override;

    // The stored value, without evaluation.
    float value() const { return m_value; }
    // Replaces the blueprint's default the attribute was made with by its
    // node type's own, before anything reads it: no set callbacks run.
    void startAt(float value) { m_value = value; }

private:
    void returnToPool() override;

    float m_value = 0.0f;
};
