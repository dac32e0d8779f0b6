#include "core/mivoLog.h"
#include "core/mivoLogTime.h"
#include "tests/support/mivoFaultyDisk.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestDirectory.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The log's file against the faults of a machine: a file it cannot write, a
// second player, a console that has gone, an end by a signal. Each runs in a
// process of its own (mounts, signal handling, a second holder).
namespace
{
using LogFileTest = mivoTestFixture;

// The log file cannot be written: a folder stands in its place, its folder is
// read-only, or the disk fills up while it is written. Standard error names
// the file and the system's cause once, the lines go on (to the console
// while it is open), and what the full disk took stays in the file.
TEST_F(LogFileTest, ALogThatCannotBeWrittenIsNamedOnceOnStandardErrorAndTheProgramGoesOn)
{
    // The mounts are made in a mount namespace of the test's own process,
    // and go with it.
    if (mivoRunInOwnProcess(mivoVideoHold::kNone))
        return;
    ASSERT_EQ(mivoOwnMounts(), "");
    struct Case
    {
        const char* folder;
        // The size of a small file system mounted on the folder; null for
        // none, and a folder named as the log in it.
        const char* mountOptions;
        bool readOnly;
        const char* cause;
    };
    const Case cases[] = {
        {"folder-in-its-place", nullptr, false, "Is a directory"},
        {"read-only", "size=64k", true, "Read-only file system"},
        {"full-disk", "size=8k", false, "No space left on device"},
    };
    const std::filesystem::path start = std::filesystem::current_path();
    const std::string line(120, 'x');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const std::filesystem::path folder = start / c.folder;
        std::filesystem::create_directory(folder);
        if (c.mountOptions)
            ASSERT_EQ(mivoMountSmallDisk(folder.string(), c.mountOptions, c.readOnly), "");
        else
            std::filesystem::create_directory(folder / "mivoLog.html");
        std::filesystem::current_path(folder);
        mivoLogReopen();
        testing::internal::CaptureStderr();
        // More than the full disk holds.
        for (int i = 0; i < 100; ++i)
            logInfo(line + std::to_string(i));
        const std::string name = mivoLogFileName();
        mivoLogSetConsoleOpen(true);
        logError("still here");
        mivoLogSetConsoleOpen(false);
        const std::string told = testing::internal::GetCapturedStderr();
        mivoLogReopen();
        const std::string kept = readFile("mivoLog.html");
        std::filesystem::current_path(start);
        if (c.mountOptions)
        {
            EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }

        EXPECT_EQ(told, "mivoEngine v2.8 ERROR: cannot write the log file " + (folder / "mivoLog.html").string() +
                            ": " + c.cause + "; going on without it\n" + "mivoEngine v2.8 ERROR: still here\n");
        EXPECT_EQ(name, "");
        if (std::string(c.folder) == "full-disk")
        {
            const std::string first = "mivoEngine v2.8: " + line + "0<br>\n";
            EXPECT_EQ(kept.substr(0, first.size()), first);
            EXPECT_GE(kept.size(), 4096u);
        }
    }
}

// A second player started in the folder of a running one leaves that one's
// log alone: it says so on standard error, and writes a log of its own named
// with its process id beside it. Once the first has closed its log, the next
// player writes the folder's log again. Each names the log it writes where
// whoever started it asked (MIVO_LOG_NAME_FILE), as ./play does.
TEST_F(LogFileTest, ALogAnotherPlayerHoldsIsLeftToIt)
{
    logInfo("the first player's line");
    ASSERT_EQ(mivoLogFileName(), "mivoLog.html");
    // The second player: a process of its own whose log starts anew.
    const auto secondPlayer = []
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("MIVO_LOG_NAME_FILE", "named.txt", 1);
            mivoLogReopen();
            logInfo("the second player's line");
            const std::string name = mivoLogFileName();
            std::_Exit(name == "mivoLog.html" ? 10 : name == "mivoLog-" + std::to_string(getpid()) + ".html" ? 11 : 12);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return std::make_pair(pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    };
    testing::internal::CaptureStderr();
    const auto [second, status] = secondPlayer();
    const std::string told = testing::internal::GetCapturedStderr();
    logInfo("the first player's last line");

    EXPECT_EQ(status, 11) << "10: it wrote the first player's log; 12: it wrote none";
    const std::string own = "mivoLog-" + std::to_string(second) + ".html";
    const std::filesystem::path folder = std::filesystem::current_path();
    const std::string notice = "mivoEngine v2.8 WARNING: " + (folder / "mivoLog.html").string() +
                               " is the log of another running player; this player's log is " + (folder / own).string();
    EXPECT_EQ(told, notice + "\n");
    EXPECT_EQ(logText(), "mivoEngine v2.8: the first player's line<br>\n"
                         "mivoEngine v2.8: the first player's last line<br>\n");
    EXPECT_EQ(mivoLogTextOf(own), notice + "<br>\nmivoEngine v2.8: the second player's line<br>\n");
    EXPECT_EQ(readFile("named.txt"), own + "\n");

    mivoLogReopen();
    EXPECT_EQ(secondPlayer().second, 10);
    EXPECT_EQ(readFile("named.txt"), "mivoLog.html\n");
}

