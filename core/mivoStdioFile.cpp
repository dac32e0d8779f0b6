/*
 * Gives calls in the style of C stdio over the engine's file handles. stdioOpen turns mode letters
 * into a file mode and returns a mivoStdioFile the caller owns until stdioClose or stdioDiscard
 * deletes it. Reads in text mode fold CR LF into LF, while writes pass bytes on unchanged. Reads
 * and writes record their direction in lastWasWrite, from which stdioTell picks the position to
 * report.
 */
#include "core/mivoStdioFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"

#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool checkFile(const mivoStdioFile* file)
{
    if (file)
        return true;
    reportEngineError(eMivoStdioNullFilePointer);
    return false;
}

// size * count, held to what one file-system call can move.
uint32_t byteCount(size_t size, size_t count)
{
    size_t total;
    // Overflow is tested first, since a wrapped product could look small. With a 64-bit size_t,
    // 65536 * 65536 does not wrap but exceeds the limit, so it gives 4294967295.
    if (__builtin_mul_overflow(size, count, &total) || total > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(total);
}

// Folds the fresh bytes buffer[delivered, delivered + count) onto the
// delivered text in place, each CR LF becoming LF (a CR already delivered
// pairs with an LF that starts the fresh bytes). Returns the new delivered
// count.
uint32_t foldLineEnds(char* buffer, uint32_t delivered, uint32_t count)
{
    const uint32_t end = delivered + count;
    // delivered never passes at, so no unread byte is overwritten. With "a\r\nb" from 0, the LF
    // replaces the stored CR at index 1, b moves to index 2 and 3 is returned.
    for (uint32_t at = delivered; at < end; ++at)
    {
        const char c = buffer[at];
        if (c == kLF && delivered > 0 && buffer[delivered - 1] == kCR)
            buffer[delivered - 1] = kLF;
        else
            buffer[delivered++] = c;
    }
    return delivered;
}
} // namespace

mivoStdioFile* stdioOpen(const char* path, const char* modeLetters)
{
    bool plus = false, write = false, read = false, text = true;
    for (const char* letter = modeLetters; letter && *letter; ++letter)
        switch (*letter)
        {
        case '+':
            plus = true;
            break;
        case 'a':
        case 'w':
            write = true;
            break;
        case 'r':
            read = true;
            break;
        case 'b':
            text = false;
            break;
        default:
            break;
        }

    int32_t mode;
    // A plus outranks the other letters, and r with w means the same: "w+b" and "rw" both select
    // kMivoFileReadAppend.
    if ((read && write) || plus)
        mode = kMivoFileReadAppend;
    else if (read)
        mode = kMivoFileRead;
    else if (write)
        mode = kMivoFileWrite;
    else
    {
        reportEngineError(eMivoStdioBadFileMode);
        return nullptr;
    }

    // Given back when the open fails, or memory runs short while it is made.
    auto file = std::make_unique<mivoStdioFile>();
    if (!normalizePath(file->path, path ? path : ""))
        return nullptr;
    file->handle = openFile(file->path, mode);
    if (file->handle == kMivoNoHandle)
        return nullptr;
    file->mode = mode;
    file->textMode = text;
    file->lastWasWrite = mode != kMivoFileRead;
    return file.release();
}

mivoStdioFile* stdioOpenModeFirst(const char* modeLetters, const char* path)
{
    return stdioOpen(path, modeLetters);
}

int stdioClose(mivoStdioFile* file)
{
    if (!file)
        return -1;
    // The object is freed even when closing reports a failure, so file must not be used after
    // either result.
    const bool kept = closeFile(file->handle);
    delete file;
    return kept ? 0 : -1;
}

void stdioDiscard(mivoStdioFile* file)
{
    if (!file)
        return;
    abandonFile(file->handle);
    delete file;
}

size_t stdioRead(void* buffer, size_t size, size_t count, mivoStdioFile* file)
{
    if (!checkFile(file))
        return 0;
    file->lastWasWrite = false;
    const uint32_t wanted = byteCount(size, count);
    char* bytes = static_cast<char*>(buffer);
    uint32_t got = readFile(file->handle, bytes, wanted);
    if (!file->textMode || got == 0)
        return got;

    uint32_t delivered = foldLineEnds(bytes, 0, got);
    // Folding shortens the text, so the gap is read again until it is full or the file gives
    // nothing. Asking 3 bytes of "a\r\nbc" first leaves 2, then fetches b.
    while (delivered < wanted && got > 0)
    {
        got = readFile(file->handle, bytes + delivered, wanted - delivered);
        delivered = foldLineEnds(bytes, delivered, got);
    }

    // A CR at the very end may be the first half of a pair.
    if (delivered > 0 && bytes[delivered - 1] == kCR)
    {
        // The next call starts with nothing delivered and could not join the pair, so one byte is
        // looked at now; anything but LF is given back by moving the read position.
        char next;
        if (readFile(file->handle, &next, 1) == 1)
        {
            if (next == kLF)
                bytes[delivered - 1] = kLF;
            else
                setReadPosition(file->handle, readPosition(file->handle) - 1);
        }
    }
    return delivered;
}

size_t stdioWrite(const void* buffer, size_t size, size_t count, mivoStdioFile* file)
{
    if (!checkFile(file))
        return 0;
    file->lastWasWrite = true;
    // Guards the division below, which turns bytes into whole items: 10 bytes written at size 4
    // count as 2.
    if (size == 0)
        return 0;
    return writeFile(file->handle, buffer, byteCount(size, count)) / size;
}

uint32_t stdioTell(mivoStdioFile* file)
{
    if (!checkFile(file))
        return 0;
    return file->lastWasWrite ? writePosition(file->handle) : readPosition(file->handle);
}

int stdioSeek(mivoStdioFile* file, int64_t offset, int origin)
{
    if (!checkFile(file))
        return 0;
    // Signed and 64 bits wide, so negative offsets work: origin 2 with -4 in a 10-byte file gives
    // 6.
    int64_t position;
    switch (origin)
    {
    case 0:
        position = offset;
        break;
    case 1:
        position = static_cast<int64_t>(readPosition(file->handle)) + offset;
        break;
    case 2:
        position = static_cast<int64_t>(fileSize(file->handle)) + offset;
        break;
    default:
        position = readPosition(file->handle);
        break;
    }
    // A position outside the file is reported by the file and reads nothing.
    setReadPosition(file->handle, static_cast<uint32_t>(position));
    return 0;
}

int stdioUngetc(mivoStdioFile* file, int character)
{
    if (!checkFile(file))
        return -1;
    // Nothing is stored: the position steps back, so the next read gives the file's own byte
    // whatever character was passed.
    const uint32_t position = readPosition(file->handle);
    if (position == 0)
        return -1;
    setReadPosition(file->handle, position - 1);
    return character;
}

mivoWholeFile stdioReadWholeFile(const std::string& path, std::string& bytes, const mivoFileBound& bound)
{
    bytes.clear();
    mivoStdioFile* file = stdioOpen(path.c_str(), "rb");
    if (!file)
        return mivoWholeFile::notOpened;
    // The bound is checked before bytes grows, so a file over it costs no allocation of its size.
    const uint32_t size = fileSize(file->handle);
    if (!withinFileBound(path, size, bound))
    {
        stdioClose(file);
        return mivoWholeFile::tooLarge;
    }
    bytes.resize(size);
    // Trims bytes to what arrived; a short read still returns mivoWholeFile::read.
    bytes.resize(stdioRead(bytes.data(), 1, bytes.size(), file));
    stdioClose(file);
    return mivoWholeFile::read;
}
