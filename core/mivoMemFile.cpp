/*
 * Stores a file as a list of separately allocated pieces, each made of whole blocks. m_blocks
 * leads from a block number to its bytes and m_pieceOf to the piece that owns them; a null in
 * m_blocks says that the piece is compressed. Reading such a block inflates it into the shared
 * scratch and leaves the piece as it is, while writing makes the piece plain again first. The lock
 * guards the scratch alone, so reads may run side by side, but nothing may change the file
 * meanwhile.
 */
#include "core/mivoMemFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
#include "platform/mivoPlatformMemory.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace
{
// A piece held compressed must save at least an eighth of its bytes.
bool worthHolding(size_t packed, size_t plain)
{
    // For one block of 16384 bytes the stream may take at most 16384 - 2048 = 14336 bytes.
    return packed <= plain - plain / 8;
}
} // namespace

mivoMemFile::mivoMemFile(int32_t mode, uint32_t maximumSize) : mivoFile(mode), m_maximumSize(maximumSize) {}

mivoMemFile::~mivoMemFile() = default;

void mivoMemFile::addPiece(std::unique_ptr<uint8_t[]> storage, uint32_t blocks)
{
    Piece piece;
    piece.first = m_blocks.size();
    piece.blocks = blocks;
    piece.allocated = blocks;
    piece.plain = std::move(storage);
    for (uint32_t i = 0; i < blocks; ++i)
    {
        // These pointers stay valid when m_pieces grows: moving a Piece moves the owning pointer,
        // not the bytes it points to.
        m_blocks.push_back(piece.plain.get() + size_t(i) * kBlockSize);
        // The piece is not in m_pieces yet, so the present size is the index it is about to get.
        m_pieceOf.push_back(static_cast<uint32_t>(m_pieces.size()));
    }
    m_pieces.push_back(std::move(piece));
}

uint8_t* mivoMemFile::block(size_t index)
{
    if (index > m_blocks.size())
    {
        reportEngineError(eMivoMemFileBadBlockRequest);
        return nullptr;
    }
    // The index just past the last block appends a new one. Its bytes are uninitialised until the
    // caller fills them.
    if (index == m_blocks.size())
        addPiece(std::unique_ptr<uint8_t[]>(new uint8_t[kBlockSize]), 1);
    if (!m_blocks[index] && !restorePiece(m_pieceOf[index]))
        return nullptr;
    return m_blocks[index];
}

bool mivoMemFile::copyFromCompressed(size_t index, uint32_t offset, uint8_t* out, uint32_t count) const
{
    // Held through both the inflation and the copy, since another reader could otherwise put a
    // different piece into the scratch in between.
    std::lock_guard lock(m_scratchLock);
    const size_t pieceIndex = m_pieceOf[index];
    const Piece& piece = m_pieces[pieceIndex];
    if (m_scratchPiece != pieceIndex)
    {
        const size_t plainSize = size_t(piece.blocks) * kBlockSize;
        if (m_scratchBytes < plainSize)
        {
            m_scratch.reset(new uint8_t[plainSize]);
            m_scratchBytes = plainSize;
        }
        // Passed in as the room available and handed back as the bytes produced. A stream that
        // inflates to any other size than the piece's is refused as well.
        uLongf inflated = plainSize;
        if (uncompress(m_scratch.get(), &inflated, piece.packed.data(), piece.packed.size()) != Z_OK ||
            inflated != plainSize)
        {
            // The failed attempt may have overwritten part of the scratch, so it no longer stands
            // for the piece it held before.
            m_scratchPiece = SIZE_MAX;
            logError("a compressed piece of a memory file does not inflate");
            return false;
        }
        m_scratchPiece = pieceIndex;
    }
    std::memcpy(out, m_scratch.get() + (index - piece.first) * kBlockSize + offset, count);
    return true;
}

bool mivoMemFile::restorePiece(size_t pieceIndex)
{
    Piece& piece = m_pieces[pieceIndex];
    // Filled completely before the piece is touched, so a failed inflation leaves the piece
    // compressed and its stream intact. The first round inflates, and the later ones normally find
    // the bytes in the scratch. The lock is not held here because copyFromCompressed takes it
    // itself.
    std::unique_ptr<uint8_t[]> plain(new uint8_t[size_t(piece.blocks) * kBlockSize]);
    for (uint32_t i = 0; i < piece.blocks; ++i)
        if (!copyFromCompressed(piece.first + i, 0, plain.get() + size_t(i) * kBlockSize, kBlockSize))
            return false;
    piece.plain = std::move(plain);
    piece.allocated = piece.blocks;
    // Assigning a new vector gives the stream's memory back, which clear() would not do.
    piece.packed = std::vector<uint8_t>();
    for (uint32_t i = 0; i < piece.blocks; ++i)
        m_blocks[piece.first + i] = piece.plain.get() + size_t(i) * kBlockSize;
    std::lock_guard lock(m_scratchLock);
    // The plain bytes may change from here on. If the piece were compressed again later, the old
    // scratch would pass for its content.
    if (m_scratchPiece == pieceIndex)
        m_scratchPiece = SIZE_MAX;
    return true;
}

