/*
 * Stops a writer inside its open call by leaving a fanotify permission event unanswered. The
 * constructor marks the folder, waitForNewFile reads the events and answers each open but the one
 * it looks for, and release answers that one and closes the group. The held descriptor is kept in
 * m_held between the two calls. A group of -1 means nothing is watched, either because the setup
 * failed or because release has run.
 */
#include "tests/support/mivoNewFileHold.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void allowOpen(int group, int descriptor)
{
    // The opening process stays blocked until this answer is written, so the descriptor that
    // identifies the event is closed only afterwards.
    fanotify_response response = {};
    response.fd = descriptor;
    response.response = FAN_ALLOW;
    [[maybe_unused]] const ssize_t written = ::write(group, &response, sizeof response);
    ::close(descriptor);
}

std::string pathOf(int descriptor)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// Whether the file's name is a new file of a writer of the target `name`.
bool isNewFileOf(const std::string& path, const std::string& name)
{
    // For the target "a.pb" the head is ".a.pb." and the tail ".new", so ".a.pb.12.0.new" matches
    // with 14 characters against 10. The size test keeps head and tail from sharing a dot, as they
    // would in ".a.pb.new".
    const std::string file = path.substr(path.rfind('/') + 1);
    const std::string head = "." + name + ".";
    const std::string tail = ".new";
    return file.size() > head.size() + tail.size() && file.compare(0, head.size(), head) == 0 &&
           file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the child has ended; it is left to be waited for.
bool hasEnded(pid_t child)
{
    siginfo_t info = {};
    // With WNOHANG a child still running leaves si_pid at 0. A failing call, as for a child
    // already reaped, counts as ended, so the wait does not go on for it.
    return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child;
}
} // namespace

mivoNewFileHold::mivoNewFileHold(const std::string& folder)
{
    // Permission events need a content class group. Non-blocking reads let the wait loop go on to
    // its other checks when poll times out with no event.
    m_group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
    if (m_group < 0)
    {
        m_failure = std::string("fanotify_init: ") + std::strerror(errno);
        return;
    }
    if (::fanotify_mark(m_group, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0)
    {
        m_failure = "fanotify_mark " + folder + ": " + std::strerror(errno);
        // The reason is put together first, since closing the group could change errno.
        release();
    }
}

mivoNewFileHold::~mivoNewFileHold()
{
    release();
}

bool mivoNewFileHold::waitForNewFile(const std::string& name, pid_t started, int seconds)
{
    if (m_group < 0)
        return false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A look at least every tenth of a second whether the writer has ended.
    while (std::chrono::steady_clock::now() < guard)
    {
        pollfd watched{m_group, POLLIN, 0};
        if (::poll(&watched, 1, 100) < 0 && errno != EINTR)
        {
            m_failure = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        alignas(fanotify_event_metadata) char events[8192];
        const ssize_t got = ::read(m_group, events, sizeof events);
        if (got < 0 && errno != EAGAIN && errno != EINTR)
        {
            m_failure = std::string("reading the events: ") + std::strerror(errno);
            return false;
        }
        ssize_t left = got < 0 ? 0 : got;
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(event, left);
             event = FAN_EVENT_NEXT(event, left))
        {
            // An event without a descriptor, such as the one for an overflowed queue, has no file
            // to look at and no open to answer.
            if (event->fd < 0)
                continue;
            const std::string path = pathOf(event->fd);
            // Only the first match is held. The rest of the batch is still answered, so no other
            // process stays blocked when the function returns.
            if (m_held < 0 && isNewFileOf(path, name))
            {
                m_held = event->fd;
                m_heldProcess = event->pid;
                m_heldFile = path;
            }
            else
                allowOpen(m_group, event->fd);
        }
        if (m_held >= 0)
            return true;
        if (hasEnded(started))
        {
            m_failure = "the writer ended without opening a new file for " + name;
            return false;
        }
    }
    m_failure = "no new file for " + name + " was opened in " + std::to_string(seconds) + " s";
    return false;
}

void mivoNewFileHold::release()
{
    if (m_held >= 0)
        allowOpen(m_group, m_held);
    // Clearing both descriptors makes a second call do nothing, as when the destructor follows a
    // test's own release.
    m_held = -1;
    // Closing the group lets every open still waiting go on.
    if (m_group >= 0)
        ::close(m_group);
    m_group = -1;
}
