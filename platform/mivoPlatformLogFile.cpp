#include "platform/mivoPlatformLogFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Writes the bytes whole to the descriptor: 0, or the system's error number.
// A descriptor someone made non-blocking is waited on as a blocking one is.
int writeWhole(int descriptor, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written > 0)
        {
            bytes.remove_prefix(static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd writable{descriptor, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        // A write of nothing would come again: the device takes no more.
        return written == 0 ? ENOSPC : errno;
    }
    return 0;
}
} // namespace

mivoPlatformLogFile::~mivoPlatformLogFile()
{
    close();
}

int mivoPlatformLogFile::open(const std::string& path)
{
    close();
    // Without O_TRUNC: another player's log is emptied by nobody but that
    // player. Non-blocking only while opening, so that a pipe in its place
    // with nobody reading is refused rather than waited on.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (descriptor < 0)
        return errno;
    // A file system that keeps no locks still gets its log, unguarded.
    int error = 0;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        error = EWOULDBLOCK;
    struct stat status = {};
    if (error == 0 && ::fstat(descriptor, &status) != 0)
        error = errno;
    // Only a regular file is emptied; a device (/dev/null) is written as it is.
    if (error == 0 && S_ISREG(status.st_mode) && ::ftruncate(descriptor, 0) != 0)
        error = errno;
    const int flags = error == 0 ? ::fcntl(descriptor, F_GETFL) : -1;
    if (error == 0 && (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0))
        error = errno;
    if (error != 0)
    {
        ::close(descriptor);
        return error;
    }
    m_descriptor = descriptor;
    return 0;
}

int mivoPlatformLogFile::write(std::string_view bytes)
{
    return m_descriptor < 0 ? EBADF : writeWhole(m_descriptor, bytes);
}

void mivoPlatformLogFile::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

int mivoPlatformWriteStandardError(std::string_view bytes)
{
    return writeWhole(STDERR_FILENO, bytes);
}

int mivoPlatformProcessId()
{
    return static_cast<int>(::getpid());
}

std::string mivoPlatformLogNameFile()
{
    const char* path = std::getenv("MIVO_LOG_NAME_FILE");
    return path ? path : "";
}

int mivoPlatformWriteSmallFile(const std::string& path, std::string_view bytes)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return errno;
    int error = writeWhole(descriptor, bytes);
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}
