#include "core/mivoMemoryShortage.h"

#include "core/mivoLog.h"
#include "core/mivoStartErrors.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoTestDirectory.h"

#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{
using MemoryShortage = mivoTestFixture;

constexpr uint64_t kMegabyte = 1u << 20;

// A shortage names what was being made, its size and the address-space
// limit when one is set; the first is said once, whichever thread met it,
// and a failed start names it on standard error in place of its own first
// error. Where the player meets it: a sound's reading and decoding, a pack's
// unpacking, a shader the Cg runtime could not make (an address-space limit
// makes the allocation fail; the sanitized build's allocator reserves more
// address space than any such limit leaves, so the limit is one far above
// what the process holds, and the shortage is reported as those places do).
TEST_F(MemoryShortage, IsNamedOnceWithItsSizeAndLimitAndIsTheFailedStartsCause)
{
    // A shortage is the process's: it ends the run.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    constexpr uint64_t kLimit = uint64_t(100) << 40;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < kLimit)
        GTEST_SKIP() << "the hard address-space limit is below " << kLimit;
    const std::string limit = "the address-space limit is " + std::to_string(kLimit / kMegabyte) + " MB";
    struct Case
    {
        const char* what;
        uint64_t bytes;
        bool limited;
        std::string line;
    };
    const Case cases[] = {
        {"compiling a shader", 0, false, "out of memory while compiling a shader"},
        {"reading ./a.dds", 512, false, "out of memory while reading ./a.dds (512 bytes)"},
        {"decoding m.mp3", 41 * kMegabyte + 1, false, "out of memory while decoding m.mp3 (42 MB)"},
        {"compiling a shader", 0, true, "out of memory while compiling a shader (" + limit + ")"},
        {"decoding m.mp3", 41 * kMegabyte, true, "out of memory while decoding m.mp3 (41 MB; " + limit + ")"},
    };
    for (const Case& c : cases)
    {
        rlimit set = before;
        if (c.limited)
            set.rlim_cur = kLimit;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &set), 0);
        EXPECT_EQ(mivoMemoryShortageText(c.what, c.bytes), c.line);
    }

    rlimit set = before;
    set.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &set), 0);
    mivoStartStep();
    logError("file not found: ./script.pss");
    EXPECT_FALSE(mivoMemoryRanShort());
    // Met on another thread, then again.
    std::thread([] { mivoReportMemoryShortage("reading and decoding the sound file music.mp3", 41 * kMegabyte); })
        .join();
    mivoReportMemoryShortage("compiling the shading program title.cg", 0);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    testing::internal::CaptureStderr();
    mivoStartFailed();
    const std::string errors = testing::internal::GetCapturedStderr();

    const std::string line = "out of memory while reading and decoding the sound file music.mp3 (41 MB; " + limit + ")";
    EXPECT_TRUE(mivoMemoryRanShort());
    EXPECT_EQ(errors, "ERROR: " + line + "\n");
    EXPECT_EQ(logCount("ERROR: " + line + "<br>"), 1) << logText();
    EXPECT_EQ(logCount("out of memory"), 1) << logText();
}
} // namespace