// A file to name the log in that cannot be written (a folder in its place):
// standard error says so, and the log is written all the same.
TEST_F(LogFileTest, ALogsNameThatCannotBeGivenIsToldOnStandardError)
{
    std::filesystem::create_directory("named");
    testing::internal::CaptureStderr();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("MIVO_LOG_NAME_FILE", "named", 1);
        mivoLogReopen();
        logInfo("a line");
        std::_Exit(mivoLogFileName() == "mivoLog.html" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(told, "mivoEngine v2.8 ERROR: cannot name the log file in " +
                        (std::filesystem::current_path() / "named").string() + ": Is a directory\n");
    EXPECT_EQ(logText(), "mivoEngine v2.8: a line<br>\n");
}

// A console that has gone (the reader of the pipe standard error is has
// ended, `player 2>&1 | head -1`) ends neither the program nor the log: the
// echo stops, and the log says so once.
TEST_F(LogFileTest, AConsoleThatHasGoneIsEchoedToNoMore)
{
    const mivoQuitSignalWatch watch;
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    close(console[0]);
    const int standardError = dup(STDERR_FILENO);
    dup2(console[1], STDERR_FILENO);
    close(console[1]);
    mivoLogSetConsoleOpen(true);
    logInfo("one");
    logWarning("two");
    logInfo("three");
    const bool stillOpen = mivoLogConsoleOpen();
    mivoLogSetConsoleOpen(false);
    dup2(standardError, STDERR_FILENO);
    close(standardError);

    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"INFO: one",
                                                    "INFO: the console is gone (Broken pipe): log lines are no longer "
                                                    "echoed to standard error",
                                                    "WARNING: two", "INFO: three"}));
}

// An end by a signal, where no destructor runs, writes the log's closing
// counts: after the orderly end, after the guard's end, and the guard's end
// comes even while a thread that holds the log is stuck (its echo blocked on
// a pipe nobody reads): without its closing lines then.
TEST_F(LogFileTest, AnEndBySignalWritesTheClosingCounts)
{
    struct Case
    {
        const char* what;
        int signal;
        // Whether the guard ends the process, and whether the log is held by
        // a thread that is stuck.
        bool guard;
        bool stuck;
        std::vector<std::string> closing;
    };
    const std::string count = "INFO: the error \"the node cannot draw\" came 2 more times";
    const std::string guardError = "ERROR: the orderly end SIGHUP asked for has not come in 100 ms (a frame or a load "
                                   "that does not finish): ending now";
    const Case cases[] = {
        {"the orderly end", SIGTERM, false, false, {"ERROR: the node cannot draw", count}},
        {"the guard's end", SIGHUP, true, false, {"ERROR: the node cannot draw", guardError, count}},
        {"the guard's end with the log stuck",
         SIGTERM,
         true,
         true,
         {"ERROR: the node cannot draw", "INFO: a line the console never takes"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        EXPECT_EXIT(
            {
                // A guard that never ends the process fails the test, never
                // hangs it.
                alarm(60);
                mivoPlatformWatchQuitSignals();
                for (int frame = 0; frame < 3; ++frame)
                {
                    mivoLogNewFrame();
                    logError("the node cannot draw");
                }
                if (c.guard)
                    mivoPlatformEndQuitWithin(100);
                std::raise(c.signal);
                if (c.stuck)
                {
                    // Standard error: a pipe that is full and never read.
                    int full[2];
                    if (pipe2(full, O_NONBLOCK) != 0)
                        std::_Exit(1);
                    const std::string block(4096, 'b');
                    while (write(full[1], block.data(), block.size()) > 0)
                    {
                    }
                    fcntl(full[1], F_SETFL, 0);
                    dup2(full[1], STDERR_FILENO);
                    mivoLogSetConsoleOpen(true);
                    logInfo("a line the console never takes");
                }
                if (!c.guard)
                    mivoPlatformEndByQuitSignal();
                for (;;)
                    pause();
            },
            testing::KilledBySignal(c.signal), "");
        EXPECT_EQ(logLines(), c.closing);
    }
}
} // namespace
