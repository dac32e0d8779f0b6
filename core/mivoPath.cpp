/*
 * Brings file names into one text form that can be compared byte by byte. A path is split into
 * device, directory, name and extension, its directory parts run through a stack that resolves "."
 * and "..", and the pieces are joined again; the buffer and string variants all end in that same
 * routine. Prefix stripping and the directory lookup build on the result. Handles come from an
 * atomic counter, the only state kept between calls.
 */
#include "core/mivoPath.h"

#include "core/mivoErrorCode.h"
#include "platform/mivoPlatformFiles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only a drive letter and ':' at the start is a device: anything longer would
// let a name such as "../../x:/y" keep its climb above the working directory.
size_t deviceLength(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0]) ? 2 : 0;
}

// Applies one directory part: "." stays, ".." drops the last kept part (never
// climbing above the root), anything else is kept.
void applyPart(std::vector<std::string_view>& kept, std::string_view part)
{
    if (part == ".")
        return;
    if (part == "..")
    {
        if (!kept.empty())
            kept.pop_back();
        return;
    }
    kept.push_back(part);
}

// The normal form of a path, or an empty text (reported) when it is longer
// than a path buffer holds.
std::string normalize(std::string_view path)
{
    const mivoPathParts parts = decomposePath(path);

    std::vector<std::string_view> kept;
    const std::string_view directory = parts.directory;
    size_t i = 0;
    while (i < directory.size())
    {
        // Skipping runs of separators and blanks means "a//b" yields no empty part. Blanks inside
        // a part stay: "a/ b c /../" gives "a", then "b c", which ".." drops again.
        while (i < directory.size() && (directory[i] == ' ' || directory[i] == '\t' || isSeparator(directory[i])))
            ++i;
        size_t end = i;
        while (end < directory.size() && !isSeparator(directory[end]))
            ++end;
        std::string_view part = directory.substr(i, end - i);
        while (!part.empty() &&
               (part.back() == ' ' || part.back() == '\t' || part.back() == '\r' || part.back() == '\n'))
            part.remove_suffix(1);
        if (!part.empty())
            applyPart(kept, part);
        i = end;
    }

    // A final "." or ".." names a directory, not a file: it is applied like a
    // directory part so that it cannot climb above the root either.
    std::string_view name = parts.name;
    std::string_view extension = parts.extension;
    // decomposePath splits ".." into name "." and extension ".", so the two must be joined to
    // recognise it: "a/.." drops "a" and ends as "./".
    const std::string whole = parts.name + parts.extension;
    if (whole == "." || whole == "..")
    {
        applyPart(kept, whole);
        name = extension = std::string_view();
    }

    // "pic.png" becomes "./pic.png" and "C:/art/../pic.png" becomes "C:/pic.png". Letter case is
    // kept, so "C:/a" and "c:/a" remain different names.
    std::string result = parts.device.empty() ? std::string(".") : parts.device;
    result += '/';
    for (std::string_view part : kept)
        result.append(part).append("/");
    result.append(name);
    if (!extension.empty() && extension.front() != '.')
        result += '.';
    result.append(extension);

    // The result is measured as well as the source because it can grow: a bare name of 257
    // characters just fits with its "./", one of 258 does not.
    if (result.size() > static_cast<size_t>(kMivoMaxPathLength))
    {
        reportEngineError(ePathToLong);
        return std::string();
    }
    return result;
}

bool storeNormalized(char* destination, const char* source)
{
    // A length of 260 means no terminator within a buffer's size, which is enough to refuse the
    // source without reading on.
    const size_t length = strnlen(source, kMivoPathBufferSize);
    std::string result;
    if (length > static_cast<size_t>(kMivoMaxPathLength))
        reportEngineError(ePathToLong);
    else
        result = normalize(std::string_view(source, length));
    // The result is complete before anything is written, so source and destination may be the same
    // buffer. After a failure this writes just the terminator.
    std::memcpy(destination, result.c_str(), result.size() + 1);
    return !result.empty();
}
} // namespace

