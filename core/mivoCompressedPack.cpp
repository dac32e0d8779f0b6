#include "core/mivoCompressedPack.h"

#include "core/mivoCacheFileSystem.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoPackFile.h"
#include "core/mivoShownText.h"
#include "core/mivoTimer.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using Buffer = std::unique_ptr<uint8_t[]>;

// "a, b and c"; past nine names, the first eight and how many more, as a
// damaged block or directory could name thousands.
std::string memberList(const std::vector<std::string>& names)
{
    constexpr size_t kNamed = 8;
    const size_t named = names.size() > kNamed + 1 ? kNamed : names.size();
    std::string list;
    for (size_t i = 0; i < named; ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    if (named < names.size())
        list += " and " + std::to_string(names.size() - named) + " more members";
    return list;
}

std::atomic<mivoUnpackedBlockHook> s_unpackedBlockHook{nullptr};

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

// Adler-32 (RFC 1950) of the bytes, sixteen at a time where SSE2 is there.
uint32_t adler32Of(const uint8_t* bytes, size_t size)
{
    constexpr uint32_t kBase = 65521;
    // The most bytes whose sums cannot overflow 32 bits between reductions.
    constexpr size_t kRun = 5552;
    uint32_t a = 1;
    uint32_t b = 0;
    while (size > 0)
    {
        size_t run = std::min(size, kRun);
        size -= run;
#if defined(__SSE2__)
        // Per chunk of sixteen bytes c: a grows by its sum S_c and b by
        // 16 times the sums before it plus the bytes weighted 16 down to 1.
        const size_t chunks = run / 16;
        if (chunks > 0)
        {
            const __m128i zero = _mm_setzero_si128();
            const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero;
            __m128i sumsBefore = zero;
            __m128i weighted = zero;
            for (size_t c = 0; c < chunks; ++c, bytes += 16)
            {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
                sumsBefore = _mm_add_epi32(sumsBefore, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(chunk, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(chunk, zero), firstWeights));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(chunk, zero), lastWeights));
            }
            alignas(16) uint32_t lanes[3][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), sumsBefore);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
            const uint64_t length = chunks * 16;
            const uint64_t before = uint64_t(lanes[1][0]) + lanes[1][2];
            const uint64_t weights = uint64_t(lanes[2][0]) + lanes[2][1] + lanes[2][2] + lanes[2][3];
            b = uint32_t((b + length * a + 16 * before + weights) % kBase);
            a = uint32_t((a + uint64_t(lanes[0][0]) + lanes[0][2]) % kBase);
            run -= chunks * 16;
        }
