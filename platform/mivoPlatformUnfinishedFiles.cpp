#include "platform/mivoPlatformUnfinishedFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace
{
// A slot's state word: a generation, raised whenever the slot is taken, and
// what the slot holds. A reader copies a held slot's names and uses them only
// when the word has not changed meanwhile, so that a slot let go and taken
// again while it read is skipped, not read half old and half new.
constexpr uint32_t kFree = 0;
constexpr uint32_t kFilling = 1;
constexpr uint32_t kHeld = 2;
constexpr uint32_t kKindMask = 3;
constexpr uint32_t kGenerationStep = 4;

// Names are kept in atomic characters: a handler, or a thread looking for
// its own file, may read a slot that another thread is filling. Each is
// stored after the word that marks the slot taken and read before the word
// is looked at again (release and acquire), so that a change is seen.
struct HeldSlot
{
    std::atomic<uint32_t> state;
    std::atomic<pid_t> owner;
    std::atomic<char> created[PATH_MAX];
    std::atomic<char> target[PATH_MAX];
};
static_assert(std::atomic<char>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// More files than a process writes at once; zeroed, so all free, before any
// code runs.
constexpr int kSlots = 32;
HeldSlot s_slots[kSlots];

std::atomic<bool> s_handlersInstalled{false};

void storeText(std::atomic<char>* to, const std::string& text)
{
    const size_t length = std::min(text.size(), size_t(PATH_MAX - 1));
    for (size_t i = 0; i < length; ++i)
        to[i].store(text[i], std::memory_order_release);
    to[length].store('\0', std::memory_order_release);
}

void loadText(const std::atomic<char>* from, char* to)
{
    for (size_t i = 0; i < PATH_MAX; ++i)
        if ((to[i] = from[i].load(std::memory_order_acquire)) == '\0')
            return;
    to[PATH_MAX - 1] = '\0';
}

// Copies a slot held by this process; false when it is not, or changed while
// it was copied.
bool copyHeld(const HeldSlot& slot, char* created, char* target)
{
    const uint32_t before = slot.state.load(std::memory_order_acquire);
    if ((before & kKindMask) != kHeld || slot.owner.load(std::memory_order_relaxed) != ::getpid())
        return false;
    loadText(slot.created, created);
    if (target)
        loadText(slot.target, target);
    return slot.state.load(std::memory_order_relaxed) == before;
}

// The path from the root: a handler may run after the working folder changed.
std::string fromRoot(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : path;
}

// Appends text to the line at `used`, as far as it fits.
void appendTo(char* line, size_t size, size_t& used, const char* text)
{
    for (; *text && used + 1 < size; ++text)
        line[used++] = *text;
    line[used] = '\0';
}

// One write of one line: "mivopack: interrupted by SIGINT: data/demo.pack
// not written". Nothing is done when standard error is gone.
void sayNotWritten(int signal, const char* target)
{
    char line[PATH_MAX + 256];
    size_t used = 0;
    appendTo(line, sizeof line, used, program_invocation_short_name);
    appendTo(line, sizeof line, used, ": interrupted by ");
    appendTo(line, sizeof line, used, mivoPlatformSignalName(signal));
    appendTo(line, sizeof line, used, ": ");
    appendTo(line, sizeof line, used, target);
    appendTo(line, sizeof line, used, " not written\n");
    for (size_t at = 0; at < used;)
    {
        const ssize_t put = ::write(STDERR_FILENO, line + at, used - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        at += size_t(put);
    }
}

// Once, at the first file held: a quit signal that has its default handling
// then (the process does not watch it, nor ignore it) gets the handler.
void installHandlers()
{
    if (s_handlersInstalled.exchange(true))
        return;
    constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action = {};
    action.sa_handler = mivoPlatformEndBySignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEnding)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kEnding)
    {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
}
} // namespace

const char* mivoPlatformSignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void mivoPlatformEndBySignal(int signal)
{
    mivoPlatformRemoveUnfinishedFiles(signal);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}

int mivoPlatformHoldUnfinishedFile(const std::string& created, const std::string& target)
{
    installHandlers();
    const std::string path = fromRoot(created);
    if (path.size() >= size_t(PATH_MAX))
        return -1;
    for (int i = 0; i < kSlots; ++i)
    {
        HeldSlot& slot = s_slots[i];
        uint32_t state = slot.state.load(std::memory_order_relaxed);
        if ((state & kKindMask) != kFree)
            continue;
        const uint32_t generation = (state & ~kKindMask) + kGenerationStep;
        if (!slot.state.compare_exchange_strong(state, generation | kFilling, std::memory_order_acq_rel))
            continue;
        storeText(slot.created, path);
        storeText(slot.target, target);
        slot.owner.store(::getpid(), std::memory_order_relaxed);
        slot.state.store(generation | kHeld, std::memory_order_release);
        return i;
    }
    return -1;
}

void mivoPlatformForgetUnfinishedFile(int ticket)
{
    if (ticket < 0 || ticket >= kSlots)
        return;
    HeldSlot& slot = s_slots[ticket];
    slot.state.store((slot.state.load(std::memory_order_relaxed) & ~kKindMask) | kFree, std::memory_order_release);
}

bool mivoPlatformHoldsUnfinishedFile(const std::string& created)
{
    const std::string path = fromRoot(created);
    char held[PATH_MAX];
    for (const HeldSlot& slot : s_slots)
        if (copyHeld(slot, held, nullptr) && path == held)
            return true;
    return false;
}

void mivoPlatformRemoveUnfinishedFiles(int signal)
{
    const int savedErrno = errno;
    char created[PATH_MAX];
    char target[PATH_MAX];
    for (const HeldSlot& slot : s_slots)
        // A file already renamed over its target, or removed, is not there
        // to remove: its target is whole, or as it was, and nothing is said.
        if (copyHeld(slot, created, target) && ::unlink(created) == 0)
            sayNotWritten(signal, target);
    errno = savedErrno;
}
