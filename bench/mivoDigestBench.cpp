// MD5 throughput on 64 MiB against coreutils' md5sum reading the same bytes
// from a (cached) file, each run reporting speedVsMd5sum: its throughput
// divided by md5sum's. md5Digest hashes the bytes in memory; the mivodigest
// tool, like md5sum, is a whole process that streams the file through the
// engine's file system (goal: at least 1.0).
#include "core/mivoDigest.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

// The same bytes in "data.bin" of a temporary folder, removed at exit.
struct DataFile
{
    std::string folder;
    std::string path;
    DataFile()
    {
        char name[] = "/tmp/mivoDigestBench-XXXXXX";
        if (!mkdtemp(name))
            return;
        folder = name;
        path = folder + "/data.bin";
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (descriptor < 0)
        {
            path.clear();
            return;
        }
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
        std::error_code error;
        if (!folder.empty())
            std::filesystem::remove_all(folder, error);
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

// md5sum prints the bytes in order; the engine prints each little-endian
// word most significant digit first.
std::string engineOrder(const char* hex)
{
    std::string text;
    for (int word = 0; word < 4; ++word)
        for (int byte = 3; byte >= 0; --byte)
            text.append(hex + word * 8 + byte * 2, 2);
    return text;
}

// Runs the command and reads the first 32 characters it prints into hex;
// returns the seconds it took, or -1 when it printed fewer.
double runForDigest(const std::string& command, char* hex)
{
    const auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = popen(command.c_str(), "r");
    const size_t got = pipe ? std::fread(hex, 1, 32, pipe) : 0;
    if (pipe)
        pclose(pipe);
    const double seconds = secondsSince(start);
    return got == 32 ? seconds : -1.0;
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
        char hex[33] = {};
        const double seconds = runForDigest(command, hex);
        state.SetIterationTime(seconds);
        total += seconds;
        if (seconds < 0)
        {
            state.SkipWithError("md5sum did not run");
            return;
        }
        g_md5sumText = engineOrder(hex);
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

// The tool and md5sum in turn, so that both see the same machine.
void BM_mivodigest(benchmark::State& state)
{
    const std::string tool = MIVO_DIGEST_TOOL " " + dataFile().path;
    const std::string md5sum = "md5sum " + dataFile().path;
    double toolTotal = 0;
    double md5sumTotal = 0;
    for (auto _ : state)
    {
        char hex[33] = {};
        char reference[33] = {};
        const double seconds = runForDigest(tool, hex);
        const double md5sumSeconds = runForDigest(md5sum, reference);
        state.SetIterationTime(seconds);
        toolTotal += seconds;
        md5sumTotal += md5sumSeconds;
        if (seconds < 0 || md5sumSeconds < 0 || engineOrder(reference) != hex)
        {
            state.SkipWithError(seconds < 0 || md5sumSeconds < 0 ? "a digest did not run"
                                                                 : "digest differs from md5sum's");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["speedVsMd5sum"] = md5sumTotal / toolTotal;
}
BENCHMARK(BM_mivodigest)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
