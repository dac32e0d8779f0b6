// How every test program ends (the test main): with its main thread alone
// when LeakSanitizer's exit check starts, the graphics driver's threads ended
// with the display connection, and with its leak suppressions read when run
// by hand, without the sanitizer variables CTest passes.

#include "platform/mivoPlatformDialog.h"
#include "platform/mivoPlatformSDLWindow.h"
#include "tests/support/mivoExitThreads.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <GL/gl.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <iterator>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kLeftThreadName = "mivoLeftOn";

// Set in the runs of this program that leave a thread behind, and that run
// as by hand.
constexpr const char* kLeaveAThreadVariable = "MIVO_LEAVE_A_THREAD";
constexpr const char* kByHandVariable = "MIVO_RUN_BY_HAND";
constexpr const char* kIgnoredByStarterVariable = "MIVO_QUIT_SIGNALS_IGNORED";

// Ends a dialog while it initialises, before its window is shown.
class mivoEndAtOnceHandler : public mivoDialogHandler
{
public:
    bool handleDialogEvent(mivoPlatformDialog& dialog, mivoDialogEvent, int32_t) override
    {
        dialog.end(0);
        return true;
    }
};

class TestProgramExit : public mivoTestFixture
{
protected:
    // Runs this program again with the current test alone, held video as
    // the test main holds it, and the environment changed by `variables`.
    static mivoOwnProcessRun runAgainWith(const std::vector<std::string>& variables)
    {
        return mivoRunAgainInOwnProcess(mivoVideoHold::kHeld, variables).value_or(mivoOwnProcessRun{});
    }

    // Opens a window with its context and draws a frame, which sets the
    // graphics driver going; a compressed picture read back has it keep
    // tables of its own for the process.
    static void drawAFrame()
    {
        mivoPlatformSDLWindow window;
        ASSERT_TRUE(window.open("exit test", 32, 32));
        ASSERT_TRUE(window.createContext());
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[2], 191);
        window.swapBuffers();

        // One 4 x 4 DXT1 block of pure red: both end colours red, every index 0.
        const unsigned char block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, sizeof block, block);
        unsigned char texels[4 * 4 * 4] = {};
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(texels[0], 255);
        EXPECT_EQ(texels[1], 0);
    }
};

