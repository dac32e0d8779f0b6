// Libraries that allocate as they are loaded and are closed again before the
// process ends, as Mesa's driver is with the display: in every kind of
// process of the sanitized build (a test program, a test's own process, the
// player, a tool) a library stays loaded until the leak check. What one keeps
// is still reachable and not reported; a block one lost is still reported,
// under the library's name.

#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace
{
// The libraries a process of a case loads and closes, read by the loader
// (tests/programs/mivoLoadAndClose.cpp) as it is loaded.
constexpr const char* kLibrariesVariable = "MIVO_LOAD_AND_CLOSE";

enum class Process
{
    testProgram,
    ownProcess,
    player,
    tool,
};

struct Ending
{
    int status = -1;
    std::string output;
};

// The sanitizer runtime this program is linked with: a program the loader
// is preloaded into must have it first.
std::string sanitizerRuntime()
{
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void* path)
        {
            const std::string name = library->dlpi_name ? library->dlpi_name : "";
            if (name.find("/libasan.so") != std::string::npos)
                *static_cast<std::string*>(path) = name;
            return 0;
        },
        &found);
    return found;
}

class ResidentLibraries : public mivoPlayerRunFixture
{
protected:
    // Loads and closes the keeping library, then the losing one, in a
    // process of the kind given.
    Ending loadAndCloseIn(Process process)
    {
        const std::string libraries =
            std::string(kLibrariesVariable) + "=" + MIVO_KEEPING_LIBRARY + ":" + MIVO_LOSING_LIBRARY;
        if (process == Process::testProgram || process == Process::ownProcess)
        {
            const std::optional<mivoOwnProcessRun> own = mivoRunAgainInOwnProcess(
                process == Process::testProgram ? mivoVideoHold::kHeld : mivoVideoHold::kNone, {libraries});
            return own ? Ending{own->status, own->output} : Ending{};
        }
        // Preloaded after the sanitizer runtime, the loader works before the
        // program's main.
        const std::string preload = "LD_PRELOAD=" + sanitizerRuntime() + " " + MIVO_LOAD_AND_CLOSE;
        mivoProgramStart start;
        if (process == Process::player)
        {
            writeEmptyProduction("player", "displayPanel 0 windowed 1 width 64 height 48 benchmark 0 noMusic 1", 300);
            start = {guarded({"env", preload, libraries, MIVO_PLAYER_PATH}), {}, "player"};
        }
        else
        {
            writeFile("tool/packed/one.txt", "one");
            start = {
                guarded({"env", preload, libraries, MIVO_PACK_TOOL, "build", "packed", "packed.pack"}), {}, "tool"};
        }
        Ending ending;
        ending.status = mivoRunProgram(start);
        ending.output = readFile(start.folder + "/stdout.txt") + readFile(start.folder + "/stderr.txt");
        return ending;
    }
};

TEST_F(ResidentLibraries, ALibraryClosedBeforeTheLeakCheckKeepsWhatItKeptAndItsName)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check runs in the sanitized build only";
#endif
    // A test program's process of a case below: the loader, loaded and
    // closed, loads and closes the libraries.
    if (std::getenv(kLibrariesVariable))
    {
        void* loader = dlopen(MIVO_LOAD_AND_CLOSE, RTLD_NOW);
        ASSERT_NE(loader, nullptr) << dlerror();
        EXPECT_EQ(dlclose(loader), 0);
        return;
    }
    struct Case
    {
        const char* name;
        Process process;
    };
    const Case cases[] = {
        {"a test program", Process::testProgram},
        {"a test's own process without the video hold", Process::ownProcess},
        {"the player", Process::player},
        {"the pack tool", Process::tool},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const Ending ending = loadAndCloseIn(test.process);
        // The one block lost, named by its library; the kept one not at all.
        EXPECT_NE(ending.status, 0) << ending.output;
        EXPECT_NE(ending.output.find("Direct leak of 128 byte(s) in 1 object(s) allocated from:"), std::string::npos)
            << ending.output;
        EXPECT_NE(ending.output.find("(" MIVO_LOSING_LIBRARY "+0x"), std::string::npos) << ending.output;
        EXPECT_NE(ending.output.find("SUMMARY: AddressSanitizer: 128 byte(s) leaked in 1 allocation(s)."),
                  std::string::npos)
            << ending.output;
        EXPECT_EQ(ending.output.find("<unknown module>"), std::string::npos) << ending.output;
    }
}
} // namespace
