#pragma once

#include "core/mivoRefCounter.h"

#include <cstdint>

// Open modes of files and handles.
enum mivoFileMode : int32_t
{
    kMivoFileNoMode = -1,
    kMivoFileWrite = 0,      // write, starting empty
    kMivoFileRead = 1,       // read
    kMivoFileAppend = 2,     // append
    kMivoFileReadAppend = 3, // read and append
    kMivoFileReadWrite = 4,  // read and write
};

// The object behind every file handle. Reference counted: the file system's
// handle holds one reference, windows hold their parent, and so on. Sizes and
// positions are unsigned 32-bit byte counts; file objects are not thread-safe.
class mivoFile : public mivoRefCounter
{
public:
    explicit mivoFile(int32_t mode = kMivoFileNoMode) : m_mode(mode) {}

    // Reads up to count bytes at the read position and advances it; returns
    // the number read, 0 at or past the end.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // Writes at the write position and advances it; returns the number written.
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual bool isOpen() const = 0;
    virtual uint32_t size() const = 0;
    virtual uint32_t readPosition() const = 0;
    virtual uint32_t writePosition() const = 0;
    // Implementations report a position past the size (and what they refuse)
    // but keep the requested position; later reads there return 0.
    virtual void setReadPosition(uint32_t position) = 0;
    virtual void setWritePosition(uint32_t position) = 0;

    int32_t mode() const { return m_mode; }
    bool isReadable() const
    {
        return m_mode == kMivoFileRead || m_mode == kMivoFileReadAppend || m_mode == kMivoFileReadWrite;
    }
    bool isWritable() const
    {
        return m_mode == kMivoFileWrite || m_mode == kMivoFileAppend || m_mode == kMivoFileReadAppend ||
               m_mode == kMivoFileReadWrite;
    }

    // Copies up to count bytes from source (at its read position) to this file
    // (at its write position) through a small fixed buffer; stops at the first
    // short read or write and returns the number of bytes written.
    uint32_t copyFrom(mivoFile& source, uint32_t count);

    // Writing in place: lends writable memory for the next count bytes at the
    // write position, or null when the file cannot (the base never can).
    // commitWrite then stores the first count bytes written there, as write
    // would have; it must follow every lending that succeeded.
    virtual uint8_t* lendWriteSpace(uint32_t count);
    virtual void commitWrite(uint32_t count);

    // Lets a file in memory keep count bytes at offset compressed until they
    // are read, and inflate them again at each read: for the bytes of a
    // large member that is read once, at its load. What is read stays the
    // same. Files that cannot do nothing (the base).
    virtual void holdCompressed(uint32_t offset, uint32_t count);

    // Ends writing when the file system closes the file's handle: a disk file
    // written anew is kept here, whole or not at all. Returns false, having
    // logged the target and the cause, when it could not be kept. Called
    // once, before the handle's reference is released; the base has nothing
    // to finish.
    virtual bool finishWriting() { return true; }
    // Drops what was written when writing went wrong, so that finishing
    // keeps nothing; the base has nothing to drop.
    virtual void abandonWriting() {}

protected:
    int32_t m_mode;
};
