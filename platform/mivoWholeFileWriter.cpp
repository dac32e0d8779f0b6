#include "platform/mivoWholeFileWriter.h"

#include "platform/mivoPlatformLog.h"
#include "platform/mivoPlatformUnfinishedFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Small writes (libpng hands over a few bytes at a time) gather here.
constexpr size_t kBufferSize = 64 * 1024;

// The file a link names, so that replacing it keeps the link; any other
// path, and a link that leads nowhere, as it is.
std::string linkTarget(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// The process id in a new file's name, ".<name>.<pid>.<n>.new", when
// `entry` is one for `name` (any name when `name` is empty); else 0.
pid_t writerOf(const std::string& entry, const std::string& name)
{
    const std::string suffix = ".new";
    if (entry.size() <= suffix.size() + 1 || entry[0] != '.' ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // "<pid>.<n>", after the name and its dot.
    const size_t end = entry.size() - suffix.size();
    const size_t serialDot = entry.rfind('.', end - 1);
    if (serialDot == std::string::npos || serialDot == 0)
        return 0;
    const size_t pidDot = entry.rfind('.', serialDot - 1);
    if (pidDot == std::string::npos || pidDot == 0 || serialDot == end - 1 || pidDot == serialDot - 1)
        return 0;
    const bool named = name.empty() ? pidDot > 1 : pidDot - 1 == name.size() && entry.compare(1, pidDot - 1, name) == 0;
    if (!named)
        return 0;
    for (size_t i = pidDot + 1; i < end; ++i)
        if (i != serialDot && (entry[i] < '0' || entry[i] > '9'))
            return 0;
    long long pid = 0;
    for (size_t i = pidDot + 1; i < serialDot; ++i)
    {
        pid = pid * 10 + (entry[i] - '0');
        if (pid > INT_MAX)
            return 0;
    }
    return pid_t(pid);
}

// Removes the new files of name in the folder that writers left when they
// were killed: those whose process is no longer running, and those of this
// process's id that it does not hold (left by an earlier process the id was
// given to). Another running process's file is its own, even when that is
// a process the id was given to later.
void removeLeftovers(const std::string& folder, const std::string& name)
{
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing))
    {
        const pid_t writer = writerOf(entry->d_name, name);
        if (writer <= 0)
            continue;
        const std::string path = folder + entry->d_name;
        const bool gone =
            writer == self ? !mivoPlatformHoldsUnfinishedFile(path) : ::kill(writer, 0) != 0 && errno == ESRCH;
        if (gone)
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

// Creates a new, empty file in the folder of target under a name no file has
// there, with the permissions of target when it is a regular file, else those
// the umask gives a new file, and holds it for removal at a signal (ticket).
// 0 or the errno.
int createBeside(const std::string& target, std::string& created, int& descriptor, int& ticket)
{
    static std::atomic<unsigned> s_serial{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat info;
    const bool keepsMode = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    removeLeftovers(folder, name);
    for (;;)
    {
        // Hidden, and unique by process and call; held before it exists, so
        // that a signal arriving once it does finds it.
        created = folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(s_serial++) + ".new";
        ticket = mivoPlatformHoldUnfinishedFile(created, target);
        descriptor = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            break;
        const int error = errno;
        mivoPlatformForgetUnfinishedFile(ticket);
        ticket = -1;
        if (error != EEXIST)
            return error;
    }
    if (keepsMode && ::fchmod(descriptor, info.st_mode & 07777) != 0)
    {
        const int error = errno;
        ::close(descriptor);
        ::unlink(created.c_str());
        mivoPlatformForgetUnfinishedFile(ticket);
        ticket = -1;
        descriptor = -1;
        return error;
    }
    return 0;
}

// Writes every byte at offset (or at the end when offset is negative),
// through short writes and interruptions. 0 or the errno.
int writeAll(int descriptor, const void* bytes, size_t count, int64_t offset = -1)
{
    const char* at = static_cast<const char*>(bytes);
    while (count > 0)
    {
        const ssize_t put = offset < 0 ? ::write(descriptor, at, count) : ::pwrite(descriptor, at, count, offset);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return EIO;
        at += put;
        count -= size_t(put);
        if (offset >= 0)
            offset += put;
    }
    return 0;
}

// Closes the descriptor; 0 or the errno. The file is not synced first: the
// faults of a machine (a full disk, a quota, a read-only folder) show at the
// write or the close, and a sync would make `mivopack build` of data/ take
// about 40% longer and stall the frame that writes a photo.
int closeFile(int descriptor)
{
    if (::close(descriptor) != 0 && errno != EINTR)
        return errno;
    return 0;
}
} // namespace

mivoWholeFileWriter::mivoWholeFileWriter(std::string target, std::string createFailure, std::string writeFailure)
    : m_target(std::move(target)), m_writeFailure(std::move(writeFailure))
{
    m_replaced = linkTarget(m_target);
    int error = 0;
    struct stat info;
    const bool exists = ::stat(m_replaced.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (exists && !S_ISREG(info.st_mode))
    {
        // Not blocking while it opens: a pipe with no reader is refused at
        // once (ENXIO) rather than waited on; writes then block as usual.
        m_descriptor = ::open(m_replaced.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        const int flags = m_descriptor < 0 ? -1 : ::fcntl(m_descriptor, F_GETFL);
        error = m_descriptor < 0 ? errno : 0;
        if (error == 0 && (flags < 0 || ::fcntl(m_descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0))
        {
            error = errno;
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    else
        error = createBeside(m_replaced, m_created, m_descriptor, m_ticket);
    if (check(error, createFailure))
        m_buffer.reset(new uint8_t[kBufferSize]);
}

mivoWholeFileWriter::~mivoWholeFileWriter()
{
    discard();
}

std::string mivoWholeFileWriter::cause() const
{
    return m_error ? std::strerror(m_error) : std::string();
}

bool mivoWholeFileWriter::check(int error, const std::string& failure)
{
    if (error == 0)
        return true;
    discard();
    if (m_error == 0)
    {
        m_error = error;
        mivoPlatformLogError(failure + m_target + ": " + std::strerror(error));
    }
    return false;
}

void mivoWholeFileWriter::discard()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    if (!m_created.empty())
        ::unlink(m_created.c_str());
    m_created.clear();
    mivoPlatformForgetUnfinishedFile(m_ticket);
    m_ticket = -1;
    m_buffered = 0;
}

bool mivoWholeFileWriter::flushBuffer()
{
    const size_t count = m_buffered;
    m_buffered = 0;
    return count == 0 || check(writeAll(m_descriptor, m_buffer.get(), count), m_writeFailure);
}

bool mivoWholeFileWriter::write(const void* bytes, size_t count)
{
    if (!isOpen())
        return false;
    if (m_buffered + count <= kBufferSize)
    {
        if (count)
            std::memcpy(m_buffer.get() + m_buffered, bytes, count);
        m_buffered += count;
        return true;
    }
    if (!flushBuffer())
        return false;
    if (count < kBufferSize)
        return write(bytes, count);
    return check(writeAll(m_descriptor, bytes, count), m_writeFailure);
}

bool mivoWholeFileWriter::writeAt(uint64_t offset, const void* bytes, size_t count)
{
    if (!isOpen() || !flushBuffer())
        return false;
    if (offset > uint64_t(INT64_MAX))
        return check(EFBIG, m_writeFailure);
    return check(writeAll(m_descriptor, bytes, count, int64_t(offset)), m_writeFailure);
}

bool mivoWholeFileWriter::commit()
{
    if (!isOpen() || !flushBuffer())
        return false;
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    if (!check(closeFile(descriptor), m_writeFailure))
        return false;
    if (m_created.empty())
        return true;
    if (!check(::rename(m_created.c_str(), m_replaced.c_str()) == 0 ? 0 : errno, m_writeFailure))
        return false;
    m_created.clear();
    mivoPlatformForgetUnfinishedFile(m_ticket);
    m_ticket = -1;
    return true;
}

bool mivoWriteWholeFile(const std::string& path, const void* bytes, size_t size, const std::string& failure)
{
    mivoWholeFileWriter writer(path, failure, failure);
    return writer.write(bytes, size) && writer.commit();
}

bool mivoIsUnfinishedWholeFile(const std::string& fileName)
{
    return writerOf(fileName, std::string()) > 0;
}
