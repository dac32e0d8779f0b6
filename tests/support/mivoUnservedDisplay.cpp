#include "tests/support/mivoUnservedDisplay.h"

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Whether a server takes connections on the local socket: a file path, or
// an abstract name when `abstract` (a leading NUL byte).
bool answers(const std::string& path, bool abstract)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}
} // namespace

std::string mivoUnservedDisplay()
{
    for (int number = 999; number > 100; --number)
    {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!answers(path, false) && !answers(path, true))
            return ":" + std::to_string(number);
    }
    return ":100";
}
