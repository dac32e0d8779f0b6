#include "platform/mivoPlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool mivoPlatformIsRegularFile(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool mivoPlatformIsRegularFile(std::FILE* stream)
{
    struct stat info;
    return stream && fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

const char* mivoPlatformNotRegularCause(std::FILE* stream)
{
    struct stat info;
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
    seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}
