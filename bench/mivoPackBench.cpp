// Unpacking a 64 MiB compressed pack of text and incompressible members as the
// player does (from "demo.pack" on disk into the memory cache, then mounted),
// against zlib's own uncompress of the same blocks from memory into one
// buffer. The engine's run reports speedVsZlib: its rate divided by zlib's;
// the goal is at least 0.97. The paired run takes turns.
//
// Both runs write into memory the process already holds: freed memory is kept
// for reuse (mallopt), and zlib's buffer is touched before its runs. Fresh
// pages cost both runs the same, yet so much on some virtual machines that
// they would hide what the engine adds to inflating.
#include "core/mivoCompressedPack.h"
#include "core/mivoFileSystem.h"
#include "core/mivoMemFile.h"
#include "core/mivoPackFile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kPlainBytes = 64u << 20;

std::string memberBytes(size_t index, size_t size, std::mt19937& random)
{
    std::string bytes;
    bytes.reserve(size);
    if (index % 2)
    {
        while (bytes.size() < size)
        {
            const uint32_t word = random();
            bytes.append(reinterpret_cast<const char*>(&word), 4);
        }
    }
    else
        for (size_t line = 0; bytes.size() < size; ++line)
            bytes += "setAttr \"pCube" + std::to_string(line % 331) + ".translate\" -type double3 " +
                     std::to_string(random() % 1000) + " " + std::to_string(line) + " 0;\n";
    bytes.resize(size);
    return bytes;
}

// The compressed pack in a temporary working directory that the process
// stays in, as "demo.pack"; its bytes are kept for the zlib run.
struct PackFixture
{
    fs::path directory;
    std::string packBytes;
    size_t plainBytes = 0;

    PackFixture()
    {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        std::string pattern = (fs::temp_directory_path() / "mivoPackBench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        directory = pattern;
        fs::current_path(directory);

        mivoMemFile* header = new mivoMemFile(kMivoFileReadWrite, 1u << 30);
        mivoMemFile* data = new mivoMemFile(kMivoFileReadWrite, 1u << 30);
        mivoPackFile* pack = new mivoPackFile(header, data);
        std::mt19937 random(64);
        for (size_t index = 0; plainBytes < kPlainBytes; ++index)
        {
            const size_t size = std::min<size_t>(kPlainBytes - plainBytes, 1000 + random() % (3u << 20));
            const std::string bytes = memberBytes(index, size, random);
            mivoMemFile content(kMivoFileReadWrite, 1u << 30);
            content.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            pack->addFile(("./member" + std::to_string(index) + ".bin").c_str(), content);
            plainBytes += size;
        }
        plainBytes += header->size();
        pack->release();

        mivoMemFile* packed = new mivoMemFile(kMivoFileReadWrite, 1u << 30);
        packed->addRef();
        const mivoHandle output = mivoFileSystemInternal::instance().registerFile(packed, kMivoNoHandle);
        for (mivoMemFile* part : {header, data})
        {
            const mivoHandle input = mivoFileSystemInternal::instance().registerFile(part, kMivoNoHandle);
            setReadPosition(input, 0);
            compressPackStream(input, output, 6);
            closeFile(input);
        }
        packBytes.resize(packed->size());
        packed->readAt(0, packBytes.data(), packed->size());
        closeFile(output);
        packed->release();

        std::FILE* file = std::fopen("demo.pack", "wb");
        if (file)
        {
            std::fwrite(packBytes.data(), 1, packBytes.size(), file);
            std::fclose(file);
        }
    }
    ~PackFixture()
    {
        std::error_code error;
        fs::current_path(fs::temp_directory_path(), error);
        fs::remove_all(directory, error);
    }
};

const PackFixture& fixture()
{
    static const PackFixture pack;
    return pack;
}

double g_zlibSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Inflates every block of both streams back to back into one buffer.
size_t zlibUnpack(const std::string& pack, uint8_t* out)
{
    size_t at = 0, written = 0;
    for (int stream = 0; stream < 2; ++stream)
        for (;;)
        {
            uint32_t length;
            std::memcpy(&length, pack.data() + at, 4);
            at += 4;
            if (length == 0)
                break;
            const Bytef* in = reinterpret_cast<const Bytef*>(pack.data() + at);
            if (length == kMivoPackChunkSize)
            {
                std::memcpy(out + written, in, length);
                written += length;
            }
            else
            {
                uLongf size = kMivoPackChunkSize;
                uncompress(out + written, &size, in, length);
                written += size;
            }
            at += length;
        }
    return written;
}

void BM_zlibUncompress(benchmark::State& state)
{
    const PackFixture& pack = fixture();
    const size_t capacity = pack.plainBytes + kMivoPackChunkSize;
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    std::memset(out.get(), 0, capacity);
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const size_t written = zlibUnpack(pack.packBytes, out.get());
        total += secondsSince(start);
        if (written != pack.plainBytes)
        {
            state.SkipWithError("zlib unpacked a wrong size");
            return;
        }
    }
    g_zlibSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pack.plainBytes));
}
BENCHMARK(BM_zlibUncompress)->Unit(benchmark::kMillisecond);

