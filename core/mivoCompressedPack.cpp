#include "core/mivoCompressedPack.h"

#include "core/mivoCacheFileSystem.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoTimer.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <zlib.h>

namespace
{
using Buffer = std::unique_ptr<uint8_t[]>;

bool aborted(const mivoAbortFlag* abortFlag)
{
    return abortFlag && abortFlag->load(std::memory_order_relaxed) != 0;
}

void writeBlock(mivoHandle output, const uint8_t* bytes, uint32_t length)
{
    const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    writeFile(output, lengthBytes, sizeof lengthBytes);
    if (length)
        writeFile(output, bytes, length);
}

// Writes one chunk as blocks that read back exactly: compressed when that
// comes out shorter than a chunk, else stored when it is a full chunk. A
// shorter chunk must not be stored (its length would read as a zlib block),
// so it is split in two, and each half compresses well below the limit.
void writeChunk(mivoHandle output, const uint8_t* bytes, uint32_t size, int level, uint8_t* scratch)
{
    uLongf packedSize = kMivoPackChunkSize;
    const int result = compress2(scratch, &packedSize, bytes, size, level);
    if (result == Z_OK && packedSize < kMivoPackChunkSize)
        writeBlock(output, scratch, static_cast<uint32_t>(packedSize));
    else if (size == kMivoPackChunkSize)
        writeBlock(output, bytes, size);
    else if (size >= 2)
    {
        const uint32_t half = size / 2;
        writeChunk(output, bytes, half, level, scratch);
        writeChunk(output, bytes + half, size - half, level, scratch);
    }
    else
        logError("packing failed: zlib error " + std::to_string(result));
}

// Inflates blocks, each one zlib stream, with one zlib state reused from
// block to block. A block is inflated in a single call into a buffer that
// holds a whole chunk, so zlib keeps no window of the output.
class BlockInflater
{
public:
    BlockInflater() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~BlockInflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // The number of bytes the block inflates to, or 0 when it is not one
    // whole zlib stream whose bytes fit in a chunk.
    uint32_t inflateBlock(const uint8_t* block, uint32_t length, uint8_t* plain)
    {
        if (!m_ready || inflateReset(&m_stream) != Z_OK)
            return 0;
        m_stream.next_in = const_cast<Bytef*>(block);
        m_stream.avail_in = length;
        m_stream.next_out = plain;
        m_stream.avail_out = kMivoPackChunkSize;
        if (inflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return 0;
        return kMivoPackChunkSize - m_stream.avail_out;
    }

private:
    z_stream m_stream = {};
    bool m_ready = false;
};

// Moves the input's read position over count bytes, at most to its end.
void skipInput(mivoHandle input, uint32_t count)
{
    const uint32_t position = readPosition(input);
    const uint32_t size = fileSize(input);
    const uint32_t left = size > position ? size - position : 0;
    setReadPosition(input, position + std::min(count, left));
}
} // namespace

int uncompressPackStream(mivoHandle input, mivoHandle output, const mivoAbortFlag* abortFlag, mivoStatus* status)
{
    const auto damaged = [status]
    {
        if (status)
            status->set(mivoStatus::kFailure);
    };
    std::cout << "uncompress started" << std::endl;
    const uint64_t start = getTimeMilliseconds();
    if (aborted(abortFlag))
        return 1;

    Buffer packed(new uint8_t[kMivoPackChunkSize]);
    Buffer plain(new uint8_t[kMivoPackChunkSize]);
    BlockInflater inflater;
    for (;;)
    {
        uint8_t lengthBytes[4];
        if (readFile(input, lengthBytes, sizeof lengthBytes) != sizeof lengthBytes)
        {
            logError("packing truncated");
            damaged();
            break;
        }
        const uint32_t length =
            lengthBytes[0] | lengthBytes[1] << 8 | lengthBytes[2] << 16 | static_cast<uint32_t>(lengthBytes[3]) << 24;
        if (length == 0)
            break;
        if (length > kMivoPackChunkSize)
        {
            logError("packing corrupted");
            damaged();
            skipInput(input, length);
        }
        else
        {
            // Stored bytes are read, and inflated bytes written, straight
            // into the output when it lends its memory.
            const bool stored = length == kMivoPackChunkSize;
            uint8_t* space = lendWriteSpace(output, kMivoPackChunkSize);
            uint8_t* target = space ? space : plain.get();
            const bool whole = readFile(input, stored ? target : packed.get(), length) == length;
            const uint32_t plainSize = !whole   ? 0
                                       : stored ? length
                                                : inflater.inflateBlock(packed.get(), length, target);
            if (space)
                commitWrite(output, plainSize);
            else if (plainSize)
                writeFile(output, target, plainSize);
            if (!whole)
            {
                logError("packing truncated");
                damaged();
                break;
            }
            if (plainSize == 0)
            {
                logError("packing corrupted");
                damaged();
                break;
            }
        }
        if (aborted(abortFlag))
            return 1;
    }

    const double seconds = static_cast<double>(getTimeMilliseconds() - start) / 1000.0;
    std::cout << "uncompress finished: " << seconds << " seconds" << std::endl;
    return 0;
}

bool unpackFilePair(mivoHandle dataOutput, mivoHandle headerOutput, mivoHandle input, const mivoAbortFlag* abortFlag,
                    mivoStatus* status)
{
    if (uncompressPackStream(input, headerOutput, abortFlag, status))
        return true;
    return uncompressPackStream(input, dataOutput, abortFlag, status) != 0;
}

void compressPackStream(mivoHandle input, mivoHandle output, int level)
{
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
    {
        logWarning("compression level " + std::to_string(level) + " out of range, using the default");
        level = Z_DEFAULT_COMPRESSION;
    }
    Buffer chunk(new uint8_t[kMivoPackChunkSize]);
    Buffer scratch(new uint8_t[kMivoPackChunkSize]);
    uint32_t got;
    do
    {
        got = readFile(input, chunk.get(), kMivoPackChunkSize);
        if (got)
            writeChunk(output, chunk.get(), got, level, scratch.get());
    } while (got == kMivoPackChunkSize);
    writeBlock(output, nullptr, 0);
}

bool packFilePair(const char* baseName, mivoHandle output, int level)
{
    const std::string base = baseName;
    const mivoHandle header = openFile(normalizedPath(base + ".phd").c_str(), kMivoFileRead);
    const mivoHandle data = openFile(normalizedPath(base + ".pdt").c_str(), kMivoFileRead);
    const bool opened = header != kMivoNoHandle && data != kMivoNoHandle;
    if (opened)
    {
        compressPackStream(header, output, level);
        compressPackStream(data, output, level);
    }
    if (header != kMivoNoHandle)
        closeFile(header);
    if (data != kMivoNoHandle)
        closeFile(data);
    return opened;
}

void writeCompressedPack(const char* outputPath, const char* baseName, int level)
{
    const mivoHandle output = openFile(normalizedPath(outputPath).c_str(), kMivoFileWrite);
    if (output == kMivoNoHandle)
        return;
    packFilePair(baseName, output, level);
    closeFile(output);
}

void writeCompressedPacks(const char* outputPath, const char* baseName, const char* consoleBaseName, int level)
{
    if (baseName && *baseName)
        writeCompressedPack(outputPath, baseName, level);
    if (consoleBaseName && *consoleBaseName)
        writeCompressedPack((std::string(outputPath) + "PS3").c_str(), consoleBaseName, level);
}

mivoHandle mountCompressedPack(const char* packPath, const mivoAbortFlag* abortFlag)
{
    const std::string headerName = normalizedPath("pack.phd");
    const std::string dataName = normalizedPath("pack.pdt");
    const mivoHandle data = openCacheFile(dataName.c_str(), kMivoFileWrite);
    const mivoHandle header = openCacheFile(headerName.c_str(), kMivoFileWrite);
    const mivoHandle pack = openFile(normalizedPath(packPath).c_str(), kMivoFileRead);
    unpackFilePair(data, header, pack, abortFlag);
    // Closing the cache files publishes what was decoded.
    closeFile(pack);
    closeFile(header);
    closeFile(data);
    mivoCacheFileSystem& cache = cacheFileSystem();
    return mountPack("./", cache.openClient(headerName.c_str(), kMivoFileRead),
                     cache.openClient(dataName.c_str(), kMivoFileRead));
}
