// Started by the tool-runner tests: appends its argument count and each
// argument on a line of its own to "argv.txt" in the working directory, after
// sleeping MIVO_RECORDER_SLEEP_MS milliseconds when that is set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* sleep = std::getenv("MIVO_RECORDER_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    std::FILE* out = std::fopen("argv.txt", "ab");
    if (!out)
        return 1;
    std::fprintf(out, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    return std::fclose(out) == 0 ? 0 : 1;
}
