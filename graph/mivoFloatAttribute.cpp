/*
 * Holds one float and serves it as a float or an integer. Reads evaluate the attribute before
 * looking at the value; writes store it and then run the set callbacks. Saving splits a value
 * between a script line that names the attribute and four bytes in the binary stream, and loading
 * takes those bytes back through the cursor.
 */
#include "graph/mivoFloatAttribute.h"

#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeMessage.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoObjectPool.h"

#include <bit>
#include <cstring>
#include <ostream>
#include <sstream>

namespace
{
// The companion file is little-endian whatever the machine.
uint32_t floatBitsLittleEndian(uint32_t word)
{
    // 1.0f has the bits 0x3F800000 and is stored as the bytes 00 00 80 3F on either kind of
    // machine.
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap32(word);
    return word;
}
} // namespace

void mivoFloatAttribute::setBlueprint(mivoAttributeBlueprint* blueprint)
{
    mivoAttribute::setBlueprint(blueprint);
    mivoStatus status;
    blueprint->getDefaultFloat(status, m_value);
}

void mivoFloatAttribute::getInt(mivoStatus& status, int32_t& value)
{
    // Must come before m_value is read: evaluating may copy a new value in across a dirty
    // connection. The status is overwritten afterwards, so a failed evaluation still yields the
    // value held.
    evaluate(status, this);
    value = truncateToInt(m_value);
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::getFloat(mivoStatus& status, float& value)
{
    evaluate(status, this);
    value = m_value;
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::setInt(mivoStatus& status, int32_t value)
{
    // Integers beyond 2^24 in magnitude may round: 16777217 is stored as 16777216.
    setFloat(status, static_cast<float>(value));
}

void mivoFloatAttribute::setFloat(mivoStatus& status, float value)
{
    // Stored before the callbacks run, so that they see the new value.
    m_value = value;
    mivoAttributeMessage::runSetCallbacks(status, this);
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::copyValueTo(mivoAttribute* destination)
{
    mivoStatus status;
    float value = 0.0f;
    // Evaluates this attribute first, so a copy made during the destination's evaluation pulls
    // this side up to date too.
    getFloat(status, value);
    destination->setFloat(status, value);
}

void mivoFloatAttribute::writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary)
{
    // Against the default a node of this type starts with, so that reading
    // the script back gives every value again.
    float defaultValue = 0.0f;
    blueprint()->getDefaultFloat(status, defaultValue);
    // The owning node can replace the blueprint's default; without a node the blueprint's stands.
    if (const mivoDependencyNode* owner = node())
        defaultValue = owner->floatDefault(blueprint(), defaultValue);
    // An exact comparison. With a default of 1.0, a value of 1.0 writes to neither stream, while
    // 1.5 writes both the line and its four bytes.
    if (m_value == defaultValue)
    {
        incrementCounter("defaultFloat");
    }
    else
    {
        incrementCounter("serializedFloat");
        script << "\tSA " << name() << "\n";
        const uint32_t bytes = floatBitsLittleEndian(std::bit_cast<uint32_t>(m_value));
        binary.write(reinterpret_cast<const char*>(&bytes), sizeof(bytes));
    }
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::writeAddLine(mivoStatus& status, std::ostream& script)
{
    float defaultValue = 0.0f;
    blueprint()->getDefaultFloat(status, defaultValue);
    // Writes the default, not the current value, as decimal text.
    script << "\tAA " << name() << " float " << defaultValue;
    writeAddFlags(script);
    script << "\n";
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::unSerialize(mivoStatus& status, std::istream&, mivoBinaryCursor& cursor)
{
    float value = 0.0f;
    if (!cursor.readFloats(&value, 1))
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    // The value that was there stays.
    const std::string nonFinite = firstNonFinite(&value, 1);
    // Returns before the store, so no set callbacks run and nothing downstream is marked dirty. It
    // counts as success, unlike a failed read.
    if (!nonFinite.empty())
    {
        std::ostringstream kept;
        kept << m_value;
        const std::string plug = node() ? node()->name() + "." + name() : name();
        logWarning("setAttr " + plug + ": its value in the binary file is no finite number (" + nonFinite +
                   "): it keeps " + kept.str());
        status.set(mivoStatus::kSuccess);
        return;
    }
    setFloat(status, value);
    // Follows the store because setFloat does not itself call this. The plain kind leaves the
    // structural set alone.
    propagateDirty(this, kMivoPlainPropagation);
    status.set(mivoStatus::kSuccess);
}

void mivoFloatAttribute::returnToPool()
{
    // The object goes back to the pool here, so callers must not use it afterwards.
    mivoObjectPool<mivoFloatAttribute>::release(this);
}
