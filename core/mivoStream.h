#pragma once

#include "core/mivoPath.h"

#include <cstdint>
#include <iostream>
#include <streambuf>

// Standard streams whose bytes go through an engine file handle, and so
// through the pack-first open order, for the text writers that use stream
// operators. Nothing is buffered: every character or piece the standard
// library hands over is one file-system call. The streams cannot be
// positioned.
class mivoStreamBuf : public std::streambuf
{
public:
    mivoStreamBuf() = default;
    // Closes the handle, when there is one.
    ~mivoStreamBuf() override;

    mivoStreamBuf(const mivoStreamBuf&) = delete;
    mivoStreamBuf& operator=(const mivoStreamBuf&) = delete;

    mivoHandle handle() const { return m_handle; }
    void setHandle(mivoHandle handle) { m_handle = handle; }
    void close();

protected:
    int_type overflow(int_type c) override;
    std::streamsize showmanyc() override { return 0; }
    // The next byte without consuming it.
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char_type* buffer, std::streamsize count) override;
    std::streamsize xsputn(const char_type* buffer, std::streamsize count) override;
    // Reported as unsupported; answer the invalid position.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override { return 0; }

private:
    mivoHandle m_handle = kMivoNoHandle;
};

class mivoStream : public std::iostream
{
public:
    // Opens the path as given (not normalised) in a file mode; a failed open
    // leaves the stream without a handle, so it fails at its first use.
    mivoStream(const char* path, int32_t mode);

    // True for an open handle (a failed open is reported by the check).
    bool isOpen() const;
    // Closes the handle once; later calls do nothing.
    void close() { m_buffer.close(); }

private:
    mivoStreamBuf m_buffer;
};

// Reads the normalised path.
class mivoInputStream : public mivoStream
{
public:
    explicit mivoInputStream(const char* path);
};

// Writes the normalised path as a new, empty file.
class mivoOutputStream : public mivoStream
{
public:
    explicit mivoOutputStream(const char* path);
};
