/*
 * Connects the standard stream operators to engine file handles. Characters reach the buffer's
 * virtual functions, which pass them straight to writeFile and readFile on the one handle the
 * buffer holds. The stream's constructor opens that handle, and close or the buffer's destructor
 * gives it up.
 */
#include "core/mivoStream.h"

#include "core/mivoErrorCode.h"
#include "core/mivoFile.h"
#include "core/mivoFileSystem.h"

#include <algorithm>
#include <limits>
#include <string>

namespace
{
uint32_t clampCount(std::streamsize count)
{
    // A plain cast would wrap: a negative count becomes 0 here, and one above 4294967295 is cut to
    // that, so the caller sees a short transfer.
    return static_cast<uint32_t>(std::clamp<std::streamsize>(count, 0, std::numeric_limits<uint32_t>::max()));
}
} // namespace

mivoStreamBuf::~mivoStreamBuf()
{
    close();
}

void mivoStreamBuf::close()
{
    if (m_handle == kMivoNoHandle)
        return;
    closeFile(m_handle);
    m_handle = kMivoNoHandle;
}

mivoStreamBuf::int_type mivoStreamBuf::overflow(int_type c)
{
    // With eof there is no character to write; not_eof answers a value that counts as success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return writeFile(m_handle, &byte, 1) == 1 ? c : traits_type::eof();
}

mivoStreamBuf::int_type mivoStreamBuf::underflow()
{
    unsigned char byte;
    // The last argument makes this a peek, where uflow consumes the byte. to_int_type keeps byte
    // 0xFF (255) apart from eof.
    return readFile(m_handle, &byte, 1, true) == 1 ? traits_type::to_int_type(static_cast<char>(byte))
                                                   : traits_type::eof();
}

mivoStreamBuf::int_type mivoStreamBuf::uflow()
{
    unsigned char byte;
    return readFile(m_handle, &byte, 1) == 1 ? traits_type::to_int_type(static_cast<char>(byte)) : traits_type::eof();
}

std::streamsize mivoStreamBuf::xsgetn(char_type* buffer, std::streamsize count)
{
    return readFile(m_handle, buffer, clampCount(count));
}

std::streamsize mivoStreamBuf::xsputn(const char_type* buffer, std::streamsize count)
{
    return writeFile(m_handle, buffer, clampCount(count));
}

mivoStreamBuf::pos_type mivoStreamBuf::seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode)
{
    reportEngineError(eMivoStreamUnsupported);
    return pos_type(off_type(-1));
}

mivoStreamBuf::pos_type mivoStreamBuf::seekpos(pos_type, std::ios_base::openmode)
{
    reportEngineError(eMivoStreamUnsupported);
    return pos_type(off_type(-1));
}

mivoStream::mivoStream(const char* path, int32_t mode) : std::iostream(nullptr)
{
    // The base started with a null buffer because the member m_buffer did not exist yet; attaching
    // it also clears the badbit this had set.
    rdbuf(&m_buffer);
    m_buffer.setHandle(openFile(path, mode));
}

bool mivoStream::isOpen() const
{
    return isFileHandle(m_buffer.handle());
}

mivoInputStream::mivoInputStream(const char* path) : mivoStream(normalizedPath(path).c_str(), kMivoFileRead) {}

mivoOutputStream::mivoOutputStream(const char* path) : mivoStream(normalizedPath(path).c_str(), kMivoFileWrite) {}
