#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every name reaching the file system is first brought into one normal form:
// device (a drive letter and ':', or ".") + "/"-separated directory without
// "." and ".." parts + name + extension, at most 259 characters. Packs,
// mounts and the cache compare names in this form as plain text.

constexpr int kMivoPathBufferSize = 260;
constexpr int kMivoMaxPathLength = kMivoPathBufferSize - 1;

// File and mount handles. kMivoNoHandle is what every failed open returns.
using mivoHandle = uint32_t;
constexpr mivoHandle kMivoNoHandle = 0x53D3A16D;

// The parts of a path: device ("" or "C:"), directory (ending with '/' or
// '\\', "/" when there is none), name and extension (with its leading '.').
struct mivoPathParts
{
    std::string device;
    std::string directory;
    std::string name;
    std::string extension;
};
mivoPathParts decomposePath(std::string_view path);

// Normalises source into the 260-byte destination. An over-long source or
// result reports ePathToLong, leaves the destination empty and returns false.
bool normalizePath(char* destination, const char* source);
char* makeNormalizedPath(char* destination, const char* source);
bool normalizePathInPlace(char* path);
// The same for texts; an over-long path gives an empty text.
std::string normalizedPath(std::string_view path);

// When path begins with prefix (a byte comparison over the prefix's length),
// writes the normalised remainder into destination and returns true;
// otherwise leaves destination untouched and returns false.
bool stripPathPrefix(char* destination, const char* prefix, const char* path);
// The normalised path without the normalised prefix when it begins with it,
// else the normalised path: how files are named relative to a data folder.
std::string stripPathPrefix(std::string_view path, std::string_view prefix);

// The next handle: (counter + 1) XOR kMivoNoHandle from one process-wide
// counter, safe to call from any thread. Handles are never reused.
mivoHandle generateHandle();

// directory + name (both normalised) when that disk file opens for reading,
// else the normalised name alone.
std::string findFileInDirectory(const char* directory, const char* name);

// The disk file's last-write time in 100-nanosecond units since 1 January
// 1601, or 0 when it cannot be opened.
uint64_t fileModificationTime(const char* path);
