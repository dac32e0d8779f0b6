/*
 * Holds one matrix that is evaluated on reading and announced on writing, and moves it to and from
 * scene scripts as text. getMatrix evaluates before it copies the stored value out; setMatrix
 * stores and then runs the set callbacks. Reading a script ends in setMatrix, so it runs the
 * callbacks too.
 */
#include "graph/mivoMatrixAttribute.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"
#include "graph/mivoScriptNumbers.h"

#include <ostream>

void mivoMatrixAttribute::setBlueprint(mivoAttributeBlueprint* blueprint)
{
    mivoAttribute::setBlueprint(blueprint);
    // The identity is in place first, in case the blueprint leaves the value as it is.
    m_value = mivoMatrix::identity;
    mivoStatus status;
    blueprint->getDefaultMatrix(status, m_value);
}

void mivoMatrixAttribute::getMatrix(mivoStatus& status, mivoMatrix& value)
{
    evaluate(status, this);
    value = m_value;
    status.set(mivoStatus::kSuccess);
}

void mivoMatrixAttribute::setMatrix(mivoStatus& status, const mivoMatrix& value)
{
    m_value = value;
    mivoAttributeMessage::runSetCallbacks(status, this);
    status.set(mivoStatus::kSuccess);
}

void mivoMatrixAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    mivoMatrix value;
    getMatrix(status, value);
    destination->setMatrix(status, value);
}

void mivoMatrixAttribute::writeSetLine(mivoStatus& status, std::ostream& script, std::ostream&)
{
    // Add lines always declare the identity as default, so a value equal to
    // its blueprint's default must still be written when that is not the
    // identity, and the identity when the default is something else.
    mivoMatrix defaultValue;
    blueprint()->getDefaultMatrix(status, defaultValue);
    // Both tests must hold: for a blueprint whose default is a translation by 5, the identity and
    // that translation are each written.
    if (!m_value.differs(mivoMatrix::identity) && !m_value.differs(defaultValue))
    {
        incrementCounter("defaultMatrix");
        status.set(mivoStatus::kSuccess);
        return;
    }
    incrementCounter("serializedMatrix");
    script << "\tSA " << name();
    for (const float element : m_value.m)
        script << " " << element;
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

void mivoMatrixAttribute::writeAddLine(mivoStatus& status, std::ostream& script)
{
    script << "\tAA " << name() << " matrix ";
    // Tied to writeSetLine, which decides what to leave out by this identity; the two must change
    // together.
    for (const float element : mivoMatrix::identity.m)
        script << " " << element;
    writeAddFlags(script);
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

void mivoMatrixAttribute::unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor&)
{
    mivoMatrix value;
    // All 16 elements go into a local first, so a failed read leaves the stored matrix as it was.
    if (!readScriptFloats(script, value.m, 16))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    setMatrix(status, value);
    propagateDirty(this, kMivoPlainPropagation);
    status.set(mivoStatus::kSuccess);
}

void mivoMatrixAttribute::returnToPool()
{
    mivoObjectPool<mivoMatrixAttribute>::release(this);
}
