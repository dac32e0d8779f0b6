// Replays fixed inputs through a fuzz target's entry point, without libFuzzer:
// every file of every folder named on the command line (in name order), or a
// file named directly. Any sanitizer report ends the run with a failure; the
// program fails as well when a folder is missing or nothing was replayed, and
// when one input runs longer than the limit (-timeout=SECONDS, 120 unless
// given): a watchdog then names the input and ends the process, so that a
// hang fails in bounded time with its input known.
// Usage: <fuzz target> [-timeout=SECONDS] FOLDER_OR_FILE...

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
namespace fs = std::filesystem;

// Generous for the slowest seed, a whole production scene drawn under the
// sanitizers: about 10 s alone, 30 s on a loaded two-core machine.
constexpr int kDefaultLimitSeconds = 120;

// Ends the process when one input takes longer than the limit, naming it.
class mivoReplayWatchdog
{
public:
    explicit mivoReplayWatchdog(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); }) {}
    ~mivoReplayWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void started(const fs::path& input)
    {
        const std::lock_guard lock(m_mutex);
        m_input = input.string();
        ++m_count;
        m_wake.notify_one();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop)
        {
            const uint64_t watched = m_count;
            const bool moved = m_wake.wait_for(lock, m_limit, [&] { return m_stop || m_count != watched; });
            if (!moved && watched != 0)
            {
                std::fprintf(stderr, "replay: %s did not finish within %lld s\n", m_input.c_str(),
                             static_cast<long long>(m_limit.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_input;
    uint64_t m_count = 0;
    bool m_stop = false;
    std::thread m_thread;
};

bool replay(const fs::path& file, mivoReplayWatchdog& watchdog)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    // A block of exactly the input's size (never null, as under libFuzzer),
    // so that a read one past its end is seen.
    const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    watchdog.started(file);
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

// The seconds of "-timeout=SECONDS"; 0 when the text is not a positive count.
int limitOf(const char* argument)
{
    const char* digits = argument + std::strlen("-timeout=");
    char* end = nullptr;
    const long seconds = std::strtol(digits, &end, 10);
    return end != digits && *end == '\0' && seconds > 0 && seconds <= 86400 ? static_cast<int>(seconds) : 0;
}
} // namespace

int main(int argc, char** argv)
{
    int limit = kDefaultLimitSeconds;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "-timeout=", 9) == 0)
        {
            limit = limitOf(argv[i]);
            if (limit == 0)
            {
                std::fprintf(stderr, "not a number of seconds: %s\n", argv[i]);
                return 1;
            }
            continue;
        }
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(path, error))
        {
            files.push_back(path);
            continue;
        }
        if (!fs::is_directory(path, error))
        {
            std::fprintf(stderr, "no such folder or file: %s\n", argv[i]);
            return 1;
        }
        std::vector<fs::path> inFolder;
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            if (entry.is_regular_file())
                inFolder.push_back(entry.path());
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    if (files.empty())
    {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    mivoReplayWatchdog watchdog{std::chrono::seconds(limit)};
    for (const fs::path& file : files)
        if (!replay(file, watchdog))
            return 1;
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