void BM_mountCompressedPack(benchmark::State& state)
{
    const PackFixture& pack = fixture();
    // The unpacker's progress lines would break into the results table.
    std::ostringstream progress;
    std::streambuf* console = std::cout.rdbuf(progress.rdbuf());
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const mivoHandle mount = mountCompressedPack("demo.pack", nullptr);
        total += secondsSince(start);
        state.PauseTiming();
        const mivoHandle member = openFile("./member1.bin", kMivoFileRead);
        const bool found = member != kMivoNoHandle;
        if (found)
            closeFile(member);
        closeFile(mount);
        cacheFileSystem().clear();
        progress.str(std::string());
        state.ResumeTiming();
        if (!found)
        {
            state.SkipWithError("the pack was not mounted");
            break;
        }
    }
    std::cout.rdbuf(console);
    const double seconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pack.plainBytes));
    if (g_zlibSeconds > 0)
        state.counters["speedVsZlib"] = g_zlibSeconds / seconds;
}
BENCHMARK(BM_mountCompressedPack)->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both in turn, so that both see the same machine: speedVsZlib in elapsed
// time, speedVsZlibCpu in the process's processor time (the machine's other
// load does not count there).
void BM_pairedWithZlib(benchmark::State& state)
{
    const PackFixture& pack = fixture();
    const size_t capacity = pack.plainBytes + kMivoPackChunkSize;
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    std::memset(out.get(), 0, capacity);
    std::ostringstream progress;
    std::streambuf* console = std::cout.rdbuf(progress.rdbuf());
    // One untimed turn each first, so that neither meets fresh pages.
    zlibUnpack(pack.packBytes, out.get());
    closeFile(mountCompressedPack("demo.pack", nullptr));
    cacheFileSystem().clear();
    double zlibWall = 0, zlibCpu = 0, mountWall = 0, mountCpu = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        double cpu = cpuSeconds();
        const size_t written = zlibUnpack(pack.packBytes, out.get());
        zlibWall += secondsSince(start);
        zlibCpu += cpuSeconds() - cpu;

        start = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        const mivoHandle mount = mountCompressedPack("demo.pack", nullptr);
        mountWall += secondsSince(start);
        mountCpu += cpuSeconds() - cpu;

        state.PauseTiming();
        const mivoHandle member = openFile("./member1.bin", kMivoFileRead);
        const bool found = member != kMivoNoHandle;
        if (found)
            closeFile(member);
        closeFile(mount);
        cacheFileSystem().clear();
        progress.str(std::string());
        state.ResumeTiming();
        if (!found || written != pack.plainBytes)
        {
            state.SkipWithError("an unpacking went wrong");
            break;
        }
    }
    std::cout.rdbuf(console);
    state.counters["speedVsZlib"] = zlibWall / mountWall;
    state.counters["speedVsZlibCpu"] = zlibCpu / mountCpu;
}
BENCHMARK(BM_pairedWithZlib)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

BENCHMARK_MAIN();
