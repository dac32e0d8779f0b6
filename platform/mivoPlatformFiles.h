#pragma once

#include <cstdint>
#include <cstdio>

// The few file-system questions the engine's file layer asks of the
// operating system beyond standard C and C++.

// True when the path names a regular file (not a folder or a device).
bool mivoPlatformIsRegularFile(const char* path);
// True when the open stream reads or writes a regular file.
bool mivoPlatformIsRegularFile(std::FILE* stream);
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
