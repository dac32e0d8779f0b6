#include "core/mivoStdFile.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
#include "platform/mivoPlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace
{
const char* openModeText(int32_t mode)
{
    switch (mode)
    {
    case kMivoFileWrite:
        return "wb";
    case kMivoFileRead:
        return "rb";
    case kMivoFileAppend:
        return "ab";
    case kMivoFileReadAppend:
        return "ab+";
    default:
        return nullptr;
    }
}

// The log line for a disk file that did not open: "file not found" only for
// a file to be read that is not there; anything else with the system's cause
// (a folder, no permission, a read-only disk, a missing folder to write in).
std::string openFailure(const char* path, int32_t mode, int error, const char* cause)
{
    if (error == ENOENT && mode == kMivoFileRead)
        return std::string("file not found: ") + path;
    return std::string("cannot open file: ") + path + ": " + (cause ? cause : std::strerror(error));
}
} // namespace

mivoStdFile::mivoStdFile(const char* path, int32_t mode) : mivoFile(mode)
{
    const char* modeText = openModeText(mode);
    if (!modeText)
    {
        reportEngineError(eMivoBadFileMode);
        return;
    }
    m_stream = std::fopen(path, modeText);
    const int error = m_stream ? 0 : errno;
    // Only regular files: a directory would open for reading here.
    const char* notRegular = m_stream ? mivoPlatformNotRegularCause(m_stream) : nullptr;
    if (notRegular)
    {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_stream)
    {
        logError(openFailure(path, mode, error, notRegular));
        return;
    }
    const int64_t end = mivoPlatformStreamLength(m_stream);
    if (end < 0 || static_cast<uint64_t>(end) > 0xFFFFFFFFull)
    {
        logError(std::string("file too large: ") + path);
        std::fclose(m_stream);
        m_stream = nullptr;
        return;
    }
    m_writePosition = static_cast<uint32_t>(end);
    seekStream(0);
}

mivoStdFile::~mivoStdFile()
{
    if (m_stream)
        std::fclose(m_stream);
}

bool mivoStdFile::seekStream(uint64_t position)
{
    if (!mivoPlatformSeek(m_stream, position))
    {
        m_streamPosition = ~0ull;
        return false;
    }
    m_streamPosition = position;
    return true;
}

uint32_t mivoStdFile::read(void* buffer, uint32_t count)
{
    if (!isReadable() || !m_stream)
    {
        reportEngineError(eMivoCantReadFile);
        return 0;
    }
    if (m_readPosition >= m_writePosition)
        return 0;
    if ((m_lastWasWrite || m_streamPosition != m_readPosition) && !seekStream(m_readPosition))
        return 0;
    m_lastWasWrite = false;
    const size_t got = std::fread(buffer, 1, count, m_stream);
    m_readPosition += static_cast<uint32_t>(got);
    m_streamPosition = got == count ? m_streamPosition + got : ~0ull;
    return static_cast<uint32_t>(got);
}

uint32_t mivoStdFile::write(const void* buffer, uint32_t count)
{
    if (!isWritable() || !m_stream)
    {
        reportEngineError(eMivoCantWriteFile);
        return 0;
    }
    if (static_cast<uint64_t>(m_writePosition) + count > 0xFFFFFFFFull)
    {
        reportEngineError(eMivoErrorWritingFile);
        return 0;
    }
    // A stream must seek between reading and writing; writes land at the end.
    if ((!m_lastWasWrite || m_streamPosition != m_writePosition) && !seekStream(m_writePosition))
        return 0;
    m_lastWasWrite = true;
    const size_t put = std::fwrite(buffer, 1, count, m_stream);
    m_writePosition += static_cast<uint32_t>(put);
    m_streamPosition = put == count ? m_streamPosition + put : ~0ull;
    if (put != count)
        reportEngineError(eMivoErrorWritingFile);
    return static_cast<uint32_t>(put);
}

void mivoStdFile::setReadPosition(uint32_t position)
{
    if (!isReadable())
        reportEngineError(eMivoCantSetReadPosition);
    else if (position > m_writePosition)
        reportEngineError(eMivoSetPositionExceedFileSize);
    m_readPosition = position;
}

void mivoStdFile::setWritePosition(uint32_t)
{
    reportEngineError(eMivoCantSetWritePosition);
}
