#pragma once

#include "core/mivoPath.h"
#include "core/mivoStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class mivoFile;

// The compressed pack ("demo.pack"): the pack's directory file and then its
// data file, each as a block stream. A block is a little-endian 32-bit length
// L and L bytes: L = 0 ends the stream, L below 128 KiB is one zlib stream
// inflating to at most 128 KiB, L = 128 KiB is that many bytes stored as they
// are, and a larger L is invalid.

constexpr uint32_t kMivoPackChunkSize = 131072;

// The unpacking polls this between blocks and stops once it is non-zero.
using mivoAbortFlag = std::atomic<uint32_t>;

// Called on the unpacking thread after each block an unpacking has read,
// right before it polls its abort flag (may be null); none is called while
// it is null, as it is unless set. A test holds an unpacking there until the
// flag is raised, so that an unpacking stopped half-way does not depend on
// how fast it runs.
using mivoUnpackedBlockHook = void (*)(const mivoAbortFlag* abortFlag);
void setUnpackedBlockHook(mivoUnpackedBlockHook hook);

// What one stream may write into its output. A stream whose decoded bytes
// would pass `bytes` stops before the block that would pass it, unlogged (the
// caller names the pack and the limit), and sets `passed`.
struct mivoUnpackLimit
{
    uint64_t bytes = UINT64_MAX;
    bool passed = false;
};

// The first damaged block an unpacking met: where its length word stands in
// the input, whether the input ends inside it (else it does not decode, or
// its length is invalid), and where its bytes would have started in its
// stream's output. unpackFilePair tells which stream it is in.
struct mivoUnpackDamage
{
    bool found = false;
    bool truncated = false;
    bool inDirectory = false;
    uint32_t blockOffset = 0;
    uint64_t outputOffset = 0;
};

// Decodes one block stream from input into output. Returns 1 when it stopped
// because the abort flag (may be null) was raised, else 0. A truncated stream
// or a block that does not inflate is logged and ends the stream; an invalid
// length is logged and its block skipped. Either makes *status (when given)
// fail, so that a damaged stream is not taken for a whole one, and is kept in
// *damage (when given and still clear). So do a write the output does not
// take whole (logged) and a stream that would pass *limit (when given), each
// of which ends the stream. No input (kMivoNoHandle, a pack that is missing)
// is an empty stream.
int uncompressPackStream(mivoHandle input, mivoHandle output, const mivoAbortFlag* abortFlag,
                         mivoStatus* status = nullptr, mivoUnpackLimit* limit = nullptr,
                         mivoUnpackDamage* damage = nullptr);
// The directory stream into headerOutput, then, unless aborted or past the
// limit, the data stream into dataOutput. True when either was aborted;
// *status (when given) fails when either stream was damaged or passed *limit,
// which holds for each output on its own; *damage (when given) keeps the
// first damaged block.
bool unpackFilePair(mivoHandle dataOutput, mivoHandle headerOutput, mivoHandle input, const mivoAbortFlag* abortFlag,
                    mivoStatus* status = nullptr, mivoUnpackLimit* limit = nullptr, mivoUnpackDamage* damage = nullptr);
// The damaged block for a refusal: its offset and the members whose bytes it
// holds, named from the unpacked directory (read from its start), or, in
// the directory itself, the first record it holds.
std::string describeUnpackDamage(const mivoUnpackDamage& damage, mivoFile& directory);
// Why a pack that unpacked whole is refused all the same, from its unpacked
// directory (read from its start), its size and where its data stream ended:
// "N bytes after the pack's end" (a pack is its two streams and nothing
// more, so a file of zeros is no empty pack), "it holds no members" (a
// production has files), "its directory holds more than one record of " and
// the names held twice or more (a pack built in one go holds each name once);
// those that hold, joined by "; ". Empty when none holds. Only the sizes of
// what follows the end are looked at, never its bytes.
std::string describeRefusedPack(mivoFile& directory, uint64_t packSize, uint64_t packEnd);

// Writes the input, from its read position to its end, as one block stream at
// a zlib compression level (-1 default, 0 to 9).
void compressPackStream(mivoHandle input, mivoHandle output, int level);
// Writes the streams of baseName + ".phd" and baseName + ".pdt" to output;
// false (nothing written) when either cannot be opened.
bool packFilePair(const char* baseName, mivoHandle output, int level);
// Writes the compressed pack of baseName to outputPath, whole or not at all;
// false, logged, when it could not.
bool writeCompressedPack(const char* outputPath, const char* baseName, int level);
// outputPath from baseName and outputPath + "PS3" from consoleBaseName, each
// skipped when its base name is empty.
void writeCompressedPacks(const char* outputPath, const char* baseName, const char* consoleBaseName, int level);

// The player's mount, and every other: unpacks the compressed pack at
// packPath into the memory cache files "pack.phd" and "pack.pdt", publishes
// them and mounts shared views of them at "./". Only a whole pack is mounted:
// a damaged pack (logged as an error), a pack whose directory or data does
// not fit in a cache file (mivoCacheServerFile::kMaximumSize bytes; one error
// names the pack and the limit, and unpacking stops there), an unpacking
// stopped by the abort flag (logged) and a missing pack (reported by its
// open) mount nothing, so that every file is read from the disk; so does a
// whole pack that describeRefusedPack refuses (one error names the pack and
// why). A damaged, too large or refused pack keeps no unpacked
// bytes. Returns the mount id, or kMivoNoHandle when nothing was mounted.
mivoHandle mountCompressedPack(const char* packPath, const mivoAbortFlag* abortFlag);
