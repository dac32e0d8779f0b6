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

// The log line for a disk file that did not open: "file not found: " and the
// path for a file to read, "cannot write " and the path for one to write,
// followed, when something stands there or the open failed otherwise, by the
// system's cause (a folder, no permission, a read-only disk, a missing folder
// to write in).
std::string openFailure(const char* path, bool missing, const std::string& cause, bool writing = false)
{
    std::string line = std::string(writing ? "cannot write " : "file not found: ") + path;
    if (!missing)
        line.append(": ").append(cause);
    return line;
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
    if (mode == kMivoFileWrite)
    {
        m_whole = std::make_unique<mivoWholeFileWriter>(path, "cannot write ");
        m_opened = m_whole->isOpen();
        m_kept = m_opened;
        return;
    }
    std::string failureText;
    bool missing = false;
    if (mode == kMivoFileRead)
    {
        // Read through the shared open, which refuses a pipe, a device or a folder unread.
        mivoPlatformOpenFailure failure;
        m_stream = mivoPlatformOpenForReading(path, &failure);
        missing = !m_stream && failure.missing;
        if (!m_stream)
            failureText = openFailure(path, failure.missing, failure.cause);
    }
    else
    {
        m_stream = std::fopen(path, modeText);
        const int error = m_stream ? 0 : errno;
        // Only regular files: a directory would open for appending here.
        const char* notRegular = m_stream ? mivoPlatformNotRegularCause(m_stream) : nullptr;
        if (notRegular)
        {
            std::fclose(m_stream);
            m_stream = nullptr;
        }
        if (!m_stream)
            failureText = openFailure(path, false, notRegular ? notRegular : std::strerror(error), true);
    }
    if (!m_stream)
    {
        if (missing)
            logMissingFile(failureText);
        else
            logError(failureText);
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
    finishWriting();
    if (m_stream)
        std::fclose(m_stream);
}

void mivoStdFile::abandonWriting()
{
    if (m_whole)
        m_whole->discard();
    m_kept = false;
}

bool mivoStdFile::finishWriting()
{
    if (m_whole)
    {
        m_kept = m_whole->commit() && m_kept;
        m_whole.reset();
    }
    return m_kept;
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
    if (!isWritable() || !(m_stream || m_whole))
    {
        reportEngineError(eMivoCantWriteFile);
        return 0;
    }
    if (static_cast<uint64_t>(m_writePosition) + count > 0xFFFFFFFFull)
    {
        reportEngineError(eMivoErrorWritingFile);
        // A file cut at the limit is not kept.
        if (m_whole)
            m_whole->discard();
        m_kept = false;
        return 0;
    }
    if (m_whole)
    {
        // The failure is reported once; the writer has named the file and
        // the cause.
        const bool failedBefore = m_whole->failed();
        if (!m_whole->write(buffer, count))
        {
            if (!failedBefore)
                reportEngineError(eMivoErrorWritingFile);
            return 0;
        }
        m_writePosition += count;
        return count;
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

bool mivoWriteWholeCopy(const char* path, mivoFile& source)
{
    mivoStdFile* file = new mivoStdFile(path, kMivoFileWrite);
    source.setReadPosition(0);
    const uint32_t size = source.size();
    const bool copied = file->isOpen() && file->copyFrom(source, size) == size;
    // A copy the source cut short was written without a fault: finished, it
    // would replace the earlier file.
    if (!copied)
        file->abandonWriting();
    const bool written = file->finishWriting() && copied;
    file->release();
    return written;
}
