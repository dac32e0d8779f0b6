#include "core/mivoMemFile.h"

#include "core/mivoErrorCode.h"

#include <algorithm>
#include <cstring>

mivoMemFile::mivoMemFile(int32_t mode, uint32_t maximumSize) : mivoFile(mode), m_maximumSize(maximumSize) {}

uint8_t* mivoMemFile::block(size_t index)
{
    if (index > m_blocks.size())
    {
        reportEngineError(eMivoMemFileBadBlockRequest);
        return nullptr;
    }
    if (index == m_blocks.size())
    {
        m_storage.emplace_back(new uint8_t[kBlockSize]);
        m_blocks.push_back(m_storage.back().get());
    }
    return m_blocks[index];
}

uint32_t mivoMemFile::readAt(uint32_t position, void* buffer, uint32_t count) const
{
    if (position >= m_size)
        return 0;
    const uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(count, m_size - position));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < total)
    {
        const uint32_t at = position + done;
        const uint32_t offset = at % kBlockSize;
        const uint32_t piece = std::min(total - done, kBlockSize - offset);
        std::memcpy(out + done, m_blocks[at / kBlockSize] + offset, piece);
        done += piece;
    }
    return total;
}

uint32_t mivoMemFile::read(void* buffer, uint32_t count)
{
    if (!isReadable())
        reportEngineError(eMivoCantReadFile);
    const uint32_t got = readAt(m_readPosition, buffer, count);
    m_readPosition += got;
    return got;
}

uint32_t mivoMemFile::write(const void* buffer, uint32_t count)
{
    if (!isWritable())
    {
        reportEngineError(eMivoCantWriteFile);
        return 0;
    }
    // Writing starts at or before the end, so no gap of unwritten bytes opens.
    if (m_writePosition > m_size)
    {
        reportEngineError(eMivoMemFileBadBlockRequest);
        return 0;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        if (m_writePosition >= m_maximumSize)
        {
            reportEngineError(eMivoMemFileExceededMaxSize);
            return 0;
        }
        const uint32_t offset = m_writePosition % kBlockSize;
        uint32_t piece = std::min(count - done, kBlockSize - offset);
        piece = static_cast<uint32_t>(std::min<uint64_t>(piece, m_maximumSize - m_writePosition));
        uint8_t* target = block(m_writePosition / kBlockSize);
        if (!target)
            return 0;
        std::memcpy(target + offset, in + done, piece);
        done += piece;
        m_writePosition += piece;
        m_size = std::max(m_size, m_writePosition);
    }
    return count;
}

uint32_t mivoMemFile::readPosition() const
{
    if (!isReadable())
        reportEngineError(eMivoCantReadFile);
    return m_readPosition;
}

uint32_t mivoMemFile::writePosition() const
{
    if (!isWritable())
        reportEngineError(eMivoCantWriteFile);
    return m_writePosition;
}

void mivoMemFile::setReadPosition(uint32_t position)
{
    if (!isReadable())
        reportEngineError(eMivoCantSetReadPosition);
    else if (position > m_size)
        reportEngineError(eMivoSetPositionExceedFileSize);
    m_readPosition = position;
}

void mivoMemFile::setWritePosition(uint32_t position)
{
    if (m_mode != kMivoFileReadWrite)
        reportEngineError(eMivoCantSetWritePosition);
    else if (position > m_size)
        reportEngineError(eMivoSetPositionExceedFileSize);
    m_writePosition = position;
}

uint8_t* mivoMemFile::lendWriteSpace(uint32_t count)
{
    m_lent = 0;
    if (!isWritable() || count == 0 || m_writePosition != m_size || m_writePosition % kBlockSize != 0 ||
        m_blocks.size() != m_writePosition / kBlockSize || count > m_maximumSize - m_writePosition)
        return nullptr;
    const size_t blocks = (count + kBlockSize - 1) / kBlockSize;
    m_storage.emplace_back(new uint8_t[blocks * kBlockSize]);
    uint8_t* space = m_storage.back().get();
    for (size_t i = 0; i < blocks; ++i)
        m_blocks.push_back(space + i * kBlockSize);
    m_lent = count;
    return space;
}

void mivoMemFile::commitWrite(uint32_t count)
{
    count = std::min(count, m_lent);
    m_lent = 0;
    m_writePosition += count;
    m_size = std::max(m_size, m_writePosition);
    // Blocks past the end are not kept; their memory goes with the file.
    m_blocks.resize((m_size + kBlockSize - 1) / kBlockSize);
}

void mivoMemFile::swapBytes32()
{
    for (uint8_t* block : m_blocks)
        for (uint32_t i = 0; i < kBlockSize; i += 4)
        {
            std::swap(block[i], block[i + 3]);
            std::swap(block[i + 1], block[i + 2]);
        }
}

void mivoMemFile::clearContent()
{
    m_blocks.clear();
    m_storage.clear();
    m_lent = 0;
    m_size = m_readPosition = m_writePosition = 0;
}

void mivoMemFile::takeContent(mivoMemFile& other)
{
    m_blocks = std::move(other.m_blocks);
    m_storage = std::move(other.m_storage);
    m_size = m_writePosition = other.m_size;
    m_readPosition = 0;
    other.clearContent();
}
