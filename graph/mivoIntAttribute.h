/*
 * Declares the integer attribute: float access is converted to and from the one stored integer,
 * which changes through the setters, the script reader or a blueprint's default.
 */
#pragma once

#include "graph/mivoAttribute.h"

// A signed 32-bit integer value.
class mivoIntAttribute : public mivoAttribute
{
public:
    void setBlueprint(mivoAttributeBlueprint* blueprint) override;
    int kind() const override { return kMivoIntAttribute; }
    void getInt(mivoStatus& status, int32_t& value) override;
    void getFloat(mivoStatus& status, float& value) override;
    void setInt(mivoStatus& status, int32_t value) override;
    void setFloat(mivoStatus& status, float value) override;
    void copyValueTo(mivoAttribute* destination) override;
    void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary) override;
    void writeAddLine(mivoStatus& status, std::ostream& script) override;
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) override;

    // No evaluation takes place, so the number may be out of date while the attribute is dirty.
    int32_t value() const { return m_value; }

private:
    void returnToPool() override;

    int32_t m_value = 0;
};