TEST_F(TestProgramExit, AThreadLeftRunningFailsTheProgramByName)
{
    if (std::getenv(kLeaveAThreadVariable))
    {
        // The thread says through a pipe that it has its name.
        int named[2];
        ASSERT_EQ(pipe(named), 0);
        std::thread(
            [told = named[1]]
            {
                pthread_setname_np(pthread_self(), kLeftThreadName);
                [[maybe_unused]] const ssize_t written = write(told, "n", 1);
                pause();
            })
            .detach();
        char byte = 0;
        EXPECT_EQ(read(named[0], &byte, 1), 1);
        close(named[0]);
        close(named[1]);
        return;
    }
    const mivoOwnProcessRun run = runAgainWith({std::string(kLeaveAThreadVariable) + "=1"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find(std::string("threads still running at exit, before the leak check: ") + kLeftThreadName + " ("),
        std::string::npos)
        << run.output;
}

// A GLib pool thread whose task is done idles, waiting for another pool's
// work, for 15 s (GTK's dialogs leave such threads): long enough to meet the
// leak check. The check at exit asks GLib to end its idle threads, and waits
// for them to leave. Here they would idle for ever unless asked.
TEST_F(TestProgramExit, GLibsIdlePoolThreadsAreEndedBeforeTheLeakCheck)
{
    // GLib's idle limit is process-wide.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    g_thread_pool_set_max_idle_time(0);
    std::atomic<pid_t> worker{0};
    GThreadPool* pool =
        g_thread_pool_new([](gpointer, gpointer found) { static_cast<std::atomic<pid_t>*>(found)->store(gettid()); },
                          &worker, 1, FALSE, nullptr);
    ASSERT_NE(pool, nullptr);
    g_thread_pool_push(pool, GINT_TO_POINTER(1), nullptr);
    g_thread_pool_free(pool, FALSE, TRUE);
    ASSERT_NE(worker.load(), 0);
    // The worker goes on to idle once its pool is gone.
    for (int waited = 0; g_thread_pool_get_num_unused_threads() == 0 && waited < 10000; ++waited)
        usleep(1000);
    ASSERT_EQ(g_thread_pool_get_num_unused_threads(), 1u);
    const std::string task = "/proc/self/task/" + std::to_string(worker.load());
    ASSERT_EQ(access(task.c_str(), F_OK), 0);

    EXPECT_EQ(mivoThreadsLeftRunning(), std::vector<std::string>());
    EXPECT_NE(access(task.c_str(), F_OK), 0) << "the idle pool thread " << worker.load() << " still runs";
    EXPECT_EQ(g_thread_pool_get_num_unused_threads(), 0u);
}

// Mesa keeps threads for its screen (its shader cache's writer, llvmpipe's
// rasterisers): they end when the run gives the display connection back, not
// at exit beside the leak check. The leak check then passes as the README
// runs a program by hand, without CTest's variables: the program reads the
// suppressions of the system libraries (the display's D-Bus connection)
// itself, keeps GTK's accessibility bridge off, and the driver, kept loaded,
// keeps its tables named and reachable.
TEST_F(TestProgramExit, ADrawingRunEndsItsDriversThreadsAndPassesItsLeakCheckByHand)
{
    if (std::getenv(kByHandVariable))
    {
        drawAFrame();
        mivoReleaseVideoForTheRun();
        EXPECT_EQ(mivoThreadsLeftRunning(), std::vector<std::string>());
        // Last, as GTK's display would keep the driver loaded: a dialog.
        mivoEndAtOnceHandler handler;
        EXPECT_EQ(mivoPlatformDialog::runModal(102, handler), 0);
        return;
    }
    const mivoOwnProcessRun run = runAgainWith({std::string(kByHandVariable) + "=1", "ASAN_OPTIONS", "LSAN_OPTIONS",
                                                "UBSAN_OPTIONS", "NO_AT_BRIDGE", "LP_NUM_THREADS"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

// Threads still running at exit, each with a heap block held only in a loaded
// library's thread-local data: the leak check finds every block, and ends
// well where a thread-local block starts 16 bytes into a page, as a block of
// the graphics driver's libraries may on any run. There GCC 12's sanitizer runtime,
// following the calls for thread-local data, made a range of the sanitizer's
// own chunk header, and the leak check's thread crashed reading it ("Tracer
// caught signal 11"); the sanitizer options leave those calls alone.
TEST_F(TestProgramExit, ThreadLocalBlocksOfALoadedLibraryAreSeenByTheLeakCheck)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check runs in the sanitized build only";
#endif
    const int status = mivoRunProgram({{MIVO_DYNAMIC_TLS_PROGRAM, MIVO_DYNAMIC_TLS_MODULE}, {}, ""});
    const mivoOwnProcessRun run{status, readFile("stdout.txt") + readFile("stderr.txt")};
    EXPECT_EQ(run.status, 0) << run.output;
    int misread = 0, threads = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "%d of %d thread-local blocks", &misread, &threads), 2) << run.output;
    // Else this run shows nothing of the case.
    EXPECT_GT(misread, 0) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
}

// A test program a script starts in the background has SIGINT and SIGQUIT
// ignored (SIGHUP too under nohup), and the programs its tests start would
// inherit that; the tests that end them by a signal expect the default. The
// program itself ends by each, once its video system has started too.
TEST_F(TestProgramExit, QuitSignalsItsStarterIgnoredAreTakenAsByDefault)
{
    constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
    if (std::getenv(kIgnoredByStarterVariable))
    {
        for (const int signal : kSignals)
        {
            struct sigaction handling = {};
            sigaction(signal, nullptr, &handling);
            EXPECT_EQ(handling.sa_handler, SIG_DFL) << strsignal(signal);
        }
        return;
    }
    struct sigaction before[std::size(kSignals)] = {};
    for (size_t i = 0; i < std::size(kSignals); ++i)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(kSignals[i], &ignore, &before[i]);
    }
    const mivoOwnProcessRun run = runAgainWith({std::string(kIgnoredByStarterVariable) + "=1"});
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &before[i], nullptr);
    EXPECT_EQ(run.status, 0) << run.output;
}
} // namespace
