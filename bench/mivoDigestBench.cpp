// MD5 throughput of md5Digest on 64 MiB against coreutils' md5sum reading the
// same bytes from a (cached) file. The engine's run reports speedVsMd5sum:
// its throughput divided by md5sum's; the goal is at least 0.8.
#include "core/mivoDigest.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
constexpr size_t kBytes = 64u << 20;

const std::string& data()
{
    static const std::string bytes = []
    {
        std::string out(kBytes, '\0');
        std::mt19937_64 random(2024);
        for (size_t i = 0; i < kBytes; i += 8)
        {
            const uint64_t word = random();
            out.replace(i, 8, reinterpret_cast<const char*>(&word), 8);
        }
        return out;
    }();
    return bytes;
}

// The same bytes in a temporary file, removed at exit.
struct DataFile
{
    std::string path;
    DataFile()
    {
        char name[] = "/tmp/mivoDigestBench-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor < 0)
            return;
        path = name;
        const std::string& bytes = data();
        for (size_t done = 0; done < bytes.size();)
        {
            const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            if (put <= 0)
                break;
            done += static_cast<size_t>(put);
        }
        ::close(descriptor);
    }
    ~DataFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

const DataFile& dataFile()
{
    static const DataFile file;
    return file;
}

double g_md5sumSeconds = 0; // per run of md5sum, from the last measurement
std::string g_md5sumText;   // md5sum's digest, in the engine's word order

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_md5sum(benchmark::State& state)
{
    if (dataFile().path.empty())
    {
        state.SkipWithError("cannot write the data file");
        return;
    }
    const std::string command = "md5sum " + dataFile().path;
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* pipe = popen(command.c_str(), "r");
        char hex[33] = {};
        const size_t got = pipe ? std::fread(hex, 1, 32, pipe) : 0;
        if (pipe)
            pclose(pipe);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
        if (got != 32)
        {
            state.SkipWithError("md5sum did not run");
            return;
        }
        // md5sum prints the bytes in order; the engine prints each
        // little-endian word most significant digit first.
        g_md5sumText.clear();
        for (int word = 0; word < 4; ++word)
            for (int byte = 3; byte >= 0; --byte)
                g_md5sumText.append(hex + word * 8 + byte * 2, 2);
    }
    g_md5sumSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_md5sum)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_md5Digest(benchmark::State& state)
{
    const std::string& bytes = data();
    mivoDigest digest;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        md5Digest(bytes.data(), static_cast<int>(bytes.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    const double seconds = secondsSince(start) / static_cast<double>(state.iterations());
    if (!g_md5sumText.empty() && digest.toHexString() != g_md5sumText)
    {
        state.SkipWithError("digest differs from md5sum's");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    if (g_md5sumSeconds > 0)
        state.counters["speedVsMd5sum"] = g_md5sumSeconds / seconds;
}
BENCHMARK(BM_md5Digest)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
