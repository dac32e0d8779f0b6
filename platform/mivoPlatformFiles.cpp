/*
 * Opens and examines files through POSIX descriptors. A file to be read is opened first and
 * checked through its descriptor, so what was checked is what gets read even if the path changes
 * meanwhile. A refused open returns null, fills the caller's failure record when there is one and
 * leaves the error number in errno. The descriptor shortage test opens a probe and compares its
 * number with the process limit.
 */
#include "platform/mivoPlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "of an unknown kind";
}

// Takes the error as an argument and sets errno last, because building the cause text may change
// errno. ENOTDIR counts as missing too: for "a/b" where "a" is a plain file, nothing can stand at
// the path.
std::FILE* failed(mivoPlatformOpenFailure* failure, int error)
{
    if (failure)
        *failure = {error == ENOENT || error == ENOTDIR, false, std::strerror(error)};
    errno = error;
    return nullptr;
}
} // namespace

std::FILE* mivoPlatformOpenForReading(const char* path, mivoPlatformOpenFailure* failure)
{
    // Not blocking, so that the open of a pipe or of a device returns at once
    // to be refused.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return failed(failure, errno);
    struct stat info;
    if (::fstat(descriptor, &info) != 0)
    {
        // Kept before the close, which may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return failed(failure, error);
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(descriptor);
        if (failure)
            *failure = {false, true, std::string("not a regular file (") + kindOf(info.st_mode) + ")"};
        errno = EINVAL;
        return nullptr;
    }
    // Reads should behave as on an ordinary fopen stream, so the flag used for the open is
    // cleared. Once fdopen succeeds the stream owns the descriptor and fclose closes it; until
    // then every failing path here has to close it.
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* stream =
        flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(descriptor, "rb");
    if (!stream)
    {
        const int error = errno;
        ::close(descriptor);
        return failed(failure, error);
    }
    return stream;
}

bool mivoPlatformIsRegularFile(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

const char* mivoPlatformNotRegularCause(std::FILE* stream)
{
    struct stat info;
    // The null test comes first, since fileno needs a stream.
    if (!stream || fstat(fileno(stream), &info) != 0)
        return std::strerror(EBADF);
    if (S_ISREG(info.st_mode))
        return nullptr;
    return S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
}

bool mivoPlatformSeek(std::FILE* stream, uint64_t position)
{
    return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t mivoPlatformStreamLength(std::FILE* stream)
{
    return fseeko(stream, 0, SEEK_END) == 0 ? static_cast<int64_t>(ftello(stream)) : -1;
}

bool mivoPlatformModificationTime(const char* path, int64_t& seconds, int64_t& nanoseconds)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    const bool known = ::fstat(descriptor, &info) == 0;
    ::close(descriptor);
    if (!known)
        return false;
    // The outputs are written only on success; a caller's values stay as they were when false is
    // returned.
    seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}

std::string mivoPlatformDescriptorShortage()
{
    // Descriptors a library may open at once (a socket, a device, a file).
    constexpr rlim_t kNeededAtOnce = 4;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    // The lowest descriptor free: the ones below it are all taken.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int error = errno;
    if (probe >= 0)
        ::close(probe);
    // With a limit of 12, a probe that gets descriptor 8 counts as reached (8 + 4 >= 12), while 7
    // does not (11 < 12). A failed probe counts only for EMFILE, the process's own limit, not for
    // other errors such as a full system-wide table.
    const bool reached = probe < 0 ? error == EMFILE : static_cast<rlim_t>(probe) + kNeededAtOnce >= limit.rlim_cur;
    if (!reached)
        return {};
    return std::string(std::strerror(EMFILE)) + " (the open-file limit, ulimit -n, is " +
           std::to_string(limit.rlim_cur) + ")";
}
