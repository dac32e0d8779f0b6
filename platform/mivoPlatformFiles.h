#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The few file-system questions the engine's file layer asks of the
// operating system beyond standard C and C++.

// Why a file could not be opened for reading.
struct mivoPlatformOpenFailure
{
    // Nothing stands at the path: it, or a folder on the way, does not exist.
    bool missing = false;
    // Something stands there, but it is not a regular file.
    bool notRegular = false;
    // The system's own words ("No such file or directory", "Permission
    // denied"), or, for what stands there but is no file,
    // "not a regular file (a named pipe)".
    std::string cause;
};

// Opens a production file for reading, as fopen's "rb" would, without ever
// waiting on it: only a regular file is opened. A named pipe (whose open
// would wait for a writer and whose reads for data), a device or a folder is
// refused unread. Null when the file cannot be opened, with *failure (when
// given) saying why. Every reader of production files opens through here.
std::FILE* mivoPlatformOpenForReading(const char* path, mivoPlatformOpenFailure* failure = nullptr);

// True when the path names a regular file (not a folder or a device).
bool mivoPlatformIsRegularFile(const char* path);
// Why an open stream is not a regular file, in the system's words where it has
// them ("Is a directory"); null for a regular file.
const char* mivoPlatformNotRegularCause(std::FILE* stream);
// Moves the stream to a byte position that may lie beyond 2 GiB; false when refused.
bool mivoPlatformSeek(std::FILE* stream, uint64_t position);
// The stream's length in bytes, leaving it positioned at its end; -1 when unknown.
int64_t mivoPlatformStreamLength(std::FILE* stream);
// The last modification time of the file as seconds and nanoseconds since
// 1970-01-01 UTC; false when the file cannot be opened or asked.
bool mivoPlatformModificationTime(const char* path, int64_t& seconds, int64_t& nanoseconds);

// When the process has no file descriptor to spare, as a low `ulimit -n`
// leaves it: the system's words and the limit ("Too many open files (the
// open-file limit, ulimit -n, is 12)"); empty otherwise. A library that
// failed for want of a descriptor names something else (a display that does
// not answer, a visual it did not find), so a caller asks this first. A
// library needs a few at once: a limit within that many of the descriptors
// open counts as reached.
std::string mivoPlatformDescriptorShortage();
