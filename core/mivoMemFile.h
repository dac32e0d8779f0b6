#pragma once

#include "core/mivoFile.h"

#include <memory>
#include <mutex>
#include <vector>

// A file held in memory in blocks of 16 KiB, each allocated when first
// written (or several at once for lent space); existing bytes never move. Always open. Writes stop at the
// maximum size; every byte below the size has been written.
//
// A range of the file may be held compressed (holdCompressed): the pieces of
// memory wholly inside it keep a zlib stream of their bytes instead, which is
// inflated again, one piece at a time into a piece-sized scratch, whenever
// those bytes are read.
class mivoMemFile : public mivoFile
{
public:
    static constexpr uint32_t kBlockSize = 16384;

    mivoMemFile(int32_t mode, uint32_t maximumSize);
    ~mivoMemFile() override;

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
    void holdCompressed(uint32_t offset, uint32_t count) override;

    // Copies up to count bytes at position into buffer without touching the
    // read position, so that several readers may share one file.
    uint32_t readAt(uint32_t position, void* buffer, uint32_t count) const;
    // Reverses the byte order of every 32-bit word of every block.
    void swapBytes32();
    uint32_t maximumSize() const { return m_maximumSize; }
    size_t blockCount() const { return m_blocks.size(); }
    // Bytes of memory the content takes: plain pieces, compressed streams
    // and the scratch a compressed piece is inflated into.
    size_t residentBytes() const;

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
    // One allocation: `blocks` blocks from block `first`, plain or, while
    // held compressed, as the zlib stream of their bytes.
    struct Piece
    {
        size_t first = 0;
        uint32_t blocks = 0;    // in use
        uint32_t allocated = 0; // in the plain allocation
        std::unique_ptr<uint8_t[]> plain;
        std::vector<uint8_t> packed;
    };

    uint8_t* block(size_t index);
    // Copies count bytes at offset of a block of a compressed piece, which is
    // inflated into the scratch unless it is there already; false when it
    // does not inflate (logged).
    bool copyFromCompressed(size_t index, uint32_t offset, uint8_t* out, uint32_t count) const;
    // Makes a compressed piece plain again, for writing into it.
    bool restorePiece(size_t piece);
    void addPiece(std::unique_ptr<uint8_t[]> storage, uint32_t blocks);
    void dropScratch();

    std::vector<uint8_t*> m_blocks; // null for a block of a compressed piece
    std::vector<uint32_t> m_pieceOf;
    std::vector<Piece> m_pieces;
    uint32_t m_lent = 0;
    // The compressed piece last read, inflated. Readers on several threads
    // share it under the lock.
    mutable std::mutex m_scratchLock;
    mutable std::unique_ptr<uint8_t[]> m_scratch;
    mutable size_t m_scratchBytes = 0;
    mutable size_t m_scratchPiece = SIZE_MAX;
};
