/*
 * Declares the matrix attribute, which overrides matrix access and leaves the integer and float
 * calls to the base class.
 */
#pragma once

#include "core/mivoMatrix.h"
#include "graph/mivoAttribute.h"

// A 4 x 4 float matrix value; its set line carries the 16 elements as text.
class mivoMatrixAttribute : public mivoAttribute
{
public:
    void setBlueprint(mivoAttributeBlueprint* blueprint) override;
    int kind() const override { return kMivoMatrixAttribute; }
    void getMatrix(mivoStatus& status, mivoMatrix& value) override;
    void setMatrix(mivoStatus& status, const mivoMatrix& value) override;
    void copyValueTo(mivoAttribute* destination) override;
    void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary) override;
    void writeAddLine(mivoStatus& status, std::ostream& script) override;
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) override;

    // Gives a reference into the attribute, without evaluating: it follows later changes and must
    // not be kept past the attribute's return to its pool.
    const mivoMatrix& value() const { return m_value; }

private:
    void returnToPool() override;

    mivoMatrix m_value;
};
