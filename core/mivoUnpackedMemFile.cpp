/*
 * Buffers a pack member in memory and hands it to the pack on destruction. The constructor takes a
 * reference on the pack, and the destructor drops it only after addFile, because that release may
 * be the last. In between, setMode sets the size limit and, for appending, the write position.
 */
#include "core/mivoUnpackedMemFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoPackFile.h"

#include <cstring>

mivoUnpackedMemFile::mivoUnpackedMemFile(int32_t mode, mivoPackFile* pack, const char* name, uint32_t maximumSize)
    : mivoMemFile(mode, maximumSize), m_pack(pack)
{
    // A longer name is cut at this length; memcpy adds no terminator, so the next lines do.
    const size_t length = strnlen(name, kMivoMaxPathLength);
    std::memcpy(m_name, name, length);
    m_name[length] = 0;
    if (pack)
        pack->addRef();
    else
        reportEngineError(ePackMemFileParentNull);
}

mivoUnpackedMemFile::~mivoUnpackedMemFile()
{
    if (!m_pack)
        return;
    // Read back by the pack; set directly, as setMode is for the opener.
    m_mode = kMivoFileRead;
    m_pack->addFile(m_name, *this);
    m_pack->release();
}

void mivoUnpackedMemFile::setMode(int32_t mode)
{
    if (m_modeSet)
        reportEngineError(ePackMemFileResetModeSecondCall);
    m_modeSet = true;
    m_mode = mode;
    switch (mode)
    {
    case kMivoFileRead:
        // The limit equals the present size, so nothing can be added.
        m_maximumSize = m_size;
        break;
    case kMivoFileWrite:
        // Writing a member anew replaces its old content.
        clearContent();
        m_maximumSize = kMaximumMemberSize;
        break;
    case kMivoFileReadWrite:
        m_maximumSize = kMaximumMemberSize;
        break;
    case kMivoFileAppend:
    case kMivoFileReadAppend:
        m_writePosition = m_size;
        m_maximumSize = kMaximumMemberSize;
        break;
    default:
        break;
    }
}