void mivoMemFile::holdCompressed(uint32_t offset, uint32_t count)
{
    // Added in 64 bits so that a large offset and count do not wrap around.
    const uint64_t end = std::min<uint64_t>(uint64_t(offset) + count, m_size);
    bool freed = false;
    for (size_t pieceIndex = 0; pieceIndex < m_pieces.size(); ++pieceIndex)
    {
        Piece& piece = m_pieces[pieceIndex];
        const uint64_t start = uint64_t(piece.first) * kBlockSize;
        const uint64_t plainSize = uint64_t(piece.blocks) * kBlockSize;
        // A piece only partly inside the range, or reaching past the end of the file, stays plain.
        // With a size of 20000 in two one-block pieces, the first ends at 16384 and qualifies; the
        // second ends at 32768 and does not.
        if (!piece.plain || start < offset || start + plainSize > end)
            continue;
        uLongf packedSize = compressBound(plainSize);
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, piece.plain.get(), plainSize, Z_BEST_SPEED) != Z_OK ||
            !worthHolding(packedSize, plainSize))
            continue;
        packed.resize(packedSize);
        // The vector was made for the worst case of compressBound, and without this it would keep
        // that capacity.
        packed.shrink_to_fit();
        piece.packed = std::move(packed);
        piece.plain.reset();
        // The plain bytes are gone, so the old pointers would dangle. Null sends readers to the
        // scratch and makes block() restore the piece.
        for (uint32_t i = 0; i < piece.blocks; ++i)
            m_blocks[piece.first + i] = nullptr;
        freed = true;
    }
    // The pieces lie among the allocator's other small blocks: what they
    // freed counts in the process's memory until it is handed back.
    if (freed)
        mivoPlatformReturnFreeMemory();
}

size_t mivoMemFile::residentBytes() const
{
    size_t bytes = 0;
    // Counts allocated rather than used blocks, because commitWrite can lower the number in use
    // without shrinking the allocation.
    for (const Piece& piece : m_pieces)
        bytes += piece.plain ? size_t(piece.allocated) * kBlockSize : piece.packed.capacity();
    std::lock_guard lock(m_scratchLock);
    return bytes + m_scratchBytes;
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
        // Each round stops at a block boundary, as neighbouring blocks need not be adjacent in
        // memory. Reading 10 bytes at 16380 takes 4 from block 0 and 6 from block 1.
        const uint32_t piece = std::min(total - done, kBlockSize - offset);
        const uint8_t* bytes = m_blocks[at / kBlockSize];
        if (bytes)
            std::memcpy(out + done, bytes + offset, piece);
        else if (!copyFromCompressed(at / kBlockSize, offset, out + done, piece))
            return done;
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
        // Checked in each round, so a write that is too long stores what fits before it returns 0.
        // With a maximum of 100, writing 150 bytes at 0 leaves a size and write position of 100.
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
    // Stored even when past the end, where readAt returns 0 bytes.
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
    // The lent space must begin right after the last byte, on a block not yet allocated. A second
    // loan before commitWrite therefore gets null, and as m_lent is already 0, it cancels the
    // first.
    if (!isWritable() || count == 0 || m_writePosition != m_size || m_writePosition % kBlockSize != 0 ||
        m_blocks.size() != m_writePosition / kBlockSize || count > m_maximumSize - m_writePosition)
        return nullptr;
    // Rounded up to whole blocks: 20000 bytes take 2.
    const uint32_t blocks = (count + kBlockSize - 1) / kBlockSize;
    addPiece(std::unique_ptr<uint8_t[]>(new uint8_t[size_t(blocks) * kBlockSize]), blocks);
    m_lent = count;
    return m_pieces.back().plain.get();
}

void mivoMemFile::commitWrite(uint32_t count)
{
    // No more than was lent can be committed, and without a loan nothing is.
    count = std::min(count, m_lent);
    m_lent = 0;
    m_writePosition += count;
    m_size = std::max(m_size, m_writePosition);
    // Blocks past the end are not kept; their memory goes with the file's
    // last piece, which holds fewer blocks from now on.
    const size_t kept = (m_size + kBlockSize - 1) / kBlockSize;
    // Lending 40000 bytes to an empty file adds a piece of 3 blocks. Committing 20000 keeps 2 of
    // them, and committing 0 removes the piece. The block tables are cut to match below, so that
    // no pointer into released memory remains.
    while (!m_pieces.empty() && m_pieces.back().first >= kept)
        m_pieces.pop_back();
    if (!m_pieces.empty())
        m_pieces.back().blocks =
            static_cast<uint32_t>(std::min<size_t>(m_pieces.back().blocks, kept - m_pieces.back().first));
    m_blocks.resize(kept);
    m_pieceOf.resize(kept);
}

void mivoMemFile::swapBytes32()
{
    for (size_t index = 0; index < m_blocks.size(); ++index)
    {
        // Makes compressed pieces plain, and they stay so afterwards. A block whose piece does not
        // inflate is passed over unswapped.
        uint8_t* bytes = block(index);
        if (!bytes)
            continue;
        for (uint32_t i = 0; i < kBlockSize; i += 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

void mivoMemFile::dropScratch()
{
    std::lock_guard lock(m_scratchLock);
    m_scratch.reset();
    m_scratchBytes = 0;
    m_scratchPiece = SIZE_MAX;
}

void mivoMemFile::clearContent()
{
    m_blocks.clear();
    m_pieceOf.clear();
    m_pieces.clear();
    // Piece numbers start again at 0, so a scratch left in place would be taken for a new piece
    // with the same number.
    dropScratch();
    m_lent = 0;
    m_size = m_readPosition = m_writePosition = 0;
}

void mivoMemFile::takeContent(mivoMemFile& other)
{
    m_blocks = std::move(other.m_blocks);
    m_pieceOf = std::move(other.m_pieceOf);
    m_pieces = std::move(other.m_pieces);
    dropScratch();
    m_size = m_writePosition = other.m_size;
    m_readPosition = 0;
    // Comes last because it sets the other file's size to 0, which is still read above. The
    // maximum size of this file stays its own.
    other.clearContent();
}
