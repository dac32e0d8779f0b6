#pragma once

#include "core/mivoFile.h"

#include <memory>
#include <vector>

// A file held in memory in blocks of 16 KiB, each allocated when first
// written (or several at once for lent space); existing bytes never move. Always open. Writes stop at the
// maximum size; every byte below the size has been written.
class mivoMemFile : public mivoFile
{
public:
    static constexpr uint32_t kBlockSize = 16384;

    mivoMemFile(int32_t mode, uint32_t maximumSize);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isOpen() const override { return true; }
    uint32_t size() const override { return m_size; }
    uint32_t readPosition() const override;
    uint32_t writePosition() const override;
    void setReadPosition(uint32_t position) override;
    // Only in mode 4 (read and write); elsewhere reported, yet kept.
    void setWritePosition(uint32_t position) override;
    // Lends the space at the end of the file when the file ends at a block
    // boundary: the blocks it needs, allocated together in one piece.
    uint8_t* lendWriteSpace(uint32_t count) override;
    void commitWrite(uint32_t count) override;

    // Copies up to count bytes at position into buffer without touching the
    // read position, so that several readers may share one file.
    uint32_t readAt(uint32_t position, void* buffer, uint32_t count) const;
    // Reverses the byte order of every 32-bit word of every block.
    void swapBytes32();
    uint32_t maximumSize() const { return m_maximumSize; }
    size_t blockCount() const { return m_blocks.size(); }

protected:
    // Drops every byte: size and positions 0.
    void clearContent();
    // Takes the other file's bytes without copying, leaving it empty; as after
    // a copy, the write position is at the end and the read position at 0.
    void takeContent(mivoMemFile& other);

    uint32_t m_size = 0;
    uint32_t m_maximumSize;
    uint32_t m_readPosition = 0;
    uint32_t m_writePosition = 0;

private:
    uint8_t* block(size_t index);

    std::vector<uint8_t*> m_blocks;
    // The allocations the blocks lie in: one block each, or several for lent space.
    std::vector<std::unique_ptr<uint8_t[]>> m_storage;
    uint32_t m_lent = 0;
};
