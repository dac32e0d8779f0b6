/*
 * Holds one integer that is evaluated on reading and announced on writing, and moves it to and
 * from scene scripts. getInt and getFloat evaluate before they look at the stored number. Float
 * writes and script reads end in setInt, which runs the set callbacks; setBlueprint stores the
 * default directly and runs none.
 */
#include "graph/mivoIntAttribute.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"
#include "graph/mivoScriptNumbers.h"

#include <ostream>

void mivoIntAttribute::setBlueprint(mivoAttributeBlueprint* blueprint)
{
    mivoAttribute::setBlueprint(blueprint);
    mivoStatus status;
    blueprint->getDefaultInt(status, m_value);
}

void mivoIntAttribute::getInt(mivoStatus& status, int32_t& value)
{
    evaluate(status, this);
    value = m_value;
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::getFloat(mivoStatus& status, float& value)
{
    evaluate(status, this);
    // A float holds every integer exactly only up to 2^24, so 16777217 reads as 16777216.
    value = static_cast<float>(m_value);
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::setInt(mivoStatus& status, int32_t value)
{
    m_value = value;
    mivoAttributeMessage::runSetCallbacks(status, this);
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::setFloat(mivoStatus& status, float value)
{
    setInt(status, truncateToInt(value));
}

void mivoIntAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    int32_t value = 0;
    getInt(status, value);
    // The destination's own setInt does the storing, so it may be of another kind and convert.
    destination->setInt(status, value);
}

void mivoIntAttribute::writeSetLine(mivoStatus& status, std::ostream& script, std::ostream&)
{
    int32_t defaultValue = 0;
    blueprint()->getDefaultInt(status, defaultValue);
    // The stored number is compared without evaluating. With a default of 1, a value of 1 writes
    // no line and 0 writes one.
    if (m_value == defaultValue)
    {
        incrementCounter("defaultInt");
    }
    else
    {
        incrementCounter("serializedInt");
        script << "\tSA " << name() << " " << m_value << "\n";
    }
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::writeAddLine(mivoStatus& status, std::ostream& script)
{
    int32_t defaultValue = 0;
    blueprint()->getDefaultInt(status, defaultValue);
    script << "\tAA " << name() << " int " << defaultValue;
    writeAddFlags(script);
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor&)
{
    int32_t value = 0;
    // Read into a local first, so a failed parse leaves the old value and runs no callbacks.
    if (!readScriptInt(script, value))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    setInt(status, value);
    propagateDirty(this, kMivoPlainPropagation);
    propagateDirty(this, kMivoStructuralPropagation);
    status.set(mivoStatus::kSuccess);
}

void mivoIntAttribute::returnToPool()
{
    mivoObjectPool<mivoIntAttribute>::release(this);
}
