// Run by the exit tests as a child process. Loads the library given, and has
// many threads each keep a heap block in its thread-local data, then returns
// with them still running: LeakSanitizer's exit check then stops the threads
// and must find those blocks through the thread-local data.
//
// It prints how many of the threads' thread-local blocks start 16 bytes into
// a page. There, GCC 12's sanitizer runtime, when asked to follow the calls
// for thread-local data, takes the 16 bytes before the block for a header of
// an old C library, and the exit check reads a range made of them.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr int kThreads = 64;
constexpr uintptr_t kPageSize = 4096;
constexpr uintptr_t kMisreadOffset = 16;

using SlotFunction = void** (*)();
SlotFunction s_slot = nullptr;
pthread_barrier_t s_started;
std::atomic<int> s_misreadBlocks{0};

void* keepABlock(void*)
{
    void** slot = s_slot();
    *slot = std::malloc(100);
    if (reinterpret_cast<uintptr_t>(slot) % kPageSize == kMisreadOffset)
        ++s_misreadBlocks;
    pthread_barrier_wait(&s_started);
    for (;;)
        pause();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    s_slot = reinterpret_cast<SlotFunction>(dlsym(library, "mivoDynamicTlsSlot"));
    if (!s_slot)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    pthread_barrier_init(&s_started, nullptr, kThreads + 1);
    for (int started = 0; started < kThreads; ++started)
    {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, keepABlock, nullptr) != 0)
        {
            std::fprintf(stderr, "could not start thread %d\n", started);
            return 2;
        }
        pthread_detach(thread);
    }
    pthread_barrier_wait(&s_started);
    std::printf("%d of %d thread-local blocks start %d bytes into a page\n", s_misreadBlocks.load(), kThreads,
                static_cast<int>(kMisreadOffset));
    std::fflush(stdout);
    return 0;
}