mivoPathParts decomposePath(std::string_view path)
{
    mivoPathParts parts;
    const size_t device = deviceLength(path);
    parts.device = path.substr(0, device);
    std::string_view rest = path.substr(device);

    size_t lastSeparator = std::string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i)
        if (isSeparator(rest[i]))
            lastSeparator = i;
    if (lastSeparator == std::string_view::npos)
        parts.directory = "/";
    else
    {
        parts.directory = rest.substr(0, lastSeparator + 1);
        rest.remove_prefix(lastSeparator + 1);
    }

    const size_t dot = rest.rfind('.');
    // A leading dot starts no extension: ".cfg" is all name, while "a.tar.gz" splits into "a.tar"
    // and ".gz".
    if (dot != std::string_view::npos && dot >= 1)
    {
        parts.name = rest.substr(0, dot);
        parts.extension = rest.substr(dot);
    }
    else
        parts.name = rest;
    return parts;
}

bool normalizePath(char* destination, const char* source)
{
    return storeNormalized(destination, source);
}

char* makeNormalizedPath(char* destination, const char* source)
{
    // The result of the call is dropped, so a failure shows only as an empty destination.
    storeNormalized(destination, source);
    return destination;
}

bool normalizePathInPlace(char* path)
{
    return storeNormalized(path, path);
}

std::string normalizedPath(std::string_view path)
{
    // The limit applies to the path as given, even if resolving its ".." parts would have made it
    // short enough.
    if (path.size() > static_cast<size_t>(kMivoMaxPathLength))
    {
        reportEngineError(ePathToLong);
        return std::string();
    }
    return normalize(path);
}

bool stripPathPrefix(char* destination, const char* prefix, const char* path)
{
    const size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(path, prefix, prefixLength) != 0)
        return false;
    // The remainder gets a "./" of its own: "data/x" without "data/" is written as "./x".
    normalizePath(destination, path + prefixLength);
    return true;
}

std::string stripPathPrefix(std::string_view path, std::string_view prefix)
{
    const std::string normalPath = normalizedPath(path);
    const std::string normalPrefix = normalizedPath(prefix);
    // The prefix needs its closing separator to match whole directories: "C:/game/" turns
    // "C:/game/art/a.png" into "art/a.png".
    if (normalPath.starts_with(normalPrefix))
        return normalPath.substr(normalPrefix.size());
    return normalPath;
}

mivoHandle generateHandle()
{
    static std::atomic<uint32_t> counter{0};
    // Relaxed order is enough, as only the uniqueness of the number matters. The first handle is 1
    // XOR 0x53D3A16D = 0x53D3A16C; a counter wrapped to 0 would give kMivoNoHandle itself, hence
    // the report.
    const uint32_t next = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    if (next == 0)
        reportEngineError(eMivoPanicHandleGenerator);
    return next ^ kMivoNoHandle;
}

std::string findFileInDirectory(const char* directory, const char* name)
{
    const std::string normalizedName = normalizedPath(name);
    // No separator is inserted, so directory must end with one.
    const std::string candidate = normalizedPath(directory) + normalizedName;
    // Opening is the test, so a file that exists but cannot be read counts as absent.
    if (std::FILE* file = mivoPlatformOpenForReading(candidate.c_str()))
    {
        std::fclose(file);
        return candidate;
    }
    return normalizedName;
}

uint64_t fileModificationTime(const char* path)
{
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    if (!mivoPlatformModificationTime(path, seconds, nanoseconds))
        return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ull;
    // A time before 1970 works too: -1 second wraps as unsigned, and the sum wraps back to
    // 11644473599.
    return (static_cast<uint64_t>(seconds) + kEpochDifference) * 10000000ull + static_cast<uint64_t>(nanoseconds) / 100;
}
