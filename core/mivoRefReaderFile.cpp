/*
 * Presents a byte range of another file as a read-only file. The range is cut to the parent's size
 * at construction, and a reference keeps the parent alive as long as the window. Windows on one
 * parent share its read position, so a read first moves it to the window's own place, and reads
 * must not overlap in time.
 */
#include "core/mivoRefReaderFile.h"

#include "core/mivoErrorCode.h"

#include <algorithm>
#include <cstring>

mivoRefReaderFile::mivoRefReaderFile(mivoFile* parent, uint32_t offset, uint32_t size, const char* name)
    : m_parent(parent), m_offset(offset), m_size(size)
{
    if (!parent)
    {
        reportEngineError(eMivoNullDataFile);
        m_offset = m_size = 0;
    }
    else
    {
        if (!parent->isReadable() || !parent->isOpen())
            reportEngineError(eMivoRefCantReadFile);
        const uint32_t parentSize = parent->size();
        if (static_cast<uint64_t>(offset) + size > parentSize)
        {
            reportEngineError(eMivoRefBadFileSize);
            // In a 100-byte parent, offset 90 with size 20 shrinks to 10 bytes; offset 120 becomes
            // 100 with size 0, so the subtraction cannot wrap.
            m_offset = std::min(offset, parentSize);
            m_size = parentSize - m_offset;
        }
        parent->addRef();
    }
    if (name)
    {
        const size_t length = strnlen(name, kMivoPathBufferSize - 1);
        std::memcpy(m_name, name, length);
        m_name[length] = 0;
    }
}

mivoRefReaderFile::~mivoRefReaderFile()
{
    if (m_parent)
        m_parent->release();
}

uint32_t mivoRefReaderFile::read(void* buffer, uint32_t count)
{
    if (!isOpen())
    {
        reportEngineError(eMivoCantReadFile);
        return 0;
    }
    if (m_readPosition >= m_size)
        return 0;
    m_parent->setReadPosition(m_offset + m_readPosition);
    const uint32_t got = m_parent->read(buffer, std::min(count, m_size - m_readPosition));
    m_readPosition += got;
    return got;
}

uint32_t mivoRefReaderFile::write(const void*, uint32_t)
{
    reportEngineError(eMivoCantWriteFile);
    return 0;
}

void mivoRefReaderFile::setReadPosition(uint32_t position)
{
    if (position > m_size)
        reportEngineError(eMivoSetPositionExceedFileSize);
    // Kept even when past the end; read then returns 0 before subtracting it from the size.
    m_readPosition = position;
}

void mivoRefReaderFile::setWritePosition(uint32_t)
{
    reportEngineError(eMivoRefCantSetWritePosition);
}
