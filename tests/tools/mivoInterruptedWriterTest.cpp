#include "media/mivoPNGWriter.h"
#include "platform/mivoPlatformQuitSignal.h"
#include "tests/support/mivoNewFileHold.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Every kind of writer stopped by a signal while it writes a file, its new
// file held open beside the target (tests/support/mivoNewFileHold.h), then run
// again. A signal that can be handled leaves nothing beside the target: a
// tool removes its new file, says so and ends by the signal, and the player
// finishes its photo or, when its orderly end does not come, removes it.
// SIGKILL leaves the new file; the next writer of the target removes it, and
// `mivopack build` never packs it.
class InterruptedWriterTest : public mivoTestFixture
{
protected:
    // What a writer does with its file at a signal it handles.
    enum class AtSignal
    {
        kRemoves,  // the new file is removed and the target named as not written
        kFinishes, // the file is finished whole (the player's orderly end)
    };

    struct Writer
    {
        const char* name;
        // The folder of the target, watched, and the target's name there.
        std::string folder;
        std::string target;
        // Starts a run, one to be held or a whole one: the process to wait
        // for.
        std::function<pid_t(bool held)> start;
        // The file standard error goes to.
        std::string errors;
        // The start of the line that names the target as not written, up to
        // the signal's name.
        std::string interrupted;
        AtSignal atSignal;
        // The signals tried, in order; each run finds what the one before
        // left. The SIGKILL comes last where the whole run after it shows
        // what becomes of its leftover.
        std::vector<int> signals;
        // Checks a whole run's results (empty when there is nothing beyond
        // the target being written): its status was 0.
        std::function<void(const std::string& leftover)> checkWhole;
        // Whether a whole run follows the last signal.
        bool wholeRun = true;
    };

    // The photo as the player writes it, 64 x 48 in strips of rows; a stuck
    // frame stops after the first strip, with the file open.
    static bool writePhoto(const std::string& path, bool stuck)
    {
        mivoPNGWriter writer;
        if (writer.saveImage(path, 64, 48, 3, true).failed())
            return false;
        std::vector<uint8_t> row(64 * 4);
        bool written = true;
        for (int y = 0; y < 48; ++y)
        {
            if (stuck && y == 16)
                for (;;)
                    ::pause();
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = uint8_t(x * 7 + y * 13);
            written = writer.writeRow(row.data()).ok() && written;
        }
        return writer.close().ok() && written;
    }

    // The player's photo in a process of its own that watches the quit
    // signals as the player's main does: the frame writing the photo is
    // finished before the end a signal asks for, unless it is stuck, when
    // the end is forced after `graceMilliseconds`. Its standard error goes to
    // `errors`.
    static pid_t startPhoto(const std::string& path, const std::string& errors, bool stuck, uint32_t graceMilliseconds)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorFile < 0 || ::dup2(errorFile, STDERR_FILENO) < 0)
            ::_exit(3);
        mivoPlatformWatchQuitSignals();
        mivoPlatformEndQuitWithin(graceMilliseconds);
        const bool written = writePhoto(path, stuck);
        mivoPlatformEndQuitWithin(0);
        mivoPlatformEndByQuitSignal();
        ::_exit(written ? 0 : 1);
    }

    // A tool under a hang guard, its output in "stdout.txt" and
    // "stderr.txt".
    static pid_t startTool(const std::vector<std::string>& command)
    {
        mivoProgramStart start;
        start.arguments = mivoGuarded(command, 600);
        return mivoStartProgram(start);
    }

    // The files in the folder besides the target and those the test put
    // there, by name.
    static std::vector<std::string> beside(const Writer& writer, const std::vector<std::string>& put = {})
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(writer.folder))
        {
            const std::string name = entry.path().filename().string();
            if (name != writer.target && !entry.is_directory() && std::find(put.begin(), put.end(), name) == put.end())
                found.push_back(name);
        }
        return found;
    }

    static std::string targetOf(const Writer& writer) { return writer.folder + "/" + writer.target; }

    static std::string signalName(int signal)
    {
        return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGKILL";
    }
};

