#pragma once

#include "core/mivoFileBound.h"
#include "core/mivoPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A small stdio-like interface over the engine's file handles, so that the
// readers and writers written against it (settings, scripts, images, shader
// sources, ...) open their files through the pack-first open order.
struct mivoStdioFile
{
    char path[kMivoPathBufferSize]; // normalised
    mivoHandle handle;
    int32_t mode;      // 0 write, 1 read, 3 read and append
    bool textMode;     // CR LF is read as LF unless the mode letters hold 'b'
    bool lastWasWrite; // tell answers the write position after a write
};

// Opens a file with fopen-like mode letters: '+' or 'r' with 'a'/'w' give
// read and append (nothing emptied), 'r' alone reading, 'w' or 'a' a new
// empty file; 'b' selects binary; other letters are ignored. Null when the
// letters hold none of these (reported) or the open fails. The caller frees
// the record with stdioClose.
mivoStdioFile* stdioOpen(const char* path, const char* modeLetters);
// The same with the arguments the other way round, as the image loaders call it.
mivoStdioFile* stdioOpenModeFirst(const char* modeLetters, const char* path);
// Closes the handle and frees the record: 0, or -1 for null or for a file
// written anew that could not be kept (logged, the earlier file left as it was).
int stdioClose(mivoStdioFile* file);
// Closes and frees a file whose writing went wrong: what was written is
// dropped, and an earlier file of its name stays as it was.
void stdioDiscard(mivoStdioFile* file);

// Reads size * count bytes and returns the number of bytes delivered (not
// items). In text mode every CR LF pair becomes LF, across reads too.
size_t stdioRead(void* buffer, size_t size, size_t count, mivoStdioFile* file);
// Writes size * count bytes unchanged and returns the whole items written.
size_t stdioWrite(const void* buffer, size_t size, size_t count, mivoStdioFile* file);
// The write position after a write, else the read position.
uint32_t stdioTell(mivoStdioFile* file);
// Moves the read position (never the write position): origin 0 from the
// start, 1 from the read position, 2 from the end; any other origin keeps the
// read position. Returns 0.
int stdioSeek(mivoStdioFile* file, int64_t offset, int origin);
// Steps the read position back by one and returns the character (the file's
// byte is unchanged); -1 at position 0.
int stdioUngetc(mivoStdioFile* file, int character);

// What reading a whole file came to.
enum class mivoWholeFile
{
    read,      // the bytes hold the file
    notOpened, // it is missing or could not be opened
    tooLarge,  // it passes its bound: refused unread, and logged
};

// Reads a whole file ("rb") through the layer above. A file larger than its
// bound is refused before any of it is read; the bytes are then empty.
mivoWholeFile stdioReadWholeFile(const std::string& path, std::string& bytes, const mivoFileBound& bound);