#endif
        for (; run > 0; --run)
        {
            a += *bytes++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

// Inflates blocks, each one zlib stream, with one raw inflate state reused
// from block to block: the two header bytes are checked here, and the
// Adler-32 of the output against the stream's last four bytes, by the
// faster sum above. A block is inflated in a single call into a buffer that
// holds a whole chunk, so zlib keeps no window of the output.
class BlockInflater
{
public:
    BlockInflater() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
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
        // Deflate with a window of at most 32 KiB, no preset dictionary, and
        // the header's check value.
        if (!m_ready || length < 2 || (block[0] & 0x0F) != Z_DEFLATED || (block[0] >> 4) > MAX_WBITS - 8 ||
            (block[1] & 0x20) != 0 || (block[0] << 8 | block[1]) % 31 != 0 || inflateReset(&m_stream) != Z_OK)
            return 0;
        m_stream.next_in = const_cast<Bytef*>(block + 2);
        m_stream.avail_in = length - 2;
        m_stream.next_out = plain;
        m_stream.avail_out = kMivoPackChunkSize;
        if (inflate(&m_stream, Z_FINISH) != Z_STREAM_END || m_stream.avail_in < 4)
            return 0;
        const uint8_t* check = m_stream.next_in;
        const uint32_t stored =
            uint32_t(check[0]) << 24 | uint32_t(check[1]) << 16 | uint32_t(check[2]) << 8 | check[3];
        const uint32_t size = kMivoPackChunkSize - m_stream.avail_out;
        return adler32Of(plain, size) == stored ? size : 0;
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

void setUnpackedBlockHook(mivoUnpackedBlockHook hook)
{
    s_unpackedBlockHook.store(hook, std::memory_order_release);
}

int uncompressPackStream(mivoHandle input, mivoHandle output, const mivoAbortFlag* abortFlag, mivoStatus* status,
                         mivoUnpackLimit* limit, mivoUnpackDamage* damage)
{
    const auto damaged = [status]
    {
        if (status)
            status->set(mivoStatus::kFailure);
    };
    uint64_t written = 0;
    const auto broken = [&](uint32_t blockOffset, bool truncated)
    {
        damaged();
        if (damage && !damage->found)
            *damage = {true, truncated, false, blockOffset, written};
    };
    std::cout << "uncompress started" << std::endl;
    const uint64_t start = getTimeMilliseconds();
    if (aborted(abortFlag))
        return 1;

    Buffer packed(new uint8_t[kMivoPackChunkSize]);
    Buffer plain(new uint8_t[kMivoPackChunkSize]);
    BlockInflater inflater;
    const uint64_t room = limit ? limit->bytes : UINT64_MAX;
    for (;;)
    {
        // A missing pack reads as no bytes: its streams end at once, unremarked.
        if (input == kMivoNoHandle)
            break;
        const uint32_t blockOffset = readPosition(input);
        uint8_t lengthBytes[4];
        if (readFile(input, lengthBytes, sizeof lengthBytes) != sizeof lengthBytes)
        {
            logError("packing truncated");
            broken(blockOffset, true);
            break;
        }
        const uint32_t length =
            lengthBytes[0] | lengthBytes[1] << 8 | lengthBytes[2] << 16 | static_cast<uint32_t>(lengthBytes[3]) << 24;
        if (length == 0)
            break;
        if (length > kMivoPackChunkSize)
        {
            logError("packing corrupted");
            broken(blockOffset, false);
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
            // A block that would pass the limit is not stored: the stream
            // ends there, short of its end mark.
            const bool fits = room - written >= plainSize;
            const uint32_t kept = fits ? plainSize : 0;
            const uint32_t taken = space  ? (commitWrite(output, kept), kept)
                                   : kept ? writeFile(output, target, kept)
                                          : 0;
            written += taken;
            if (!fits)
            {
                limit->passed = true;
                damaged();
                break;
            }
            if (taken != kept)
            {
                logError("unpacking: the output took " + std::to_string(taken) + " of " + std::to_string(kept) +
                         " bytes");
                damaged();
                break;
            }
            if (!whole)
            {
                logError("packing truncated");
                broken(blockOffset, true);
                break;
            }
            if (plainSize == 0)
            {
                logError("packing corrupted");
                broken(blockOffset, false);
                break;
            }
        }
        if (const mivoUnpackedBlockHook hook = s_unpackedBlockHook.load(std::memory_order_acquire))
            hook(abortFlag);
        if (aborted(abortFlag))
            return 1;
    }

    const double seconds = static_cast<double>(getTimeMilliseconds() - start) / 1000.0;
    std::cout << "uncompress finished: " << seconds << " seconds" << std::endl;
    return 0;
}

bool unpackFilePair(mivoHandle dataOutput, mivoHandle headerOutput, mivoHandle input, const mivoAbortFlag* abortFlag,
                    mivoStatus* status, mivoUnpackLimit* limit, mivoUnpackDamage* damage)
{
    const bool damagedBefore = damage && damage->found;
    if (uncompressPackStream(input, headerOutput, abortFlag, status, limit, damage))
        return true;
    if (damage && damage->found && !damagedBefore)
        damage->inDirectory = true;
    if (limit && limit->passed)
        return false;
    return uncompressPackStream(input, dataOutput, abortFlag, status, limit, damage) != 0;
}

std::string describeRefusedPack(mivoFile& directory, uint64_t packSize, uint64_t packEnd)
{
    std::vector<std::string> causes;
    if (packSize > packEnd)
    {
        const uint64_t after = packSize - packEnd;
        causes.push_back(mivoCounted(after, "byte") + " after the pack's end");
    }
    directory.setReadPosition(0);
    std::vector<std::string> repeated;
    if (mivoPackFile::readDirectory(directory, &repeated).empty())
        causes.emplace_back("it holds no members");
    // Two files given one name: whichever record came last would answer for
    // both, and what reads the other would be blamed for its bytes.
    if (!repeated.empty())
        causes.push_back("its directory holds more than one record of " + memberList(repeated));
    std::string described;
    for (const std::string& cause : causes)
        described += (described.empty() ? "" : "; ") + cause;
    return described;
}

std::string describeUnpackDamage(const mivoUnpackDamage& damage, mivoFile& directory)
{
    // Every block but a stream's last holds a whole chunk.
    const uint64_t begin = damage.outputOffset;
    const uint64_t end = begin + kMivoPackChunkSize;
    std::string held;
    if (damage.inDirectory)
        held = "the directory from record " + std::to_string(begin / mivoPackFile::kRecordSize);
    else
    {
        directory.setReadPosition(0);
        std::vector<mivoPackDirectoryEntry> members;
        for (const auto& [name, entry] : mivoPackFile::readDirectory(directory))
            if (entry.size > 0 && entry.offset < end && uint64_t(entry.offset) + entry.size > begin)
                members.push_back(entry);
        std::sort(members.begin(), members.end(),
                  [](const mivoPackDirectoryEntry& a, const mivoPackDirectoryEntry& b) { return a.offset < b.offset; });
        std::vector<std::string> names;
        for (const mivoPackDirectoryEntry& member : members)
            names.emplace_back(member.name);
        held = members.empty() ? "no member's bytes" : memberList(names);
    }
    const std::string block = "block at byte " + std::to_string(damage.blockOffset);
    return damage.truncated ? "it ends inside its " + block + ", which holds " + held
                            : "its " + block + ", which holds " + held + ", does not decode";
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

bool writeCompressedPack(const char* outputPath, const char* baseName, int level)
{
    const mivoHandle output = openFile(normalizedPath(outputPath).c_str(), kMivoFileWrite);
    if (output == kMivoNoHandle)
        return false;
    if (!packFilePair(baseName, output, level))
    {
        abandonFile(output);
        return false;
    }
    return closeFile(output);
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
    mivoStatus unpacked;
    // Each stream goes into a cache file, which holds at most this much.
    mivoUnpackLimit limit{mivoCacheServerFile::kMaximumSize};
    mivoUnpackDamage damage;
    bool aborted = false;
    uint64_t packSize = 0;
    uint64_t packEnd = 0;
    if (pack != kMivoNoHandle)
    {
        aborted = unpackFilePair(data, header, pack, abortFlag, &unpacked, &limit, &damage);
        packSize = fileSize(pack);
        packEnd = readPosition(pack);
        closeFile(pack);
    }
    // Closing the cache files publishes what was decoded.
    closeFile(header);
    closeFile(data);

    // A pack cut short, damaged, too large or stopped half-way would mount as
    // if whole, its lost members answered by the pack and never found on the
    // disk: it is left out, and every file is then read from the disk, as
    // without a pack. A missing pack was reported by its open.
    if (pack == kMivoNoHandle)
        return kMivoNoHandle;
    if (aborted)
    {
        logInfo(std::string("unpacking ") + packPath + " stopped, pack not mounted");
        return kMivoNoHandle;
    }
    if (limit.passed)
        logError(std::string("couldn't unpack ") + packPath + ": its unpacked data passes the limit of " +
                 std::to_string(limit.bytes) + " bytes, pack not mounted");
    else if (damage.found)
    {
        mivoCacheClientFile* directory = cacheFileSystem().openClient(headerName.c_str(), kMivoFileRead);
        logError(std::string("couldn't unpack ") + packPath +
                 ", pack not mounted: " + describeUnpackDamage(damage, *directory));
        directory->release();
    }
    else if (unpacked.failed())
        logError(std::string("couldn't unpack ") + packPath + ", pack not mounted");
    else
    {
        mivoCacheClientFile* directory = cacheFileSystem().openClient(headerName.c_str(), kMivoFileRead);
        const std::string refused = describeRefusedPack(*directory, packSize, packEnd);
        directory->release();
        if (!refused.empty())
        {
            logError(std::string("couldn't unpack ") + packPath + ", pack not mounted: " + refused);
            unpacked = mivoStatus(mivoStatus::kFailure);
        }
    }
    if (unpacked.failed())
    {
        // What was decoded goes, up to the limit of a cache file: the cache
        // files are published empty.
        for (const std::string& name : {headerName, dataName})
            closeFile(openCacheFile(name.c_str(), kMivoFileWrite));
        return kMivoNoHandle;
    }
    mivoCacheFileSystem& cache = cacheFileSystem();
    return mountPack("./", cache.openClient(headerName.c_str(), kMivoFileRead),
                     cache.openClient(dataName.c_str(), kMivoFileRead));
}