TEST_F(InterruptedWriterTest, ASignalWhileWritingLeavesNothingAndAKilledWritersLeftoverIsRemovedByTheNext)
{
    // A small production, packed into its own folder as `./play` does.
    writeFile("data/script.pss", "scene one\n");
    writeFile("data/scenes/one.txt", std::string(5000, 'o'));
    writeFile("data/fonts.fdes", "font\n");

    const std::vector<Writer> writers = {
        {"mivopack build",
         "data",
         "demo.pack",
         [](bool) {
             return startTool({MIVO_PACK_TOOL, "build", "data", "data/demo.pack"});
         },
         "stderr.txt",
         "mivopack: interrupted by ",
         AtSignal::kRemoves,
         {SIGINT, SIGTERM, SIGHUP, SIGKILL},
         [this](const std::string& leftover)
         {
             // The killed build's leftover is named as left out, and not packed.
             const std::string printed = readFile("stdout.txt");
             EXPECT_NE(printed.find("data/" + leftover + " left out: a writer's unfinished file\n"), std::string::npos)
                 << printed;
             mivoProgramStart list;
             list.arguments = mivoGuarded({MIVO_PACK_TOOL, "list", "data/demo.pack"}, 600);
             ASSERT_EQ(mivoRunProgram(list), 0) << readFile("stderr.txt");
             const std::string members = readFile("stdout.txt");
             EXPECT_NE(members.find("./scenes/one.txt"), std::string::npos) << members;
             EXPECT_EQ(members.find(".new"), std::string::npos) << members;
         }},
        // The PCM alone: the piece is synthesised (seconds) before each write,
        // and its MP3 encoding would add as much again for the same writer.
        // Three runs: the SIGKILL comes first, and the run after it, stopped
        // by SIGINT, is the one that finds its leftover and removes it.
        {"mivomusic",
         "music",
         "music.wav",
         [](bool) {
             return startTool({MIVO_MUSIC_TOOL, "--wav", "music/music.wav"});
         },
         "stderr.txt",
         "mivomusic: interrupted by ",
         AtSignal::kRemoves,
         {SIGKILL, SIGINT, SIGTERM},
         nullptr,
         false},
        {"the player's photo",
         "photos",
         "dupa.png",
         [](bool) { return startPhoto("photos/dupa.png", "photo-errors.txt", false, 60000); },
         "photo-errors.txt",
         "",
         AtSignal::kFinishes,
         {SIGINT, SIGTERM, SIGHUP, SIGKILL},
         nullptr},
        {"the player's photo in a frame that does not end",
         "photos",
         "dupa.png",
         [](bool held) { return startPhoto("photos/dupa.png", "photo-errors.txt", held, 200); },
         "photo-errors.txt",
         std::string(program_invocation_short_name) + ": interrupted by ",
         AtSignal::kRemoves,
         {SIGINT, SIGTERM, SIGHUP, SIGKILL},
         nullptr},
    };

    // The photo as a whole run writes it.
    ASSERT_TRUE(writePhoto("photo.png", false));
    const std::string wholePhoto = readFile("photo.png");

    for (const Writer& writer : writers)
    {
        SCOPED_TRACE(writer.name);
        const std::string target = targetOf(writer);
        writeFile(target, "the earlier file, as it was\n");
        const std::vector<std::string> put = beside(writer);
        std::string leftover;
        for (const int signal : writer.signals)
        {
            SCOPED_TRACE(strsignal(signal));
            const std::string before = readFile(target);
            // Each run after the first is the second run of the one before:
            // it finds what that one left.
            EXPECT_EQ(beside(writer, put), std::vector<std::string>(leftover.empty() ? 0 : 1, leftover));

            mivoNewFileHold hold(writer.folder);
            ASSERT_EQ(hold.failure(), "");
            const pid_t started = writer.start(true);
            ASSERT_GT(started, 0);
            const bool held = hold.waitForNewFile(writer.target, started, 600);
            if (!held)
            {
                ::kill(started, SIGKILL);
                mivoWaitForProgram(started);
                FAIL() << hold.failure() << "\n" << readFile(writer.errors);
            }
            // The earlier writer's leftover is gone before the new file is
            // written; the new file is there while the writer is held.
            EXPECT_EQ(beside(writer, put), std::vector<std::string>{fs::path(hold.heldFile()).filename().string()});
            ASSERT_EQ(::kill(hold.heldProcess(), signal), 0);
            hold.release();
            EXPECT_EQ(mivoWaitForProgram(started), 128 + signal) << readFile(writer.errors);

            const std::string errors = readFile(writer.errors);
            if (signal == SIGKILL)
            {
                // The new file is left, and the target as it was.
                leftover = fs::path(hold.heldFile()).filename().string();
                EXPECT_EQ(beside(writer, put), std::vector<std::string>{leftover});
                EXPECT_EQ(readFile(target), before);
                continue;
            }
            leftover.clear();
            EXPECT_EQ(beside(writer, put), std::vector<std::string>{});
            if (writer.atSignal == AtSignal::kFinishes)
            {
                EXPECT_EQ(readFile(target), wholePhoto);
                EXPECT_EQ(errors.find("not written"), std::string::npos) << errors;
                continue;
            }
            EXPECT_EQ(readFile(target), before);
            const std::string said = writer.interrupted + signalName(signal) + ": " + target + " not written\n";
            EXPECT_NE(errors.find(said), std::string::npos) << said << " in\n" << errors;
        }

        if (!writer.wholeRun)
            continue;
        // A whole run: the killed writer's leftover is gone, the target written.
        const pid_t whole = writer.start(false);
        ASSERT_EQ(mivoWaitForProgram(whole), 0) << readFile(writer.errors);
        EXPECT_EQ(beside(writer, put), std::vector<std::string>{});
        EXPECT_NE(readFile(target), "the earlier file, as it was\n");
        if (writer.checkWhole)
            writer.checkWhole(leftover);
    }
}
} // namespace
