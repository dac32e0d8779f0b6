// A fuzz entry point for checking the replay program itself: an input that
// starts with "hang" never returns, any other returns at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "hang", 4) == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
}
